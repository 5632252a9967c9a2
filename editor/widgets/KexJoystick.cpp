/*
 * A pad widget that reports left-button press, drag and release through the OnDown, OnMove and
 * OnUp callbacks, and keeps the held state and last mouse position for drawing. A press reports
 * OnDown and then OnMove at the same point. Moves are reported only while the pad is held. A
 * release puts the position back at the centre before OnUp. JoystickStep turns one coordinate into
 * a step with a dead zone in the middle.
 */
#include "widgets/KexJoystick.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

int JoystickStep(int p)
{
    // A negative coordinate wraps to a huge unsigned value and falls through to the last case.
    // Examples: p=10 gives 4, p=20 gives 0, p=30 gives -3, p=-1 gives 0.
    const unsigned u = unsigned(p);
    if (u <= 14)
        return 14 - int(u);
    if (u <= 26)
        return 0;
    if (u <= 41)
        return 27 - int(u);
    return 0;
}

TKexJoystick::TKexJoystick(int tag, int width, int height, QWidget* parent)
    : QWidget(parent), FTag(tag), FPosition(width / 2, height / 2)
{
    setFixedSize(width, height);
    setFocusPolicy(Qt::StrongFocus); // the keyboard can be given back to the view through it
    setCursor(Qt::SizeAllCursor);
}

void TKexJoystick::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(FHeld ? QColor(70, 90, 130) : QColor(90, 100, 120));
    p.drawRoundedRect(r, 4, 4);
    // The dead zone in the middle and the cross of the two axes.
    p.setPen(QColor(150, 160, 180));
    // A pad narrower than about half its height draws as a slider: with 20x60, 20 < 32, so the
    // horizontal axis is left out and the knob stays on the vertical centre line.
    const bool vertical = width() < height() / 2 + 2;
    if (!vertical)
        p.drawLine(QPointF(3, height() / 2.0), QPointF(width() - 3, height() / 2.0));
    p.drawLine(QPointF(width() / 2.0, 3), QPointF(width() / 2.0, height() - 3));
    // Only the drawn knob is clamped to the pad; FPosition keeps the raw coordinate that the
    // callbacks receive.
    const QPoint knob = FHeld ? QPoint(std::clamp(FPosition.x(), 0, width() - 1),
                                       std::clamp(FPosition.y(), 0, height() - 1))
                              : QPoint(width() / 2, height() / 2);
    p.setPen(QColor(30, 30, 30));
    p.setBrush(FHeld ? QColor(255, 220, 90) : QColor(220, 220, 220));
    const double radius = std::min(width(), height()) / 5.0;
    p.drawEllipse(QPointF(vertical ? width() / 2.0 : knob.x(), knob.y()), radius, radius);
}

void TKexJoystick::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    FHeld = true;
    FPosition = event->position().toPoint();
    update();
    // OnMove also fires on the press, so the owner has a step at once without waiting for a move.
    if (OnDown)
        OnDown(this, FPosition.x(), FPosition.y());
    if (OnMove)
        OnMove(this, FPosition.x(), FPosition.y());
}

void TKexJoystick::mouseMoveEvent(QMouseEvent* event)
{
    // Drags with other buttons are ignored because only a left press sets FHeld.
    if (!FHeld)
        return;
    FPosition = event->position().toPoint();
    update();
    if (OnMove)
        OnMove(this, FPosition.x(), FPosition.y());
}

void TKexJoystick::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button, or releasing while not held, changes nothing.
    if (event->button() != Qt::LeftButton || !FHeld)
        return;
    FHeld = false;
    // Recentred before OnUp, so Position reads the centre inside the callback.
    FPosition = QPoint(width() / 2, height() / 2);
    update();
    if (OnUp)
        OnUp(this);
}
