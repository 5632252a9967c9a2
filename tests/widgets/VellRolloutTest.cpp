// The roll-out panel: rolling up to exactly the header and out to the height it had, the
// owner told of each change, the header's size and frame for each glyph strip, mouse and
// keyboard on the header, hidden children out of the Tab chain; the page that stacks
// roll-outs and moves those below one that changes height.
#include "widgets/VellRollout.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <vector>

namespace
{
// A vertical strip of frames 80 x 70 in all, each frame its own colour.
QPixmap HeaderStrip(int frames)
{
    // Frame height is 70 / frames in whole pixels, and frame k gets red 30 k, capped at frame 8;
    // the max keeps h from 0 when frames exceed 70. With one frame, as every test here uses, the
    // strip is a single colour and the roll-out cuts it into frames itself.
    QImage image(80, 70, QImage::Format_ARGB32);
    const int h = 70 / frames;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 80; ++x)
            image.setPixelColor(x, y, QColor(30 * std::min(y / std::max(h, 1), 8), 100, 50));
    return QPixmap::fromImage(image);
}

// Moves carry no button, a press holds the left button and a release holds none, as Qt reports
// them. The event goes straight to the widget, without the real cursor.
void MouseAt(QWidget* w, QEvent::Type type, const QPoint& at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::MouseButtons();
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A shown page of roll-outs 100, 80 and 60 high, the first holding an edit box.
struct TPageWindow
{
    // Three roll-outs are added in order, with captions numbered from 1 by the count so far. The
    // edit box is created only in the first, while Edit is still null. Waiting for the active
    // window makes focus and Tab work.
    TPageWindow()
    {
        QCursor::setPos(1200, 1000);
        Page.setGeometry(20, 20, 300, 400);
        for (const int h : {100, 80, 60})
        {
            auto* r = new TVellRollout(QString("Section %1").arg(Rollouts.size() + 1));
            r->resize(300, h);
            Page.AddRollout(r);
            Rollouts.push_back(r);
            if (!Edit)
            {
                Edit = new QLineEdit(r);
                Edit->move(10, 40);
            }
        }
        Page.show();
        Page.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Page));
    }
    // Each roll-out's y, in page order, which is what the layout tests compare.
    std::vector<int> Tops() const
    {
        std::vector<int> tops;
        for (TVellRollout* r : Rollouts)
            tops.push_back(r->y());
        return tops;
    }
    TVellRolloutPage Page;
    std::vector<TVellRollout*> Rollouts;
    QLineEdit* Edit = nullptr;
};
} // namespace

TEST(VellRollout, RollsUpToTheHeaderAndOutToTheHeightItHad)
{
    TVellRollout r("Lighting");
    r.resize(200, 150);
    auto* child = new QLineEdit(&r);
    int told = 0;
    r.OnExpanded = [&told](TVellRollout*) { ++told; };
    // HeightChanged carries the new height and should fire once per roll up or out.
    QSignalSpy heights(&r, &TVellRollout::HeightChanged);

    r.SetExpanded(false);
    EXPECT_FALSE(r.Expanded());
    EXPECT_EQ(r.height(), r.HeaderHeight());
    EXPECT_GT(r.HeaderHeight(), r.fontMetrics().height());
    EXPECT_EQ(r.sizeHint().height(), r.HeaderHeight());
    EXPECT_TRUE(child->isHidden());
    // The height before rolling up, 150, is kept for rolling out again.
    EXPECT_EQ(r.ExpandedHeight(), 150);
    r.SetExpanded(false); // no change, no news
    EXPECT_EQ(told, 1);

    r.SetExpanded(true);
    EXPECT_EQ(r.height(), 150);
    EXPECT_FALSE(child->isHidden());
    EXPECT_EQ(told, 2);
    // One signal per change: first the header height, then 150 again.
    ASSERT_EQ(heights.size(), 2);
    EXPECT_EQ(heights[0][0].toInt(), r.HeaderHeight());
    EXPECT_EQ(heights[1][0].toInt(), 150);

    // A child hidden before stays hidden.
    child->hide();
    // Rolling out shows only the children that rolling up hid, so a child hidden beforehand stays
    // hidden.
    r.SetExpanded(false);
    r.SetExpanded(true);
    EXPECT_TRUE(child->isHidden());
}

TEST(VellRollout, HeaderIsOneFrameOfTheStripCentred)
{
    struct TCase
    {
        THeaderGlyphImage type;
        QRect header;
    };
    // The 80 wide strip is centred across the 200 wide roll-out at (200 - 80) / 2 = 60. hgiSingle
    // uses the whole strip, hgiHalf cuts it into four frames of 70 / 4 = 17 rows, and hgiFull into
    // seven of 10.
    const TCase cases[] = {
        {hgiSingle, QRect(60, 0, 80, 70)},
        {hgiHalf, QRect(60, 0, 80, 17)},
        {hgiFull, QRect(60, 0, 80, 10)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(int(c.type));
        TVellRollout r;
        r.resize(200, 150);
        r.SetHeaderGlyph(HeaderStrip(1));
        r.SetHeaderImagetype(c.type);
        EXPECT_EQ(r.HeaderRect(), c.header);
        // The children start below the header.
        EXPECT_GE(r.contentsRect().top(), c.header.bottom() + 1);
        r.SetExpanded(false);
        EXPECT_EQ(r.height(), c.header.height());
        // Changing the type while rolled up resizes the roll-out to the new header height.
        r.SetHeaderImagetype(c.type == hgiSingle ? hgiFull : hgiSingle);
        EXPECT_EQ(r.height(), r.HeaderHeight()); // still exactly the header
        r.SetExpanded(true);
        EXPECT_EQ(r.height(), 150);
    }
}

TEST(VellRollout, HeaderFrameFollowsMouseStateAndType)
{
    enum TState
    {
        Rest,
        Over,
        Pressed,
        Disabled
    };
    struct TCase
    {
        THeaderGlyphImage type;
        bool expanded;
        TState state;
        int frame;
    };
    // hgiSingle always shows frame 0. hgiHalf has rest, over, pressed and disabled whether
    // expanded or not. hgiFull puts the expanded states three frames after the collapsed ones, so
    // over is 1 rolled up and 4 rolled out, and disabled is 6.
    const TCase cases[] = {
        {hgiSingle, true, Pressed, 0}, {hgiSingle, true, Disabled, 0}, {hgiHalf, true, Rest, 0},
        {hgiHalf, true, Over, 1},      {hgiHalf, false, Pressed, 2},   {hgiHalf, true, Disabled, 3},
        {hgiFull, false, Over, 1},     {hgiFull, true, Rest, 3},       {hgiFull, true, Over, 4},
        {hgiFull, true, Pressed, 5},   {hgiFull, false, Disabled, 6},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << int(c.type) << " expanded " << c.expanded << " state " << int(c.state));
        TVellRollout r;
        r.resize(200, 150);
        r.SetHeaderGlyph(HeaderStrip(1));
        r.SetHeaderImagetype(c.type);
        r.SetExpanded(c.expanded);
        const QPoint header = r.HeaderRect().center();
        // Pressed needs the cursor over the header first, so a move comes before the press.
        if (c.state == Over || c.state == Pressed)
            MouseAt(&r, QEvent::MouseMove, header);
        if (c.state == Pressed)
            MouseAt(&r, QEvent::MouseButtonPress, header);
        if (c.state == Disabled)
            r.setEnabled(false);
        EXPECT_EQ(r.HeaderFrame(), c.frame);
        r.grab();
    }
}

TEST(VellRollout, MouseOnTheHeaderRollsItUpAndOut)
{
    TVellRollout r("Trees");
    r.resize(200, 150);
    int over = 0, left = 0;
    r.OnCursorOver = [&over](TVellRollout*) { ++over; };
    r.OnCursorLeft = [&left](TVellRollout*) { ++left; };
    const QPoint header = r.HeaderRect().center();
    const QPoint body(100, 100);

    // Entering the header raises OnCursorOver, and moving on into the body raises OnCursorLeft,
    // once each.
    MouseAt(&r, QEvent::MouseMove, header);
    EXPECT_TRUE(r.CursorOverHeader());
    MouseAt(&r, QEvent::MouseMove, body);
    EXPECT_EQ(over, 1);
    EXPECT_EQ(left, 1);

    // A click in the body does nothing; one that leaves the header before the release neither.
    MouseAt(&r, QEvent::MouseButtonPress, body);
    MouseAt(&r, QEvent::MouseButtonRelease, body);
    EXPECT_TRUE(r.Expanded());
    // A press on the header that is released in the body does not toggle.
    MouseAt(&r, QEvent::MouseButtonPress, header);
    MouseAt(&r, QEvent::MouseButtonRelease, body);
    EXPECT_TRUE(r.Expanded());

    // A full click on the header toggles each time, and rolling back out restores the height of
    // 150.
    MouseAt(&r, QEvent::MouseButtonPress, header);
    MouseAt(&r, QEvent::MouseButtonRelease, header);
    EXPECT_FALSE(r.Expanded());
    MouseAt(&r, QEvent::MouseButtonPress, header);
    MouseAt(&r, QEvent::MouseButtonRelease, header);
    EXPECT_TRUE(r.Expanded());
    EXPECT_EQ(r.height(), 150);
}

TEST(VellRollout, PageMovesTheRolloutsBelowByTheChange)
{
    TPageWindow w;
    const int gap = w.Page.Spacing();
    // Roll-outs stack from 0 with the page spacing between them.
    EXPECT_EQ(w.Tops(), (std::vector<int>{0, 100 + gap, 180 + 2 * gap}));
    EXPECT_EQ(w.Rollouts[1]->width(), 300);
    const int full = w.Page.sizeHint().height();
    EXPECT_EQ(full, 240 + 2 * gap);

    TVellRollout* first = w.Rollouts[0];
    const int header = first->HeaderHeight();
    first->SetExpanded(false);
    // Rolling up the first moves each roll-out below it up by the height it lost, 100 less the
    // header.
    const int shift = 100 - header;
    EXPECT_EQ(w.Tops(), (std::vector<int>{0, 100 + gap - shift, 180 + 2 * gap - shift}));
    EXPECT_EQ(w.Page.sizeHint().height(), full - shift);

    first->SetExpanded(true);
    EXPECT_EQ(w.Tops(), (std::vector<int>{0, 100 + gap, 180 + 2 * gap}));

    // Any other change of height moves them too, and so does one leaving the page.
    w.Rollouts[1]->resize(300, 120);
    EXPECT_EQ(w.Rollouts[2]->y(), 220 + 2 * gap);
    delete w.Rollouts[1];
    w.Rollouts.erase(w.Rollouts.begin() + 1);
    // Lets queued events run before the tops are read.
    QApplication::processEvents();
    EXPECT_EQ(w.Tops(), (std::vector<int>{0, 100 + gap}));
    EXPECT_EQ(w.Page.Rollouts().size(), 2);
}

TEST(VellRollout, PageSizesARolloutToItsContents)
{
    TVellRolloutPage page;
    auto* r = new TVellRollout("Sky");
    auto* layout = new QVBoxLayout(r);
    auto* box = new QWidget;
    box->setFixedHeight(50);
    layout->addWidget(box);
    page.AddRollout(r);
    // The page resized the roll-out to its contents: the 50 pixel box plus the roll-out's margins
    // and the layout's own margins.
    EXPECT_EQ(r->height(), r->contentsMargins().top() + 50 + r->contentsMargins().bottom() +
                               layout->contentsMargins().top() +
                               layout->contentsMargins().bottom());
}

TEST(VellRollout, KeyboardTogglesAndSkipsRolledUpChildren)
{
    TPageWindow w;
    TVellRollout* first = w.Rollouts[0];
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->hasFocus());
    // Expanded, Tab goes from the header into its edit box.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(w.Edit->hasFocus());

    // Rolling up with the focus inside hands the focus to the header.
    QTest::keyClick(w.Edit, Qt::Key_Tab, Qt::ShiftModifier);
    // Shift+Tab from the edit box returns to the header.
    ASSERT_TRUE(first->hasFocus());
    w.Edit->setFocus();
    first->SetExpanded(false);
    EXPECT_TRUE(first->hasFocus());

    // Rolled up, Tab goes from the header to the next roll-out.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(w.Rollouts[1]->hasFocus());

    first->setFocus();
    // Space rolls the header out and Return rolls it back up, each as a full key click.
    QTest::keyClick(first, Qt::Key_Space);
    EXPECT_TRUE(first->Expanded());
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_FALSE(first->Expanded());
}
