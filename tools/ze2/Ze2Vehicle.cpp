// ze2 vehicle drive, physics save|load: the ride's vehicle over a track's physics scene, and
// the physics settings files.
#include "Ze2.h"
#include "Ze2TrackSession.h"

#include "ride/KexPhysicsManager.h"
#include "ride/KexPlayer.h"
#include "scene/HovScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace ze2
{
namespace
{
// Every Drive and physics Step uses this fixed time step of a sixtieth of a second.
constexpr float kStep = 1.0f / 60.0f;

// "%g" keeps short values short: 0.5 gives "0.5" and 1e-7 gives "1e-07".
std::string Number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Joins the three parts with commas and no spaces, such as "1,0.5,-2".
std::string Vec(const KexVec3& v)
{
    return Number(v.x) + "," + Number(v.y) + "," + Number(v.z);
}

// A box in the world: centre, three unit axes and the half extents along them.
struct TBox
{
    TVector3f Centre;
    TVector3f Axis[3];
    float Half[3];
};

// Moves the local centre offset into the world, takes the first three rows of world as the axes,
// and folds each row's length into the half extent: a row of length 2 with half 1.5 gives a unit
// axis and half 3; a zero row stays zero.
TBox BoxOf(const TMatrix4f& world, const TVector3f& offset, const TVector3f& half)
{
    TBox b{};
    b.Centre = Vec3TransformCoord(offset, world);
    const float h[3] = {half.x, half.y, half.z};
    for (int i = 0; i < 3; ++i)
    {
        const TVector3f row{world.m[i][0], world.m[i][1], world.m[i][2]};
        const float len = std::sqrt(VectorDot(row, row));
        b.Axis[i] = len > 0 ? row * (1.0f / len) : row;
        b.Half[i] = h[i] * len;
    }
    return b;
}

// Separating axes of two boxes: they overlap unless one of the fifteen axes parts them.
bool Overlap(const TBox& a, const TBox& b)
{
    // d is the distance between the centres that each candidate axis measures.
    const TVector3f d = b.Centre - a.Centre;
    // The axis need not be unit length, since both sides of the test scale by its length alike.
    auto parted = [&](const TVector3f& axis)
    {
        const float len2 = VectorDot(axis, axis);
        // Crossing parallel edges gives a near-zero axis that cannot part anything, so such axes
        // are skipped.
        if (len2 < 1e-8f)
            return false;
        float ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i)
        {
            ra += a.Half[i] * std::fabs(VectorDot(a.Axis[i], axis));
            rb += b.Half[i] * std::fabs(VectorDot(b.Axis[i], axis));
        }
        return std::fabs(VectorDot(d, axis)) > ra + rb;
    };
    // The six face normals first, then the nine edge cross products make up the fifteen axes.
    for (int i = 0; i < 3; ++i)
        if (parted(a.Axis[i]) || parted(b.Axis[i]))
            return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (parted(VectorCross(a.Axis[i], b.Axis[j])))
                return false;
    return true;
}

// The vehicle's reach: its chassis box with the wheels below it.
TBox VehicleBox(const TKexCustomVehicle& v)
{
    const KexCreateShapeProperties& c = v.Settings.ChassisShape;
    // The chassis Size is taken as half extents around its position.
    float low = c.Position.y - c.Size.y, high = c.Position.y + c.Size.y;
    float wide = c.Size.x, longHalf = c.Size.z;
    // At most four wheels are read, whatever WheelCount says.
    for (int i = 0; i < int(v.Settings.WheelCount) && i < 4; ++i)
    {
        const KexWheelProperties& w = v.Settings.Wheels[i];
        // The lowest point a wheel reaches is centre minus travel minus radius: centre y -0.2,
        // travel 0.3 and radius 0.4 give -0.9.
        low = std::min(low, w.Centre.y - w.Travel - w.Radius);
        wide = std::max(wide, std::fabs(w.Centre.x) + 0.5f * w.Width);
        longHalf = std::max(longHalf, std::fabs(w.Centre.z) + w.Radius);
    }
    // Each half extent grows by 0.1 so near touches also count.
    constexpr float margin = 0.1f;
    // The box is centred midway between low and high, at x 0 and the chassis z, then placed by the
    // vehicle's pose.
    return BoxOf(v.Pose(), {0, 0.5f * (low + high), c.Position.z},
                 {wide + margin, 0.5f * (high - low) + margin, longHalf + margin});
}

// Opens the track, drops the vehicle above the terrain centre and drives it with fixed inputs for
// the given time, printing its state every half second and finally how many distinct scene objects
// its reach touched.
int VehicleDrive(const TArgs& args)
{
    float seconds = 0, throttle = 0, steer = 0, brakeAfter = -1;
    // --seconds and --throttle are required; --steer and --brake-after are optional.
    if (args.Positional.size() != 1 ||
        !ParseNumber(args, "--seconds", NumberRule(0.001, 3600), seconds, true) ||
        !ParseNumber(args, "--throttle", NumberRule(0, 1), throttle, true) ||
        !ParseNumber(args, "--steer", NumberRule(-1, 1), steer) ||
        !ParseNumber(args, "--brake-after", NumberRule(-1, 3600), brakeAfter)) // -1: never
        return ExitUsage;
    TTrackSession session(args);
    if (session.Open(args.Positional[0], false) != 0)
        return ExitFailed;
    THOVTrackType& doc = *session.Document;
    TKexPhysicsManager* physics = session.Services.Physics();
    TKexPlayer* player = doc.Player();
    if (!physics || !physics->Available() || !player)
    {
        Error("the physics bridge could not start");
        return ExitFailed;
    }
    // The document's physics is synced before the vehicle is placed into it.
    doc.SyncPhysics();
    TOstTerrain& ground = session.Ground();
    TVector3f start = ground.CenterPoint();
    // The vehicle starts 5 units above the terrain's centre point.
    start.y += 5.0f;
    if (!player->PlaceVehicle(start))
    {
        Error("the vehicle could not be built");
        return ExitFailed;
    }
    TKexCustomVehicle& v = player->Vehicle();
    if (args.Has("--manual"))
        v.GearBox.Automatic = false;

    const THOVScene* scene = doc.Scene();
    std::set<uint32_t> touched;
    // The step count is rounded: 2 seconds give 120 steps; perLine is 30, one line each half
    // second, so a run under half a second prints only the collisions line.
    const int steps = int(std::lround(seconds / kStep));
    const int perLine = int(std::lround(0.5f / kStep));
    for (int i = 1; i <= steps; ++i)
    {
        // t is the time at the start of the step, so braking begins with the first step that
        // starts at or after --brake-after.
        const float t = (i - 1) * kStep;
        TKexDriveInput input;
        const bool braking = brakeAfter >= 0 && t >= brakeAfter;
        input.Throttle = braking ? 0 : throttle;
        input.Brake = braking ? 1 : 0;
        // Positive steer goes left, negative right: -0.4 gives SteerLeft 0 and SteerRight 0.4.
        input.SteerLeft = std::max(0.0f, steer);
        input.SteerRight = std::max(0.0f, -steer);
        player->Drive(input, kStep);
        if (!physics->Step(kStep))
        {
            Error("the physics step failed");
            return ExitFailed;
        }
        if (scene)
        {
            // The reach is rebuilt every step from the vehicle's current pose.
            const TBox reach = VehicleBox(v);
            for (int k = 0; k < scene->ObjectCount(); ++k)
            {
                const TSceneObject& o = *scene->Object(k);
                // Objects without a physics actor are skipped, and the set makes each Id count
                // once.
                if (!physics->ActorOf(o.Id) || touched.count(o.Id))
                    continue;
                const TKexPhysicsBody& b = o.PhysicsBody;
                if (Overlap(reach, BoxOf(o.World, b.CentreOffset, b.HalfExtents)))
                    touched.insert(o.Id);
            }
        }
        if (i % perLine == 0)
        {
            const KexVec3 p = v.Shared.Pose.t;
            const KexVec3 vel = v.Shared.LinearVelocity;
            const double speed = std::sqrt(vel.x * vel.x + vel.y * vel.y + vel.z * vel.z);
            // Time with one decimal, position, speed, gear and revs.
            Line({Fixed(i * kStep, 1), Fixed(p.x) + "," + Fixed(p.y) + "," + Fixed(p.z),
                  Fixed(speed), std::to_string(v.GearBox.Gear), std::to_string(v.Engine.Revs)});
        }
    }
    Line({"collisions", std::to_string(touched.size())});
    return ExitOk;
}

// Writes the physics settings of a document that has no track opened to FILE; the exit code
// follows PhysicsFileError.
int PhysicsSave(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    TTrackSession session(args);
    // The defaults, whatever settings file the options name.
    THOVTrackType& doc = *session.Document;
    if (!doc.Player())
        return ExitFailed;
    doc.SavePhysics(args.Positional[0]);
    return doc.PhysicsFileError == 0 ? ExitOk : ExitFailed;
}

// Prints the scene properties only when a physics manager exists, then the vehicle, engine,
// gearbox, brake and rider settings as key and value lines.
void PrintSettings(const TKexPhysicsManager* physics, const TKexPlayer& player)
{
    if (physics)
    {
        const KexSceneProperties& s = physics->SceneProperties();
        Line({"scale", Number(s.Scale)});
        Line({"gravity", Number(s.Gravity)});
        Line({"restitution", Number(s.Restitution)});
        Line({"staticfriction", Number(s.StaticFriction)});
        Line({"dynamicfriction", Number(s.DynamicFriction)});
        Line({"bounce", Number(s.Bounce)});
        Line({"maxangularvelocity", Number(s.MaxAngularVelocity)});
    }
    const TKexCustomVehicle& v = player.Vehicle();
    const KexCreateVehicleProperties& r = v.Settings;
    // EditorData is printed as text up to its first zero byte.
    Line({"subassemblies", std::string(reinterpret_cast<const char*>(r.EditorData))});
    Line({"chassismass", Number(r.ChassisShape.Mass)});
    Line({"chassissize", Vec(r.ChassisShape.Size)});
    Line({"chassisposition", Vec(r.ChassisShape.Position)});
    Line({"angulardamping", Number(r.ChassisActor.AngularDamping)});
    Line({"centreofgravity", Vec(r.CentreOfGravity)});
    Line({"tyrerestitution", Number(r.TyreMaterial[0])});
    Line({"tyrestaticfriction", Number(r.TyreMaterial[1])});
    Line({"tyredynamicfriction", Number(r.TyreMaterial[2])});
    Line({"wheels", std::to_string(r.WheelCount)});
    // The "wheels" line shows the stored count, but at most four wheels are listed.
    for (int i = 0; i < int(r.WheelCount) && i < 4; ++i)
    {
        const KexWheelProperties& w = r.Wheels[i];
        const std::string key = "wheel" + std::to_string(i);
        const auto tyre = [](const KexTireFunction& f)
        {
            return Number(f.ExtremumSlip) + "," + Number(f.ExtremumValue) + "," +
                   Number(f.AsymptoteSlip) + "," + Number(f.AsymptoteValue) + "," +
                   Number(f.StiffnessFactor);
        };
        Line({key + "name", w.Name});
        Line({key + "centre", Vec(w.Centre)});
        Line({key + "radius", Number(w.Radius)});
        Line({key + "travel", Number(w.Travel)});
        Line({key + "spring", Number(w.Spring)});
        Line({key + "damper", Number(w.Damper)});
        Line({key + "mass", Number(w.Mass)});
        Line({key + "longitudinal", tyre(w.Longitudinal)});
        Line({key + "lateral", tyre(w.Lateral)});
    }
    Line({"maxrevs", std::to_string(v.Engine.MaxRevs)});
    Line({"maxtorque", Number(v.Engine.MaxTorque)});
    std::string curve;
    for (int i = 0; i < v.Engine.PointCount; ++i)
        curve += (i ? "," : "") + Number(v.Engine.Curve[size_t(i)]);
    Line({"torquecurve", curve});
    Line({"automatic", v.GearBox.Automatic ? "yes" : "no"});
    std::string ratios;
    for (int g = 0; g < v.GearBox.GearCount; ++g)
        ratios += (g ? "," : "") + Number(v.GearBox.Ratios[size_t(g)]);
    Line({"gears", ratios});
    Line({"primaryratio", Number(v.GearBox.PrimaryRatio)});
    Line({"finalratio", Number(v.GearBox.FinalRatio)});
    Line({"reverseratio", Number(v.GearBox.ReverseRatio)});
    Line({"changeuprevs", std::to_string(v.GearBox.ChangeUpRevs)});
    Line({"changedownrevs", std::to_string(v.GearBox.ChangeDownRevs)});
    Line({"brakemaxtorque", Number(v.Brake.MaxTorque)});
    Line({"ridermass", Number(player.Rider.Mass)});
    Line({"riderautopilot", Number(player.Rider.AutoPilot)});
    Line({"riderforwardbalance", Number(player.Rider.ForwardBalance)});
    Line({"ridersteerbalance", Number(player.Rider.SteerBalance)});
}

// Loads FILE into a fresh document with no track opened and, when the document reports no error,
// prints the resulting settings.
int PhysicsLoad(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    TTrackSession session(args);
    THOVTrackType& doc = *session.Document;
    if (!doc.Player())
        return ExitFailed;
    doc.LoadPhysics(args.Positional[0]);
    if (doc.PhysicsFileError != 0)
        return ExitFailed;
    PrintSettings(session.Services.Physics(), *doc.Player());
    return ExitOk;
}
} // namespace

void AddVehicleCommands(TCommandTable& table)
{
    // --manual is a flag, so only the four value-taking options are listed.
    table.push_back({"vehicle drive",
                     "TRACK --seconds T --throttle X [--steer S] [--brake-after B] [--manual]",
                     VehicleDrive,
                     {"--seconds", "--throttle", "--steer", "--brake-after"}});
    table.push_back({"physics save", "FILE", PhysicsSave, {}});
    table.push_back({"physics load", "FILE", PhysicsLoad, {}});
}
} // namespace ze2
