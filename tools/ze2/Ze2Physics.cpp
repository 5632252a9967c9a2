// ze2 physics drop|drive: short headless runs of the physics bridge on a flat terrain.
#include "Ze2.h"

#include "KexPhysics.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexVehicle.h"
#include "terrain/OstTerrain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ze2
{
namespace
{
constexpr float kStep = 1.0f / 60.0f;
constexpr float kSpacing = 2.0f;
constexpr int kGrid = 3;
// The ranges of the flags.
constexpr TNumberRule kSeconds = NumberRule(0.001, 3600);
constexpr TNumberRule kBrakeAfter = NumberRule(-1, 3600); // -1: never

// The manager's scene, with its message sink: the bridge's faults on stderr, its debug lines
// only when asked for.
KexSceneProperties SceneProperties()
{
    return TKexPhysicsManager::DefaultSceneProperties();
}

// Flat ground at height 0, 3 x 3 tiles that share one height field, centred on the origin.
bool CreateFlatTerrain(std::vector<uint8_t>& samples)
{
    samples.assign(KEX_HEIGHTFIELD_BYTES, 0);
    KexTerrainDescription d{};
    d.Spacing = kSpacing;
    d.HeightFactor = 1.0f;
    d.Thickness = -32.8f;
    d.HeightFieldCount = 1;
    d.Samples = samples.data();
    d.GridSize = kGrid;
    const float tile = (KEX_HEIGHTFIELD_SIZE - 1) * kSpacing;
    for (int i = 0; i < 100; ++i)
        d.TileIndex[i] = -1;
    for (int r = 0; r < kGrid; ++r)
        for (int c = 0; c < kGrid; ++c)
        {
            d.TileIndex[r * 10 + c] = 0;
            d.TilePosition[r * 10 + c] = {r * tile - 1.5f * tile, 0, c * tile - 1.5f * tile};
        }
    return CreateKexTerrain(&d);
}

KexPose Identity(float x, float y, float z)
{
    KexPose p{};
    p.M[0][0] = p.M[1][1] = p.M[2][2] = 1;
    p.t = {x, y, z};
    return p;
}

class TPhysicsSession
{
public:
    TPhysicsSession() { Open = KexPhysicsVersion() == KEXPHYSICS_INTERFACE_VERSION; }
    ~TPhysicsSession() { CloseKexPhysics(); }
    bool Start()
    {
        const KexSceneProperties p = SceneProperties();
        if (!Open || !InitKexPhysics(&p) || !CreateFlatTerrain(Samples))
        {
            Error("the physics bridge could not start");
            return false;
        }
        return true;
    }

private:
    bool Open = false;
    std::vector<uint8_t> Samples;
};

int Drop(const TArgs& args)
{
    float height = 0, seconds = 5;
    if (!args.Positional.empty() ||
        !ParseNumber(args, "--height", NumberRule(0, 10000), height, true) ||
        !ParseNumber(args, "--seconds", kSeconds, seconds))
        return ExitUsage;
    TPhysicsSession session;
    if (!session.Start())
        return ExitFailed;

    constexpr float radius = 1.0f;
    PhysXObjectSharedData ball{};
    ball.Type = KexRecordObject;
    ball.Pose = Identity(0, height + radius, 0);
    KexCreateObjectProperties p{};
    p.Shared = &ball;
    p.Shape.Type = KexShapeBall;
    p.Shape.Size = {radius, 0, 0};
    p.Actor = {0.05f, 1.0f, 1, 0, {0, 0}};
    if (!CreateKexObject(&p))
        return ExitFailed;

    // Contact is the first step that stops the free fall; its time is found by carrying the
    // last falling step's speed on to the surface.
    const int steps = int(std::lround(seconds / kStep));
    float y = ball.Pose.t.y, speed = 0, contact = -1;
    for (int i = 1; i <= steps; ++i)
    {
        if (!PerformKexPhysics(kStep))
            return ExitFailed;
        const float now = ball.Pose.t.y;
        const float newSpeed = (y - now) / kStep;
        if (contact < 0 && (now - radius <= 1e-3f || newSpeed < speed))
        {
            const float v = std::max(speed, 1e-6f);
            contact = (i - 1) * kStep + std::min(kStep, std::max(0.0f, y - radius) / v);
        }
        speed = newSpeed;
        y = now;
    }
    Line({"contact", contact < 0 ? "none" : Fixed(contact)});
    Line({"resty", Fixed(ball.Pose.t.y)});
    return ExitOk;
}

int Drive(const TArgs& args)
{
    float seconds = 0, torque = 0, brakeAfter = -1, steer = 0;
    if (!args.Positional.empty() || !ParseNumber(args, "--seconds", kSeconds, seconds, true) ||
        !ParseNumber(args, "--torque", NumberRule(-100000, 100000), torque, true) ||
        !ParseNumber(args, "--brake-after", kBrakeAfter, brakeAfter) ||
        !ParseNumber(args, "--steer", NumberRule(-1.5, 1.5), steer)) // radians at the wheels
        return ExitUsage;
    // The ride's vehicle, built by the physics manager on flat ground, with a fixed torque
    // at the driven wheels in place of its engine.
    TKexPhysicsManager physics;
    TOstTerrain ground;
    if (!physics.Available() || !ground.CreateFlatTerrain(2, 0.0f, 100.0f, kSpacing) ||
        !physics.RebuildPhysicsTerrain(ground))
    {
        Error("the physics bridge could not start");
        return ExitFailed;
    }
    const float centre = ground.SectionSize();
    TKexCustomVehicle vehicle(&physics);
    KexPose pose = Identity(centre, ground.GetHeight(centre, centre) + 0.5f, centre);
    if (!vehicle.CreatePhysics(pose))
        return ExitFailed;
    PhysXVehicleSharedData& rec = vehicle.Shared;

    const int steps = int(std::lround(seconds / kStep));
    const int perSecond = int(std::lround(1.0f / kStep));
    for (int i = 1; i <= steps; ++i)
    {
        const float t = (i - 1) * kStep;
        const bool braking = brakeAfter >= 0 && t >= brakeAfter;
        for (int w = 0; w < 4; ++w)
        {
            rec.Wheels[w].MotorTorque = braking ? 0 : torque;
            rec.Wheels[w].BrakeTorque = braking ? vehicle.Brake.MaxTorque : 0;
            rec.Wheels[w].SteerAngle = w < 2 ? steer : 0;
        }
        physics.UpdateVehicle(rec.Actor);
        if (!physics.Step(kStep))
            return ExitFailed;
        if (i % perSecond == 0)
        {
            const KexVec3& vel = rec.LinearVelocity;
            const double speed = std::sqrt(vel.x * vel.x + vel.y * vel.y + vel.z * vel.z);
            // Heading of the chassis' forward (+Z) axis, turning towards +X.
            const double heading = std::atan2(rec.Pose.M[0][2], rec.Pose.M[2][2]);
            Line({Fixed(i * kStep), Fixed(rec.Pose.t.x - centre), Fixed(rec.Pose.t.z - centre),
                  Fixed(speed), Fixed(heading)});
        }
    }
    return ExitOk;
}
} // namespace

void AddPhysicsCommands(TCommandTable& table)
{
    table.push_back({"physics drop", "--height H [--seconds T]", Drop, {"--height", "--seconds"}});
    table.push_back({"physics drive",
                     "--seconds T --torque Q [--brake-after S] [--steer A]",
                     Drive,
                     {"--seconds", "--torque", "--brake-after", "--steer"}});
}
} // namespace ze2
