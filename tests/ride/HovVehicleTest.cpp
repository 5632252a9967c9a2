// The vehicle on the physics: built from its settings by the physics manager, driven by the
// player's controls, braked to a stop; its balance force follows the rider's lean.
#include "core/Streams.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexPlayer.h"
#include "terrain/OstTerrain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kStep = 1.0f / 60.0f;

TEST(HovVehicle, BalanceForceIsTheRidersWeightPlacedByTheLean)
{
    TKexPhysicsManager physics;
    TKexPlayer player(&physics);
    TKexCustomVehicle& v = player.Vehicle();
    v.Shared.Pose.M[0][0] = v.Shared.Pose.M[1][1] = v.Shared.Pose.M[2][2] = 1;
    const float g = physics.SceneProperties().Gravity;

    // Leaning right (shaped steer to the right is negative) moves the point to +x, leaning
    // forward to +z; the force is the rider's weight, straight down.
    v.Rider.SideLean = -0.5f;
    v.Rider.ForeAftLean = 1.0f;
    v.Balance(kStep);
    EXPECT_FLOAT_EQ(v.Shared.BalanceForce.y, -g * 70.0f);
    EXPECT_FLOAT_EQ(v.Shared.BalancePoint.x, 0.5f * 1.15f);
    EXPECT_FLOAT_EQ(v.Shared.BalancePoint.z, 1.25f);
    v.Rider.SideLean = 0.5f;
    v.Rider.ForeAftLean = -1.0f;
    v.Balance(kStep);
    EXPECT_LT(v.Shared.BalancePoint.x, 0.0f);
    EXPECT_LT(v.Shared.BalancePoint.z, 0.0f);

    // A roll about the vehicle's own z axis is met by a shift against it (the auto-pilot),
    // also when the vehicle faces another way.
    v.Rider.SideLean = 0;
    v.Shared.AngularVelocity = {0, 0, 2.0f};
    v.Balance(kStep);
    EXPECT_FLOAT_EQ(v.Shared.BalancePoint.x, -(2.0f * 1.8f * kStep) * 1.15f);
    // Turned half round about y: own z is world -z.
    v.Shared.Pose.M[0][0] = v.Shared.Pose.M[2][2] = -1;
    v.Balance(kStep);
    EXPECT_FLOAT_EQ(v.Shared.BalancePoint.x, (2.0f * 1.8f * kStep) * 1.15f);

    // A broken spin is reported and the frame goes on.
    std::string said;
    v.DebugOutput = [&](const std::string& text) { said = text; };
    v.Shared.AngularVelocity = {NAN, 0, 0};
    v.Balance(kStep);
    EXPECT_EQ(said, "exe.Balance(): Invalid angular velocity");
}

TEST(HovVehicle, SteeringBrakingAndDriveReachTheWheels)
{
    TKexPlayer player(nullptr);
    TKexCustomVehicle& v = player.Vehicle();
    TKexDriveInput in;
    in.SteerLeft = 1.0f;
    in.Brake = 0.5f;
    player.Drive(in, kStep);
    // Full left with the default sensitivity: 0.6 of the way, to the right in the bridge's
    // sense (a positive input gives a negative angle).
    EXPECT_FLOAT_EQ(v.Shared.Wheels[0].SteerAngle, -0.6f * 0.2618f);
    EXPECT_FLOAT_EQ(v.Shared.Wheels[1].SteerAngle, -0.6f * 0.2618f);
    EXPECT_EQ(v.Shared.Wheels[2].SteerAngle, 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(v.Shared.Wheels[i].BrakeTorque, 600.0f);

    // Two wheels: the front steers and brakes, the rear drives and brakes.
    v.Shared.WheelCount = 2;
    in = {};
    in.Throttle = 1.0f;
    in.SteerRight = 1.0f;
    player.Drive(in, kStep);
    EXPECT_EQ(v.GearBox.Gear, 1);
    EXPECT_EQ(v.Shared.Wheels[0].MotorTorque, 0.0f);
    EXPECT_GT(v.Shared.Wheels[1].MotorTorque, 0.0f);
    EXPECT_GT(v.Shared.Wheels[0].SteerAngle, 0.0f);
    EXPECT_EQ(v.Shared.Wheels[1].SteerAngle, 0.0f);
}

TEST(HovVehicle, DrivesOffShiftsUpAndBrakesToAStop)
{
    TKexPhysicsManager physics;
    ASSERT_TRUE(physics.Available());
    TOstTerrain ground;
    ASSERT_TRUE(ground.CreateFlatTerrain(2, 0.0f, 100.0f, 2.0f));
    ASSERT_TRUE(physics.RebuildPhysicsTerrain(ground));
    THovPlayer player(&physics);
    ASSERT_TRUE(player.PlaceVehicle({512, 0.5f, 512}));
    TKexCustomVehicle& v = player.Vehicle();
    int dust = 0;
    v.EmitDust = [&](const KexVec3&) { ++dust; };

    TKexDriveInput in;
    in.Throttle = 1.0f;
    int topGear = 0;
    for (int i = 0; i < 6 * 60; ++i)
    {
        player.Drive(in, kStep);
        ASSERT_TRUE(physics.Step(kStep));
        topGear = std::max(topGear, v.GearBox.Gear);
    }
    EXPECT_GT(v.Shared.Pose.t.z, 512.0f + 20.0f); // forward is +z
    EXPECT_NEAR(v.Shared.Pose.t.x, 512.0f, 1.0f);
    EXPECT_GT(v.ForwardSpeed(), 10.0f);
    EXPECT_GE(topGear, 3);
    EXPECT_GT(dust, 0);

    in = {};
    in.Brake = 1.0f;
    for (int i = 0; i < 5 * 60; ++i)
    {
        player.Drive(in, kStep);
        ASSERT_TRUE(physics.Step(kStep));
    }
    EXPECT_LT(std::fabs(v.ForwardSpeed()), 0.1f);
    // Stopped and idle, the automatic gearbox is back in neutral or first.
    EXPECT_LE(v.GearBox.Gear, 1);

    // Reset: still, neutral, idle.
    v.Reset();
    EXPECT_EQ(v.GearBox.Gear, 0);
    EXPECT_EQ(v.Engine.Revs, TKexEngine::IdleRevs);
    EXPECT_EQ(v.Shared.LinearVelocity.z, 0.0f);
}

TEST(HovVehicle, TheStreamRefusesAWrongHeaderOrWheelCountBeforeChangingAnything)
{
    TKexPlayer player(nullptr);
    TMemoryStream good;
    ASSERT_TRUE(player.Vehicle().WriteStream(good));
    const std::vector<uint8_t> bytes = good.Bytes();
    EXPECT_EQ(bytes.size(), 12u + 4 + 4 * 168 + 256 + 4 + 32 + 12 + 12 + 12 + 12 + 96 + 69 + 20);

    const struct
    {
        size_t At;
        uint8_t Value;
    } damage[] = {{0, 2}, {4, 7}, {12, 5}, {15, 0x80}};
    for (const auto& d : damage)
    {
        std::vector<uint8_t> b = bytes;
        b[d.At] = d.Value;
        TKexPlayer other(nullptr);
        other.Vehicle().Settings.Wheels[0].Travel = 0.25f;
        TMemoryStream in(b);
        EXPECT_FALSE(other.Vehicle().ReadStream(in)) << d.At;
        EXPECT_EQ(other.Vehicle().Settings.Wheels[0].Travel, 0.25f) << d.At;
        EXPECT_EQ(other.Vehicle().LastStreamError, 0) << d.At;
    }
}
} // namespace
