// The vehicle's physics side: its settings record (chassis, wheels, tyres), the engine,
// gearbox and brake, the physics vehicle built from the settings, and the per-frame update
// that turns throttle, brake, steering and the rider's lean into wheel torques, steer angles
// and the balance force. The settings travel in the physics settings file as the vehicle
// stream.
#pragma once

#include "KexPhysics.h"
#include "core/MatrixMaths.h"
#include "ride/KexEngine.h"
#include "ride/KexGearBox.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TKexPhysicsManager;
class TStream;

// The rider's record as the physics settings file keeps it: 1160 bytes, the four values the
// vehicle's balance uses at its end.
struct TKexRiderRecord
{
    uint8_t Reserved[984] = {};
    char16_t BodyList[80] = {}; // the rider body's sub-assembly list, zero-terminated
    float Mass = 70.0f;
    float AutoPilot = 1.8f;
    float ForwardBalance = 1.25f;
    float SteerBalance = 1.15f;
};
static_assert(sizeof(TKexRiderRecord) == 1160, "rider record");

// What the rider gives the vehicle every frame: the record's values and the two leans.
struct TKexRiderInput
{
    const TKexRiderRecord* Record = nullptr;
    float SideLean = 0.0f;    // the shaped steer input
    float ForeAftLean = 0.0f; // lean forward - lean back
};

class TKexCustomVehicle
{
public:
    static constexpr float MaxSteerAngle = 0.2618f; // 15 degrees
    // The vehicle stream's results when a block cannot be read or written.
    static constexpr int ReadBlockError = 8195;
    static constexpr int WriteBlockError = 8197;
    // The chassis collision mesh, when the resources have it.
    static constexpr const char* ChassisMeshName = "ATV_Chassis.col";

    // The default quad's settings record: box chassis, four wheels.
    static void DefaultRecord(KexCreateVehicleProperties& record);
    // The wheel names for a count of 2, 3 or 4 from "wheel?front" and "wheel?rear".
    static std::string WheelName(int count, int index);

    explicit TKexCustomVehicle(TKexPhysicsManager* physics);
    virtual ~TKexCustomVehicle();
    TKexCustomVehicle(const TKexCustomVehicle&) = delete;
    TKexCustomVehicle& operator=(const TKexCustomVehicle&) = delete;

    // Builds the physics vehicle at pose: materials, shared record, the chassis mesh when
    // there is one, then the bridge's vehicle. False when the physics refuses it.
    bool CreatePhysics(const KexPose& pose);
    // Removes the physics vehicle and releases its materials and chassis mesh.
    void RemovePhysics();
    bool HasPhysics() const { return Shared.Actor != nullptr; }
    KexActorHandle Actor() const { return Shared.Actor; }

    // Still, in neutral, idle revs, no inputs.
    void Reset();
    // One frame: balance, gearbox, wheel inputs, then the bridge's vehicle update.
    void Update(float dt);
    // The balance force (the rider's weight) and where it acts, from the chassis spin and
    // the rider's lean. Writes the shared record.
    void Balance(float dt);
    // Hands the settings to the bridge (the values it takes without a rebuild).
    void ApplySettings();
    // The drawn model's node of each wheel, -1 for none (see THovVehicleModel::MeasureWheels).
    std::array<int32_t, 4> WheelNodes{-1, -1, -1, -1};
    // The chassis linear velocity in the vehicle's own frame, z: forward speed.
    float ForwardSpeed() const { return FForwardSpeed; }
    // The chassis pose as the editor draws it.
    TMatrix4f Pose() const;

    // The vehicle stream of the physics settings file. Read: false (nothing changed) for a
    // wrong header or wheel count; a short read stops there with what was read kept, and
    // an engine, gearbox or brake block that fails sets LastStreamError to 8195. Values
    // outside the ranges the Options page allows are clamped into them, each named in
    // ReadNotes.
    bool ReadStream(TStream& stream);
    bool WriteStream(TStream& stream);
    int LastStreamError = 0;
    std::vector<std::string> ReadNotes;

    // The settings record (the wheel and chassis records as the bridge takes them).
    KexCreateVehicleProperties Settings{};
    // The record the bridge writes the chassis and wheel state into: it stays here.
    PhysXVehicleSharedData Shared{};
    TKexEngine Engine;
    TKexGearBox GearBox{Engine};
    TKexBrake Brake;
    float SteerInput = 0.0f;
    float SteeringSensitivity = 0.6f;
    TKexRiderInput Rider;
    // Called for every wheel that throws up dirt this frame, with its contact point.
    std::function<void(const KexVec3& point)> EmitDust;
    // Where debug output goes ("exe.Balance(): Invalid angular velocity").
    std::function<void(const std::string&)> DebugOutput;

protected:
    TKexPhysicsManager* FPhysics = nullptr;

private:
    void WheelInputs(int wheel, float torque, float brake, float steer);
    bool ReadValues(TStream& stream);

    KexMaterialHandle FTyreMaterial = nullptr;
    KexMaterialHandle FTyreTwin = nullptr;
    KexMaterialHandle FChassisMaterial = nullptr;
    KexMeshHandle FChassisMesh = nullptr;
    float FForwardSpeed = 0.0f;
};

// The served game's quad.
class THovVehicle : public TKexCustomVehicle
{
public:
    using TKexCustomVehicle::TKexCustomVehicle;
    // The vehicle kind: 1, the quad ("ATV_").
    static constexpr uint8_t Kind = 1;
};

// The player's block of the physics settings file: the header (3, 0, 1), the vehicle stream,
// then the rider stream (1, the rider record, of which the four physics values are taken).
// Reading a block whose first number is not 3 changes nothing and answers false; error is
// the vehicle stream's block error (0 when none). The values clamped into their ranges, the
// rider's included, are named in the vehicle's ReadNotes.
constexpr int32_t kPlayerKind = 3;
bool WritePlayerSettings(TStream& stream, TKexCustomVehicle& vehicle, const TKexRiderRecord& rider,
                         int& error);
bool ReadPlayerSettings(TStream& stream, TKexCustomVehicle& vehicle, TKexRiderRecord& rider,
                        int& error);
