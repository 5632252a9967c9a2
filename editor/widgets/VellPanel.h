// The editor's textured panel: a bevelled panel that paints a bitmap behind its children in
// one of several layouts, a seeded random scatter among them, and the group box made from it.
#pragma once

#include "widgets/ButtonStyle.h"

#include <QWidget>
#include <cstdint>
#include <vector>

class QStyleOptionGroupBox;

// Where a panel paints its bitmap.
enum TShowBitmap
{
    sbCentered, // once, centred
    sbTopLeft,  // once, at (1, 1)
    sbTiled,    // repeated from the top left until the panel is covered
    sbRandom,   // scaled copies scattered across the width, the same for the same seed
    sbAutoSize, // stretched over the panel
    sbTopRight, // once, at the top right
    sbBrush     // not at all: the panel shows its colour
};

// The scatter's numbers: a 32-bit linear congruential generator, so that one seed always
// gives one picture.
class TVellRandom
{
public:
    explicit TVellRandom(uint32_t seed) : FState(seed) {}
    // A number from 0 to range - 1 (0 for an empty range).
    int Next(int range);

private:
    uint32_t FState;
};

class TVellPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TVellPanel(QWidget* parent = nullptr);

    // The panel's frame: an outer and an inner bevel of BevelWidth with BorderWidth between
    // them. The children are laid out inside it.
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel bevel);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel bevel);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int width); // at least 1
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width); // at least 0

    // The panel's colour (its palette's window colour, which its children see as their
    // parent's colour).
    QColor Color() const;
    void SetColor(const QColor& color);

    // Setting the glyph takes its bottom-left pixel's colour as the mask colour.
    const QPixmap& Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& glyph);
    TShowBitmap ShowBitmap() const { return FShowBitmap; }
    void SetShowBitmap(TShowBitmap show);
    uint16_t Seed() const { return FSeed; }
    void SetSeed(uint16_t seed);
    // Widths of the scattered copies: from RandomMin up to, not including, RandomMax.
    // RandomMin must be positive and RandomMax above it; other values are ignored.
    int RandomMin() const { return FRandomMin; }
    void SetRandomMin(int value);
    int RandomMax() const { return FRandomMax; }
    void SetRandomMax(int value);
    // With Masked, the single-copy layouts (centred, top left, top right) leave the Mask
    // colour of the glyph transparent.
    QColor Mask() const { return FMask; }
    void SetMask(const QColor& color);
    bool Masked() const { return FMasked; }
    void SetMasked(bool masked);
    // The bevel is lit and shaded from the panel's colour by ShadowStrength; without
    // ColorBevel it is white and grey.
    bool ColorBevel() const { return FColorBevel; }
    void SetColorBevel(bool colorBevel);
    int ShadowStrength() const { return FShadowStrength; }
    void SetShadowStrength(int strength); // 0 to 255
    QColor HighlightColor() const;
    QColor ShadowColor() const;

    // Where the glyph is drawn, in paint order, for the panel as it is now.
    std::vector<QRect> GlyphRects() const { return GlyphRects(BodyRect()); }
    std::vector<QRect> GlyphRects(const QRect& area) const;

protected:
    // The part of the panel its bitmap and bevels are painted in.
    virtual QRect BodyRect() const { return rect(); }
    // Room the children keep from the edges.
    virtual QMargins ChildMargins() const;
    void UpdateChildMargins();
    // Fills, textures and bevels area.
    void PaintBody(QPainter& p, const QRect& area) const;
    void paintEvent(QPaintEvent* e) override;

private:
    TPanelBevel FBevelOuter = bvRaised;
    TPanelBevel FBevelInner = bvNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    QPixmap FGlyph;
    TShowBitmap FShowBitmap = sbTopLeft;
    uint16_t FSeed = 13;
    int FRandomMin = 1;
    int FRandomMax = 10;
    QColor FMask;
    bool FMasked = false;
    bool FColorBevel = true;
    int FShadowStrength = 40;
};

// A textured panel framed as a group box, its caption in the frame.
class TVellGroupBox : public TVellPanel
{
    Q_OBJECT

public:
    explicit TVellGroupBox(QWidget* parent = nullptr);
    explicit TVellGroupBox(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

protected:
    // The texture fills the frame; the caption sits on the parent's background.
    QRect BodyRect() const override;
    QMargins ChildMargins() const override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void InitGroupBoxOption(QStyleOptionGroupBox& opt) const;
    QString FCaption;
};
