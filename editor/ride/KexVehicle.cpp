/*
 * Builds and drives a custom vehicle on top of the physics manager, and writes and reads its
 * settings as a binary stream. Settings holds the creation record; CreatePhysics makes the tyre
 * and chassis materials, loads the chassis collision mesh and creates the vehicle, wiring each
 * wheel record to its entry in Shared, where pose, velocities and wheel state are read. Update
 * reads Shared each pass, works out balance, forward speed and each wheel's torque, brake and
 * steer, and hands them on through UpdateVehicle. The stream is a chassis-and-wheels block
 * followed by engine, gearbox and brake blocks; ReadValues takes each part only once all its
 * values are read and pass their checks, stopping at the first that fails, and the player settings
 * wrap this stream with a header and the rider record.
 */
#include "ride/KexVehicle.h"

#include "core/Streams.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexPhysicsRanges.h"
#include "ride/KexQuadDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The quad's sub-assembly list, named in the settings record.
constexpr const char* kDefaultSubAssemblies = "ATV_Quad.slt";
// The list name is copied raw into and out of EditorData at this fixed size, in both the record
// and the stream.
constexpr size_t kListNameSize = 256;

// Little-endian writes and reads of the stream's numbers; a read that comes short says so.
class TWriter
{
public:
    // Once a write comes short every later write is skipped, so one Ok check after a block covers
    // all of it.
    explicit TWriter(TStream& stream) : FStream(stream) {}
    void Bytes(const void* data, size_t size)
    {
        if (FOk && FStream.Write(data, int64_t(size)) != int64_t(size))
            FOk = false;
    }
    void I32(int32_t v) { Bytes(&v, 4); }
    void F32(float v) { Bytes(&v, 4); }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void Vec(const KexVec3& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    bool Ok() const { return FOk; }
    void Reset() { FOk = true; }

private:
    TStream& FStream;
    bool FOk = true;
};

class TReader
{
public:
    // Once a read comes short every later read is skipped and returns zero, so values are checked
    // only after Ok().
    explicit TReader(TStream& stream) : FStream(stream) {}
    bool Bytes(void* data, size_t size)
    {
        if (FOk && FStream.Read(data, int64_t(size)) != int64_t(size))
            FOk = false;
        return FOk;
    }
    int32_t I32()
    {
        int32_t v = 0;
        Bytes(&v, 4);
        return v;
    }
    float F32()
    {
        float v = 0;
        Bytes(&v, 4);
        return v;
    }
    uint8_t U8()
    {
        uint8_t v = 0;
        Bytes(&v, 1);
        return v;
    }
    KexVec3 Vec()
    {
        KexVec3 v{};
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
    bool Ok() const { return FOk; }

private:
    TStream& FStream;
    bool FOk = true;
};

bool Finite(float v)
{
    return std::isfinite(v);
}

bool Finite(const KexVec3& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}

// The fourteen suspension and tyre values of a wheel record, in the stream's order.
float* TyreValue(KexWheelProperties& w, int k)
{
    // k must be 0 to 13. WriteStream and ReadValues both walk this table, which keeps the two in
    // the same order.
    float* const fields[14] = {&w.Travel,
                               &w.Spring,
                               &w.Damper,
                               &w.InitialSteer,
                               &w.Longitudinal.ExtremumSlip,
                               &w.Longitudinal.ExtremumValue,
                               &w.Longitudinal.AsymptoteSlip,
                               &w.Longitudinal.AsymptoteValue,
                               &w.Longitudinal.StiffnessFactor,
                               &w.Lateral.ExtremumSlip,
                               &w.Lateral.ExtremumValue,
                               &w.Lateral.AsymptoteSlip,
                               &w.Lateral.AsymptoteValue,
                               &w.Lateral.StiffnessFactor};
    return fields[k];
}
} // namespace

void TKexCustomVehicle::DefaultRecord(KexCreateVehicleProperties& v)
{
    // The shared data filled by the defaults is thrown away, and the pointers into it are cleared,
    // so the record points at nothing until CreatePhysics wires it.
    PhysXVehicleSharedData unused;
    DefaultQuadVehicle(v, unused, KexPose{});
    v.Shared = nullptr;
    for (KexWheelProperties& w : v.Wheels)
        w.Data = nullptr;
    for (int i = 0; i < int(v.WheelCount); ++i)
    {
        const std::string name = WheelName(int(v.WheelCount), i);
        std::snprintf(v.Wheels[i].Name, sizeof v.Wheels[i].Name, "%s", name.c_str());
    }
    // snprintf cuts the name to 255 characters and always ends it with a zero.
    std::snprintf(reinterpret_cast<char*>(v.EditorData), kListNameSize, "%s",
                  kDefaultSubAssemblies);
    // Restitution, static and dynamic friction of the tyres.
    v.TyreMaterial[0] = 0.4f;
    v.TyreMaterial[1] = 0.5f;
    v.TyreMaterial[2] = 0.5f;
}

// Replaces the '?' with a side: four wheels, index 3 is rear with an odd index, so
// "wheelrearright"; three wheels, index 1 gives "wheelfrontright". Counts other than 2, 3 or 4
// give an empty name.
std::string TKexCustomVehicle::WheelName(int count, int index)
{
    const char* front = "wheel?front";
    const char* rear = "wheel?rear";
    auto side = [](std::string name, bool left)
    {
        name.replace(name.find('?'), 1, left ? "left" : "right");
        return name;
    };
    switch (count)
    {
    case 2:
        return index == 0 ? front : rear;
    case 3:
        return index < 2 ? side(front, index == 0) : rear;
    case 4:
        return side(index < 2 ? front : rear, index % 2 == 0);
    default:
        return {};
    }
}

TKexCustomVehicle::TKexCustomVehicle(TKexPhysicsManager* physics) : FPhysics(physics)
{
    DefaultRecord(Settings);
    Shared.Type = KexRecordVehicle;
    Shared.Owner = this;
    Shared.WheelCount = int32_t(Settings.WheelCount);
}

TKexCustomVehicle::~TKexCustomVehicle()
{
    RemovePhysics();
}

bool TKexCustomVehicle::CreatePhysics(const KexPose& pose)
{
    // Any earlier vehicle and its materials go first, so calling this twice does not leak them.
    RemovePhysics();
    if (!FPhysics || !FPhysics->Available())
        return false;
    // The tyre record is built from TyreMaterial in reverse order; both tyre materials come from
    // the same record.
    const KexMaterialProperties tyre{Settings.TyreMaterial[2],
                                     Settings.TyreMaterial[1],
                                     Settings.TyreMaterial[0],
                                     KEX_MATERIAL_TYRE,
                                     1.0f,
                                     0,
                                     0};
    FTyreMaterial = FPhysics->CreateMaterial(tyre);
    FTyreTwin = FPhysics->CreateMaterial(tyre);
    FChassisMaterial = FPhysics->CreateMaterial({0.9f, 0.9f, 0.1f, 0, 1.0f, 0, 0});

    // Only up to four wheels are used, whatever WheelCount holds.
    const int wheels = std::clamp(int(Settings.WheelCount), 0, 4);
    Shared = PhysXVehicleSharedData{};
    Shared.Type = KexRecordVehicle;
    Shared.Owner = this;
    Shared.WheelCount = wheels;
    Shared.Pose = pose;
    Settings.Shared = &Shared;
    // All four wheel records are wired, even those beyond the count in use.
    for (int i = 0; i < 4; ++i)
    {
        Settings.Wheels[i].Data = &Shared.Wheels[i];
        Settings.Wheels[i].Material = FTyreMaterial;
        Shared.Wheels[i].NodeIndex = WheelNodes[size_t(i)];
    }
    Settings.ChassisShape.Material = FChassisMaterial;

    FChassisMesh = FPhysics->LoadCollisionMesh(ChassisMeshName, 3);
    // Works on a copy so only the mesh and position used are copied back afterwards; with a mesh
    // loaded the chassis shape sits at the origin.
    KexCreateVehicleProperties record = Settings;
    if (FChassisMesh)
    {
        record.ChassisShape.Mesh = FChassisMesh;
        record.ChassisShape.Position = {0, 0, 0};
    }
    else
        record.ChassisShape.Mesh = nullptr;
    // A vehicle without an actor counts as failed, and everything made above is released.
    if (!FPhysics->CreateVehicle(record) || !Shared.Actor)
    {
        RemovePhysics();
        return false;
    }
    Settings.ChassisShape.Mesh = record.ChassisShape.Mesh;
    Settings.ChassisShape.Position = record.ChassisShape.Position;
    ApplySettings();
    return true;
}

void TKexCustomVehicle::RemovePhysics()
{
    // Without a physics manager nothing is released or cleared. Safe to call repeatedly, since
    // every handle is nulled after it goes.
    if (!FPhysics)
        return;
    if (Shared.Actor)
        FPhysics->RemoveVehicle(Shared.Actor);
    Shared.Actor = nullptr;
    for (KexMaterialHandle* m : {&FTyreMaterial, &FTyreTwin, &FChassisMaterial})
    {
        if (*m)
            FPhysics->RemoveMaterial(*m);
        *m = nullptr;
    }
    if (FChassisMesh)
        FPhysics->ReleaseCollisionMesh(FChassisMesh);
    FChassisMesh = nullptr;
    Settings.ChassisShape.Mesh = nullptr;
    Settings.ChassisShape.Material = nullptr;
    for (KexWheelProperties& w : Settings.Wheels)
        w.Material = nullptr;
}

void TKexCustomVehicle::ApplySettings()
{
    if (FPhysics && Shared.Actor)
        FPhysics->SetVehicleProperties(Shared.Actor, Settings);
}

void TKexCustomVehicle::Reset()
{
    // Clears motion, wheel torques and the drivetrain state; the pose is left where it is.
    Shared.LinearVelocity = {0, 0, 0};
    Shared.AngularVelocity = {0, 0, 0};
    Shared.BalanceForce = {0, 0, 0};
    for (PhysXWheelData& w : Shared.Wheels)
        w.MotorTorque = w.BrakeTorque = 0;
    SteerInput = 0;
    Engine.Reset();
    GearBox.Reset();
    Brake.Input = 0;
    FForwardSpeed = 0;
}

TMatrix4f TKexCustomVehicle::Pose() const
{
    return PoseToMatrix(Shared.Pose);
}

void TKexCustomVehicle::Balance(float dt)
{
    const KexVec3 w = Shared.AngularVelocity;
    // An invalid spin is reported but the pass goes on with it.
    if (std::isnan(w.x) || std::isnan(w.y) || std::isnan(w.z))
    {
        if (DebugOutput)
            DebugOutput("exe.Balance(): Invalid angular velocity");
        else
            std::fprintf(stderr, "exe.Balance(): Invalid angular velocity\n");
    }
    // The spin in the vehicle's own frame: the pose's rotation turns own axes into world
    // ones, so its transpose turns back.
    const KexPose& p = Shared.Pose;
    const float ownZ = p.M[0][2] * w.x + p.M[1][2] * w.y + p.M[2][2] * w.z;
    // A rider without a record uses default values.
    static const TKexRiderRecord defaults;
    const TKexRiderRecord& rider = Rider.Record ? *Rider.Record : defaults;
    // With own spin 2, AutoPilot 0.5 and dt 0.01, d is -0.01, which shifts the balance point
    // against the spin.
    const float d = -(ownZ * rider.AutoPilot * dt);
    const float gravity = FPhysics ? FPhysics->SceneProperties().Gravity : 32.0f;
    Shared.BalanceForce = {0, -gravity * rider.Mass, 0};
    Shared.BalancePoint = {(d - Rider.SideLean) * rider.SteerBalance, 0,
                           Rider.ForeAftLean * rider.ForwardBalance};
}

void TKexCustomVehicle::WheelInputs(int wheel, float torque, float brake, float steer)
{
    // The wheel index is not checked here; Update passes only indices within the wheel count.
    PhysXWheelData& w = Shared.Wheels[wheel];
    w.MotorTorque = torque;
    w.BrakeTorque = brake;
    w.SteerAngle = steer;
}

void TKexCustomVehicle::Update(float dt)
{
    Balance(dt);
    // The forward speed: the chassis velocity along its own z axis.
    const KexPose& p = Shared.Pose;
    const KexVec3 v = Shared.LinearVelocity;
    FForwardSpeed = p.M[0][2] * v.x + p.M[1][2] * v.y + p.M[2][2] * v.z;

    // The steer input is negated and scaled: input 0.5 with MaxSteerAngle 30 gives a steer angle
    // of -15.
    const float steer = -SteerInput * MaxSteerAngle;
    const float brake = Brake.Torque();
    // Two wheels: the front steers and the rear is driven. Four: both fronts steer and both rears
    // are driven, the gearbox reading wheel 2's axle speed. Any other count sets no wheel inputs,
    // though the vehicle is still updated.
    switch (Shared.WheelCount)
    {
    case 2:
    {
        GearBox.Update(Shared.Wheels[1].AxleSpeed);
        const float torque = GearBox.WheelTorque();
        WheelInputs(0, 0, brake, steer);
        WheelInputs(1, torque, brake, 0);
        break;
    }
    case 4:
    {
        GearBox.Update(Shared.Wheels[2].AxleSpeed);
        const float torque = GearBox.WheelTorque();
        WheelInputs(0, 0, brake, steer);
        WheelInputs(1, 0, brake, steer);
        // Each driven wheel takes the whole torque.
        WheelInputs(2, torque, brake, 0);
        WheelInputs(3, torque, brake, 0);
        for (int i = 0; i < 4; ++i)
            if (EmitDust && Shared.Wheels[i].OnGround && std::fabs(Shared.Wheels[i].AxleSpeed) > 10)
                EmitDust(Shared.Wheels[i].ContactPoint);
        break;
    }
    default:
        break;
    }
    if (FPhysics && Shared.Actor)
        FPhysics->UpdateVehicle(Shared.Actor);
}

// --- the vehicle stream ---

bool TKexCustomVehicle::WriteStream(TStream& stream)
{
    // A short write in this chassis block returns false with LastStreamError left at 0; the later
    // blocks set WriteBlockError instead.
    LastStreamError = 0;
    TWriter out(stream);
    out.I32(1);
    out.I32(1);
    out.I32(1);
    // Only the wheels in use are written, and ReadValues refuses more than four.
    const int count = std::clamp(int(Settings.WheelCount), 0, 4);
    out.I32(count);
    for (int i = 0; i < count; ++i)
    {
        KexWheelProperties& w = Settings.Wheels[i];
        out.Bytes(w.Name, sizeof w.Name);
        out.I32(w.ShapeType);
        // Width, radius and the unused value travel as one vector, and ReadValues splits it the
        // same way.
        out.Vec({w.Width, w.Radius, w.Unused1});
        out.Vec(w.Centre);
        out.F32(w.Mass);
        for (int k = 0; k < 14; ++k)
            out.F32(*TyreValue(w, k));
    }
    out.Bytes(Settings.EditorData, kListNameSize);
    out.F32(Settings.WakeCounter);
    out.I32(Settings.ChassisShape.Type);
    out.Vec(Settings.ChassisShape.Size);
    out.Vec(Settings.ChassisShape.Position);
    out.F32(Settings.ChassisShape.Mass);
    out.Bytes(&Settings.ChassisActor, sizeof Settings.ChassisActor);
    out.Vec(Settings.CentreOfGravity);
    out.Vec(Settings.RotationLocks);
    for (float t : Settings.TyreMaterial)
        out.F32(t);
    if (!out.Ok())
        return false;

    out.I32(1);
    out.I32(Engine.MaxRevs);
    out.F32(Engine.MaxTorque);
    out.I32(Engine.PointCount);
    // Every curve point is written, not just the first PointCount, and ReadValues reads the whole
    // array back.
    for (float c : Engine.Curve)
        out.F32(c);
    if (!out.Ok())
    {
        LastStreamError = WriteBlockError;
        return false;
    }
    out.I32(1);
    out.U8(GearBox.Automatic ? 1 : 0);
    out.I32(GearBox.GearCount);
    for (float r : GearBox.Ratios)
        out.F32(r);
    out.F32(GearBox.PrimaryRatio);
    out.F32(GearBox.FinalRatio);
    out.I32(GearBox.ChangeUpRevs);
    out.I32(GearBox.ChangeDownRevs);
    out.F32(GearBox.ReverseRatio);
    if (!out.Ok())
    {
        LastStreamError = WriteBlockError;
        return false;
    }
    out.I32(1);
    out.F32(Brake.MaxTorque);
    for (float s : Brake.Stored)
        out.F32(s);
    if (!out.Ok())
    {
        LastStreamError = WriteBlockError;
        return false;
    }
    return true;
}

bool TKexCustomVehicle::ReadStream(TStream& stream)
{
    // KeepVehicleInRange runs even when the read failed part-way, on whatever values were taken
    // before.
    LastStreamError = 0;
    ReadNotes.clear();
    const bool read = ReadValues(stream);
    // The engine, gearbox and brake, read after the chassis was kept in range.
    physicsrows::KeepVehicleInRange(*this, ReadNotes);
    return read;
}

bool TKexCustomVehicle::ReadValues(TStream& stream)
{
    TReader in(stream);
    const int32_t kind = in.I32();
    const int32_t version = in.I32();
    in.I32(); // format stamp
    // Only kind 1, version 1 is read; the stamp is skipped unchecked.
    if (!in.Ok() || kind != 1 || version != 1)
        return false;
    const int32_t count = in.I32();
    if (!in.Ok() || count < 0 || count > 4)
        return false;

    // Each wheel is taken only once all of its values were read, and only sound values.
    for (int i = 0; i < count; ++i)
    {
        // Filled in a copy, so a wheel that fails leaves its record in Settings as it was.
        KexWheelProperties w = Settings.Wheels[i];
        in.Bytes(w.Name, sizeof w.Name);
        w.Name[sizeof w.Name - 1] = 0;
        w.ShapeType = in.I32();
        const KexVec3 size = in.Vec();
        w.Width = size.x;
        w.Radius = size.y;
        w.Unused1 = size.z;
        w.Centre = in.Vec();
        w.Mass = in.F32();
        bool finite = Finite(size) && Finite(w.Centre) && Finite(w.Mass);
        for (int k = 0; k < 14; ++k)
            finite = Finite(*TyreValue(w, k) = in.F32()) && finite;
        if (!in.Ok() || !finite)
            return false;
        Settings.Wheels[i] = w;
    }
    // The count changes only after every wheel is taken; records past a smaller count keep their
    // old values unused.
    Settings.WheelCount = uint32_t(count);
    Shared.WheelCount = count;

    char list[kListNameSize];
    if (!in.Bytes(list, sizeof list))
        return false;
    // The name is forced to end in a zero before it is stored.
    list[kListNameSize - 1] = 0;
    std::memcpy(Settings.EditorData, list, sizeof list);
    const float wake = in.F32();
    KexCreateShapeProperties chassis = Settings.ChassisShape;
    chassis.Type = in.I32();
    chassis.Size = in.Vec();
    chassis.Position = in.Vec();
    chassis.Mass = in.F32();
    KexCreateActorProperties actor{};
    in.Bytes(&actor, sizeof actor);
    const KexVec3 cog = in.Vec();
    const KexVec3 locks = in.Vec();
    float tyre[3];
    for (float& t : tyre)
        t = in.F32();
    if (!in.Ok())
        return false;
    // A chassis record with numbers the physics cannot use keeps the one in force.
    if (Finite(wake) && Finite(chassis.Size) && Finite(chassis.Position) && Finite(chassis.Mass) &&
        Finite(actor.AngularDamping) && Finite(actor.Density) && Finite(cog) && Finite(locks) &&
        Finite(tyre[0]) && Finite(tyre[1]) && Finite(tyre[2]))
    {
        Settings.WakeCounter = wake;
        Settings.ChassisShape = chassis;
        Settings.ChassisActor = actor;
        Settings.CentreOfGravity = cog;
        Settings.RotationLocks = locks;
        std::copy(std::begin(tyre), std::end(tyre), Settings.TyreMaterial);
    }
    // What reaches the physics stays within the ranges the Options page allows: a wheel
    // far too big sends its ray across the whole world.
    physicsrows::KeepVehicleInRange(*this, ReadNotes);
    // The chassis is sent to the physics now, so a later failure in the engine, gearbox or brake
    // block does not undo it.
    ApplySettings();

    // The engine, gearbox and brake, each taken whole or not at all.
    const int32_t engineKind = in.I32();
    const int32_t maxRevs = in.I32();
    const float maxTorque = in.F32();
    const int32_t points = in.I32();
    std::array<float, TKexEngine::MaxPoints> curve{};
    for (float& c : curve)
        c = in.F32();
    const bool curveOk = std::all_of(curve.begin(), curve.end(), [](float c) { return Finite(c); });
    // Revs must be 1 to 100000 and the point count 1 to MaxPoints; a failure here returns before
    // the gearbox and brake are read.
    if (!in.Ok() || engineKind != 1 || maxRevs <= 0 || maxRevs > 100000 || !Finite(maxTorque) ||
        points < 1 || points > TKexEngine::MaxPoints || !curveOk)
    {
        LastStreamError = ReadBlockError;
        return false;
    }
    Engine.MaxRevs = maxRevs;
    Engine.MaxTorque = maxTorque;
    Engine.PointCount = points;
    Engine.Curve = curve;

    const int32_t gearKind = in.I32();
    const uint8_t automatic = in.U8();
    const int32_t gears = in.I32();
    std::array<float, TKexGearBox::MaxGears> ratios{};
    for (float& r : ratios)
        r = in.F32();
    const float primary = in.F32();
    const float final = in.F32();
    const int32_t up = in.I32();
    const int32_t down = in.I32();
    const float reverse = in.F32();
    // Every gear in use must turn the wheels: the revs are worked out by dividing by it.
    bool ratiosOk = gears >= 1 && gears <= TKexGearBox::MaxGears;
    for (int g = 0; ratiosOk && g < gears; ++g)
        ratiosOk = Finite(ratios[size_t(g)]) && ratios[size_t(g)] > 0;
    if (!in.Ok() || gearKind != 1 || !ratiosOk || !Finite(primary) || !(primary > 0) ||
        !Finite(final) || !(final > 0) || !Finite(reverse))
    {
        LastStreamError = ReadBlockError;
        return false;
    }
    GearBox.Automatic = automatic != 0;
    GearBox.GearCount = gears;
    GearBox.Ratios = ratios;
    GearBox.PrimaryRatio = primary;
    GearBox.FinalRatio = final;
    // The change revs are taken as read.
    GearBox.ChangeUpRevs = up;
    GearBox.ChangeDownRevs = down;
    GearBox.ReverseRatio = reverse;
    // A gear beyond the new count drops to the highest gear there is.
    GearBox.Gear = std::min(GearBox.Gear, gears);

    const int32_t brakeKind = in.I32();
    const float brakeTorque = in.F32();
    std::array<float, 3> stored{};
    for (float& s : stored)
        s = in.F32();
    if (!in.Ok() || brakeKind != 1 || !Finite(brakeTorque))
    {
        LastStreamError = ReadBlockError;
        return false;
    }
    // The stored values are taken as read.
    Brake.MaxTorque = brakeTorque;
    Brake.Stored = stored;
    return true;
}

// --- the player's block of the physics settings file ---

bool WritePlayerSettings(TStream& stream, TKexCustomVehicle& vehicle, const TKexRiderRecord& rider,
                         int& error)
{
    error = 0;
    // ReadPlayerSettings checks only the first header value.
    const int32_t header[3] = {kPlayerKind, 0, 1};
    if (stream.Write(header, sizeof header) != int64_t(sizeof header))
        return false;
    // The vehicle's block error is passed out; a short write elsewhere returns false with error
    // left at 0.
    if (!vehicle.WriteStream(stream))
    {
        error = vehicle.LastStreamError;
        return false;
    }
    const int32_t riderKind = 1;
    return stream.Write(&riderKind, 4) == 4 &&
           stream.Write(&rider, sizeof rider) == int64_t(sizeof rider);
}

bool ReadPlayerSettings(TStream& stream, TKexCustomVehicle& vehicle, TKexRiderRecord& held,
                        int& error)
{
    error = 0;
    vehicle.ReadNotes.clear();
    int32_t header[3] = {};
    // Only the first header value is checked.
    if (stream.Read(header, sizeof header) != int64_t(sizeof header) || header[0] != kPlayerKind)
        return false;
    // When this fails the vehicle has already taken every part read before the failure.
    if (!vehicle.ReadStream(stream))
    {
        error = vehicle.LastStreamError;
        return false;
    }
    int32_t riderKind = 0;
    TKexRiderRecord rider;
    // The rider record is read raw; a short read or wrong kind returns false after the vehicle was
    // already updated.
    if (stream.Read(&riderKind, 4) != 4 || riderKind != 1 ||
        stream.Read(&rider, sizeof rider) != int64_t(sizeof rider))
        return false;
    // The body's list name is the rider's own; the file gives the physics values.
    for (float v : {rider.Mass, rider.AutoPilot, rider.ForwardBalance, rider.SteerBalance})
        if (!std::isfinite(v))
            return false;
    physicsrows::KeepRiderInRange(rider, vehicle.ReadNotes);
    // Only these four values reach the held record; its other fields keep what the rider had.
    held.Mass = rider.Mass;
    held.AutoPilot = rider.AutoPilot;
    held.ForwardBalance = rider.ForwardBalance;
    held.SteerBalance = rider.SteerBalance;
    return true;
}
