// The editor's image button: a flat button with a glyph strip and a caption under it, three
// looks (at rest, under the mouse, down) and a latch that asks its owner before it changes.
#pragma once

#include "widgets/ButtonStyle.h"

#include <QToolButton>
#include <cstdint>
#include <functional>

class TVellButton : public QToolButton
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TVellButton* sender)>;
    // latch is the new state; a handler may set it back to refuse the change.
    using TLatchEvent = std::function<void(TVellButton* sender, bool& latch)>;
    // allow starts true; a handler sets it to false to refuse.
    using TAllowEvent = std::function<void(TVellButton* sender, bool& allow)>;

    // The drag started by a right-button press carries the button's object name as this type;
    // the drop target finds the button itself as the drag's source.
    static constexpr const char* DragMimeType = "application/x-brakkentiv-vellbutton";

    explicit TVellButton(QWidget* parent = nullptr);

    // The glyph: a strip of NumGlyphs frames side by side. A glyph with an alpha channel is a
    // complete picture of the button: frame 0 at rest, 1 under the mouse, 2 down and 3 disabled
    // (as far as the strip has them), drawn with nothing else. Any other glyph is drawn over
    // the style with the caption, its bottom-left pixel's colour left transparent: frame 0 up,
    // 1 disabled, 2 down, 3 latched.
    const QPixmap& Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& glyph);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int count); // 1 to 4
    // Sets a strip of square frames; NumGlyphs follows from its width (at most 4).
    void SetGlyphStrip(const QPixmap& strip);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }

    int Margin() const { return FMargin; }
    void SetMargin(int margin);
    QColor MaskColor() const { return FMaskColor; }
    void SetMaskColor(const QColor& color);

    const TButtonStyle& OverStyle() const { return FOverStyle; }
    void SetOverStyle(const TButtonStyle& style);
    const TButtonStyle& NotOverStyle() const { return FNotOverStyle; }
    void SetNotOverStyle(const TButtonStyle& style);
    const TButtonStyle& DownStyle() const { return FDownStyle; }
    void SetDownStyle(const TButtonStyle& style);
    // The style the next paint uses.
    const TButtonStyle& ActiveStyle() const;

    bool CanDrag() const { return FCanDrag; }
    void SetCanDrag(bool canDrag) { FCanDrag = canDrag; }
    bool DisableGrayed() const { return FDisableGrayed; }
    void SetDisableGrayed(bool grayed);

    // A latching button toggles Latched on each left press (or Space) and stays down while
    // latched. Turning CanLatch off unlatches it.
    bool CanLatch() const { return FCanLatch; }
    void SetCanLatch(bool canLatch);
    bool Latched() const { return FLatched; }
    // Changing it fires OnLatchChanged (not OnLatchChanging: code does not ask).
    void SetLatched(bool latched);

    // Latching buttons with the same non-zero group index under one parent latch one at a
    // time. Unless AllowAllUp is set, pressing the latched one of a group keeps it latched.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int index);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool allow) { FAllowAllUp = allow; }

    // Drawn down: held by the mouse or the keyboard, or latched.
    bool Down() const { return FPressed; }
    void SetDown(bool down);

    // Draw in the over style all the time.
    bool MouseOver() const { return FMouseOver; }
    void SetMouseOver(bool over);
    // The mouse is over the button now.
    bool CursorInside() const { return FCursorInside; }

    bool UseParentColor() const { return FUseParentColor; }
    void SetUseParentColor(bool use);
    int ShadowStrength() const { return FShadowStrength; }
    void SetShadowStrength(int strength); // 0 to 255
    // Bevel and embossing colours: the parent's colour lit and shaded by ShadowStrength, or
    // the style's button highlight and shadow.
    QColor HighlightColor() const;
    QColor ShadowColor() const;

    // The frame of the glyph strip the next paint draws, and where.
    int GlyphIndex() const;
    QRect GlyphRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    TNotifyEvent OnCursorOver;
    TNotifyEvent OnCursorLeft;
    TLatchEvent OnLatchChanged;
    TAllowEvent OnLatchChanging;
    // Called instead of the default drag when a right press starts dragging the button.
    TNotifyEvent OnStartDrag;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool HasAlphaGlyph() const;
    QSize FrameSize() const;
    int CaptionHeight() const;
    QColor ParentColor() const;
    void Press();
    void Release(bool inside);
    void StartDrag();
    void SetCursorInside(bool inside);
    void UnlatchGroup();
    void PaintCaption(QPainter& p, const QRect& area) const;

    QPixmap FGlyph;
    int FNumGlyphs = 1;
    int FMargin = 1;
    QColor FMaskColor = QColor(255, 0, 255);
    TButtonStyle FOverStyle{false, bvRaised, QColor(255, 255, 255)};
    TButtonStyle FNotOverStyle{false, bvNone, QColor(255, 255, 255)};
    TButtonStyle FDownStyle{false, bvLowered, QColor(255, 255, 255)};
    bool FCanDrag = false;
    bool FDisableGrayed = true;
    bool FCanLatch = false;
    bool FLatched = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    bool FMouseOver = false;
    bool FUseParentColor = true;
    int FShadowStrength = 40;

    bool FCursorInside = false;
    bool FPressed = false;
    bool FHeld = false; // a press (mouse or key) is under way and has not been let go
};
