/*
 * Maps ride actions to keyboard keys, mouse inputs or joystick axes and buttons, and turns each
 * frame's device reading into per-action values. Each action keeps one binding per device kind;
 * the low byte of the chosen device type picks the one in use, and all are stored through the
 * options object. A device must be opened and acquired before Read returns anything but zeros;
 * Rebind acquires for itself and polls until an input arrives. Ids are 0 for none, 1 to 6 for
 * axes, 32 up for buttons; keyboard ids are key codes.
 */
#include "ride/GameControls.h"

#include "platform/DebugOutput.h"
#include "platform/WukOptions.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace
{
// The action table: name, default key, default joystick range (max, min).
struct TActionDefault
{
    const char* Name;
    int Key;
    float Max, Min;
};
// Each range covers one half of an axis, 0 to 32768 or 32768 to 65535, split at the centre; a key
// of 0 leaves the action with no default key. Entries are looked up by action index.
constexpr TActionDefault ActionTable[RideAction::Count] = {
    {"Steer left", 0x2C, 32768, 0},
    {"Steer right", 0x2D, 65535, 32768},
    {"Lean forward", 0x0B, 32768, 0},
    {"Accelerate", 0x18, 65535, 32768},
    {"Brake", 0x25, 32768, 0},
    {"Lean back", 0x39, 65535, 32768},
    {"Change up", 0, 65535, 32768},
    {"Change down", 0, 32768, 0},
    {"Trick set 1", 0, 32768, 0},
    {"Trick set 2", 0, 65535, 32768},
    {"Reset rider", 0, 65535, 32768},
    {"Camera rotate left", 0, 32768, 0},
    {"Camera rotate right", 0, 65535, 32768},
    {"Camera forward", 0, 32768, 0},
    {"Camera back", 0, 65535, 32768},
    {"Camera mode", 0, 65535, 32768},
};

// The game's key codes and Qt's keys, with the names the controls page shows.
struct TKeyCode
{
    int Code;
    int QtKey;
    const char* Name;
};
// The three lookups below scan this table in order and take the first match; a code or key with no
// entry gives 0 or an empty name.
constexpr TKeyCode KeyTable[] = {
    {0x01, Qt::Key_Escape, "Esc"},
    {0x02, Qt::Key_1, "1"},
    {0x03, Qt::Key_2, "2"},
    {0x04, Qt::Key_3, "3"},
    {0x05, Qt::Key_4, "4"},
    {0x06, Qt::Key_5, "5"},
    {0x07, Qt::Key_6, "6"},
    {0x08, Qt::Key_7, "7"},
    {0x09, Qt::Key_8, "8"},
    {0x0A, Qt::Key_9, "9"},
    {0x0B, Qt::Key_0, "0"},
    {0x0C, Qt::Key_Minus, "-"},
    {0x0D, Qt::Key_Equal, "="},
    {0x0E, Qt::Key_Backspace, "Backspace"},
    {0x0F, Qt::Key_Tab, "Tab"},
    {0x10, Qt::Key_Q, "Q"},
    {0x11, Qt::Key_W, "W"},
    {0x12, Qt::Key_E, "E"},
    {0x13, Qt::Key_R, "R"},
    {0x14, Qt::Key_T, "T"},
    {0x15, Qt::Key_Y, "Y"},
    {0x16, Qt::Key_U, "U"},
    {0x17, Qt::Key_I, "I"},
    {0x18, Qt::Key_O, "O"},
    {0x19, Qt::Key_P, "P"},
    {0x1A, Qt::Key_BracketLeft, "["},
    {0x1B, Qt::Key_BracketRight, "]"},
    {0x1C, Qt::Key_Return, "Enter"},
    {0x1D, Qt::Key_Control, "Ctrl"},
    {0x1E, Qt::Key_A, "A"},
    {0x1F, Qt::Key_S, "S"},
    {0x20, Qt::Key_D, "D"},
    {0x21, Qt::Key_F, "F"},
    {0x22, Qt::Key_G, "G"},
    {0x23, Qt::Key_H, "H"},
    {0x24, Qt::Key_J, "J"},
    {0x25, Qt::Key_K, "K"},
    {0x26, Qt::Key_L, "L"},
    {0x27, Qt::Key_Semicolon, ";"},
    {0x28, Qt::Key_Apostrophe, "'"},
    {0x29, Qt::Key_QuoteLeft, "`"},
    {0x2A, Qt::Key_Shift, "Shift"},
    {0x2B, Qt::Key_Backslash, "\\"},
    {0x2C, Qt::Key_Z, "Z"},
    {0x2D, Qt::Key_X, "X"},
    {0x2E, Qt::Key_C, "C"},
    {0x2F, Qt::Key_V, "V"},
    {0x30, Qt::Key_B, "B"},
    {0x31, Qt::Key_N, "N"},
    {0x32, Qt::Key_M, "M"},
    {0x33, Qt::Key_Comma, ","},
    {0x34, Qt::Key_Period, "."},
    {0x35, Qt::Key_Slash, "/"},
    {0x37, Qt::Key_multiply, "Num *"},
    {0x38, Qt::Key_Alt, "Alt"},
    {0x39, Qt::Key_Space, "Space"},
    {0x3A, Qt::Key_CapsLock, "Caps Lock"},
    {0x3B, Qt::Key_F1, "F1"},
    {0x3C, Qt::Key_F2, "F2"},
    {0x3D, Qt::Key_F3, "F3"},
    {0x3E, Qt::Key_F4, "F4"},
    {0x3F, Qt::Key_F5, "F5"},
    {0x40, Qt::Key_F6, "F6"},
    {0x41, Qt::Key_F7, "F7"},
    {0x42, Qt::Key_F8, "F8"},
    {0x43, Qt::Key_F9, "F9"},
    {0x44, Qt::Key_F10, "F10"},
    {0x45, Qt::Key_NumLock, "Num Lock"},
    {0x46, Qt::Key_ScrollLock, "Scroll Lock"},
    {0x4E, Qt::Key_Plus, "Num +"},
    {0x57, Qt::Key_F11, "F11"},
    {0x58, Qt::Key_F12, "F12"},
    {0x9C, Qt::Key_Enter, "Num Enter"},
    {0xB5, Qt::Key_division, "Num /"},
    {0xC7, Qt::Key_Home, "Home"},
    {0xC8, Qt::Key_Up, "Up"},
    {0xC9, Qt::Key_PageUp, "Page Up"},
    {0xCB, Qt::Key_Left, "Left"},
    {0xCD, Qt::Key_Right, "Right"},
    {0xCF, Qt::Key_End, "End"},
    {0xD0, Qt::Key_Down, "Down"},
    {0xD1, Qt::Key_PageDown, "Page Down"},
    {0xD2, Qt::Key_Insert, "Insert"},
    {0xD3, Qt::Key_Delete, "Delete"},
};

const char* const AxisNames[6] = {"X axis", "Y axis", "Z axis", "Rx axis", "Ry axis", "Rz axis"};

// Ids from 32 up are buttons; lower nonzero ids are axes.
bool IsHeldType(int id)
{
    return id >= 32;
}
} // namespace

int KeyCodeOfQtKey(int qtKey)
{
    for (const TKeyCode& k : KeyTable)
        if (k.QtKey == qtKey)
            return k.Code;
    return 0;
}

int QtKeyOfKeyCode(int keyCode)
{
    for (const TKeyCode& k : KeyTable)
        if (k.Code == keyCode)
            return k.QtKey;
    return 0;
}

std::string KeyCodeName(int keyCode)
{
    for (const TKeyCode& k : KeyTable)
        if (k.Code == keyCode)
            return k.Name;
    return {};
}

// Every binding of an action starts with the action's default range, but only the keyboard binding
// gets a default id. Load runs before RefreshDevices, so the stored device type decides which
// device is opened.
TGameControls::TGameControls(TInputBackend& backend, TWukOptions* options, int defaultType)
    : FBackend(backend), FOptions(options), FType(defaultType)
{
    for (int a = 0; a < RideAction::Count; ++a)
    {
        TControlAction& action = FActions[size_t(a)];
        const TActionDefault& d = ActionTable[a];
        action.Name = d.Name;
        for (TControlBinding* b : {&action.Keyboard, &action.Joystick, &action.Mouse})
        {
            b->Max = d.Max;
            b->Min = d.Min;
        }
        action.Keyboard.Id = d.Key;
    }
    Load();
    RefreshDevices();
}

// Unacquires before closing the open device.
TGameControls::~TGameControls()
{
    Release();
    if (FOpen)
        FBackend.Close();
}

void TGameControls::Load()
{
    if (!FOptions)
        return;
    // Stored under "Device"; when absent, the type given to the constructor stays.
    FType = FOptions->ReadIntegerDef("Device", OptionsSection, FType);
    // A binding never stored keeps the table's default: a first ride has keys to ride with.
    for (TControlAction& a : FActions)
    {
        // Entries are named by prefix and action name, e.g. "key_Steer left".
        a.Keyboard.Id = FOptions->ReadIntegerDef("key_" + a.Name, OptionsSection, a.Keyboard.Id);
        a.Joystick.Id = FOptions->ReadIntegerDef("joy_" + a.Name, OptionsSection, a.Joystick.Id);
        a.Mouse.Id = FOptions->ReadIntegerDef("mouse_" + a.Name, OptionsSection, a.Mouse.Id);
    }
}

void TGameControls::Save()
{
    if (!FOptions)
        return;
    // All three bindings of every action are written, not only those of the chosen device.
    FOptions->WriteInteger("Device", OptionsSection, FType);
    for (const TControlAction& a : FActions)
    {
        FOptions->WriteInteger("key_" + a.Name, OptionsSection, a.Keyboard.Id);
        FOptions->WriteInteger("joy_" + a.Name, OptionsSection, a.Joystick.Id);
        FOptions->WriteInteger("mouse_" + a.Name, OptionsSection, a.Mouse.Id);
    }
}

void TGameControls::RefreshDevices()
{
    FDevices = FBackend.Devices();
    // Devices past MaxDevices are dropped before opening, so DeviceCount never exceeds it.
    if (FDevices.size() > size_t(MaxDevices))
        FDevices.resize(size_t(MaxDevices));
    // FFailed records that no device of the chosen type could be opened.
    FFailed = !OpenChosen();
}

bool TGameControls::OpenChosen()
{
    // Acquisition is dropped and the previous device closed before another opens, so at most one
    // is open.
    Release();
    if (FOpen)
        FBackend.Close();
    FOpen = false;
    // Matches on the low byte only and opens the first such device; with none, FOpen stays false.
    for (const TInputDevice& d : FDevices)
        if ((d.Type & 0xFF) == (FType & 0xFF))
        {
            FOpen = FBackend.Open(d);
            return FOpen;
        }
    return false;
}

std::string TGameControls::DeviceName(int index) const
{
    return index >= 0 && index < DeviceCount() ? FDevices[size_t(index)].Name : std::string();
}

int TGameControls::DeviceTypeOf(int index) const
{
    return index >= 0 && index < DeviceCount() ? FDevices[size_t(index)].Type : 0;
}

void TGameControls::ChooseDevice(int index)
{
    if (index < 0 || index >= DeviceCount())
        return;
    // The full type, upper bits included, is kept and saved; comparisons use only its low byte.
    FType = FDevices[size_t(index)].Type;
    FFailed = !OpenChosen();
}

std::string TGameControls::ActionName(int index)
{
    return index >= 0 && index < RideAction::Count ? ActionTable[index].Name : std::string();
}

bool TGameControls::Acquire()
{
    // A device that is not open is opened again first.
    if (!FOpen)
        FFailed = !OpenChosen();
    if (!FOpen)
        return false;
    // One retry after a failed backend acquire; a second failure leaves FAcquired false.
    if (!FBackend.Acquire())
    {
        DebugOutput("Setting focus to re-acquire input.", TDebugLevel::Debug);
        if (!FBackend.Acquire())
            return false;
    }
    FAcquired = true;
    // Clearing each state restarts ramps from zero, so a key already held shows as newly pressed
    // on the next Read.
    for (TControlAction& a : FActions)
        a.State = {};
    return true;
}

void TGameControls::Release()
{
    if (FAcquired)
        FBackend.Unacquire();
    FAcquired = false;
}

TControlBinding& TGameControls::BindingOf(TControlAction& action)
{
    // Any type that is neither mouse nor keyboard uses the joystick binding.
    const int type = FType & 0xFF;
    return type == DeviceMouse      ? action.Mouse
           : type == DeviceKeyboard ? action.Keyboard
                                    : action.Joystick;
}

const TControlBinding& TGameControls::BindingOf(const TControlAction& action) const
{
    const int type = FType & 0xFF;
    return type == DeviceMouse      ? action.Mouse
           : type == DeviceKeyboard ? action.Keyboard
                                    : action.Joystick;
}

// Maps a reading in [min, max] to 0..1, rising away from the centre. With min 32768 and max 65535,
// 65535 gives 1 and 32768 gives 0; with min 0 and max 32768, 0 gives 1 and 32768 gives 0. Readings
// outside the range, and a range with max equal to min, give 0.
float TGameControls::MapAxis(float max, float min, int32_t reading)
{
    const float x = float(reading);
    if (x < min || x > max || max == min)
        return 0.0f;
    return min != 0.0f ? (x - min) / (max - min) : max != 0.0f ? (max - x) / max : 0.0f;
}

void TGameControls::Read(std::array<TRideActionState, RideAction::Count>& states, float dt)
{
    const int type = FType & 0xFF;
    std::array<uint8_t, 256> keys{};
    TMouseReading mouse;
    TJoystickReading joystick;
    bool read = false;
    // Only the chosen device kind is read; without acquisition or after a failed read every action
    // is set to zero below.
    if (FAcquired)
        read = type == DeviceKeyboard ? FBackend.ReadKeyboard(keys)
               : type == DeviceMouse  ? FBackend.ReadMouse(mouse)
                                      : FBackend.ReadJoystick(joystick);
    for (int i = 0; i < RideAction::Count; ++i)
    {
        TControlAction& a = FActions[size_t(i)];
        const TControlBinding& b = BindingOf(a);
        TRideActionState& s = a.State;
        const bool wasHeld = s.Held;
        const float before = s.Value;
        // Pressed and Released last for a single Read.
        s.Pressed = s.Released = false;
        if (!read || b.Id == 0)
        {
            s.Held = false;
            s.Value = 0.0f;
        }
        else if (IsHeldType(b.Id) || type == DeviceKeyboard)
        {
            // Keys and buttons: the value ramps up while held and back down after.
            bool held = false;
            // A key is down when its high bit is set; mouse buttons are ids 32 to 39 and joystick
            // buttons 32 to 63, and ids outside those give not held.
            if (type == DeviceKeyboard)
                held = b.Id > 0 && b.Id < 256 && (keys[size_t(b.Id)] & 0x80);
            else if (type == DeviceMouse)
                held = b.Id >= 32 && b.Id < 40 && mouse.Buttons[size_t(b.Id - 32)];
            else
                held = b.Id >= 32 && b.Id < 64 && joystick.Buttons[size_t(b.Id - 32)];
            // Ramp is the time to full value: with Ramp 0.2 and dt 0.05 the step is 0.25, reaching
            // 1 after four held reads; a Ramp of 0 or less jumps straight to 0 or 1.
            const float step = b.Ramp > 0.0f ? dt / b.Ramp : 1.0f;
            s.Value = held ? std::min(1.0f, s.Value + step) : std::max(0.0f, s.Value - step);
            s.Held = held;
            s.Pressed = held && !wasHeld;
            s.Released = !held && wasHeld;
        }
        else
        {
            // Axes: a joystick's through the binding's range; the mouse's raw movement.
            if (type == DeviceMouse)
                s.Value = float(b.Id == 1 ? mouse.X : b.Id == 2 ? mouse.Y : mouse.Wheel);
            else if (b.Id >= 1 && b.Id <= 6)
                s.Value = MapAxis(b.Max, b.Min, joystick.Axes[size_t(b.Id - 1)]);
            // For the mouse, id 1 reads X, 2 reads Y and any other axis id the wheel, unclamped.
            // Held means above 0.5.
            s.Held = s.Value > 0.5f;
            // A press needs a jump from below 0.25 to above 0.75 between two reads: 0.2 then 0.8
            // presses, but 0.2, 0.5, 0.8 does not.
            s.Pressed = before < 0.25f && s.Value > 0.75f;
            s.Released = before > 0.75f && s.Value < 0.25f;
        }
        // The state is copied out; FActions keeps its own copy for the next Read to compare with.
        states[size_t(i)] = s;
    }
}

std::string TGameControls::BindingText(int action) const
{
    if (action < 0 || action >= RideAction::Count)
        return {};
    const int id = BindingOf(FActions[size_t(action)]).Id;
    const int type = FType & 0xFF;
    // An unbound action shows as empty text.
    if (id == 0)
        return {};
    if (type == DeviceKeyboard)
        return KeyCodeName(id);
    // Buttons are numbered from 1: id 32 shows as "Button 1".
    if (id >= 32)
        return "Button " + std::to_string(id - 31);
    if (type == DeviceMouse)
        return id == 1 ? "X axis" : id == 2 ? "Y axis" : id == 3 ? "wheel" : std::string();
    return id >= 1 && id <= 6 ? AxisNames[id - 1] : std::string();
}

std::string TGameControls::Rebind(int action, float waitSeconds)
{
    if (action < 0 || action >= RideAction::Count)
        return {};
    const bool wasAcquired = FAcquired;
    // If input cannot be acquired, the current binding's text comes back unchanged.
    if (!wasAcquired && !Acquire())
        return BindingText(action);
    const int type = FType & 0xFF;
    TControlAction& a = FActions[size_t(action)];
    TControlBinding& binding = BindingOf(a);
    const auto start = std::chrono::steady_clock::now();
    const auto timedOut = [&]
    {
        // A wait of 0 or less never times out, so the loop runs until an input arrives.
        return waitSeconds > 0.0f &&
               std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count() >
                   waitSeconds;
    };
    TJoystickReading rest;
    // The joystick's resting reading is taken first, so an axis counts only when it moves more
    // than 100 from where it started.
    if (type != DeviceKeyboard && type != DeviceMouse)
        FBackend.ReadJoystick(rest);
    for (bool bound = false; !bound && !timedOut();)
    {
        // Messages are processed on each pass, including passes whose read fails.
        FBackend.ProcessMessages();
        if (type == DeviceKeyboard)
        {
            std::array<uint8_t, 256> keys{};
            if (!FBackend.ReadKeyboard(keys))
                continue;
            // The lowest held key code wins.
            for (int code = 1; code < 256 && !bound; ++code)
                if (keys[size_t(code)] & 0x80)
                {
                    // A key drives one action: whoever had it loses it.
                    for (TControlAction& other : FActions)
                        if (other.Keyboard.Id == code)
                            other.Keyboard.Id = 0;
                    binding.Id = code;
                    bound = true;
                }
        }
        else if (type == DeviceMouse)
        {
            TMouseReading m;
            if (!FBackend.ReadMouse(m))
                continue;
            // Later checks overwrite id, so a button beats the wheel, the wheel beats Y and Y
            // beats X; only the first four buttons are checked.
            int id = 0;
            if (m.X != 0)
                id = 1;
            if (m.Y != 0)
                id = 2;
            if (m.Wheel != 0)
                id = 3;
            for (int n = 0; n < 4; ++n)
                if (m.Buttons[size_t(n)])
                    id = 32 + n;
            if (id != 0)
            {
                binding.Id = id;
                bound = true;
            }
        }
        else
        {
            TJoystickReading j;
            if (!FBackend.ReadJoystick(j))
                continue;
            int id = 0;
            bool grew = false;
            // The last moved axis wins, and any pressed button beats an axis.
            for (int axis = 0; axis < 6; ++axis)
                if (std::abs(j.Axes[size_t(axis)] - rest.Axes[size_t(axis)]) > 100)
                {
                    id = axis + 1;
                    grew = j.Axes[size_t(axis)] > rest.Axes[size_t(axis)];
                }
            for (int n = 0; n < 32; ++n)
                if (j.Buttons[size_t(n)])
                    id = 32 + n;
            if (id != 0)
            {
                binding.Id = id;
                // An axis gets the half it moved into: moving up gives 32768 to 65535, moving down
                // 0 to 32768, as MapAxis expects.
                if (id <= 6)
                {
                    binding.Flag = 0;
                    binding.Max = grew ? 65535.0f : 32768.0f;
                    binding.Min = grew ? 32768.0f : 0.0f;
                }
                bound = true;
            }
        }
    }
    // Acquisition is left as it was before the call.
    if (!wasAcquired)
        Release();
    return BindingText(action);
}
