/*
 * Paints a panel as a colour fill, then its glyph in the chosen layout, then an outer bevel, a
 * border and an inner bevel, and keeps the children's contents margins in step with that frame.
 * Every setter that changes the frame's widths calls UpdateChildMargins, and every visual setter
 * schedules a repaint. The random layout rebuilds its generator from the seed on each call, so one
 * seed always gives the same scatter. The group box takes its body and margins from the style's
 * group-box sub-control rectangles and recomputes the margins whenever the caption, font, style or
 * size changes.
 */
#include "widgets/VellPanel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

int TVellRandom::Next(int range)
{
    // The state advances even for an empty range, so every call consumes one step of the sequence.
    FState = FState * 134775813u + 1u;
    if (range <= 0)
        return 0;
    // Takes the high 32 bits of state times range, which always lands in 0 to range - 1; for
    // example state 0x80000000 with range 10 gives 5.
    return int((uint64_t(FState) * uint64_t(uint32_t(range))) >> 32);
}

TVellPanel::TVellPanel(QWidget* parent) : QWidget(parent)
{
    // During the base constructor the virtual call resolves to TVellPanel::ChildMargins; with the
    // defaults (raised outer bevel, width 1, no border) that is 1 pixel on each side.
    UpdateChildMargins();
}

void TVellPanel::SetBevelOuter(TPanelBevel bevel)
{
    if (bevel == FBevelOuter)
        return;
    FBevelOuter = bevel;
    UpdateChildMargins();
    update();
}

void TVellPanel::SetBevelInner(TPanelBevel bevel)
{
    if (bevel == FBevelInner)
        return;
    FBevelInner = bevel;
    UpdateChildMargins();
    update();
}

void TVellPanel::SetBevelWidth(int width)
{
    width = std::max(1, width);
    if (width == FBevelWidth)
        return;
    FBevelWidth = width;
    UpdateChildMargins();
    update();
}

void TVellPanel::SetBorderWidth(int width)
{
    width = std::max(0, width);
    if (width == FBorderWidth)
        return;
    FBorderWidth = width;
    UpdateChildMargins();
    update();
}

QColor TVellPanel::Color() const
{
    return palette().color(QPalette::Window);
}

void TVellPanel::SetColor(const QColor& color)
{
    if (color == Color())
        return;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
}

void TVellPanel::SetGlyph(const QPixmap& glyph)
{
    FGlyph = glyph;
    if (!glyph.isNull())
    {
        const QImage image = glyph.toImage();
        // A null glyph leaves the previous mask colour in place.
        FMask = image.pixelColor(0, image.height() - 1);
    }
    update();
}

void TVellPanel::SetShowBitmap(TShowBitmap show)
{
    if (show == FShowBitmap)
        return;
    FShowBitmap = show;
    update();
}

void TVellPanel::SetSeed(uint16_t seed)
{
    if (seed == FSeed)
        return;
    FSeed = seed;
    update();
}

void TVellPanel::SetRandomMin(int value)
{
    if (value <= 0 || value == FRandomMin)
        return;
    FRandomMin = value;
    update();
}

void TVellPanel::SetRandomMax(int value)
{
    // A value at or below the current RandomMin is ignored, so raising both limits past the old
    // maximum means setting RandomMax first.
    if (value <= 0 || value <= FRandomMin || value == FRandomMax)
        return;
    FRandomMax = value;
    update();
}

void TVellPanel::SetMask(const QColor& color)
{
    if (color == FMask)
        return;
    FMask = color;
    update();
}

void TVellPanel::SetMasked(bool masked)
{
    if (masked == FMasked)
        return;
    FMasked = masked;
    update();
}

void TVellPanel::SetColorBevel(bool colorBevel)
{
    if (colorBevel == FColorBevel)
        return;
    FColorBevel = colorBevel;
    update();
}

void TVellPanel::SetShadowStrength(int strength)
{
    strength = std::clamp(strength, 0, 255);
    if (strength == FShadowStrength)
        return;
    FShadowStrength = strength;
    update();
}

QColor TVellPanel::HighlightColor() const
{
    return FColorBevel ? ShadeColor(Color(), FShadowStrength) : QColor(255, 255, 255);
}

QColor TVellPanel::ShadowColor() const
{
    return FColorBevel ? ShadeColor(Color(), -FShadowStrength) : QColor(128, 128, 128);
}

std::vector<QRect> TVellPanel::GlyphRects(const QRect& area) const
{
    std::vector<QRect> rects;
    // An empty glyph or area yields no rectangles, so nothing is drawn.
    const QSize glyph = LogicalSize(FGlyph);
    if (glyph.isEmpty() || area.isEmpty())
        return rects;
    const int w = area.width();
    const int h = area.height();
    const QPoint origin = area.topLeft();
    switch (FShowBitmap)
    {
    case sbCentered:
        // Integer halving; a glyph larger than the area gets a negative offset, for example area
        // 100 and glyph 120 give -10.
        rects.emplace_back(origin + QPoint((w - glyph.width()) / 2, (h - glyph.height()) / 2),
                           glyph);
        break;
    case sbTopLeft:
        rects.emplace_back(origin + QPoint(1, 1), glyph);
        break;
    case sbTopRight:
        rects.emplace_back(origin + QPoint(w - glyph.width(), 1), glyph);
        break;
    case sbAutoSize:
        rects.push_back(area);
        break;
    case sbTiled:
        // The last row and column can overhang the area; PaintBody's clip cuts them off.
        for (int y = 0; y < h; y += glyph.height())
            for (int x = 0; x < w; x += glyph.width())
                rects.emplace_back(origin + QPoint(x, y), glyph);
        break;
    case sbRandom:
    {
        // Copies from RandomMin to RandomMax wide, side by side across the width, each at a
        // random height from half a copy above the top to half a copy below the bottom.
        TVellRandom random(FSeed);
        for (int x = 0; x < w;)
        {
            // The width lies from RandomMin to RandomMax - 1, or is exactly RandomMin when the
            // range is empty. Because RandomMin is kept positive, x always advances and the loop
            // ends.
            const int cw = random.Next(FRandomMax - FRandomMin) + FRandomMin;
            // The height keeps the glyph's aspect ratio; a 20 by 10 glyph at width 6 gives height
            // 3.
            const int ch = int(std::nearbyint(double(glyph.height()) * cw / glyph.width()));
            // With ch 3 and h 50, Next(53) gives 0 to 52, so y runs from -1 to 51.
            const int y = random.Next(ch + h) - ch / 2;
            rects.emplace_back(origin.x() + x, origin.y() + y, cw, ch);
            x += cw;
        }
        break;
    }
    case sbBrush:
        break;
    }
    return rects;
}

QMargins TVellPanel::ChildMargins() const
{
    // The insets add up; for example border 2 with both bevels of width 3 gives 8 on every side.
    int inset = FBorderWidth;
    if (FBevelOuter != bvNone)
        inset += FBevelWidth;
    if (FBevelInner != bvNone)
        inset += FBevelWidth;
    return {inset, inset, inset, inset};
}

void TVellPanel::UpdateChildMargins()
{
    setContentsMargins(ChildMargins());
}

void TVellPanel::PaintBody(QPainter& p, const QRect& area) const
{
    if (area.isEmpty())
        return;
    p.save();
    // The clip keeps overhanging tiles, scaled copies and off-centre glyphs inside area. The save
    // and restore undo both the clip and the smoothing hint.
    p.setClipRect(area, Qt::IntersectClip);
    p.fillRect(area, Color());

    if (!FGlyph.isNull())
    {
        switch (FShowBitmap)
        {
        case sbTiled:
            // This paints the same grid that GlyphRects lists for sbTiled.
            p.drawTiledPixmap(area, FGlyph);
            break;
        case sbAutoSize:
        case sbRandom:
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            for (const QRect& r : GlyphRects(area))
                p.drawPixmap(r, FGlyph);
            break;
        case sbCentered:
        case sbTopLeft:
        case sbTopRight:
        {
            // The mask is applied to a copy, so FGlyph itself stays unmasked for the other
            // layouts.
            QPixmap glyph = FGlyph;
            if (FMasked)
                glyph.setMask(FGlyph.createMaskFromColor(FMask, Qt::MaskInColor));
            for (const QRect& r : GlyphRects(area))
                p.drawPixmap(r.topLeft(), glyph);
            break;
        }
        case sbBrush:
            break;
        }
    }

    // The outer bevel, the border, then the inner bevel.
    const QColor light = HighlightColor();
    const QColor dark = ShadowColor();
    QRect r = area;
    if (FBevelOuter != bvNone)
    {
        DrawVellBevel(p, this, r, FBevelOuter, FBevelWidth, light, dark);
        r.adjust(FBevelWidth, FBevelWidth, -FBevelWidth, -FBevelWidth);
    }
    // The inner bevel sits inside the outer bevel and the border, matching the insets ChildMargins
    // reserves.
    r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    if (FBevelInner != bvNone)
        DrawVellBevel(p, this, r, FBevelInner, FBevelWidth, light, dark);
    p.restore();
}

void TVellPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBody(p, BodyRect());
}

TVellGroupBox::TVellGroupBox(QWidget* parent) : TVellGroupBox(QString(), parent) {}

TVellGroupBox::TVellGroupBox(const QString& caption, QWidget* parent)
    : TVellPanel(parent), FCaption(caption)
{
    // The group box's frame takes the place of the panel's bevels.
    SetBevelOuter(bvNone);
    // Recomputes the margins through TVellGroupBox::ChildMargins, so the style's frame and caption
    // are counted, which the base constructor's call could not do.
    UpdateChildMargins();
}

void TVellGroupBox::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    UpdateChildMargins();
    update();
}

void TVellGroupBox::InitGroupBoxOption(QStyleOptionGroupBox& opt) const
{
    opt.initFrom(this);
    opt.text = FCaption;
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = Qt::AlignLeft;
    opt.subControls = QStyle::SC_GroupBoxFrame;
    if (!FCaption.isEmpty())
        opt.subControls |= QStyle::SC_GroupBoxLabel;
    opt.activeSubControls = QStyle::SC_None;
    opt.features = QStyleOptionFrame::None;
    // The style hint returns the label colour as a packed QRgb value.
    const int labelColor = style()->styleHint(QStyle::SH_GroupBox_TextLabelColor, &opt, this);
    opt.textColor = QColor::fromRgba(QRgb(labelColor));
}

QRect TVellGroupBox::BodyRect() const
{
    QStyleOptionGroupBox opt;
    InitGroupBoxOption(opt);
    QRect body = style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, this);
    if (!FCaption.isEmpty())
    {
        const QRect label =
            style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, this);
        // The body starts below the caption, so the caption sits on the parent's background; a
        // label ending at y 14 puts the top at 15 or lower.
        body.setTop(std::max(body.top(), label.bottom() + 1));
    }
    return body;
}

QMargins TVellGroupBox::ChildMargins() const
{
    QStyleOptionGroupBox opt;
    InitGroupBoxOption(opt);
    const QRect contents =
        style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, this);
    const QMargins frame = TVellPanel::ChildMargins();
    // The style's gap between the widget edge and the contents rectangle, plus the panel's own
    // border and inner-bevel insets. For example, a 20-pixel top gap and an inner bevel of width 1
    // give 21.
    return QMargins(contents.left() - opt.rect.left(), contents.top() - opt.rect.top(),
                    opt.rect.right() - contents.right(), opt.rect.bottom() - contents.bottom()) +
           frame;
}

void TVellGroupBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The texture goes down first, so the style's frame and caption are drawn over it.
    PaintBody(p, BodyRect());
    QStyleOptionGroupBox opt;
    InitGroupBoxOption(opt);
    style()->drawComplexControl(QStyle::CC_GroupBox, &opt, &p, this);
}

void TVellGroupBox::changeEvent(QEvent* e)
{
    // A font or style change moves the label and contents rectangles, so the margins are
    // recomputed before the base class handles the event.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        UpdateChildMargins();
    TVellPanel::changeEvent(e);
}

void TVellGroupBox::resizeEvent(QResizeEvent* e)
{
    // The contents rectangle depends on the widget's size, so the margins are recomputed on every
    // resize.
    UpdateChildMargins();
    TVellPanel::resizeEvent(e);
}
