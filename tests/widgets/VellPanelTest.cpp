// The textured panel: where each bitmap layout puts the glyph, the seeded scatter (the same
// seed paints the same picture), the scatter's bounds, the mask colour, the bevel colours and
// the room the frame leaves the children; the group box built on it.
#include "widgets/VellPanel.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <vector>

namespace
{
// A 20 x 10 glyph: magenta with a blue block in the middle (not touching the bottom-left
// pixel, which gives the mask colour).
QPixmap Glyph()
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    for (int y = 3; y < 7; ++y)
        for (int x = 5; x < 15; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 255));
    return QPixmap::fromImage(image);
}

// A panel 100 x 60 with the glyph, in a layout, no bevel in the way of the pixels.
std::unique_ptr<TVellPanel> Panel(TShowBitmap show, uint16_t seed = 13)
{
    auto panel = std::make_unique<TVellPanel>();
    panel->resize(100, 60);
    panel->SetBevelOuter(bvNone);
    panel->SetColor(QColor(0, 128, 0));
    panel->SetGlyph(Glyph());
    panel->SetShowBitmap(show);
    panel->SetSeed(seed);
    return panel;
}
} // namespace

TEST(VellPanel, EachLayoutPlacesTheGlyph)
{
    struct TCase
    {
        TShowBitmap show;
        std::vector<QRect> rects;
    };
    const TCase cases[] = {
        {sbTopLeft, {QRect(1, 1, 20, 10)}},
        {sbCentered, {QRect(40, 25, 20, 10)}},
        {sbTopRight, {QRect(80, 1, 20, 10)}},
        {sbAutoSize, {QRect(0, 0, 100, 60)}},
        {sbBrush, {}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(int(c.show));
        EXPECT_EQ(Panel(c.show)->GlyphRects(), c.rects);
    }

    // Tiles from the top left until the panel is covered: 5 across, 6 down.
    const std::vector<QRect> tiles = Panel(sbTiled)->GlyphRects();
    ASSERT_EQ(tiles.size(), 30u);
    EXPECT_EQ(tiles.front(), QRect(0, 0, 20, 10));
    EXPECT_EQ(tiles.back(), QRect(80, 50, 20, 10));

    // No glyph, nothing drawn.
    TVellPanel empty;
    empty.resize(100, 60);
    EXPECT_TRUE(empty.GlyphRects().empty());
}

TEST(VellPanel, TheScatterIsTheSameForTheSameSeed)
{
    auto a = Panel(sbRandom, 13);
    auto b = Panel(sbRandom, 13);
    auto c = Panel(sbRandom, 14);
    EXPECT_EQ(a->GlyphRects(), b->GlyphRects());
    EXPECT_NE(a->GlyphRects(), c->GlyphRects());
    const QImage picture = a->grab().toImage();
    EXPECT_EQ(a->grab().toImage(), picture); // painting again paints the same
    EXPECT_EQ(b->grab().toImage(), picture);
    EXPECT_NE(c->grab().toImage(), picture);
}

TEST(VellPanel, ScatteredCopiesCoverTheWidthSideBySide)
{
    struct TCase
    {
        int min, max;
    };
    for (const TCase& c : {TCase{1, 10}, TCase{4, 5}, TCase{30, 200}})
    {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        auto panel = Panel(sbRandom, 7);
        panel->SetRandomMax(c.max);
        panel->SetRandomMin(c.min);
        int x = 0;
        for (const QRect& r : panel->GlyphRects())
        {
            EXPECT_EQ(r.left(), x);
            EXPECT_GE(r.width(), c.min);
            EXPECT_LT(r.width(), std::max(c.max, c.min + 1));
            EXPECT_NEAR(r.height(), r.width() / 2.0, 0.5); // the glyph's proportions
            // From half a copy above the top to half a copy below the bottom.
            EXPECT_GE(r.top(), -r.height() / 2);
            EXPECT_LT(r.top(), 60 + r.height() - r.height() / 2);
            x += r.width();
        }
        EXPECT_GE(x, 100);
    }
}

TEST(VellPanel, TheScatterNumbersAreTheClassicSequence)
{
    // Random numbers stay the same from version to version, so a panel keeps its picture.
    TVellRandom random(0);
    std::vector<int> numbers;
    for (int i = 0; i < 10; ++i)
        numbers.push_back(random.Next(100));
    EXPECT_EQ(numbers, (std::vector<int>{0, 3, 86, 20, 27, 67, 31, 16, 37, 42}));
    EXPECT_EQ(random.Next(0), 0);
    EXPECT_EQ(random.Next(-5), 0);
}

TEST(VellPanel, ScatterBoundsIgnoreValuesOutOfRange)
{
    struct TCase
    {
        bool setMax;
        int value;
        int min, max; // afterwards, from 1..10
    };
    const TCase cases[] = {
        {true, 0, 1, 10},  {true, -4, 1, 10},  {true, 1, 1, 10},  {true, 25, 1, 25},
        {false, 0, 1, 10}, {false, -2, 1, 10}, {false, 6, 6, 10},
    };
    for (const TCase& c : cases)
    {
        TVellPanel panel;
        if (c.setMax)
            panel.SetRandomMax(c.value);
        else
            panel.SetRandomMin(c.value);
        EXPECT_EQ(panel.RandomMin(), c.min) << c.setMax << " " << c.value;
        EXPECT_EQ(panel.RandomMax(), c.max) << c.setMax << " " << c.value;
    }
    // A minimum above the maximum still scatters, every copy at the minimum width.
    auto panel = Panel(sbRandom);
    panel->SetRandomMin(30);
    for (const QRect& r : panel->GlyphRects())
        EXPECT_EQ(r.width(), 30);
}

TEST(VellPanel, MaskedSingleCopiesLeaveTheMaskColourOut)
{
    struct TCase
    {
        TShowBitmap show;
        bool masked;
        QPoint probe; // a magenta pixel of the glyph
        QColor seen;
    };
    const QColor panel(0, 128, 0);
    const QColor magenta(255, 0, 255);
    const TCase cases[] = {
        {sbTopLeft, true, {2, 2}, panel},    {sbTopLeft, false, {2, 2}, magenta},
        {sbCentered, true, {41, 26}, panel}, {sbTopRight, true, {98, 2}, panel},
        {sbTiled, true, {22, 12}, magenta}, // tiles never leave it out
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.show) << " masked " << c.masked);
        auto p = Panel(c.show);
        EXPECT_EQ(p->Mask(), magenta); // taken from the glyph
        p->SetMasked(c.masked);
        const QImage image = p->grab().toImage();
        EXPECT_EQ(image.pixelColor(c.probe), c.seen);
        const QRect glyph = p->GlyphRects().front();
        EXPECT_EQ(image.pixelColor(glyph.topLeft() + QPoint(6, 4)), QColor(0, 0, 255));
    }
}

TEST(VellPanel, BevelColoursAndTheRoomTheFrameTakes)
{
    TVellPanel panel;
    panel.SetColor(QColor(250, 128, 10));
    EXPECT_EQ(panel.HighlightColor(), QColor(255, 168, 50));
    EXPECT_EQ(panel.ShadowColor(), QColor(210, 88, 0));
    panel.SetColorBevel(false);
    EXPECT_EQ(panel.HighlightColor(), QColor(255, 255, 255));
    EXPECT_EQ(panel.ShadowColor(), QColor(128, 128, 128));

    // Raised outer bevel (the default) of 1: the children keep 1 pixel from each edge.
    EXPECT_EQ(panel.contentsMargins(), QMargins(1, 1, 1, 1));
    panel.SetBevelInner(bvLowered);
    panel.SetBevelWidth(2);
    panel.SetBorderWidth(3);
    EXPECT_EQ(panel.contentsMargins(), QMargins(7, 7, 7, 7));
    panel.SetBevelOuter(bvNone);
    EXPECT_EQ(panel.contentsMargins(), QMargins(5, 5, 5, 5));

    // A raised bevel is lit on its top left and shaded on its bottom right; lowered the
    // other way round.
    panel.SetBevelWidth(1);
    panel.SetBorderWidth(0);
    panel.SetBevelInner(bvNone);
    panel.SetColorBevel(true);
    panel.resize(40, 30);
    for (const TPanelBevel bevel : {bvRaised, bvLowered})
    {
        panel.SetBevelOuter(bevel);
        const QImage image = panel.grab().toImage();
        const QColor lit = bevel == bvRaised ? panel.HighlightColor() : panel.ShadowColor();
        const QColor shaded = bevel == bvRaised ? panel.ShadowColor() : panel.HighlightColor();
        EXPECT_EQ(image.pixelColor(0, 15), lit) << bevel;
        EXPECT_EQ(image.pixelColor(20, 0), lit) << bevel;
        EXPECT_EQ(image.pixelColor(39, 15), shaded) << bevel;
        EXPECT_EQ(image.pixelColor(20, 29), shaded) << bevel;
        EXPECT_EQ(image.pixelColor(20, 15), panel.Color()) << bevel;
    }
}

TEST(VellPanel, GroupBoxKeepsItsChildrenInsideTheFrame)
{
    TVellGroupBox box("Lights");
    auto* layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel("Sun", &box);
    layout->addWidget(label);
    box.SetGlyph(Glyph());
    box.SetShowBitmap(sbTiled);
    box.resize(200, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Below the caption and inside the frame.
    EXPECT_GE(label->geometry().top(), box.fontMetrics().height() / 2);
    EXPECT_GT(label->geometry().left(), 0);
    EXPECT_LT(label->geometry().right(), 199);
    EXPECT_EQ(box.Caption(), "Lights");
    // The texture fills the frame, not the caption's strip above it.
    EXPECT_GT(box.GlyphRects().front().top(), 0);
    box.grab();
}
