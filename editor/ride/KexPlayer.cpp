#include "ride/KexPlayer.h"

#include "core/DXCamera.h"
#include "core/Paths.h"
#include "core/Streams.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexRideControls.h"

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

void TKexPlayer::PlacePlayer(const TVector3f& position, bool keepHeading)
{
    TMatrix4f pose = TMatrix4f::Identity();
    if (keepHeading)
    {
        // The forward axis's heading and pitch; the roll goes.
        const TVector3f f{Pose.m[2][0], Pose.m[2][1], Pose.m[2][2]};
        const float horizontal = std::sqrt(f.x * f.x + f.z * f.z);
        const float yaw = horizontal > 1e-6f ? std::atan2(f.x, f.z) : 0.0f;
        const float pitch = std::atan2(-f.y, horizontal);
        pose = MatrixRotationYawPitchRoll(yaw, pitch, 0.0f);
    }
    pose.m[3][0] = position.x;
    pose.m[3][1] = position.y;
    pose.m[3][2] = position.z;
    Pose = pose;
    Position = position;
    TKexCustomVehicle& v = *FVehicle;
    v.Shared.Pose = MatrixToPose(pose);
    v.Reset();
    if (FPhysics && v.Actor())
        FPhysics->ResetObject(v.Actor());
}

void TKexPlayer::FollowPhysics()
{
    Pose = FVehicle->Pose();
    Position = {Pose.m[3][0], Pose.m[3][1], Pose.m[3][2]};
}

void TKexPlayer::SteerCamera(const TKexRideControls& c, float dt, TDXCamera& camera)
{
    constexpr float pi = 3.14159265358979f;
    const float r = c.Value(RideAction::CameraRotateLeft) - c.Value(RideAction::CameraRotateRight);
    if (std::fabs(r) > 0.1f)
        camera.Rotate({0.0f, dt * r * pi, 0.0f});
    const float m = c.Value(RideAction::CameraBack) - c.Value(RideAction::CameraForward);
    if (c.Held(RideAction::CameraMode) && c.Held(RideAction::Brake))
        camera.Zoom(-dt * m);
    else
    {
        if (c.WentUp(RideAction::CameraMode) && !c.Held(RideAction::Brake))
            camera.SetMode(camera.Mode());
        if (std::fabs(m) > 0.1f)
            camera.Move({0.0f, 0.0f, dt * m * 10.0f}, true);
    }
}

void TKexPlayer::Update(const TKexRideControls& c, float dt,
                        const std::function<float(float, float)>& ground)
{
    // The longer the ride, the darker the rider's kit.
    FShadeTime += dt;
    while (FShadeTime >= 2.5f)
    {
        FShadeTime -= 2.5f;
        if (Shade() < 255)
            SetShade(uint8_t(Shade() + 1));
    }
    if (c.WentUp(RideAction::ResetRider))
    {
        // Set down where it stands, moved by the steer and lean keys in its own frame.
        const TVector3f offset{
            (c.Value(RideAction::SteerRight) - c.Value(RideAction::SteerLeft)) * 5.0f, 0.0f,
            (c.Value(RideAction::LeanForward) - c.Value(RideAction::LeanBack)) * 5.0f};
        TVector3f at = Vec3TransformCoord(offset, Pose);
        at.y = (ground ? ground(at.x, at.z) : 0.0f) + 3.0f;
        PlacePlayer(at, true);
        return;
    }
    TKexDriveInput in;
    in.SteerLeft = c.Value(RideAction::SteerLeft);
    in.SteerRight = c.Value(RideAction::SteerRight);
    in.LeanForward = c.Value(RideAction::LeanForward);
    in.LeanBack = c.Value(RideAction::LeanBack);
    in.Throttle = c.Value(RideAction::Accelerate);
    in.Brake = c.Value(RideAction::Brake);
    in.ChangeUp = c.WentDown(RideAction::ChangeUp);
    in.ChangeDown = c.WentDown(RideAction::ChangeDown);
    Drive(in, dt);
    if (SettingsChanged)
    {
        SettingsChanged = false;
        FVehicle->ApplySettings();
    }
}

THovPlayer::THovPlayer(TKexPhysicsManager* physics) : TKexPlayer(physics)
{
    FVehicle = std::make_unique<THovVehicle>(physics);
    FVehicle->Rider.Record = &Rider;
}
