// Joysticks and gamepads through SDL2: the attached ones listed, one opened, its axes and
// buttons read. Without SDL's joystick support (no devices at all) it lists nothing.
#pragma once

#include "ride/GameControls.h"

#include <vector>

class TSdlJoysticks
{
public:
    TSdlJoysticks();
    ~TSdlJoysticks();
    TSdlJoysticks(const TSdlJoysticks&) = delete;
    TSdlJoysticks& operator=(const TSdlJoysticks&) = delete;

    bool Available() const { return FStarted; }
    // Gamepads (game controllers SDL knows) and other joysticks, in SDL's order.
    std::vector<TInputDevice> Devices();
    bool Open(int index);
    void Close();
    bool IsOpen() const { return FJoystick != nullptr; }
    // Axes 0..65535 (SDL's -32768..32767 moved up), the first six; buttons, the first 32.
    bool Read(TJoystickReading& reading);

private:
    bool FStarted = false;
    void* FJoystick = nullptr;
};
