// What a ride reads from its controls: the sixteen actions, each a value 0..1 with the change
// since the last poll. The keyboard, mouse and joysticks sit behind this; a ride without
// devices (ze2, the tests) scripts the values.
#pragma once

#include <array>
#include <cstddef>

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

// One action as a poll left it: its value and whether it is held, became held or stopped
// being held in that poll.
struct TRideActionState
{
    float Value = 0.0f;
    bool Held = false;
    bool Pressed = false;
    bool Released = false;
};

class TKexRideControls
{
public:
    virtual ~TKexRideControls() = default;
    // Takes the devices for the ride; false when they cannot be had (the ride does not start).
    virtual bool Acquire() { return true; }
    virtual void Release() {}
    // Reads the devices once per ride pass.
    void Poll(float dt) { Read(FStates, dt); }

    float Value(int action) const { return InRange(action) ? FStates[action].Value : 0.0f; }
    bool Held(int action) const { return InRange(action) && FStates[action].Held; }
    // Went down, or came up, in the last poll.
    bool WentDown(int action) const { return InRange(action) && FStates[action].Pressed; }
    bool WentUp(int action) const { return InRange(action) && FStates[action].Released; }

protected:
    // Updates every action's state for this pass.
    virtual void Read(std::array<TRideActionState, RideAction::Count>& states, float dt) = 0;

private:
    static bool InRange(int action) { return action >= 0 && action < RideAction::Count; }

    std::array<TRideActionState, RideAction::Count> FStates{};
};

// Controls whose values the caller sets: ze2's scripted rides and the tests. An action is
// held while its value is above one half.
class TScriptedRideControls : public TKexRideControls
{
public:
    bool Acquire() override { return Available; }
    std::array<float, RideAction::Count> Values{};
    bool Available = true;

protected:
    void Read(std::array<TRideActionState, RideAction::Count>& states, float) override
    {
        for (std::size_t a = 0; a < states.size(); ++a)
        {
            const bool held = Values[a] > 0.5f;
            states[a].Pressed = held && !states[a].Held;
            states[a].Released = !held && states[a].Held;
            states[a].Held = held;
            states[a].Value = Values[a];
        }
    }
};
