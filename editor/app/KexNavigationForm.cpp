/*
 * Builds the navigation window. It holds two pairs of joysticks, of which ShowOverhead shows only
 * one pair, a column of tool buttons, and fixed labels for the camera's place and the frame rate.
 * All four joysticks drive one shared state: a press records the pressed joystick's tag and starts
 * the timer, a move sets the steps, and a release stops the timer and zeroes the steps. Each timer
 * tick passes the steps and flags to OnJoystick. ShowCamera formats its numbers through Whole, so
 * wide values keep to the labels' fixed width.
 */
#include "app/KexNavigationForm.h"
#include "app/PageButton.h"

#include "widgets/KexJoystick.h"
#include "widgets/VellPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace
{
QLabel* ValueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel("0", parent);
    label->setObjectName(name);
    // A fixed size: new values must not lay the window out again (the frame rate changes
    // with every frame drawn, and a layout would draw another).
    label->setFixedSize(52, 18);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Fixed notation without decimals, as many digits as the value has, for at most digits of
// them (wider values show in exponent form rather than spilling out of the label).
QString Whole(float value, int digits)
{
    // NaN and infinity show as "-".
    if (!std::isfinite(value))
        return "-";
    // With 5 digits, 123456 is at least 10^5 and shows as "1.2346e+05". Because fabs is used,
    // negative values get the same bound.
    if (std::fabs(value) >= std::pow(10.0, digits))
        return QString::number(double(value), 'g', digits);
    // Rounds to a whole number: 12.6 shows as "13".
    return QString::number(double(value), 'f', 0);
}
} // namespace

TKexNavigationForm::TKexNavigationForm(QWidget* parent)
    : TKexDockingForm("Navigation controls", parent)
{
    setObjectName("KexNavigationForm");
    // It stays for the whole session: closing it only hides it (the View menu brings it back).

    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(4, 2, 4, 2);

    OverheadGroup = new TVellGroupBox(" Overhead view ", body);
    OverheadGroup->setObjectName("OverheadGroup");
    auto* overhead = new QHBoxLayout(OverheadGroup);
    Joystick = new TKexJoystick(0, 43, 43, OverheadGroup);
    Joystick->setObjectName("Joystick");
    CamerUpDown = new TKexJoystick(3, 19, 43, OverheadGroup);
    CamerUpDown->setObjectName("CamerUpDown");
    overhead->addWidget(Joystick);
    overhead->addWidget(CamerUpDown);
    row->addWidget(OverheadGroup);

    ViewGroup = new TVellGroupBox(" 3D view ", body);
    ViewGroup->setObjectName("ViewGroup");
    auto* view = new QHBoxLayout(ViewGroup);
    FwdBckLeftRight = new TKexJoystick(0, 43, 43, ViewGroup);
    FwdBckLeftRight->setObjectName("FwdBckLeftRight");
    UpDownFwdBck = new TKexJoystick(3, 43, 43, ViewGroup);
    UpDownFwdBck->setObjectName("UpDownFwdBck");
    view->addWidget(FwdBckLeftRight);
    view->addWidget(UpDownFwdBck);
    row->addWidget(ViewGroup);
    // Every joystick gets the same hint and the same handlers, so whichever one is held drives the
    // same timer and steps.
    for (TKexJoystick* j : {Joystick, CamerUpDown, FwdBckLeftRight, UpDownFwdBck})
    {
        j->setToolTip(JoystickHint);
        Hook(j);
    }

    auto* tools = new QVBoxLayout();
    auto* toolRow1 = new QHBoxLayout();
    auto* toolRow2 = new QHBoxLayout();
    ObjectLockBtn = MakePageButton(body, "ObjectLockBtn", "Lock",
                                   "Lock camera to rotate around the current object", true);
    ResetKbBtn = MakePageButton(body, "ResetKbBtn", "Keys",
                                "Unstick the keyboard controls if they stop responding");
    AnimateLock = MakePageButton(body, "AnimateLock", "Freeze", "Freeze animations", true);
    StuntStartBtn = MakePageButton(body, "StuntStartBtn", "Start",
                                   "Set the Start position to the current viewing position");
    StuntStartBtn->setEnabled(false);
    toolRow1->addWidget(ObjectLockBtn);
    toolRow1->addWidget(ResetKbBtn);
    toolRow2->addWidget(AnimateLock);
    toolRow2->addWidget(StuntStartBtn);
    tools->addLayout(toolRow1);
    tools->addLayout(toolRow2);
    row->addLayout(tools);

    auto* camera = new TVellGroupBox(" Camera ", body);
    camera->setObjectName("CameraGroup");
    auto* grid = new QGridLayout(camera);
    CameraX = ValueLabel(camera, "CameraX");
    CameraY = ValueLabel(camera, "CameraY");
    CameraZ = ValueLabel(camera, "CameraZ");
    fps = ValueLabel(camera, "fps");
    grid->addWidget(new QLabel("X:", camera), 0, 0);
    grid->addWidget(CameraX, 0, 1);
    grid->addWidget(new QLabel("Z:", camera), 0, 2);
    grid->addWidget(CameraZ, 0, 3);
    grid->addWidget(new QLabel("Height:", camera), 1, 0);
    grid->addWidget(CameraY, 1, 1);
    grid->addWidget(new QLabel("fps:", camera), 1, 2);
    grid->addWidget(fps, 1, 3);
    row->addWidget(camera);
    row->addStretch(1);
    setWidget(body);

    // The timer starts at 50 ms and SetInterval can change it. It runs only between a joystick's
    // press and its release.
    JoystickTimer = new QTimer(this);
    JoystickTimer->setObjectName("NavJoystickTimer");
    JoystickTimer->setInterval(50);
    connect(JoystickTimer, &QTimer::timeout, this, &TKexNavigationForm::Tick);
    connect(ResetKbBtn, &QToolButton::clicked, this, &TKexNavigationForm::ResetKeyboard);
    // The window starts with the 3D view's joysticks shown.
    ShowOverhead(false);
}

TKexNavigationForm::~TKexNavigationForm() = default;

void TKexNavigationForm::Hook(TKexJoystick* joystick)
{
    joystick->OnDown = [this](TKexJoystick* sender, int, int)
    {
        // The tag tells the callback which joystick is held. The timer starts with the steps still
        // at zero, so a tick that comes before any move sends 0, 0.
        FTag = sender->Tag();
        JoystickTimer->start();
    };
    joystick->OnMove = [this](TKexJoystick*, int x, int y)
    {
        // The horizontal step's sign is flipped; the vertical step keeps its sign.
        FDx = -JoystickStep(x);
        FDy = JoystickStep(y);
    };
    joystick->OnUp = [this](TKexJoystick*)
    {
        JoystickTimer->stop();
        // The steps are zeroed so that the next press does not start from this drag's last steps.
        FDx = FDy = 0;
    };
}

void TKexNavigationForm::Tick()
{
    // Flags combine the tag with the lock bit: a tag of 3 with ObjectLockBtn latched gives 3 | 256
    // = 259.
    if (OnJoystick)
        OnJoystick(this, FDx, FDy, FTag | (ObjectLockBtn->Latched() ? ObjectLockFlag : 0));
}

void TKexNavigationForm::ShowOverhead(bool on)
{
    OverheadGroup->setVisible(on);
    ViewGroup->setVisible(!on);
}

void TKexNavigationForm::ShowCamera(float x, float height, float z, float frameRate)
{
    CameraX->setText(Whole(x, 5));
    CameraY->setText(Whole(height, 5));
    CameraZ->setText(Whole(z, 5));
    // The frame rate has room for 4 digits: 10000 shows as "1e+04".
    fps->setText(Whole(frameRate, 4));
}

void TKexNavigationForm::SetInterval(int milliseconds)
{
    JoystickTimer->setInterval(milliseconds);
}

// isVisible is false while the whole dock is hidden, so a hidden window sends the focus to
// FwdBckLeftRight.
void TKexNavigationForm::ResetKeyboard()
{
    (OverheadGroup->isVisible() ? Joystick : FwdBckLeftRight)->setFocus(Qt::OtherFocusReason);
}
