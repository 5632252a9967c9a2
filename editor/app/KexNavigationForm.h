// The navigation window: on-screen joysticks that move the camera (one set for the overhead
// view, one for the 3D view), the camera's place and the frame rate. While one of its
// joysticks is held, its own timer calls the callback with the joystick's step and flags.
#pragma once

#include "app/KexDockingForm.h"

#include <functional>

class QLabel;
class QTimer;
class TKexJoystick;
class TVellButton;
class TVellGroupBox;

class TKexNavigationForm : public TKexDockingForm
{
    Q_OBJECT

public:
    static constexpr const char* JoystickHint = "Click and drag to move through the terrain";
    // Added to the flags of the callback while the camera is locked to the current object.
    static constexpr int ObjectLockFlag = 256;

    explicit TKexNavigationForm(QWidget* parent = nullptr);
    ~TKexNavigationForm() override;

    std::string DockingKey() const override { return "NavDocking"; }
    // How the frame knows it: floating, right or left as stored, else the bottom area.
    static TToolWindowSpec WindowSpec()
    {
        return {"KexNavigationForm",
                "Navigation controls",
                "NavDocking",
                DockCode::Bottom,
                {DockCode::Floating, DockCode::Right, DockCode::Left}};
    }

    // Shows the overhead view's joysticks (on) or the 3D view's (off).
    void ShowOverhead(bool on);
    // The camera's place and the frame rate, without decimals.
    void ShowCamera(float x, float height, float z, float frameRate);
    // The interval of the joystick timer in milliseconds.
    void SetInterval(int milliseconds);
    // Gives the keyboard focus to the visible group's first joystick, away from an edit box.
    void ResetKeyboard();

    // Called on each tick while a joystick is held: the step (dx, dy) and flags, the
    // joystick's tag plus ObjectLockFlag while ObjectLockBtn is latched.
    std::function<void(TKexNavigationForm* sender, int dx, int dy, int flags)> OnJoystick;

    TVellGroupBox* OverheadGroup = nullptr;
    TVellGroupBox* ViewGroup = nullptr;
    TKexJoystick* Joystick = nullptr;        // overhead: across and along the ground
    TKexJoystick* CamerUpDown = nullptr;     // overhead: height
    TKexJoystick* FwdBckLeftRight = nullptr; // 3D: walk and turn
    TKexJoystick* UpDownFwdBck = nullptr;    // 3D: rise and pitch
    TVellButton* ObjectLockBtn = nullptr;
    TVellButton* ResetKbBtn = nullptr;
    TVellButton* AnimateLock = nullptr;
    TVellButton* StuntStartBtn = nullptr;
    QLabel* CameraX = nullptr;
    QLabel* CameraY = nullptr;
    QLabel* CameraZ = nullptr;
    QLabel* fps = nullptr;
    QTimer* JoystickTimer = nullptr;

private:
    void Hook(TKexJoystick* joystick);
    void Tick();

    int FTag = 0;
    int FDx = 0;
    int FDy = 0;
};
