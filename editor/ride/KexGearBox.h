// The vehicle's gearbox and brake. The gearbox turns the driven wheel's speed into the
// engine's revs and the engine's torque into the wheel's, launches from neutral with a
// slipping clutch and, when automatic, shifts by the revs.
#pragma once

#include "ride/KexEngine.h"

#include <array>
#include <functional>

class TKexGearBox
{
public:
    static constexpr int MaxGears = 10;
    static constexpr int SlipRevs = 1800; // the clutch holds the revs at least here

    // The default quad gearbox (automatic, five gears) driving engine, which must outlive it.
    explicit TKexGearBox(TKexEngine& engine);

    // One frame with the driven wheel's axle speed.
    void Update(float axleSpeed);
    // The torque at the driven wheels: 0 in neutral.
    float WheelTorque() const;
    void ShiftUp();
    // Into neutral, the clutch stops slipping.
    void ShiftDown();
    // Neutral, no slip.
    void Reset();

    bool Automatic = true;
    bool ReverseAvailable = true;
    int Gear = 0; // 0 neutral, 1..GearCount
    int GearCount = 5;
    std::array<float, MaxGears> Ratios{};
    float ReverseRatio = -8 / 35.0f;
    bool ClutchSlip = false;
    float PrimaryRatio = 23 / 65.0f;
    float FinalRatio = 11 / 25.0f;
    int ChangeDownRevs = 5500;
    int ChangeUpRevs = 9000;
    // 0..89 added to the idle revs in neutral; by default a generator of the gearbox's own.
    std::function<int()> Random;

private:
    float Reduction() const;

    TKexEngine& FEngine;
    unsigned FSeed = 12345;
};

struct TKexBrake
{
    float Torque() const { return Input * MaxTorque; }

    float MaxTorque = 1200.0f;
    float Input = 0.0f; // 0..1
    // Kept in the settings file; nothing acts on them.
    std::array<float, 3> Stored{0.01f, 10.0f, 250.0f};
};
