// The devices of the game controls in the window: the keyboard and the mouse from Qt's
// events anywhere in the program (while acquired, the keys the game knows are the ride's and
// nothing else sees them), the joysticks and gamepads through SDL2.
#pragma once

#include "ride/GameControls.h"

#include <QObject>

#include <memory>

class TSdlJoysticks;

class TQtInputBackend : public QObject, public TInputBackend
{
public:
    explicit TQtInputBackend(QObject* parent = nullptr);
    ~TQtInputBackend() override;

    std::vector<TInputDevice> Devices() override;
    bool Open(const TInputDevice& device) override;
    void Close() override;
    bool Acquire() override;
    void Unacquire() override;
    bool ReadKeyboard(std::array<uint8_t, 256>& keys) override;
    bool ReadMouse(TMouseReading& mouse) override;
    bool ReadJoystick(TJoystickReading& joystick) override;
    void ProcessMessages() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TSdlJoysticks> FJoysticks;
    bool FAcquired = false;
    std::array<uint8_t, 256> FKeys{};
    // Keys pressed since the last reading: a tap between two readings still counts once.
    std::array<uint8_t, 256> FTapped{};
    TMouseReading FMouse;
    int FLastX = 0, FLastY = 0;
    bool FHaveLast = false;
};
