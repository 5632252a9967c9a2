/*
 * Feeds the ride's input readings from Qt events and SDL joysticks. Devices lists the SDL
 * joysticks followed by a keyboard and a mouse entry. Acquire installs an application-wide event
 * filter that records held keys, taps, mouse movement, wheel and buttons. The Read methods then
 * hand out those states and clear the parts that count per reading. Devices must run before a
 * joystick can be opened or read.
 */
#include "app/QtInputBackend.h"

#include "ride/SdlJoysticks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

TQtInputBackend::TQtInputBackend(QObject* parent) : QObject(parent) {}

TQtInputBackend::~TQtInputBackend()
{
    Unacquire();
}

std::vector<TInputDevice> TQtInputBackend::Devices()
{
    // SDL starts with the first listing, not with the window.
    if (!FJoysticks)
        FJoysticks = std::make_unique<TSdlJoysticks>();
    // Keyboard and mouse always come after the joysticks in the list.
    std::vector<TInputDevice> devices = FJoysticks->Devices();
    TInputDevice keyboard;
    keyboard.Name = "Keyboard";
    keyboard.Type = DeviceKeyboard;
    TInputDevice mouse;
    mouse.Name = "Mouse";
    mouse.Type = DeviceMouse;
    devices.push_back(keyboard);
    devices.push_back(mouse);
    return devices;
}

bool TQtInputBackend::Open(const TInputDevice& device)
{
    Close();
    // Only the low byte of Type selects the kind. Keyboard and mouse need nothing opened and
    // always succeed. A joystick fails if Devices has not yet created the SDL side.
    const int type = device.Type & 0xFF;
    if (type == DeviceJoystick || type == DeviceGamepad)
        return FJoysticks && FJoysticks->Open(device.Index);
    return true;
}

void TQtInputBackend::Close()
{
    if (FJoysticks)
        FJoysticks->Close();
}

bool TQtInputBackend::Acquire()
{
    if (!FAcquired && qApp)
    {
        qApp->installEventFilter(this);
        FAcquired = true;
    }
    // Every Acquire starts with no keys, taps or mouse motion. The first mouse move after it only
    // records a position.
    FKeys.fill(0);
    FTapped.fill(0);
    FMouse = {};
    FHaveLast = false;
    return FAcquired;
}

void TQtInputBackend::Unacquire()
{
    if (FAcquired && qApp)
        qApp->removeEventFilter(this);
    FAcquired = false;
    FKeys.fill(0);
}

bool TQtInputBackend::ReadKeyboard(std::array<uint8_t, 256>& keys)
{
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k] = FKeys[k] | FTapped[k];
    FTapped.fill(0);
    return FAcquired;
}

bool TQtInputBackend::ReadMouse(TMouseReading& mouse)
{
    mouse = FMouse;
    // Movement counts from one reading to the next.
    FMouse.X = FMouse.Y = FMouse.Wheel = 0;
    return FAcquired;
}

bool TQtInputBackend::ReadJoystick(TJoystickReading& joystick)
{
    return FJoysticks && FJoysticks->Read(joystick);
}

void TQtInputBackend::ProcessMessages()
{
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool TQtInputBackend::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    {
        auto* key = static_cast<QKeyEvent*>(event);
        const int code = KeyCodeOfQtKey(key->key());
        if (code == 0)
            break;
        if (!key->isAutoRepeat())
        {
            const bool down = event->type() == QEvent::KeyPress;
            FKeys[size_t(code)] = down ? 0x80 : 0;
            if (down)
                FTapped[size_t(code)] = 0x80;
        }
        // Auto-repeats change nothing but are still swallowed. Keys that KeyCodeOfQtKey maps to 0
        // fall through to the other widgets.
        return true; // the ride's key: nothing else sees it
    }
    case QEvent::MouseMove:
    {
        const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
        if (FHaveLast)
        {
            // X and Y add up global-pointer deltas until ReadMouse clears them. For example, moves
            // to 100 and then 103 give X = 3.
            FMouse.X += int(at.x()) - FLastX;
            FMouse.Y += int(at.y()) - FLastY;
        }
        FLastX = int(at.x());
        FLastY = int(at.y());
        FHaveLast = true;
        break;
    }
    case QEvent::Wheel:
        // Adds Qt's angle delta, typically 120 per notch, which accumulates until the next
        // ReadMouse.
        FMouse.Wheel += static_cast<QWheelEvent*>(event)->angleDelta().y();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    {
        const Qt::MouseButton b = static_cast<QMouseEvent*>(event)->button();
        // Back, forward and other extra buttons all share slot 3.
        const int n = b == Qt::LeftButton     ? 0
                      : b == Qt::RightButton  ? 1
                      : b == Qt::MiddleButton ? 2
                                              : 3;
        FMouse.Buttons[size_t(n)] = event->type() == QEvent::MouseButtonPress;
        break;
    }
    default:
        break;
    }
    // Mouse events are recorded but not consumed, so the widgets still receive them.
    return QObject::eventFilter(watched, event);
}
