/*
 * A hand-drawn picture button on QToolButton: it keeps its own held, pressed, latched and hover
 * flags and paints a bevel, a caption and one frame of a glyph strip chosen from them. Mouse, key
 * and shortcut input all end in Press and Release. These emit pressed, released and clicked,
 * toggle a latch when CanLatch is on, and call the OnLatchChanging and OnLatchChanged handlers.
 * Latched siblings with the same nonzero group index unlatch one another. Painting takes one of
 * two paths: a strip with an alpha channel, or an opaque strip with a style bevel whose
 * bottom-left pixel colour is keyed out.
 */
#include "widgets/VellButton.h"

#include <QApplication>
#include <QDrag>
#include <QFrame>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

// Adds amount to red, green and blue, each clamped to 0 .. 255, and keeps alpha: (200,100,30) with
// 60 gives (255,160,90), and with -60 gives (140,40,0).
QColor ShadeColor(const QColor& color, int amount)
{
    const QColor c = color.toRgb();
    const auto shade = [amount](int channel) { return std::clamp(channel + amount, 0, 255); };
    return QColor(shade(c.red()), shade(c.green()), shade(c.blue()), c.alpha());
}

// Draws nothing for any bevel but raised or lowered, for a width of zero or less, or for an empty
// rect; the style's CE_ShapedFrame draws a panel width pixels thick.
void DrawVellBevel(QPainter& painter, const QWidget* widget, const QRect& rect, TPanelBevel bevel,
                   int width, const QColor& highlight, const QColor& shadow)
{
    if ((bevel != bvRaised && bevel != bvLowered) || width <= 0 || rect.isEmpty())
        return;
    // A shaded panel frame of the style, lit and shaded in our colours.
    QStyleOptionFrame opt;
    if (widget)
        opt.initFrom(widget);
    opt.rect = rect;
    opt.lineWidth = width;
    opt.midLineWidth = 0;
    opt.frameShape = QFrame::Panel;
    // Both flags are cleared first so that exactly one of them is set, whatever state initFrom
    // copied.
    opt.state &= ~(QStyle::State_Sunken | QStyle::State_Raised);
    opt.state |= bevel == bvRaised ? QStyle::State_Raised : QStyle::State_Sunken;
    // Every colour group gets the same colours, so the bevel looks the same in an active window,
    // an inactive one and on a disabled widget.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    {
        opt.palette.setColor(group, QPalette::Light, highlight);
        opt.palette.setColor(group, QPalette::Midlight, highlight);
        opt.palette.setColor(group, QPalette::Dark, shadow);
        opt.palette.setColor(group, QPalette::Mid, shadow);
    }
    // With no widget the application's style draws the frame.
    const QStyle* style = widget ? widget->style() : QApplication::style();
    painter.save();
    style->drawControl(QStyle::CE_ShapedFrame, &opt, &painter, widget);
    painter.restore();
}

// Cuts frame index from a strip of count equal frames, side by side when horizontal and stacked
// otherwise: a 96x32 strip with count 3 gives 32x32 frames, and index 2 starts at x 64. Gives an
// empty pixmap for a null strip, a count below 1, an index outside 0 .. count-1 or a frame under a
// pixel; leftover pixels from the division are dropped.
QPixmap GlyphFrame(const QPixmap& strip, int count, int index, Qt::Orientation orientation)
{
    if (strip.isNull() || count < 1 || index < 0 || index >= count)
        return {};
    const bool across = orientation == Qt::Horizontal;
    const int w = across ? strip.width() / count : strip.width();
    const int h = across ? strip.height() : strip.height() / count;
    if (w <= 0 || h <= 0)
        return {};
    QPixmap frame = strip.copy(across ? QRect(index * w, 0, w, h) : QRect(0, index * h, w, h));
    // copy works in device pixels; keeping the ratio keeps the frame's logical size.
    frame.setDevicePixelRatio(strip.devicePixelRatio());
    return frame;
}

// Device-independent size: a 64x32 pixmap with ratio 2 gives 32x16.
QSize LogicalSize(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return {0, 0};
    return (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
}

namespace
{
// The glyph in one colour: its shape (what is not transparent) filled with color.
QPixmap Silhouette(const QPixmap& glyph, const QColor& color)
{
    // Premultiplied ARGB lets SourceIn keep each pixel's alpha and replace only its colour.
    QImage image = glyph.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(glyph.devicePixelRatio());
    return result;
}

// A disabled glyph: its silhouette lit one pixel down and right, shaded in place.
void DrawEmbossed(QPainter& p, const QPoint& at, const QPixmap& glyph, const QColor& light,
                  const QColor& dark)
{
    // The dark copy is drawn last over the light one, so the light shows only as an edge to the
    // lower right.
    p.drawPixmap(at + QPoint(1, 1), Silhouette(glyph, light));
    p.drawPixmap(at, Silhouette(glyph, dark));
}

// Tints a latched button so that it reads as latched beside its neighbours.
void DrawLatchedTint(QPainter& p, const QWidget* w)
{
    // Alpha 70 of 255 lets the background and glyph show through the tint.
    QColor tint = w->palette().color(QPalette::Highlight);
    tint.setAlpha(70);
    p.fillRect(w->rect(), tint);
}

void DrawFocus(QPainter& p, const QWidget* w, const QRect& rect)
{
    QStyleOptionFocusRect opt;
    opt.initFrom(w);
    opt.rect = rect;
    opt.backgroundColor = w->palette().color(QPalette::Button);
    w->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, w);
}
} // namespace

// Tab focus only, so a click does not take the focus; 35x35 is also the least size sizeHint gives.
TVellButton::TVellButton(QWidget* parent) : QToolButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    resize(35, 35);
}

// No equality check and no change to the frame count; updateGeometry because sizeHint depends on
// the glyph.
void TVellButton::SetGlyph(const QPixmap& glyph)
{
    FGlyph = glyph;
    updateGeometry();
    update();
}

// Counts outside 1 .. 4 are ignored.
void TVellButton::SetNumGlyphs(int count)
{
    if (count < 1 || count > 4 || count == FNumGlyphs)
        return;
    FNumGlyphs = count;
    updateGeometry();
    update();
}

// Guesses square frames: 128x32 gives 4, 40x32 gives 1, 200x32 gives 6 clamped to 4, and an empty
// strip gives 1; SetGlyph then repaints.
void TVellButton::SetGlyphStrip(const QPixmap& strip)
{
    const int frames = strip.height() > 0 ? strip.width() / strip.height() : 1;
    FNumGlyphs = std::clamp(frames, 1, 4);
    SetGlyph(strip);
}

void TVellButton::SetMargin(int margin)
{
    if (margin == FMargin)
        return;
    FMargin = margin;
    updateGeometry();
    update();
}

void TVellButton::SetMaskColor(const QColor& color)
{
    if (color == FMaskColor)
        return;
    FMaskColor = color;
    update();
}

void TVellButton::SetOverStyle(const TButtonStyle& style)
{
    if (style == FOverStyle)
        return;
    FOverStyle = style;
    update();
}

void TVellButton::SetNotOverStyle(const TButtonStyle& style)
{
    if (style == FNotOverStyle)
        return;
    FNotOverStyle = style;
    update();
}

void TVellButton::SetDownStyle(const TButtonStyle& style)
{
    if (style == FDownStyle)
        return;
    FDownStyle = style;
    update();
}

// Pressed wins over hover and hover over rest; hover comes from the cursor or from SetMouseOver.
const TButtonStyle& TVellButton::ActiveStyle() const
{
    if (FPressed)
        return FDownStyle;
    if (FCursorInside || FMouseOver)
        return FOverStyle;
    return FNotOverStyle;
}

void TVellButton::SetDisableGrayed(bool grayed)
{
    if (grayed == FDisableGrayed)
        return;
    FDisableGrayed = grayed;
    update();
}

// Turning latching off unlatches the button, which calls OnLatchChanged.
void TVellButton::SetCanLatch(bool canLatch)
{
    if (canLatch == FCanLatch)
        return;
    FCanLatch = canLatch;
    if (!canLatch)
        SetLatched(false);
}

// The drawn state follows the latch, so a latched button shows down.
void TVellButton::SetLatched(bool latched)
{
    if (latched == FLatched)
        return;
    FLatched = latched;
    FPressed = latched;
    update();
    // answer starts as the new state; only a handler that changes it takes effect.
    bool answer = latched;
    if (OnLatchChanged)
        OnLatchChanged(this, answer);
    // The handler may answer with the state the button is to keep (a ride that could not
    // start leaves its button up); it is not asked again.
    if (answer != latched && FLatched == latched)
    {
        // Applied only when the handler left FLatched as set here, so a state the handler set
        // through its own SetLatched call stands.
        FLatched = answer;
        FPressed = answer;
        update();
    }
    // Runs after the handler's answer, so only a button that stayed latched unlatches its group.
    UnlatchGroup();
}

void TVellButton::SetGroupIndex(int index)
{
    if (index == FGroupIndex)
        return;
    FGroupIndex = index;
    UnlatchGroup();
}

// Needs a latched button, a nonzero group and a parent. Only direct children of the parent form a
// group. Each unlatched sibling calls its own OnLatchChanged, and its own UnlatchGroup returns at
// once because it is no longer latched.
void TVellButton::UnlatchGroup()
{
    if (!FLatched || FGroupIndex == 0 || !parentWidget())
        return;
    const auto siblings = parentWidget()->findChildren<TVellButton*>(Qt::FindDirectChildrenOnly);
    for (TVellButton* other : siblings)
        if (other != this && other->FGroupIndex == FGroupIndex && other->FLatched)
            other->SetLatched(false);
}

// Changes only the drawn state; Press and Release reset it from the latch.
void TVellButton::SetDown(bool down)
{
    if (down == FPressed)
        return;
    FPressed = down;
    update();
}

void TVellButton::SetMouseOver(bool over)
{
    if (over == FMouseOver)
        return;
    FMouseOver = over;
    update();
}

void TVellButton::SetUseParentColor(bool use)
{
    if (use == FUseParentColor)
        return;
    FUseParentColor = use;
    update();
}

void TVellButton::SetShadowStrength(int strength)
{
    strength = std::clamp(strength, 0, 255);
    if (strength == FShadowStrength)
        return;
    FShadowStrength = strength;
    update();
}

// The parent's background-role colour; with no parent, the palette's button colour.
QColor TVellButton::ParentColor() const
{
    if (const QWidget* parent = parentWidget())
        return parent->palette().color(parent->backgroundRole());
    return palette().color(QPalette::Button);
}

// With UseParentColor, the parent colour is shaded by ShadowStrength: (120,120,120) at 40 gives a
// (160,160,160) highlight and an (80,80,80) shadow. Otherwise the palette's Light and Dark are
// used.
QColor TVellButton::HighlightColor() const
{
    if (FUseParentColor && parentWidget())
        return ShadeColor(ParentColor(), FShadowStrength);
    return palette().color(QPalette::Light);
}

QColor TVellButton::ShadowColor() const
{
    if (FUseParentColor && parentWidget())
        return ShadeColor(ParentColor(), -FShadowStrength);
    return palette().color(QPalette::Dark);
}

// An alpha channel selects the drawing path in GlyphIndex, GlyphRect and paintEvent.
bool TVellButton::HasAlphaGlyph() const
{
    return !FGlyph.isNull() && FGlyph.hasAlphaChannel();
}

QSize TVellButton::FrameSize() const
{
    if (FGlyph.isNull())
        return {0, 0};
    const QSize strip = LogicalSize(FGlyph);
    return {strip.width() / FNumGlyphs, strip.height()};
}

// Height of the caption wrapped to the width inside the margins (at least 1), in a room tall
// enough that no line is cut.
int TVellButton::CaptionHeight() const
{
    if (text().isEmpty())
        return 0;
    const QRect room(0, 0, std::max(1, width() - 2 * FMargin), 0x10000);
    return fontMetrics()
        .boundingRect(room, Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, text())
        .height();
}

// Alpha strip frames are 0 up, 1 hover, 2 down and 3 disabled. Each is used only if the strip has
// that many frames, checked in that order: a pressed button with 2 frames falls through to hover
// or 0.
int TVellButton::GlyphIndex() const
{
    if (HasAlphaGlyph())
    {
        if (FPressed && FNumGlyphs > 2)
            return 2;
        if ((FCursorInside || FMouseOver) && FNumGlyphs > 1)
            return 1;
        if (!isEnabled() && FNumGlyphs > 3)
            return 3;
        return 0;
    }
    // Opaque strip frames are 1 disabled (unless drawn grayed instead), 2 down and 3 latched, with
    // the latch checked before the press.
    if (!isEnabled())
        return FNumGlyphs > 1 && !FDisableGrayed ? 1 : 0;
    if (FLatched && FNumGlyphs > 3)
        return 3;
    if (FPressed && FNumGlyphs > 2)
        return 2;
    return 0;
}

// The alpha glyph is centred in the whole button. The opaque one is centred across the button and
// down the room inside the margins left by the caption. With height 35, margin 4, no caption and a
// 16-pixel glyph, y = 4 + (35-8-0-16)/2 = 9.
QRect TVellButton::GlyphRect() const
{
    const QSize glyph = FrameSize();
    if (glyph.isEmpty())
        return {};
    const int x = (width() - glyph.width()) / 2;
    if (HasAlphaGlyph())
        return QRect(QPoint(x, (height() - glyph.height()) / 2), glyph);
    // Glyph and caption together are centred; the caption sits at the bottom.
    const int y = FMargin + (height() - 2 * FMargin - CaptionHeight() - glyph.height()) / 2;
    // Pressed moves the glyph 2 pixels right and down, as paintEvent does with the caption.
    const int shift = FPressed ? 2 : 0;
    return QRect(QPoint(x + shift, y + shift), glyph);
}

QSize TVellButton::sizeHint() const
{
    const QSize glyph = FrameSize();
    QSize caption(0, 0);
    if (!text().isEmpty())
        caption = fontMetrics().size(Qt::TextShowMnemonic, text());
    // The caption is measured on one line here, while CaptionHeight wraps it. A 32x32 glyph with
    // no caption and margin 4 gives 32+8+4 = 44 each way, never under 35.
    const int w = std::max(glyph.width(), caption.width()) + 2 * FMargin + 4;
    const int h = glyph.height() + caption.height() + 2 * FMargin + 4;
    return {std::max(35, w), std::max(35, h)};
}

// The minimum equals the hint, so layouts do not shrink the button below its content.
QSize TVellButton::minimumSizeHint() const
{
    return sizeHint();
}

void TVellButton::PaintCaption(QPainter& p, const QRect& area) const
{
    int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    QStyleOption opt;
    opt.initFrom(this);
    // Accelerators are underlined only where the style asks for it.
    flags |= style()->styleHint(QStyle::SH_UnderlineShortcut, &opt, this) ? Qt::TextShowMnemonic
                                                                          : Qt::TextHideMnemonic;
    p.save();
    if (isEnabled())
    {
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(area, flags, text());
    }
    else
    {
        // A disabled caption is embossed like a disabled glyph: highlight one pixel down and
        // right, shadow on top.
        p.setPen(HighlightColor());
        p.drawText(area.translated(1, 1), flags, text());
        p.setPen(ShadowColor());
        p.drawText(area, flags, text());
    }
    p.restore();
}

void TVellButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const bool enabled = isEnabled();
    const QColor light = HighlightColor();
    const QColor dark = ShadowColor();
    // The focus frame sits 3 pixels inside the edge.
    const QRect focusRect = r.adjusted(3, 3, -3, -3);

    if (HasAlphaGlyph())
    {
        // The strip draws the whole button; a latched one still shows it is down.
        if (FLatched)
        {
            DrawLatchedTint(p, this);
            DrawVellBevel(p, this, r, bvLowered, 2, light, dark);
        }
        const QPixmap frame = GlyphFrame(FGlyph, FNumGlyphs, GlyphIndex(), Qt::Horizontal);
        const QPoint at = GlyphRect().topLeft();
        // Embossed only while grayed and without a disabled frame, which needs four frames.
        if (!enabled && FDisableGrayed && FNumGlyphs <= 3)
            DrawEmbossed(p, at, frame, light, dark);
        else
            p.drawPixmap(at, frame);
        if (hasFocus())
            DrawFocus(p, this, focusRect);
        return;
    }

    const TButtonStyle& look = ActiveStyle();
    if (enabled && look.Chequered)
    {
        // Every other pixel of the background darkened to the style's colour.
        QImage pattern(2, 2, QImage::Format_ARGB32_Premultiplied);
        // White pixels are kept by the AND below and leave the background as it was.
        pattern.fill(Qt::white);
        // Alpha is dropped so the AND works on opaque colours.
        const QColor color(look.Color.red(), look.Color.green(), look.Color.blue());
        pattern.setPixelColor(1, 0, color);
        pattern.setPixelColor(0, 1, color);
        p.save();
        // The AND with the background does the darkening; brush origin 0,0 pins the checker to the
        // button's corner.
        p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        p.setBrushOrigin(0, 0);
        p.fillRect(r, QBrush(pattern));
        p.restore();
    }
    if (FLatched)
        DrawLatchedTint(p, this);
    // A disabled opaque button gets no bevel.
    if (enabled)
        DrawVellBevel(p, this, r, look.Bevel, 2, light, dark);

    const int shift = FPressed ? 2 : 0;
    if (!text().isEmpty())
    {
        const int h = CaptionHeight();
        PaintCaption(
            p, QRect(FMargin + shift, height() - FMargin - h + shift, width() - 2 * FMargin, h));
    }

    // Null when there is no glyph, which skips the glyph part.
    const QPixmap strip = GlyphFrame(FGlyph, FNumGlyphs, GlyphIndex(), Qt::Horizontal);
    if (!strip.isNull())
    {
        // The bottom-left pixel of the strip gives the colour left transparent.
        QPixmap frame = strip;
        // The key colour is read from the whole strip, not the frame, so all frames share it.
        const QImage image = FGlyph.toImage();
        const QColor transparent = image.pixelColor(0, image.height() - 1);
        // MaskInColor makes every pixel of the key colour transparent.
        frame.setMask(frame.createMaskFromColor(transparent, Qt::MaskInColor));
        const QPoint at = GlyphRect().topLeft();
        if (!enabled && FDisableGrayed)
            DrawEmbossed(p, at, frame, light, dark);
        else
            p.drawPixmap(at, frame);
    }
    if (hasFocus())
        DrawFocus(p, this, focusRect);
}

// FHeld stops a second press before a release; pressed is emitted before any latch change.
void TVellButton::Press()
{
    if (FHeld)
        return;
    FHeld = true;
    Q_EMIT pressed();
    // The latched button of a group stays latched unless the group may be all up.
    const bool keepLatched = FLatched && FGroupIndex != 0 && !FAllowAllUp;
    // A refused or kept latch falls through to a plain press drawn down.
    if (FCanLatch && !keepLatched)
    {
        bool allow = true;
        if (OnLatchChanging)
            OnLatchChanging(this, allow);
        if (allow)
        {
            // Set ahead of SetLatched, which sets it the same way; unlatching leaves the button
            // drawn up while held.
            FPressed = !FLatched;
            SetLatched(!FLatched);
            update();
            return;
        }
    }
    if (!FPressed)
    {
        FPressed = true;
        update();
    }
}

// Does nothing unless held.
void TVellButton::Release(bool inside)
{
    if (!FHeld)
        return;
    FHeld = false;
    // Up again, unless latched (a refused latch comes back up too).
    FPressed = FLatched;
    update();
    Q_EMIT released();
    // clicked carries the latch state and is not emitted for a release outside the button.
    if (inside)
        Q_EMIT clicked(FLatched);
}

// OnStartDrag replaces the default drag entirely.
void TVellButton::StartDrag()
{
    if (OnStartDrag)
    {
        OnStartDrag(this);
        return;
    }
    // The default drag carries the object name in UTF-8 under DragMimeType and an image of the
    // button; the hotspot is the cursor's place on it.
    auto* mime = new QMimeData;
    mime->setData(DragMimeType, objectName().toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    drag->setHotSpot(mapFromGlobal(QCursor::pos()));
    // exec runs the drag until it is dropped or cancelled.
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

// A disabled button never counts as hovered, and the handlers run only on a real change.
void TVellButton::SetCursorInside(bool inside)
{
    if (inside && !isEnabled())
        inside = false;
    if (inside == FCursorInside)
        return;
    FCursorInside = inside;
    update();
    if (inside && OnCursorOver)
        OnCursorOver(this);
    else if (!inside && OnCursorLeft)
        OnCursorLeft(this);
}

bool TVellButton::event(QEvent* e)
{
    if (e->type() == QEvent::Shortcut)
    {
        // The caption's accelerator clicks the button only while it and its parent are shown.
        const auto* shortcut = static_cast<QShortcutEvent*>(e);
        const bool shown = isVisible() && (!parentWidget() || parentWidget()->isVisible());
        if (isEnabled() && shown)
        {
            // An ambiguous accelerator only focuses the button; a unique one gives a full press
            // and click.
            if (shortcut->isAmbiguous())
                setFocus(Qt::ShortcutFocusReason);
            else
            {
                Press();
                Release(true);
            }
        }
        // The shortcut is accepted even when the button is hidden or disabled.
        return true;
    }
    return QToolButton::event(e);
}

void TVellButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
    {
        Press();
        e->accept();
        return;
    }
    if (e->button() == Qt::RightButton && FCanDrag)
    {
        // Hover is cleared first so that the grab taken in StartDrag shows the button without it.
        SetCursorInside(false);
        StartDrag();
        e->accept();
        return;
    }
    e->ignore();
}

void TVellButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click is a press like any other.
    mousePressEvent(e);
}

void TVellButton::mouseMoveEvent(QMouseEvent* e)
{
    if (rect().contains(e->position().toPoint()))
    {
        SetCursorInside(true);
        return;
    }
    // Dragged off while held: a plain press is let go without a click; a latch stays.
    if (FHeld && FPressed && !FLatched)
        Release(false);
    SetCursorInside(false);
}

void TVellButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
    {
        e->ignore();
        return;
    }
    // A release outside the button gives no click, and hover follows where the mouse ended.
    const bool inside = rect().contains(e->position().toPoint());
    Release(inside);
    SetCursorInside(inside);
}

void TVellButton::enterEvent(QEnterEvent* e)
{
    SetCursorInside(true);
    QWidget::enterEvent(e);
}

void TVellButton::leaveEvent(QEvent* e)
{
    SetCursorInside(false);
    QWidget::leaveEvent(e);
}

void TVellButton::keyPressEvent(QKeyEvent* e)
{
    switch (e->key())
    {
    // Space presses when it goes down and clicks when it comes up; auto-repeats are ignored.
    case Qt::Key_Space:
    case Qt::Key_Select:
        if (!e->isAutoRepeat())
            Press();
        e->accept();
        return;
    // Enter clicks at once.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!e->isAutoRepeat())
        {
            Press();
            Release(true);
        }
        e->accept();
        return;
    // Escape cancels a held press without a click; otherwise the base class handles it.
    case Qt::Key_Escape:
        if (FHeld)
        {
            Release(false);
            e->accept();
            return;
        }
        break;
    default:
        break;
    }
    QToolButton::keyPressEvent(e);
}

void TVellButton::keyReleaseEvent(QKeyEvent* e)
{
    // Ends the press begun in keyPressEvent with a click.
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Select) && !e->isAutoRepeat())
    {
        Release(true);
        e->accept();
        return;
    }
    QToolButton::keyReleaseEvent(e);
}

void TVellButton::focusOutEvent(QFocusEvent* e)
{
    // A key held when the focus moves away is let go without a click.
    if (FHeld && e->reason() != Qt::PopupFocusReason)
        Release(false);
    QWidget::focusOutEvent(e);
}

// Disabling drops a held press and hover, but a latch still shows down.
void TVellButton::changeEvent(QEvent* e)
{
    switch (e->type())
    {
    case QEvent::EnabledChange:
        if (!isEnabled())
        {
            FHeld = false;
            FPressed = FLatched;
            SetCursorInside(false);
        }
        update();
        break;
    // A new font changes the caption and so the size hint.
    case QEvent::FontChange:
        updateGeometry();
        break;
    // The parent may supply the bevel colours, so a new parent or palette repaints.
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
        update();
        break;
    default:
        break;
    }
    QToolButton::changeEvent(e);
}
