/*
 * Turns the keyboard into ride controls. While acquired, the object is an event filter on the
 * whole application: it takes the press and release of each key that maps to a ride action and
 * records whether that action is held. Read reports each action as 1 when held and 0 when not.
 * Acquire and Release both clear the held state, and the destructor releases.
 */
#include "app/KeyboardRideControls.h"

#include <QCoreApplication>
#include <QKeyEvent>

TKeyboardRideControls::TKeyboardRideControls(QObject* parent) : QObject(parent) {}

TKeyboardRideControls::~TKeyboardRideControls()
{
    Release();
}

int TKeyboardRideControls::ActionOfKey(int key)
{
    switch (key)
    {
    case Qt::Key_Z:
    case Qt::Key_Left:
        return RideAction::SteerLeft;
    case Qt::Key_X:
    case Qt::Key_Right:
        return RideAction::SteerRight;
    // The digit 0 leans forward, while the letter O accelerates.
    case Qt::Key_0:
        return RideAction::LeanForward;
    case Qt::Key_O:
    case Qt::Key_Up:
        return RideAction::Accelerate;
    case Qt::Key_K:
    case Qt::Key_Down:
        return RideAction::Brake;
    case Qt::Key_Space:
        return RideAction::LeanBack;
    case Qt::Key_A:
        return RideAction::ChangeUp;
    case Qt::Key_S:
        return RideAction::ChangeDown;
    case Qt::Key_R:
        return RideAction::ResetRider;
    default:
        return -1;
    }
}

bool TKeyboardRideControls::Acquire()
{
    // The filter is installed only once. With no application instance the controls stay unacquired
    // and this returns false.
    if (!FAcquired && QCoreApplication::instance())
    {
        QCoreApplication::instance()->installEventFilter(this);
        FAcquired = true;
    }
    // Keys that were already down before acquiring do not count as held.
    FHeld.fill(0);
    return FAcquired;
}

void TKeyboardRideControls::Release()
{
    if (FAcquired && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    FAcquired = false;
    FHeld.fill(0);
}

// dt is not used; each value is either 0 or 1.
void TKeyboardRideControls::Read(std::array<float, RideAction::Count>& values, float)
{
    for (int a = 0; a < RideAction::Count; ++a)
        values[size_t(a)] = FHeld[size_t(a)] > 0 ? 1.0f : 0.0f;
}

bool TKeyboardRideControls::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int action = ActionOfKey(key->key());
    // Keys that map to no action return false, so they still reach their widgets.
    if (action < 0)
        return false;
    // The ride takes its keys: nothing else sees them while it runs.
    if (!key->isAutoRepeat())
    {
        // The held state is kept per action, not per key: releasing either key of a pair such as Z
        // and Left clears the action.
        int& held = FHeld[size_t(action)];
        held = event->type() == QEvent::KeyPress ? 1 : 0;
    }
    return true;
}
