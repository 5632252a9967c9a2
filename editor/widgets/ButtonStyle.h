// The looks the editor's own buttons and panels share: bevels, button styles, shading colours
// and glyph strips.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>

class QPainter;
class QWidget;

// How an edge is bevelled. A space bevel takes room but draws nothing.
enum TPanelBevel
{
    bvNone,
    bvLowered,
    bvRaised,
    bvSpace
};

// One look of a button: a chequered background, a bevel and the chequer colour.
struct TButtonStyle
{
    bool Chequered = false;
    TPanelBevel Bevel = bvNone;
    QColor Color = QColor(255, 255, 255);

    bool operator==(const TButtonStyle&) const = default;
};

// color with amount added to (subtracted from, for a negative amount) each of red, green and
// blue, each kept within 0..255.
QColor ShadeColor(const QColor& color, int amount);

// Draws a bevel of the given width along the inside of rect with the widget's style: a raised
// bevel lit (highlight) on its left and top edges and shaded (shadow) on its right and bottom
// edges, a lowered one the other way round. None and space draw nothing.
void DrawVellBevel(QPainter& painter, const QWidget* widget, const QRect& rect, TPanelBevel bevel,
                   int width, const QColor& highlight, const QColor& shadow);

// Frame index of a glyph strip of count frames laid side by side (horizontal) or one under the
// other, with the strip's pixel ratio. A null pixmap when the strip or the index is empty.
QPixmap GlyphFrame(const QPixmap& strip, int count, int index, Qt::Orientation orientation);

// The size a pixmap covers on screen, in the widget's (device-independent) pixels.
QSize LogicalSize(const QPixmap& pixmap);
