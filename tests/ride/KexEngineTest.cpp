// The engine's torque and sound, and the gearbox's launch, shifting and wheel torque.
#include "ride/KexEngine.h"
#include "ride/KexGearBox.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(KexEngine, TorqueFollowsTheCurveBrakesAboveTheTargetAndStopsAtTheCap)
{
    TKexEngine engine;
    EXPECT_EQ(engine.RevsStep, 1000);
    const struct
    {
        int Revs;
        float Throttle;
        float Torque;
    } cases[] = {
        {3500, 1.0f, 140.0f * 11 / 15},                              // between points
        {3000, 1.0f, 140.0f * 10 / 15},                              // on a point
        {9500, 1.0f, 140.0f * 7 / 15},                               // the last point
        {10000, 1.0f, 0.0f},                                         // the cap: limiter
        {8000, 0.5f, (5000 - 8000) * 600 * std::sqrt(0.1f) / 10000}, // engine braking
        {900, 0.0f, 0.0f},                                           // none at idle
    };
    for (const auto& c : cases)
    {
        engine.Revs = c.Revs;
        engine.Throttle = c.Throttle;
        EXPECT_NEAR(engine.Torque(), c.Torque, 0.01f) << c.Revs << " @ " << c.Throttle;
    }
    EXPECT_NEAR((5000 - 8000) * 600 * std::sqrt(0.1f) / 10000, -56.9f, 0.05f);

    // The revs never pass the cap; the sound follows the revs and the clutch.
    engine.SetRevs(12000);
    EXPECT_EQ(engine.Revs, 10000);
    EXPECT_EQ(engine.Sound, TKexEngine::SoundLowTorque);
    EXPECT_EQ(engine.SoundFrequency(), 29000);
    engine.Slip = true;
    engine.SetRevs(5000);
    EXPECT_EQ(engine.Sound, TKexEngine::SoundRev);
    EXPECT_EQ(engine.SoundFrequency(), 17000);
    engine.SetRevs(800);
    EXPECT_EQ(engine.Sound, TKexEngine::SoundIdle);
    // A curve factor above 1 is kept at 1.
    EXPECT_FLOAT_EQ(TKexEngine(1000, 10.0f, {2.0f}, 10.0f).Curve[0], 1.0f);
}

TEST(KexGearBox, LaunchesOnTheClutchShiftsByTheRevsAndMultipliesTheTorque)
{
    TKexEngine engine;
    TKexGearBox box(engine);
    box.Random = [] { return 40; };
    EXPECT_EQ(box.WheelTorque(), 0.0f); // neutral

    // Full throttle from neutral: first gear, the clutch slipping and the revs held at 1800.
    engine.Throttle = 1.0f;
    box.Update(0.0f);
    EXPECT_EQ(box.Gear, 1);
    EXPECT_TRUE(box.ClutchSlip);
    EXPECT_EQ(engine.Revs, 1800);
    EXPECT_EQ(engine.Sound, TKexEngine::SoundRev);
    const float reduction = box.PrimaryRatio * box.Ratios[0] * box.FinalRatio;
    const auto speedFor = [&](int revs, int gear)
    { return float(revs) * box.PrimaryRatio * box.Ratios[size_t(gear - 1)] * box.FinalRatio / 15; };
    box.Update(speedFor(1000, 1));
    EXPECT_EQ(engine.Revs, 1800);
    EXPECT_TRUE(box.ClutchSlip);
    // The wheels carry the revs past 1800: the clutch holds.
    box.Update(speedFor(3000, 1));
    EXPECT_FALSE(box.ClutchSlip);
    EXPECT_EQ(engine.Revs, 3000);
    EXPECT_NEAR(box.WheelTorque(), engine.Torque() / reduction, 0.01f);

    // Above 9000 one gear up; below 5500 one down, but never from first into neutral while
    // the engine turns faster than idle.
    box.Update(speedFor(9500, 1));
    EXPECT_EQ(box.Gear, 2);
    box.Update(speedFor(5000, 2));
    EXPECT_EQ(box.Gear, 1);
    box.Update(speedFor(2000, 1));
    EXPECT_EQ(box.Gear, 1);
    // A manual gearbox leaves the shifting to the rider.
    box.Automatic = false;
    box.Update(speedFor(9500, 1));
    EXPECT_EQ(box.Gear, 1);

    TKexBrake brake;
    brake.Input = 0.5f;
    EXPECT_FLOAT_EQ(brake.Torque(), 600.0f);
}
