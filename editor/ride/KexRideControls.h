// What a ride reads from its controls: the sixteen actions, each a value 0..1 with the change
// since the last poll. The keyboard, mouse and joysticks sit behind this; a ride without
// devices (ze2, the tests) scripts the values.
#pragma once

#include <array>

namespace RideAction
{
enum : int
{
    SteerLeft = 0,
    SteerRight = 1,
    LeanForward = 2,
    Accelerate = 3,
    Brake = 4,
    LeanBack = 5,
    ChangeUp = 6,
    ChangeDown = 7,
    TrickSet1 = 8,
    TrickSet2 = 9,
    ResetRider = 10,
    CameraRotateLeft = 11,
    CameraRotateRight = 12,
    CameraForward = 13,
    CameraBack = 14,
    CameraMode = 15,
    Count = 16
};
}

class TKexRideControls
{
public:
    virtual ~TKexRideControls() = default;
    // Takes the devices for the ride; false when they cannot be had (the ride does not start).
    virtual bool Acquire() { return true; }
    virtual void Release() {}
    // Reads the devices once per ride pass.
    void Poll(float dt)
    {
        FPrevious = FValues;
        Read(FValues, dt);
    }

    float Value(int action) const { return InRange(action) ? FValues[action] : 0.0f; }
    bool Held(int action) const { return Value(action) > 0.5f; }
    // Went down, or came up, in the last poll.
    bool WentDown(int action) const
    {
        return InRange(action) && FValues[action] > 0.5f && FPrevious[action] <= 0.5f;
    }
    bool WentUp(int action) const
    {
        return InRange(action) && FValues[action] <= 0.5f && FPrevious[action] > 0.5f;
    }

protected:
    // Fills values with this pass's state of every action.
    virtual void Read(std::array<float, RideAction::Count>& values, float dt) = 0;

private:
    static bool InRange(int action) { return action >= 0 && action < RideAction::Count; }

    std::array<float, RideAction::Count> FValues{};
    std::array<float, RideAction::Count> FPrevious{};
};

// Controls whose values the caller sets: ze2's scripted rides and the tests.
class TScriptedRideControls : public TKexRideControls
{
public:
    bool Acquire() override { return Available; }
    std::array<float, RideAction::Count> Values{};
    bool Available = true;

protected:
    void Read(std::array<float, RideAction::Count>& values, float) override { values = Values; }
};
