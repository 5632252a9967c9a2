// The new track settings dialog: four number boxes that refuse values outside their ranges,
// the grey level of the base beside them, and the default values on every opening.
#include "app/HovNewTrack.h"
#include "app/ObjectsPage.h"
#include "core/Paths.h"
#include "platform/MessageBoxService.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "widgets/NumInp.h"

#include "TestUtil.h"
#include "app/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
class NewTrackDialogTest : public ::testing::Test
{
protected:
    // Runs Execute, answering it with answer in place of the user.
    bool Run(const std::function<bool(THovNewTrack&)>& answer)
    {
        Dialog.Answer = answer;
        return Dialog.Execute(Settings);
    }

    TScriptedMsgBox Box;
    THovNewTrack Dialog{&Box};
    TNewTrackSettings Settings;
};

// Types text into box and presses OK, as the user would; true when the dialog closed with OK.
bool TypeAndOk(THovNewTrack& d, TNumInp* box, const QString& text)
{
    box->setText(text);
    d.OKBtnClick();
    return d.result() == 1;
}
} // namespace

TEST_F(NewTrackDialogTest, OpensWithTheDefaultsAndGivesTheTypedValuesOnOk)
{
    EXPECT_EQ(Dialog.windowTitle(), "New Track Settings");
    Settings.Tiles = 99; // whatever the caller held is replaced
    const bool ok = Run(
        [](THovNewTrack& d)
        {
            EXPECT_EQ(d.ScaledDispEdit->text(), "100.00");
            EXPECT_EQ(d.GridSizeEdit->text(), "4.50");
            EXPECT_EQ(d.TileCountEdit->text(), "5"); // a count, without decimals
            EXPECT_EQ(d.BaseEdit->text(), "20.00");
            EXPECT_EQ(d.gray->text(), "(51,51,51)");
            EXPECT_FALSE(d.CancelBtn->isHidden());
            d.ScaledDispEdit->setText("250");
            d.GridSizeEdit->setText("0.1");
            d.TileCountEdit->setText("3.4");
            d.BaseEdit->setText("127");
            d.OKBtnClick();
            return d.result() == 1;
        });
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(Settings.MaxElevation, 250.0f);
    EXPECT_FLOAT_EQ(Settings.GridStrength, 0.1f);
    EXPECT_EQ(Settings.Tiles, 3);
    EXPECT_FLOAT_EQ(Settings.BaseLevel, 127.0f);
    EXPECT_TRUE(Box.Shown.empty());
}

TEST_F(NewTrackDialogTest, EachBoxRefusesWhatLiesOutsideItsRangeAndKeepsTheDialogOpen)
{
    struct TCase
    {
        TNumInp* THovNewTrack::*Edit;
        const char* Text;
        std::string Message; // empty: accepted
    };
    const TCase cases[] = {
        {&THovNewTrack::ScaledDispEdit, "0.99",
         "Value in ScaledDispEdit must be between 1 and 2000"},
        {&THovNewTrack::ScaledDispEdit, "2000.01",
         "Value in ScaledDispEdit must be between 1 and 2000"},
        {&THovNewTrack::ScaledDispEdit, "1", ""},
        {&THovNewTrack::ScaledDispEdit, "2000", ""},
        {&THovNewTrack::GridSizeEdit, "0.09", "Value in GridSizeEdit must be between 0.1 and 15"},
        {&THovNewTrack::GridSizeEdit, "15.01", "Value in GridSizeEdit must be between 0.1 and 15"},
        {&THovNewTrack::GridSizeEdit, "0.1", ""},
        {&THovNewTrack::GridSizeEdit, "15", ""},
        {&THovNewTrack::TileCountEdit, "1", "Value in TileCountEdit must be between 2 and 7"},
        {&THovNewTrack::TileCountEdit, "8", "Value in TileCountEdit must be between 2 and 7"},
        {&THovNewTrack::TileCountEdit, "7", ""},
        {&THovNewTrack::BaseEdit, "-1", "Value in BaseEdit must be between 0 and 127"},
        {&THovNewTrack::BaseEdit, "127.5", "Value in BaseEdit must be between 0 and 127"},
        {&THovNewTrack::BaseEdit, "0", ""},
        {&THovNewTrack::BaseEdit, "abc", "'abc' is no valid numeric input"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Text);
        Box.Shown.clear();
        bool closedWithOk = false;
        const bool ok = Run(
            [&](THovNewTrack& d)
            {
                closedWithOk = TypeAndOk(d, d.*c.Edit, c.Text);
                return closedWithOk;
            });
        EXPECT_EQ(ok, c.Message.empty());
        if (c.Message.empty())
            EXPECT_TRUE(Box.Shown.empty());
        else
        {
            ASSERT_EQ(Box.Shown.size(), 1u);
            EXPECT_EQ(Box.Shown[0].Text, c.Message);
        }
    }
}

TEST_F(NewTrackDialogTest, GreyLabelFollowsTheBaseAndTheMaximumElevation)
{
    struct TCase
    {
        double Base, Max;
        const char* Text;
    };
    // The base is used up to the maximum elevation; the top of the range is white.
    for (const TCase& c :
         {TCase{20, 100, "(51,51,51)"}, TCase{0, 100, "(0,0,0)"}, TCase{127, 100, "(255,255,255)"},
          TCase{100, 100, "(255,255,255)"}, TCase{50, 2000, "(6,6,6)"},
          TCase{99.5, 100, "(255,255,255)"}, TCase{10, 0, "(0,0,0)"}})
        EXPECT_EQ(THovNewTrack::GrayText(c.Base, c.Max), c.Text) << c.Base << " " << c.Max;

    // The label follows typing in either box.
    Dialog.Reset();
    Dialog.BaseEdit->setText("40");
    EXPECT_EQ(Dialog.gray->text(), "(102,102,102)");
    Dialog.ScaledDispEdit->setText("20");
    EXPECT_EQ(Dialog.gray->text(), "(255,255,255)");
    Dialog.ScaledDispEdit->setText("");
    EXPECT_EQ(Dialog.gray->text(), "(102,102,102)"); // the last accepted maximum, 100
}

TEST_F(NewTrackDialogTest, EveryOpeningStartsFromTheDefaults)
{
    ASSERT_TRUE(Run([](THovNewTrack& d) { return TypeAndOk(d, d.TileCountEdit, "7"); }));
    EXPECT_EQ(Settings.Tiles, 7);
    // A refused text left behind by a cancelled dialog is gone next time too.
    EXPECT_FALSE(Run(
        [](THovNewTrack& d)
        {
            d.BaseEdit->setText("500");
            d.ScaledDispEdit->setText("xyz");
            d.CancelBtn->hide();
            return false;
        }));
    Run(
        [](THovNewTrack& d)
        {
            EXPECT_EQ(d.TileCountEdit->text(), "5"); // a count, without decimals
            EXPECT_EQ(d.BaseEdit->text(), "20.00");
            EXPECT_EQ(d.ScaledDispEdit->text(), "100.00");
            EXPECT_EQ(d.gray->text(), "(51,51,51)");
            EXPECT_FALSE(d.CancelBtn->isHidden());
            return false;
        });
}

TEST_F(NewTrackDialogTest, ShownModallyItTakesEnterAndOkAndCancelsWithCancel)
{
    // The real modal loop: a refused Enter keeps the dialog up, OK closes it with the values.
    bool seen = false;
    QTimer::singleShot(100,
                       [&]
                       {
                           auto* d = qobject_cast<THovNewTrack*>(QApplication::activeModalWidget());
                           ASSERT_NE(d, nullptr);
                           seen = true;
                           d->TileCountEdit->setFocus();
                           d->TileCountEdit->selectAll();
                           QTest::keyClicks(d->TileCountEdit, "9");
                           QTest::keyClick(d->TileCountEdit, Qt::Key_Return);
                           EXPECT_TRUE(d->isVisible());
                           d->TileCountEdit->selectAll();
                           QTest::keyClicks(d->TileCountEdit, "6");
                           QTest::mouseClick(d->OKBtn, Qt::LeftButton);
                       });
    EXPECT_TRUE(Dialog.Execute(Settings));
    EXPECT_TRUE(seen);
    EXPECT_EQ(Settings.Tiles, 6);
    ASSERT_FALSE(Box.Shown.empty());
    EXPECT_EQ(Box.Shown[0].Text, "Value in TileCountEdit must be between 2 and 7");

    // While it shows, a second Execute answers false at once.
    QTimer::singleShot(100,
                       [&]
                       {
                           TNewTrackSettings again;
                           EXPECT_FALSE(Dialog.Execute(again));
                           QTest::mouseClick(Dialog.CancelBtn, Qt::LeftButton);
                       });
    Settings = {};
    Settings.Tiles = 4;
    EXPECT_FALSE(Dialog.Execute(Settings));
    EXPECT_EQ(Dialog.result(), 2);
    EXPECT_EQ(Settings.Tiles, 4); // a cancelled dialog leaves the settings alone
}

TEST_F(MainWindowTest, TheNewButtonOffersToSaveAndACancelledDialogLeavesNoTrackOpen)
{
    const std::string sample = ProgramFolder() + "tracks/kexTestSX.pak";
    if (!FileExists(sample))
        GTEST_SKIP() << "no sample track";
    TFixedNewTrackDialog dialog;
    dialog.Cancel = true;
    NewTrackDialog = &dialog;
    TForm1& f = Start();
    ASSERT_TRUE(f.OpenTrackFile(sample));
    ASSERT_GT(f.ObjectsPage()->ModelSelectBox->count(), 0);

    // Cancelled: the track that was open is closed and nothing of it is offered any more.
    f.NewBtnClick();
    EXPECT_EQ(dialog.Calls, 1);
    EXPECT_FALSE(f.TrackOpen());
    EXPECT_FALSE(f.Document()->Loaded);
    EXPECT_FALSE(f.PackBtn->isEnabled());
    EXPECT_EQ(f.ObjectsPage()->ModelSelectBox->count(), 0);
    EXPECT_EQ(f.windowTitle(), "Hovrax Brakken Editor Tiv");

    dialog.Cancel = false;
    dialog.Settings.Tiles = 2;
    f.NewBtnClick();
    ASSERT_TRUE(f.TrackOpen());
    EXPECT_TRUE(f.UnsavedNewTrack());
    EXPECT_TRUE(f.PackBtn->isEnabled());
    EXPECT_EQ(f.Document()->Terrain()->SectionsX(), 2);
    EXPECT_NE(f.windowTitle().indexOf("[New Track]"), -1) << f.windowTitle().toStdString();

    // A new track not packed yet: the author is asked first; Cancel keeps it, No replaces it.
    Box.Choices = {TAnswer::Cancel};
    f.NewBtnClick();
    EXPECT_EQ(dialog.Calls, 2);
    ASSERT_FALSE(Box.Shown.empty());
    EXPECT_EQ(Box.Shown.back().Caption, "Save track");
    EXPECT_TRUE(f.TrackOpen());
    Box.Choices = {TAnswer::No};
    dialog.Settings.Tiles = 4;
    f.NewBtnClick();
    EXPECT_EQ(dialog.Calls, 3);
    EXPECT_TRUE(f.TrackOpen());
    EXPECT_EQ(f.Document()->Terrain()->SectionsX(), 4);
}
