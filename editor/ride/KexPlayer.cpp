#include "ride/KexPlayer.h"

#include "core/Paths.h"
#include "core/Streams.h"
#include "ride/KexPhysicsManager.h"

#include <algorithm>
#include <cmath>

TKexPlayer::TKexPlayer(TKexPhysicsManager* physics)
    : FPhysics(physics), FVehicle(std::make_unique<TKexCustomVehicle>(physics))
{
    FVehicle->Rider.Record = &Rider;
}

TKexPlayer::~TKexPlayer() = default;

std::string TKexPlayer::DefaultPhysicsFile() const
{
    return ProgramFolder() + "defaults\\DefaultPhysicsSettings.kex";
}

bool TKexPlayer::WriteSettings(TStream& stream)
{
    LastError = 0;
    const int32_t header[3] = {PlayerKind, 0, 1};
    if (stream.Write(header, sizeof header) != int64_t(sizeof header))
        return false;
    if (!FVehicle->WriteStream(stream))
    {
        LastError = FVehicle->LastStreamError;
        return false;
    }
    const int32_t riderKind = 1;
    return stream.Write(&riderKind, 4) == 4 &&
           stream.Write(&Rider, sizeof Rider) == int64_t(sizeof Rider);
}

bool TKexPlayer::ReadSettings(TStream& stream)
{
    LastError = 0;
    int32_t header[3] = {};
    if (stream.Read(header, sizeof header) != int64_t(sizeof header) || header[0] != PlayerKind)
        return false;
    if (!FVehicle->ReadStream(stream))
    {
        LastError = FVehicle->LastStreamError;
        return false;
    }
    int32_t riderKind = 0;
    TKexRiderRecord rider;
    if (stream.Read(&riderKind, 4) != 4 || riderKind != 1 ||
        stream.Read(&rider, sizeof rider) != int64_t(sizeof rider))
        return false;
    // The body's list name is the rider's own; the file gives the physics values.
    for (float v : {rider.Mass, rider.AutoPilot, rider.ForwardBalance, rider.SteerBalance})
        if (!std::isfinite(v))
            return false;
    Rider.Mass = rider.Mass;
    Rider.AutoPilot = rider.AutoPilot;
    Rider.ForwardBalance = rider.ForwardBalance;
    Rider.SteerBalance = rider.SteerBalance;
    return true;
}

bool TKexPlayer::PlaceVehicle(const TVector3f& position)
{
    KexPose pose{};
    pose.M[0][0] = pose.M[1][1] = pose.M[2][2] = 1;
    pose.t = {position.x, position.y, position.z};
    FVehicle->Reset();
    return FVehicle->CreatePhysics(pose);
}

void TKexPlayer::Drive(const TKexDriveInput& input, float dt)
{
    TKexCustomVehicle& v = *FVehicle;
    // Steering grows with the square of the stick and with the sensitivity; the rider leans
    // the same way.
    const float s = input.SteerLeft - input.SteerRight;
    const float shaped = s * std::fabs(s) * v.SteeringSensitivity;
    v.SteerInput = shaped;
    v.Rider.SideLean = shaped;
    v.Rider.ForeAftLean = input.LeanForward - input.LeanBack;
    v.Engine.Throttle = std::clamp(input.Throttle, 0.0f, 1.0f);
    v.Brake.Input = std::clamp(input.Brake, 0.0f, 1.0f);
    if (!v.GearBox.Automatic)
    {
        if (input.ChangeUp)
            v.GearBox.ShiftUp();
        if (input.ChangeDown)
            v.GearBox.ShiftDown();
    }
    v.Update(dt);
}

THovPlayer::THovPlayer(TKexPhysicsManager* physics) : TKexPlayer(physics)
{
    FVehicle = std::make_unique<THovVehicle>(physics);
    FVehicle->Rider.Record = &Rider;
}
