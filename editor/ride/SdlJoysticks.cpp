/*
 * Lists, opens and reads joysticks and gamepads through SDL's joystick API. The constructor starts
 * SDL's joystick and game-controller subsystems and records in FStarted whether that worked;
 * Devices and Open do nothing without it. Open closes any open device first, so at most one
 * joystick is open at a time, and Read polls only that one.
 */
#include "ride/SdlJoysticks.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

TSdlJoysticks::TSdlJoysticks()
{
    // The editor has its own window system: SDL only reads the joysticks.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL_InitSubSystem returns 0 on success, so FStarted is true only when both subsystems
    // started.
    FStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
}

TSdlJoysticks::~TSdlJoysticks()
{
    // The open joystick is closed first, while SDL's joystick subsystem is still running.
    Close();
    if (FStarted)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

std::vector<TInputDevice> TSdlJoysticks::Devices()
{
    std::vector<TInputDevice> devices;
    if (!FStarted)
        return devices;
    SDL_JoystickUpdate();
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
    {
        TInputDevice d;
        const char* name = SDL_JoystickNameForIndex(i);
        // A missing name becomes "Joystick 1" for index 0; other names keep at most 255
        // characters.
        d.Name = name ? std::string(name).substr(0, 255) : "Joystick " + std::to_string(i + 1);
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        // Copies only as many bytes as both GUID arrays hold, so neither array is overrun if their
        // sizes differ.
        std::memcpy(d.Guid.data(), guid.data, std::min(sizeof guid.data, d.Guid.size()));
        d.Type = SDL_IsGameController(i) ? DeviceGamepad : DeviceJoystick;
        d.Index = i;
        devices.push_back(d);
    }
    return devices;
}

bool TSdlJoysticks::Open(int index)
{
    Close();
    if (FStarted)
        FJoystick = SDL_JoystickOpen(index);
    return FJoystick != nullptr;
}

void TSdlJoysticks::Close()
{
    if (FJoystick)
        SDL_JoystickClose(static_cast<SDL_Joystick*>(FJoystick));
    FJoystick = nullptr;
}

bool TSdlJoysticks::Read(TJoystickReading& reading)
{
    auto* joystick = static_cast<SDL_Joystick*>(FJoystick);
    if (!joystick || !SDL_JoystickGetAttached(joystick))
        return false;
    SDL_JoystickUpdate();
    // Cleared first, so axes and buttons the device lacks read as zero and released.
    reading = {};
    const int axes = std::min(SDL_JoystickNumAxes(joystick), 6);
    for (int a = 0; a < axes; ++a)
        reading.Axes[size_t(a)] = int32_t(SDL_JoystickGetAxis(joystick, a)) + 32768;
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), 32);
    for (int b = 0; b < buttons; ++b)
        reading.Buttons[size_t(b)] = SDL_JoystickGetButton(joystick, b) != 0;
    return true;
}
