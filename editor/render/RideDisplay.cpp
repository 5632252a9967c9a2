/*
 * Paints a test ride's heads-up display with QPainter. LoadImages fetches the dial pictures
 * through the document once. Paint needs the document's player: it draws the dial and both needles
 * only when both pictures loaded, then writes the gear, revs and frame rate as text at fixed
 * offsets from the view's bottom edge.
 */
#include "render/RideDisplay.h"

#include "ride/KexPlayer.h"
#include "track/HovTrackType.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QString RideGearText(int gear)
{
    return gear == 0 ? QString("N") : QString::number(gear);
}

double RideNeedleAngle(double fraction)
{
    // The angle falls linearly with the clamped fraction. At 0.5 it is -4.3633 - 1.9199 = -6.2832
    // radians, a full turn, which points the same way as angle 0.
    constexpr double start = -4.3633, sweep = -3.8398;
    return start + sweep * std::clamp(fraction, 0.0, 1.0);
}

void TRideDisplay::LoadImages(const THOVTrackType& document)
{
    // FTried makes a failed load final: a picture that is missing is not looked for again on later
    // calls.
    if (FTried)
        return;
    FTried = true;
    document.ResourceImage("SpeedoFace.dxt", FFace);
    document.ResourceImage("speedometer_needle.dxt", FNeedle);
}

void TRideDisplay::Paint(QPainter& painter, const THOVTrackType& document, int h,
                         const QFont& font) const
{
    const TKexPlayer* player = document.Player();
    if (!player)
        return;
    const TKexCustomVehicle& v = player->Vehicle();
    painter.save();
    if (HasDial())
    {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The dial and needles are drawn slightly translucent; opacity goes back to 1 before the
        // text is written.
        painter.setOpacity(245.0 / 255.0);
        const QPointF centre(FFace.width() / 2.0, h - FFace.height() / 2.0);
        painter.drawImage(QPointF(0, h - FFace.height()), FFace);
        // The pivot is (8, 60) of the needle's picture; the dial's angles turn the other
        // way round from the screen's.
        const auto needle = [&](double fraction, qreal scaleX, qreal scaleY)
        {
            painter.save();
            painter.translate(centre);
            painter.rotate(-RideNeedleAngle(fraction) * 180.0 / 3.14159265358979);
            painter.scale(scaleX, scaleY);
            painter.drawImage(QPointF(-8, -60), FNeedle);
            painter.restore();
        };
        // The speed needle reaches full scale at an absolute forward speed of 100, so reversing
        // also moves it. The revs needle uses Revs over MaxRevs, or 0 when MaxRevs is not
        // positive, and is drawn 0.8 wide and 0.5 long.
        needle(std::fabs(v.ForwardSpeed()) / 100.0, 1.0, 1.0);
        needle(v.Engine.MaxRevs > 0 ? double(v.Engine.Revs) / double(v.Engine.MaxRevs) : 0.0, 0.8,
               0.5);
        painter.setOpacity(1.0);
    }
    painter.setPen(Qt::white);
    painter.setFont(font);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
    // The rectangles sit at fixed pixel offsets above the bottom edge h, right of the dial;
    // TextDontClip lets longer text run past them.
    painter.drawText(QRect(QPoint(220, h - 64), QPoint(261, h - 40)), flags,
                     RideGearText(v.GearBox.Gear));
    painter.drawText(QRect(QPoint(160, h - 40), QPoint(219, h - 22)), flags,
                     "Revs: " + QString::number(v.Engine.Revs));
    painter.drawText(QRect(QPoint(160, h - 64), QPoint(219, h - 46)), flags,
                     "FPS: " + QString::number(document.FramesPerSecond));
    painter.restore();
}
