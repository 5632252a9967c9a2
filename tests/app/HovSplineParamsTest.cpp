// The spline creation parameters dialog: its defaults, the ranges of its number boxes, the
// frames-or-speed choice, the mph/kph switch, label clicks, Cancel, and the window's motion
// converter taking what it answered.
#include "app/HovSplineParams.h"
#include "archive/HovFolder.h"
#include "layout/KexSplinePath.h"
#include "platform/MessageBoxService.h"
#include "ride/MotFile.h"
#include "track/HovTrackType.h"
#include "widgets/NumInp.h"

#include "TestUtil.h"
#include "app/MainWindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// Fixture: one dialog on a scripted message box, and the parameters it fills; each test gets a
// fresh fixture, so ticks and texts set by one test do not carry over to the next.
class HovSplineParamsTest : public ::testing::Test
{
protected:
    // Runs Execute, answering it with answer in place of the author.
    bool Run(const std::function<bool(THovSplineParamsForm&)>& answer)
    {
        // Answer stands in for the author while Execute runs; as these tests use it, Execute
        // returns true after Create and false after Cancel.
        Dialog.Answer = answer;
        return Dialog.Execute(Params);
    }
    // Presses Create; true when the dialog closed with it.
    static bool Create(THovSplineParamsForm& d)
    {
        d.CreateBtnClick();
        // A result of 1 means the dialog accepted; a refused number leaves the dialog open and the
        // result not 1, as the range cases show.
        return d.result() == 1;
    }

    TScriptedMsgBox Box;
    // The dialog reports refused numbers through Box, so Box.Shown collects each message it shows.
    THovSplineParamsForm Dialog{&Box};
    TMotConvertParams Params;
};
} // namespace

TEST_F(HovSplineParamsTest, OpensWithTheDefaultsAndCreateGivesThem)
{
    EXPECT_EQ(Dialog.windowTitle(), "Spline creation parameters");
    EXPECT_TRUE(Dialog.ClosedLoopChkBox->isChecked());
    EXPECT_TRUE(Dialog.SmoothingChkBox->isChecked());
    EXPECT_TRUE(Dialog.FollowTerrainChk->isChecked());
    EXPECT_TRUE(Dialog.UseFramesChk->isChecked());
    EXPECT_FALSE(Dialog.UseSpeedChk->isChecked());
    EXPECT_EQ(Dialog.HeightEdit->text(), "0");
    EXPECT_EQ(Dialog.IntervalEdit->text(), "0.143");
    EXPECT_EQ(Dialog.FramesEdit->text(), "500");
    EXPECT_EQ(Dialog.SpeedEdit->text(), "10");
    EXPECT_EQ(Dialog.SpeedUnitLabel->text(), "mph");
    EXPECT_EQ(Dialog.CreateBtn->text(), "Create");
    EXPECT_EQ(Dialog.CancelBtn->text(), "Cancel");
    EXPECT_EQ(Dialog.EditBtn->text(), "Edit");
    EXPECT_TRUE(Dialog.EditBtn->isHidden());
    const std::pair<QCheckBox*, const char*> captions[] = {
        {Dialog.ClosedLoopChkBox, "Closed Loop Spline"},
        {Dialog.SmoothingChkBox, "Smooth path"},
        {Dialog.FollowTerrainChk, "Follow the ground"},
        {Dialog.UseFramesChk, "Frames"},
        {Dialog.UseSpeedChk, "Approx. speed"}};
    for (const auto& [box, caption] : captions)
        EXPECT_EQ(Dialog.Labels.at(box)->text(), caption);

    // Preset to 3 so that the check for 500 below proves Execute overwrote the caller's value.
    Params.Frames = 3; // whatever the caller held is replaced
    ASSERT_TRUE(Run(Create));
    const TMotConvertParams defaults;
    EXPECT_TRUE(Params.Closed && Params.Smooth && Params.FollowGround && Params.ByFrames);
    EXPECT_FLOAT_EQ(Params.Height, 0.0f);
    EXPECT_FLOAT_EQ(Params.Interval, 0.143f);
    EXPECT_EQ(Params.Frames, 500);
    EXPECT_FLOAT_EQ(Params.SpeedMph, 10.0f);
    EXPECT_TRUE(Box.Shown.empty());
}

TEST_F(HovSplineParamsTest, EachBoxRefusesWhatLiesOutsideItsRangeAndKeepsTheDialogOpen)
{
    struct TCase
    {
        // Pointer to member: each case names which of the dialog's four number boxes it types
        // into, read back on a fresh dialog with dialog.*c.Edit.
        TNumInp* THovSplineParamsForm::*Edit;
        const char* Text;
        std::string Message; // empty: accepted
    };
    const TCase cases[] = {
        {&THovSplineParamsForm::HeightEdit, "-1", "Value in HeightEdit must be between 0 and 5000"},
        {&THovSplineParamsForm::HeightEdit, "5000.5",
         "Value in HeightEdit must be between 0 and 5000"},
        {&THovSplineParamsForm::HeightEdit, "5000", ""},
        {&THovSplineParamsForm::IntervalEdit, "0.00009",
         "Value in IntervalEdit must be between 0.0001 and 30"},
        {&THovSplineParamsForm::IntervalEdit, "30.01",
         "Value in IntervalEdit must be between 0.0001 and 30"},
        {&THovSplineParamsForm::IntervalEdit, "0.0001", ""},
        {&THovSplineParamsForm::FramesEdit, "0", "Value in FramesEdit must be between 1 and 10000"},
        {&THovSplineParamsForm::FramesEdit, "10001",
         "Value in FramesEdit must be between 1 and 10000"},
        {&THovSplineParamsForm::FramesEdit, "10000", ""},
        {&THovSplineParamsForm::SpeedEdit, "0.5", "Value in SpeedEdit must be between 1 and 900"},
        {&THovSplineParamsForm::SpeedEdit, "901", "Value in SpeedEdit must be between 1 and 900"},
        {&THovSplineParamsForm::SpeedEdit, "900", ""},
        {&THovSplineParamsForm::IntervalEdit, "abc", "'abc' is no valid numeric input"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Text);
        // A new dialog per case, so a previous case's text or tick cannot leak into this one.
        THovSplineParamsForm dialog(&Box);
        Box.Shown.clear();
        TNumInp* box = dialog.*c.Edit;
        // The speed box is only checked while Approx. speed is ticked, so the tick is set for the
        // speed cases alone; "901" in SpeedEdit is refused only because of it.
        dialog.UseSpeedChk->setChecked(box == dialog.SpeedEdit);
        box->setText(c.Text);
        const bool created = Create(dialog);
        EXPECT_EQ(created, c.Message.empty());
        if (c.Message.empty())
            EXPECT_TRUE(Box.Shown.empty());
        else
        {
            ASSERT_EQ(Box.Shown.size(), 1u);
            EXPECT_EQ(Box.Shown[0].Text, c.Message);
        }
    }
    // Text in the box not in use is dropped, not checked.
    Box.Shown.clear();
    ASSERT_TRUE(Run(
        [](THovSplineParamsForm& d)
        {
            // With frames ticked by default, 5000 lies beyond the speed range of 1 to 900, yet no
            // message shows and SpeedMph stays at the default 10.
            d.SpeedEdit->setText("5000");
            return Create(d);
        }));
    EXPECT_TRUE(Box.Shown.empty());
    EXPECT_FLOAT_EQ(Params.SpeedMph, 10.0f);
}

TEST_F(HovSplineParamsTest, FramesOrSpeedTheOneBoxTogglesTheOther)
{
    // Ticking speed unticks frames and swaps which of the two edit boxes is enabled.
    Dialog.UseSpeedChk->click();
    EXPECT_TRUE(Dialog.UseSpeedChk->isChecked());
    EXPECT_FALSE(Dialog.UseFramesChk->isChecked());
    EXPECT_FALSE(Dialog.FramesEdit->isEnabled());
    EXPECT_TRUE(Dialog.SpeedEdit->isEnabled());
    ASSERT_TRUE(Run(
        [](THovSplineParamsForm& d)
        {
            d.SpeedEdit->setText("25");
            return Create(d);
        }));
    EXPECT_FALSE(Params.ByFrames);
    EXPECT_FLOAT_EQ(Params.SpeedMph, 25.0f);
    // Unticking the speed ticks the frames again.
    Dialog.UseSpeedChk->click();
    EXPECT_TRUE(Dialog.UseFramesChk->isChecked());
    EXPECT_TRUE(Dialog.FramesEdit->isEnabled());
    EXPECT_FALSE(Dialog.SpeedEdit->isEnabled());
    // Unticking frames ticks speed again: the two boxes act as a pair, each unticking ticking the
    // other.
    Dialog.UseFramesChk->click();
    EXPECT_TRUE(Dialog.UseSpeedChk->isChecked());
}

TEST_F(HovSplineParamsTest, TheUnitLabelSwitchesMphAndKphAndKphIsReturnedInMph)
{
    Dialog.UseSpeedChk->setChecked(true);
    Dialog.SpeedEdit->SetValue(100);
    // A click on the unit label flips its text between mph and kph.
    QTest::mouseClick(Dialog.SpeedUnitLabel, Qt::LeftButton);
    EXPECT_EQ(Dialog.SpeedUnitLabel->text(), "kph");
    EXPECT_TRUE(Dialog.Kph());
    ASSERT_TRUE(Run(Create));
    // Kph is converted to mph on return: 100 kph times 0.621371 gives 62.1371 mph.
    EXPECT_FLOAT_EQ(Params.SpeedMph, 100.0f * 0.621371f);
    QTest::mouseClick(Dialog.SpeedUnitLabel, Qt::LeftButton);
    EXPECT_EQ(Dialog.SpeedUnitLabel->text(), "mph");
    ASSERT_TRUE(Run(Create));
    // Back on mph, the same 100 is returned unchanged.
    EXPECT_FLOAT_EQ(Params.SpeedMph, 100.0f);
}

TEST_F(HovSplineParamsTest, ClickingACheckBoxsLabelTogglesTheBox)
{
    // Labels maps each check box to its caption label; each click on a label flips its box, so two
    // clicks leave it as it was.
    for (const auto& [box, label] : Dialog.Labels)
    {
        SCOPED_TRACE(label->text().toStdString());
        const bool was = box->isChecked();
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_NE(box->isChecked(), was);
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(box->isChecked(), was);
    }
    // One click each unticks Closed Loop and Follow the ground while Smoothing keeps its tick,
    // which the returned flags then show.
    QTest::mouseClick(Dialog.Labels.at(Dialog.ClosedLoopChkBox), Qt::LeftButton);
    QTest::mouseClick(Dialog.Labels.at(Dialog.FollowTerrainChk), Qt::LeftButton);
    ASSERT_TRUE(Run(Create));
    EXPECT_FALSE(Params.Closed);
    EXPECT_TRUE(Params.Smooth);
    EXPECT_FALSE(Params.FollowGround);
}

TEST_F(HovSplineParamsTest, CancelLeavesTheCallersParametersAlone)
{
    Params.Frames = 3;
    EXPECT_FALSE(Run(
        [](THovSplineParamsForm& d)
        {
            d.FramesEdit->setText("42");
            // Cancel closes the dialog without accepting, so the answer returns false and Execute
            // leaves Params alone: Frames keeps 3 despite the typed 42.
            d.CancelBtn->click();
            return d.result() == 1;
        }));
    EXPECT_EQ(Params.Frames, 3);
}

// The window's document asks the dialog for each camera path it stores: its answer shapes the
// motion, and Cancel stores nothing.
TEST_F(MainWindowTest, TheCameraPathsMotionTakesTheSplineParametersDialogsAnswer)
{
    // SampleTrack copies the sample into the test's folder, so storing the camera path changes
    // only the copy.
    const std::string track = SampleTrack("kexTestNat.pak");
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    TForm1& f = Start();
    ASSERT_TRUE(f.OpenTrackFile(track));
    THOVTrackType& doc = *f.Document();
    ASSERT_NE(f.SplineParamsForm(), nullptr);
    int asked = 0;
    // Replaces the window's dialog answer; each SaveCameraPath call asks it, and asked counts the
    // calls.
    f.SplineParamsForm()->Answer = [&](THovSplineParamsForm& d)
    {
        ++asked;
        d.FramesEdit->setText("7");
        d.HeightEdit->setText("12");
        d.FollowTerrainChk->setChecked(false);
        d.CreateBtnClick();
        return d.result() == 1;
    };
    TKexSplinePath path;
    path.AddPoint(100, 100);
    path.AddPoint(200, 300);
    // Box.Answers supplies a yes for the question saving asks; Box.Edit then holds the entry name
    // the save used, which IndexOfName looks up in the package.
    Box.Answers = {true};
    // SaveCameraPath returns 1 when it stored a motion and 0 when the dialog was cancelled, as the
    // two halves of this test show.
    ASSERT_EQ(doc.SaveCameraPath(&path), 1);
    EXPECT_EQ(asked, 1);
    const int index = doc.Package()->IndexOfName(Box.Edit);
    ASSERT_GE(index, 0) << Box.Edit;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(doc.Package()->CopyEntryData(bytes, index));
    TMOTfile mot;
    ASSERT_TRUE(Succeeded(mot.LoadFromBuffer(bytes.data(), bytes.size())));
    // The dialog's answer shapes the stored motion: seven frames, and with following the ground
    // off, the first frame's y is the height typed, 12.
    EXPECT_EQ(mot.FrameCount, 7);
    EXPECT_FLOAT_EQ(mot.Position(0, 0).y, 12.0f);

    // Cancelled: nothing is stored.
    f.SplineParamsForm()->Answer = [&](THovSplineParamsForm&)
    {
        ++asked;
        return false;
    };
    // The package count taken before the save; an unchanged count after it proves the cancelled
    // save added no entry.
    const int count = doc.Package()->Count();
    Box.Answers = {true};
    EXPECT_EQ(doc.SaveCameraPath(&path), 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(doc.Package()->Count(), count);
}
