// The game controls: one input device (keyboard, mouse, joystick or gamepad) turned into the
// sixteen ride actions, each with a value 0..1 and its edge flags, with bindings the author
// changes by pressing the key or moving the axis or button wanted, kept in the options.
//
// Key codes are the game's (the DirectInput scan codes), so options written by one version
// read in another; KeyCodeOfQtKey and QtKeyOfKeyCode map them to and from Qt's keys. The
// devices themselves sit behind TInputBackend: the window feeds the keyboard and mouse from
// its Qt events and the joysticks come from SDL2 (TSdlJoysticks); the tests script one.
#pragma once

#include "ride/KexRideControls.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TWukOptions;

// The device types: the low byte of the type number.
enum TInputDeviceType : int
{
    DeviceMouse = 18,
    DeviceKeyboard = 19,
    DeviceJoystick = 20,
    DeviceGamepad = 21,
};

struct TInputDevice
{
    std::string Name;
    std::array<uint8_t, 16> Guid{};
    int Type = DeviceKeyboard;
    int Index = 0; // the backend's own number for it
};

struct TMouseReading
{
    int32_t X = 0, Y = 0, Wheel = 0; // movement since the last reading
    std::array<bool, 8> Buttons{};
};

// Axes as unsigned readings 0..65535 (the centre 32768): X, Y, Z, Rx, Ry, Rz.
struct TJoystickReading
{
    std::array<int32_t, 6> Axes{32768, 32768, 32768, 32768, 32768, 32768};
    std::array<bool, 32> Buttons{};
};

// Where the readings come from.
class TInputBackend
{
public:
    virtual ~TInputBackend() = default;
    // Game controllers first, then keyboards, then pointing devices.
    virtual std::vector<TInputDevice> Devices() = 0;
    virtual bool Open(const TInputDevice& device) = 0;
    virtual void Close() = 0;
    virtual bool Acquire() = 0;
    virtual void Unacquire() = 0;
    // The state of the open device; false when it cannot be read.
    virtual bool ReadKeyboard(std::array<uint8_t, 256>& keys) = 0; // top bit: down
    virtual bool ReadMouse(TMouseReading& mouse) = 0;
    virtual bool ReadJoystick(TJoystickReading& joystick) = 0;
    // Lets the window work while a rebind waits for input.
    virtual void ProcessMessages() {}
};

// The game's key code of a Qt key (0 when it has none), and back (0 when none).
int KeyCodeOfQtKey(int qtKey);
int QtKeyOfKeyCode(int keyCode);
// The name of a key code ("Z", "Space", "Up"); empty for an unknown code.
std::string KeyCodeName(int keyCode);

struct TControlBinding
{
    int32_t Id = 0;   // 0 unbound; keys: the key code; axes 1..6; buttons 32 + n
    uint8_t Flag = 1; // cleared when a joystick axis is bound
    float Max = 0.0f; // the axis range
    float Min = 0.0f;
    float Ramp = 0.9f; // seconds from 0 to 1 while held
};

struct TControlAction
{
    std::string Name;
    TControlBinding Keyboard, Joystick, Mouse;
    TRideActionState State;
};

class TGameControls : public TKexRideControls
{
public:
    static constexpr int MaxDevices = 9;
    static constexpr const char* OptionsSection = "controls";

    // Loads the bindings and the device type from the options (the default type when none
    // is stored) and opens the device. Failed() says when no device could be had.
    TGameControls(TInputBackend& backend, TWukOptions* options, int defaultType = DeviceKeyboard);
    ~TGameControls() override;
    TGameControls(const TGameControls&) = delete;
    TGameControls& operator=(const TGameControls&) = delete;

    bool Failed() const { return FFailed; }
    int DeviceType() const { return FType; }
    int DeviceCount() const { return int(FDevices.size()); }
    std::string DeviceName(int index) const;
    int DeviceTypeOf(int index) const;
    // Closes the device, takes that entry's type, opens it.
    void ChooseDevice(int index);
    // Lists the devices again (one plugged in or out) and reopens the chosen type's first.
    void RefreshDevices();

    static std::string ActionName(int index);
    const TControlAction& Action(int index) const { return FActions[size_t(index)]; }
    TControlAction& Action(int index) { return FActions[size_t(index)]; }

    bool Acquire() override;
    void Release() override;
    bool Acquired() const { return FAcquired; }

    // The text of the action's binding for the chosen device.
    std::string BindingText(int action) const;
    // Waits for an input of the chosen device and binds it to the action; the new binding's
    // text. waitSeconds bounds the wait (0: until an input comes).
    std::string Rebind(int action, float waitSeconds = 0.0f);
    // Writes the device type and every binding to the options.
    void Save();

    // The range mapping of an axis reading: 0 below min; from min up the fraction of the
    // range (from max down, for a range starting at 0); 0 past max.
    static float MapAxis(float max, float min, int32_t reading);

protected:
    void Read(std::array<TRideActionState, RideAction::Count>& states, float dt) override;

private:
    TControlBinding& BindingOf(TControlAction& action);
    const TControlBinding& BindingOf(const TControlAction& action) const;
    void Load();
    bool OpenChosen();

    TInputBackend& FBackend;
    TWukOptions* FOptions = nullptr;
    std::array<TControlAction, RideAction::Count> FActions;
    std::vector<TInputDevice> FDevices;
    int FType = DeviceKeyboard;
    bool FFailed = false;
    bool FOpen = false;
    bool FAcquired = false;
};
