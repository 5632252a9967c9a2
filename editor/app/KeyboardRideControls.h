// The ride's controls from the keyboard, until the game controls with their devices and
// bindings take over: while acquired, the ride's keys pressed anywhere in the program are
// the ride's (Z / X or the arrows steer, O or Up accelerates, K or Down brakes, 0 leans
// forward, Space leans back, R resets the rider, A / S shift up and down).
#pragma once

#include "ride/KexRideControls.h"

#include <QObject>

#include <array>

class TKeyboardRideControls : public QObject, public TKexRideControls
{
public:
    explicit TKeyboardRideControls(QObject* parent = nullptr);
    ~TKeyboardRideControls() override;

    bool Acquire() override;
    void Release() override;
    bool Acquired() const { return FAcquired; }
    // The action a key drives; -1 for none.
    static int ActionOfKey(int qtKey);

protected:
    void Read(std::array<float, RideAction::Count>& values, float dt) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<int, RideAction::Count> FHeld{}; // keys held per action
    bool FAcquired = false;
};
