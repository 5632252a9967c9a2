// The ride player: the vehicle and the rider's record, their physics settings block, and the
// driving of one frame from the controls.
#pragma once

#include "ride/KexVehicle.h"

#include <memory>
#include <string>

class TKexPhysicsManager;
class TStream;

// The controls a frame reads: each 0..1.
struct TKexDriveInput
{
    float Throttle = 0.0f;
    float Brake = 0.0f;
    float SteerLeft = 0.0f;
    float SteerRight = 0.0f;
    float LeanForward = 0.0f;
    float LeanBack = 0.0f;
    bool ChangeUp = false;   // pressed this frame
    bool ChangeDown = false; // pressed this frame
};

class TKexPlayer
{
public:
    // The player block's kind, the first number of its settings block.
    static constexpr int32_t PlayerKind = 3;

    explicit TKexPlayer(TKexPhysicsManager* physics = nullptr);
    virtual ~TKexPlayer();
    TKexPlayer(const TKexPlayer&) = delete;
    TKexPlayer& operator=(const TKexPlayer&) = delete;

    // The physics settings file used when none was stored in the options.
    virtual std::string DefaultPhysicsFile() const;

    TKexCustomVehicle& Vehicle() { return *FVehicle; }
    const TKexCustomVehicle& Vehicle() const { return *FVehicle; }
    TKexRiderRecord Rider;

    // The player's block of the physics settings file: the header (3, 0, 1), the vehicle
    // stream, then the rider stream (1, the rider record). Reading a block whose first
    // number is not 3 changes nothing and answers false; LastError carries a block error.
    bool WriteSettings(TStream& stream);
    bool ReadSettings(TStream& stream);
    int LastError = 0;

    // Builds the vehicle's physics standing upright at position, still and in neutral.
    bool PlaceVehicle(const TVector3f& position);
    // One frame of driving: the controls shaped into the vehicle's inputs, then its update.
    // The physics step is the caller's.
    void Drive(const TKexDriveInput& input, float dt);

protected:
    TKexPhysicsManager* FPhysics = nullptr;
    std::unique_ptr<TKexCustomVehicle> FVehicle;
};

// The served game's player: its quad.
class THovPlayer : public TKexPlayer
{
public:
    explicit THovPlayer(TKexPhysicsManager* physics = nullptr);
};
