// The game controls from scripted devices: values that ramp while a key is held, edge flags,
// axes mapped through their ranges, rebinding by pressing or moving, the bindings kept in
// the options, and the key-code table both ways.
#include "ride/GameControls.h"
#include "TestUtil.h"
#include "platform/RegistryStore.h"
#include "platform/WukOptions.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include <deque>

namespace
{
// Devices whose readings the test sets.
class TScriptedInput : public TInputBackend
{
public:
    // In this order the pad is device 0, the keyboard 1 and the mouse 2; ChooseDevice(2) uses that
    // index to pick the mouse.
    std::vector<TInputDevice> Devices() override
    {
        return {{"Pad", {}, DeviceGamepad, 0},
                {"Keyboard", {}, DeviceKeyboard, 0},
                {"Mouse", {}, DeviceMouse, 0}};
    }
    // Records the opened device's name, so tests can check which device the controls chose from
    // the defaults or the stored options.
    bool Open(const TInputDevice& device) override
    {
        Opened = device.Name;
        return true;
    }
    void Close() override {}
    // Clearing CanAcquire makes the controls' Acquire fail.
    bool Acquire() override { return CanAcquire; }
    void Unacquire() override {}
    bool ReadKeyboard(std::array<uint8_t, 256>& keys) override
    {
        keys = Keys;
        return true;
    }
    bool ReadMouse(TMouseReading& mouse) override
    {
        mouse = Mouse;
        return true;
    }
    // Each read takes the next queued reading. Once the queue is empty, the last reading taken, or
    // whatever the test put in Joystick, is returned again.
    bool ReadJoystick(TJoystickReading& joystick) override
    {
        if (!Readings.empty())
        {
            Joystick = Readings.front();
            Readings.pop_front();
        }
        joystick = Joystick;
        return true;
    }

    std::array<uint8_t, 256> Keys{};
    TMouseReading Mouse;
    TJoystickReading Joystick;
    std::deque<TJoystickReading> Readings; // one a read, then the last stays
    std::string Opened;
    bool CanAcquire = true;
};

// Key codes from the table that KeyCodeName reads: O, Accelerate's default key, and K.
constexpr int KeyO = 0x18, KeyK = 0x25;

// The members are built in order: the temporary directory before the registry file inside it, and
// the store before the options that point to it. A second controls object on the same Options sees
// what the first one saved.
class GameControls : public ::testing::Test
{
protected:
    TTempDir Dir;
    TRegistryStore Store{Dir.File("registry")};
    TWukOptions Options{&Store};
    TScriptedInput Input;
};
} // namespace

TEST_F(GameControls, AHeldKeyRampsItsValueAndFlagsItsEdges)
{
    TGameControls controls(Input, &Options);
    EXPECT_FALSE(controls.Failed());
    EXPECT_EQ(Input.Opened, "Keyboard");
    // Nothing stored: the table's keys ride (O accelerates).
    EXPECT_EQ(controls.BindingText(RideAction::Accelerate), "O");
    EXPECT_EQ(controls.BindingText(RideAction::ChangeUp), "");
    ASSERT_TRUE(controls.Acquire());

    // The test marks a key as pressed by putting 0x80 in its byte.
    Input.Keys[KeyO] = 0x80;
    controls.Poll(0.3f);
    EXPECT_TRUE(controls.WentDown(RideAction::Accelerate));
    EXPECT_TRUE(controls.Held(RideAction::Accelerate));
    controls.Poll(0.15f);
    EXPECT_FALSE(controls.WentDown(RideAction::Accelerate));
    EXPECT_NEAR(controls.Value(RideAction::Accelerate), 0.5f, 1e-5f); // 0.45 of 0.9 seconds
    controls.Poll(1.0f);
    // Poll(1.0) runs well past the 0.9-second ramp, so the value stops at 1.
    EXPECT_FLOAT_EQ(controls.Value(RideAction::Accelerate), 1.0f);

    Input.Keys[KeyO] = 0;
    // Once released, the value falls at the same rate: from 1, losing 0.45 of 0.9 seconds, to 0.5,
    // then to 0 after another 0.45.
    controls.Poll(0.45f);
    EXPECT_TRUE(controls.WentUp(RideAction::Accelerate));
    EXPECT_FALSE(controls.Held(RideAction::Accelerate));
    EXPECT_NEAR(controls.Value(RideAction::Accelerate), 0.5f, 1e-5f);
    controls.Poll(0.45f);
    EXPECT_FALSE(controls.WentUp(RideAction::Accelerate));
    EXPECT_NEAR(controls.Value(RideAction::Accelerate), 0.0f, 1e-5f);

    // Released, the device is not read.
    controls.Release();
    Input.Keys[KeyO] = 0x80;
    // The key is down again, but after Release the poll leaves the action not held.
    controls.Poll(1.0f);
    EXPECT_FALSE(controls.Held(RideAction::Accelerate));
    Input.CanAcquire = false;
    EXPECT_FALSE(controls.Acquire());
}

TEST_F(GameControls, JoystickAxesMapThroughTheirRangesAndButtonsHold)
{
    const struct
    {
        float Max, Min;
        int32_t Reading;
        float Value;
    } cases[] = {
        {65535, 32768, 32768, 0.0f}, {65535, 32768, 65535, 1.0f}, {65535, 32768, 49152, 0.5f},
        {65535, 32768, 1000, 0.0f},  {32768, 0, 0, 1.0f},         {32768, 0, 32768, 0.0f},
        {32768, 0, 40000, 0.0f},     {32768, 0, 16384, 0.5f},
    };
    // In both ranges 32768 gives 0 and the far end gives 1, and a reading outside the range gives
    // 0. For example, 49152 in 32768..65535 is 16384/32767, about 0.5.
    for (const auto& c : cases)
        EXPECT_NEAR(TGameControls::MapAxis(c.Max, c.Min, c.Reading), c.Value, 1e-4f)
            << c.Max << " " << c.Min << " " << c.Reading;

    // A device type stored in the options section makes the next controls object open the pad
    // instead of the keyboard.
    Options.WriteInteger("Device", TGameControls::OptionsSection, DeviceGamepad);
    TGameControls controls(Input, &Options);
    EXPECT_EQ(Input.Opened, "Pad");
    // Push the X axis up: bound to Accelerate with the upper half of the range.
    Input.Readings = {TJoystickReading{},
                      TJoystickReading{{60000, 32768, 32768, 32768, 32768, 32768}}};
    // The rest reading comes first, then axis X at 60000. The rebinding sees the axis move into
    // its upper half and stores 32768 as its Min.
    EXPECT_EQ(controls.Rebind(RideAction::Accelerate), "X axis");
    const TControlBinding& axis = controls.Action(RideAction::Accelerate).Joystick;
    EXPECT_EQ(axis.Flag, 0);
    EXPECT_FLOAT_EQ(axis.Min, 32768.0f);
    // Button 3 to change up.
    TJoystickReading button;
    // Buttons are named from 1, so index 2 is Button 3.
    button.Buttons[2] = true;
    Input.Readings = {TJoystickReading{}, button};
    EXPECT_EQ(controls.Rebind(RideAction::ChangeUp), "Button 3");

    ASSERT_TRUE(controls.Acquire());
    // With the queue empty, every poll reads Input.Joystick as set below.
    Input.Readings.clear();
    Input.Joystick = {};
    // A first poll with the axis at 0, below the bound range, gives 0. The next poll's jump to 1
    // then counts as a down edge.
    controls.Poll(0.016f);
    Input.Joystick.Axes[0] = 65535;
    Input.Joystick.Buttons[2] = true;
    controls.Poll(0.016f);
    // The axis value is not ramped: a full reading gives 1 within a single 0.016-second poll.
    EXPECT_FLOAT_EQ(controls.Value(RideAction::Accelerate), 1.0f);
    EXPECT_TRUE(controls.WentDown(RideAction::Accelerate)); // from below 0.25 to above 0.75
    EXPECT_TRUE(controls.WentDown(RideAction::ChangeUp));
    Input.Joystick.Axes[0] = 45000; // about 0.37: neither edge
    controls.Poll(0.016f);
    EXPECT_FALSE(controls.WentUp(RideAction::Accelerate));
    Input.Joystick.Axes[0] = 32768;
    controls.Poll(0.016f);
    EXPECT_FALSE(controls.WentUp(RideAction::Accelerate)); // was not above 0.75
}

TEST_F(GameControls, RebindingAKeyTakesItFromItsOwnerAndTheOptionsKeepIt)
{
    {
        TGameControls controls(Input, &Options);
        Input.Keys[KeyO] = 0x80; // Accelerate's key, now wanted for Brake
        // Rebinding Brake to O clears O from Accelerate, so no key is bound twice.
        EXPECT_EQ(controls.Rebind(RideAction::Brake), "O");
        EXPECT_EQ(controls.BindingText(RideAction::Accelerate), "");
        Input.Keys[KeyO] = 0;
        // The mouse: its wheel turned.
        controls.ChooseDevice(2);
        EXPECT_EQ(controls.DeviceType(), DeviceMouse);
        Input.Mouse.Wheel = 120;
        EXPECT_EQ(controls.Rebind(RideAction::CameraForward), "wheel");
        Input.Mouse.Wheel = 0;
        // Nothing happens: the wait gives up and the binding stays.
        EXPECT_EQ(controls.Rebind(RideAction::CameraBack, 0.05f), "");
        // Save writes the device and bindings to Options before this object goes, so the one built
        // below reads them back.
        controls.Save();
    }
    TGameControls again(Input, &Options);
    EXPECT_EQ(again.DeviceType(), DeviceMouse);
    EXPECT_EQ(again.BindingText(RideAction::CameraForward), "wheel");
    EXPECT_EQ(again.Action(RideAction::Brake).Keyboard.Id, KeyO);
    EXPECT_EQ(again.Action(RideAction::Accelerate).Keyboard.Id, 0);
    // Each binding is stored as its key code under key_ plus the action name, in the controls
    // section.
    EXPECT_EQ(Options.ReadInteger("key_Brake", "controls"), KeyO);
    EXPECT_EQ(TGameControls::ActionName(15), "Camera mode");
    // Index 15 is the last named action; index 16 gives an empty name.
    EXPECT_EQ(TGameControls::ActionName(16), "");
}

TEST(KeyCodes, EveryKeyMapsToQtAndBack)
{
    const struct
    {
        int Code, QtKey;
        const char* Name;
    } keys[] = {{0x2C, Qt::Key_Z, "Z"},          {0x0B, Qt::Key_0, "0"},
                {0x39, Qt::Key_Space, "Space"},  {0xC8, Qt::Key_Up, "Up"},
                {0x1C, Qt::Key_Return, "Enter"}, {KeyK, Qt::Key_K, "K"}};
    for (const auto& k : keys)
    {
        EXPECT_EQ(KeyCodeOfQtKey(k.QtKey), k.Code) << k.Name;
        EXPECT_EQ(QtKeyOfKeyCode(k.Code), k.QtKey) << k.Name;
        EXPECT_EQ(KeyCodeName(k.Code), k.Name);
    }
    // Every code in the table comes back from its Qt key.
    for (int code = 1; code < 256; ++code)
    {
        // Code 0 is skipped because it stands for no key. Codes without a Qt key return 0 and fail
        // the if.
        if (const int qt = QtKeyOfKeyCode(code))
        {
            EXPECT_EQ(KeyCodeOfQtKey(qt), code) << code;
        }
    }
    // A Qt key outside the table maps to code 0, and a code outside the table has no name.
    EXPECT_EQ(KeyCodeOfQtKey(Qt::Key_Launch0), 0);
    EXPECT_EQ(KeyCodeName(0xFF), "");
}
