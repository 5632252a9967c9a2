// The image button: latching on the press and its refusal, the handler's answer, groups that
// latch one at a time, dragging off a held button, keyboard focus and activation, disabled
// buttons, the shading colours, which glyph frame shows, and the looks it paints.
#include "widgets/VellButton.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A shown window that holds the buttons under test, with a log of their events.
struct TButtonWindow
{
    // Parks the system cursor first, so no real pointer starts out over a button and sets its
    // hover state before a test sends its own events. Waiting until the window is active is what
    // lets keyboard focus, Tab and Alt accelerators reach the buttons.
    TButtonWindow()
    {
        QCursor::setPos(1200, 1000); // well away from the window
        Window.setGeometry(20, 20, 300, 80);
        Window.show();
        Window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
    }

    // The new button already counts among the window's TVellButton children, searched recursively.
    // So the first button goes to x 40 and the second to 80, and one under a nested parent takes
    // the next step of 40 within that parent. Each handler only appends to Log, so a test reads
    // the exact order of asks, latch changes and clicks.
    TVellButton* Add(const std::string& name, QWidget* parent = nullptr)
    {
        auto* button = new TVellButton(parent ? parent : &Window);
        button->setObjectName(QString::fromStdString(name));
        button->move(40 * int(Window.findChildren<TVellButton*>().size()), 0);
        button->show();
        // Allow is read when the button asks, not when it is added, so a test may refuse latching
        // after its buttons exist.
        button->OnLatchChanging = [this, name](TVellButton*, bool& allow)
        {
            Log.push_back(name + " asks");
            allow = Allow;
        };
        button->OnLatchChanged = [this, name](TVellButton*, bool& latch)
        { Log.push_back(name + (latch ? " latched" : " unlatched")); };
        // Clicks are logged through the Qt signal, so their place next to the latch handlers shows
        // whether latching happened on the press or the release.
        QObject::connect(button, &QAbstractButton::clicked,
                         [this, name] { Log.push_back(name + " click"); });
        return button;
    }

    // Returns the events since the last call and empties the log, so each expectation sees only
    // what the preceding action caused.
    std::vector<std::string> TakeLog() { return std::exchange(Log, {}); }

    QWidget Window;
    std::vector<std::string> Log;
    bool Allow = true;
};

const QPoint Inside(17, 17);

// Built by hand so that the move carries the held buttons, which is what makes it a drag; the
// event's own button is NoButton, as Qt reports moves.
void MoveTo(QWidget* w, const QPoint& at, Qt::MouseButtons held)
{
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Sends the enter event straight to the widget, since the real cursor is parked outside the window
// and could not produce one.
void Hover(QWidget* w)
{
    QEnterEvent enter(Inside, Inside, w->mapToGlobal(Inside));
    QApplication::sendEvent(w, &enter);
}

// A strip of count square frames, each filled with its own colour; with alpha, each frame's
// top-left pixel is clear.
QPixmap Strip(int count, bool alpha, int size = 16)
{
    // Frame i is filled with (40 i, 200 - 40 i, 90), so frame 2 is (80, 120, 90), and up to six
    // frames keep every channel within 0 to 255. RGB32 holds no alpha, so only the ARGB32 image
    // can take the clear pixel.
    QImage image(size * count, size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int i = 0; i < count; ++i)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                image.setPixelColor(i * size + x, y, QColor(40 * i, 200 - 40 * i, 90));
    if (alpha)
        for (int i = 0; i < count; ++i)
            image.setPixelColor(i * size, 0, Qt::transparent);
    return QPixmap::fromImage(image);
}
} // namespace

TEST(VellButton, LatchingButtonTogglesOnThePressBeforeTheClick)
{
    TButtonWindow w;
    TVellButton* b = w.Add("b");
    b->SetCanLatch(true);

    QTest::mousePress(b, Qt::LeftButton, {}, Inside);
    EXPECT_TRUE(b->Latched());
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(w.TakeLog(), (std::vector<std::string>{"b asks", "b latched"}));
    QTest::mouseRelease(b, Qt::LeftButton, {}, Inside);
    EXPECT_TRUE(b->Latched());
    EXPECT_TRUE(b->Down()); // stays down while latched
    EXPECT_EQ(w.TakeLog(), (std::vector<std::string>{"b click"}));

    // A second full click on the latched button asks again and unlatches on the press, still
    // before its click.
    QTest::mouseClick(b, Qt::LeftButton, {}, Inside);
    EXPECT_FALSE(b->Latched());
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(w.TakeLog(), (std::vector<std::string>{"b asks", "b unlatched", "b click"}));
}

TEST(VellButton, RefusedLatchShowsPressedOnlyUntilReleased)
{
    TButtonWindow w;
    TVellButton* b = w.Add("b");
    b->SetCanLatch(true);
    w.Allow = false;

    QTest::mousePress(b, Qt::LeftButton, {}, Inside);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(b->Latched());
    // While held after a refusal, the button paints with its down style; the release then leaves
    // it up with no latch change logged.
    EXPECT_EQ(b->ActiveStyle(), b->DownStyle());
    QTest::mouseRelease(b, Qt::LeftButton, {}, Inside);
    EXPECT_FALSE(b->Down());
    EXPECT_FALSE(b->Latched());
    EXPECT_EQ(w.TakeLog(), (std::vector<std::string>{"b asks", "b click"}));
}

TEST(VellButton, LatchingFromCodeFiresAndShowsTheButtonDown)
{
    TButtonWindow w;
    TVellButton* b = w.Add("b");
    b->SetCaption("Ride");
    // The unlatched picture is grabbed first so that the latched one can be compared against it.
    const QImage up = b->grab().toImage();

    b->SetLatched(true); // code latches without asking, even a button that cannot latch
    EXPECT_EQ(w.TakeLog(), (std::vector<std::string>{"b latched"}));
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(b->ActiveStyle(), b->DownStyle());
    EXPECT_NE(b->grab().toImage(), up); // a latched button looks latched
    // Latching an already latched button changes nothing, so no handler runs.
    b->SetLatched(true);
    EXPECT_TRUE(w.TakeLog().empty());

    // Turning latching off lets a latched button up.
    b->SetCanLatch(true);
    // Switching CanLatch off releases the latch and runs OnLatchChanged with false.
    b->SetCanLatch(false);
    EXPECT_FALSE(b->Latched());
    EXPECT_EQ(w.TakeLog(), (std::vector<std::string>{"b unlatched"}));
}

TEST(VellButton, TheLatchHandlersAnswerIsTheStateKept)
{
    TButtonWindow w;
    TVellButton* b = w.Add("b");
    b->SetCanLatch(true);
    int calls = 0;
    // Replaces the logging handler from Add, so only the call count is checked. Clearing latch
    // inside the handler is what the button keeps, leaving it neither latched nor down.
    b->OnLatchChanged = [&calls](TVellButton*, bool& latch)
    {
        ++calls;
        latch = false; // could not start
    };
    QTest::mouseClick(b, Qt::LeftButton, {}, Inside);
    EXPECT_FALSE(b->Latched());
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(calls, 1);
}

TEST(VellButton, GroupedButtonsLatchOneAtATime)
{
    TButtonWindow w;
    TVellButton* a = w.Add("a");
    TVellButton* b = w.Add("b");
    TVellButton* other = w.Add("other"); // another group under the same parent
    QWidget elsewhere(&w.Window);
    TVellButton* away = w.Add("away", &elsewhere); // the same index under another parent
    // Only other gets group 2; away shares group 1 but sits under a different parent, so only a
    // and b form one group.
    for (TVellButton* x : {a, b, other, away})
    {
        x->SetCanLatch(true);
        x->SetGroupIndex(x == other ? 2 : 1);
    }
    // Latching other and away first shows that latching within group 1 leaves them alone; their
    // events are then discarded.
    other->SetLatched(true);
    away->SetLatched(true);
    w.TakeLog();

    QTest::mouseClick(a, Qt::LeftButton, {}, Inside);
    QTest::mouseClick(b, Qt::LeftButton, {}, Inside);
    // b is latched and told before a is let up, both between b's ask and its click.
    EXPECT_EQ(w.TakeLog(), (std::vector<std::string>{"a asks", "a latched", "a click", "b asks",
                                                     "b latched", "a unlatched", "b click"}));
    EXPECT_TRUE(b->Latched());
    EXPECT_FALSE(a->Latched());
    EXPECT_TRUE(other->Latched());
    EXPECT_TRUE(away->Latched());

    // The latched one of a group stays latched when pressed, unless the group may be all up.
    QTest::mouseClick(b, Qt::LeftButton, {}, Inside);
    // A press on the group's latched button is not even asked about; only its click is logged.
    EXPECT_TRUE(b->Latched());
    EXPECT_EQ(w.TakeLog(), (std::vector<std::string>{"b click"}));
    // With AllowAllUp, the same press unlatches b and leaves the group with no button down.
    b->SetAllowAllUp(true);
    QTest::mouseClick(b, Qt::LeftButton, {}, Inside);
    EXPECT_FALSE(b->Latched());

    // Latching from code keeps the group to one too.
    a->SetLatched(true);
    // Latching b from code lets a up, just as a press would.
    b->SetLatched(true);
    EXPECT_FALSE(a->Latched());
}

TEST(VellButton, DraggingOffAHeldButtonLetsItGoWithoutAClick)
{
    // Runs once for a plain button and once for a latching one.
    for (const bool latching : {false, true})
    {
        SCOPED_TRACE(latching ? "latching" : "plain");
        TButtonWindow w;
        TVellButton* b = w.Add("b");
        b->SetCanLatch(latching);
        int lefts = 0;
        // Counts cursor-left notifications, which the drag must raise exactly once.
        b->OnCursorLeft = [&lefts](TVellButton*) { ++lefts; };
        // The button has to know the cursor is inside for leaving it to count.
        Hover(b);
        EXPECT_TRUE(b->CursorInside());

        QTest::mousePress(b, Qt::LeftButton, {}, Inside);
        // A move to a point outside the button with the left button held, as in a drag.
        MoveTo(b, QPoint(60, 17), Qt::LeftButton);
        EXPECT_FALSE(b->CursorInside());
        EXPECT_EQ(lefts, 1);
        EXPECT_EQ(b->Down(), latching); // a latch stays down
        // Releasing off the button keeps a latch taken on the press but never emits clicked.
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 17));
        EXPECT_EQ(b->Latched(), latching);
        const std::vector<std::string> log = w.TakeLog();
        EXPECT_TRUE(std::find(log.begin(), log.end(), "b click") == log.end());
    }
}

TEST(VellButton, KeyboardFocusAndActivation)
{
    TButtonWindow w;
    TVellButton* first = w.Add("first");
    TVellButton* second = w.Add("second");
    second->SetCanLatch(true);

    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->hasFocus());
    // Tab moves focus to the next button, in the order the buttons were created.
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());

    // Space latches on the press and clicks on the release.
    QTest::keyPress(second, Qt::Key_Space);
    EXPECT_TRUE(second->Latched());
    EXPECT_EQ(w.TakeLog(), (std::vector<std::string>{"second asks", "second latched"}));
    // Releasing Space is what emits the click.
    QTest::keyRelease(second, Qt::Key_Space);
    EXPECT_EQ(w.TakeLog(), (std::vector<std::string>{"second click"}));
    // Return gives a press and a release in one key click, so the unlatch and the click arrive
    // together.
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_FALSE(second->Latched());
    EXPECT_EQ(w.TakeLog(),
              (std::vector<std::string>{"second asks", "second unlatched", "second click"}));

    // The caption's accelerator clicks the button.
    first->SetCaption("&Go");
    // Alt+G goes to the window, not the button; the ampersand in the caption makes G the
    // accelerator.
    QTest::keyClick(&w.Window, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(w.TakeLog(), (std::vector<std::string>{"first click"}));
    // A hidden button no longer answers its accelerator.
    first->hide();
    QTest::keyClick(&w.Window, Qt::Key_G, Qt::AltModifier);
    EXPECT_TRUE(w.TakeLog().empty());
}

TEST(VellButton, DisabledButtonIgnoresMouseAndKeys)
{
    TButtonWindow w;
    TVellButton* b = w.Add("b");
    b->SetCanLatch(true);
    b->SetCaption("&Go");
    b->setEnabled(false);
    // Hovering a disabled button does not mark the cursor inside.
    Hover(b);
    EXPECT_FALSE(b->CursorInside());
    // Mouse, Space and accelerator must all leave no latch and no logged event.
    QTest::mouseClick(b, Qt::LeftButton, {}, Inside);
    QTest::keyClick(b, Qt::Key_Space);
    QTest::keyClick(&w.Window, Qt::Key_G, Qt::AltModifier);
    EXPECT_FALSE(b->Latched());
    EXPECT_TRUE(w.TakeLog().empty());
}

TEST(VellButton, ShadingColoursComeFromTheParent)
{
    QWidget parent;
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(250, 128, 10));
    parent.setPalette(pal);
    TVellButton b(&parent);
    // Each channel of the parent's Window colour moves by 40 and is clamped. 250, 128, 10 gives a
    // highlight of 255 (not 290), 168, 50 and a shadow of 210, 88, 0 (not -30).
    EXPECT_EQ(b.HighlightColor(), QColor(255, 168, 50));
    EXPECT_EQ(b.ShadowColor(), QColor(210, 88, 0));
    // With strength 0, the highlight is the parent colour itself.
    b.SetShadowStrength(0);
    EXPECT_EQ(b.HighlightColor(), QColor(250, 128, 10));

    // Without the parent colour, the button's own palette Light and Dark are used.
    b.SetUseParentColor(false);
    EXPECT_EQ(b.HighlightColor(), b.palette().color(QPalette::Light));
    EXPECT_EQ(b.ShadowColor(), b.palette().color(QPalette::Dark));
    // A button with no parent falls back to its palette Dark too.
    TVellButton orphan;
    EXPECT_EQ(orphan.ShadowColor(), orphan.palette().color(QPalette::Dark));
}

TEST(VellButton, GlyphFrameFollowsTheState)
{
    // Over comes from an enter event and OverFlag from SetMouseOver alone; both must pick the over
    // frame.
    enum TState
    {
        Rest,
        Over,
        OverFlag,
        Pressed,
        Latched,
        Disabled,
        DisabledNotGrayed
    };
    struct TCase
    {
        int frames;
        bool alpha;
        TState state;
        int frame;
    };
    // An alpha strip reads as rest, over, down, disabled, so three frames have no disabled frame
    // and fall back to 0. A strip without alpha reads as up, disabled, down, latched, so {3,
    // false, Over} stays at 0 and {4, false, Latched} picks 3.
    const TCase cases[] = {
        // A picture strip: rest, over, down, disabled, as far as it has them.
        {2, true, Over, 1},
        {2, true, OverFlag, 1},
        {2, true, Pressed, 0}, // down needs a third frame
        {3, true, Pressed, 2},
        {3, true, Latched, 2},
        {4, true, Disabled, 3},
        {3, true, Disabled, 0},
        // A plain glyph over the style: up, disabled, down, latched.
        {1, false, Pressed, 0},
        {3, false, Pressed, 2},
        {3, false, Over, 0},
        {4, false, Latched, 3},
        {2, false, Disabled, 0}, // embossed from the up frame
        {2, false, DisabledNotGrayed, 1},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.frames << " frames, alpha " << c.alpha << ", state " << int(c.state));
        TButtonWindow w;
        TVellButton* b = w.Add("b");
        b->SetGlyph(Strip(c.frames, c.alpha));
        b->SetNumGlyphs(c.frames);
        switch (c.state)
        {
        case Rest:
            break;
        case Over:
            Hover(b);
            break;
        case OverFlag:
            b->SetMouseOver(true);
            break;
        case Pressed:
            QTest::mousePress(b, Qt::LeftButton, {}, Inside);
            break;
        case Latched:
            b->SetLatched(true);
            break;
        case DisabledNotGrayed:
            b->SetDisableGrayed(false);
            // Turns graying off and then disables as Disabled does, so frame 1 of the strip shows
            // instead of the embossed up frame.
            [[fallthrough]];
        case Disabled:
            b->setEnabled(false);
            break;
        }
        EXPECT_EQ(b->GlyphIndex(), c.frame);
        b->grab(); // every state paints
    }
}

TEST(VellButton, GlyphAndCaptionAreCentredTogether)
{
    TButtonWindow w;
    TVellButton* b = w.Add("b");
    // NumGlyphs comes out as 3 from the 48 x 16 strip without being set.
    b->SetGlyphStrip(Strip(3, false));
    EXPECT_EQ(b->NumGlyphs(), 3);
    EXPECT_EQ(b->size(), QSize(35, 35));
    // The 16 x 16 glyph is centred in whole pixels: (35 - 16) / 2 = 9.
    EXPECT_EQ(b->GlyphRect(), QRect(9, 9, 16, 16));
    b->SetDown(true);
    // Held down, the glyph shifts 2 pixels right and 2 down.
    EXPECT_EQ(b->GlyphRect(), QRect(11, 11, 16, 16));
    b->SetDown(false);

    b->SetCaption("Go");
    const int caption = b->fontMetrics().height();
    // With a caption, glyph and caption are centred as one block inside a 1 pixel edge. For a
    // caption 15 high, the top is 1 + (35 - 2 - 15 - 16) / 2 = 2.
    EXPECT_EQ(b->GlyphRect().top(), 1 + (35 - 2 - caption - 16) / 2);
    EXPECT_GE(b->sizeHint().height(), 16 + caption + 2);
}

TEST(VellButton, ChequeredStyleDarkensEveryOtherPixel)
{
    TButtonWindow w;
    TVellButton* b = w.Add("b");
    const QColor background = b->palette().color(b->backgroundRole());
    b->SetNotOverStyle(TButtonStyle{true, bvNone, QColor(0, 0, 0)});
    const QImage image = b->grab().toImage();
    // (10, 11) has an odd coordinate sum and is darkened to the style colour; (10, 10) has an even
    // sum and keeps the background.
    EXPECT_EQ(image.pixelColor(10, 11), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(10, 10), background);

    // Styles are values: a copy is equal, a change is not.
    TButtonStyle style = b->NotOverStyle();
    // A copied style compares equal, and changing only its Bevel makes it differ.
    EXPECT_EQ(style, b->NotOverStyle());
    style.Bevel = bvRaised;
    EXPECT_NE(style, b->NotOverStyle());
}
