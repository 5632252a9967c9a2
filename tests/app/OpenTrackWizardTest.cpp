// The open-track wizard: the last track or one of the other recent tracks, and the main
// window opening the choice at start-up.
#include "app/OpenTrackWizard.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "platform/MostRecentlyUsed.h"
#include "track/HovTrackType.h"

#include "TestUtil.h"
#include "app/MainWindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
// The first entry is what the wizard offers as the last track; the others fill the list by file
// name only, so the list holds Mud.pak, then Sand.pak.
const std::vector<std::string> kRecent = {"/tracks/Desert.pak", "/tracks/Mud.pak",
                                          "/other/Sand.pak"};

// Collects the entries' texts in row order, so a whole list can be compared in one expectation; an
// empty list gives an empty QStringList.
QStringList Items(const QListWidget& list)
{
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.item(i)->text();
    return items;
}
} // namespace

TEST(OpenTrackWizard, OffersTheLastTrackFirstAndTheOthersInTheList)
{
    TOpenTrackWizard w;
    EXPECT_EQ(w.windowTitle(), "Select a Track to Open");
    // Answer stands in for the user: it gets the shown wizard, and its return value is what
    // Execute returns.
    w.Answer = [](TOpenTrackWizard& d)
    {
        EXPECT_EQ(d.LastTrakName->text(), "Desert.pak");
        EXPECT_EQ(Items(*d.RecentTrakBox), (QStringList{"Mud.pak", "Sand.pak"}));
        // Row 0 is already selected, so switching to the list without clicking an entry would pick
        // Mud.pak.
        EXPECT_EQ(d.RecentTrakBox->currentRow(), 0);
        EXPECT_TRUE(d.LastTrakCheck->isChecked());
        EXPECT_TRUE(d.RecentTrakBox->isEnabled());
        return true;
    };
    EXPECT_TRUE(w.Execute(kRecent));
    EXPECT_EQ(w.SelectedFile, "/tracks/Desert.pak");

    // The other choice: the list's selected entry; the path is kept even when cancelled.
    w.Answer = [](TOpenTrackWizard& d)
    {
        d.RecentTrakCheck->setChecked(true);
        // Row 1 of the list is the third entry of kRecent, /other/Sand.pak.
        d.RecentTrakBox->setCurrentRow(1);
        return false;
    };
    // Answering false makes Execute return false, yet SelectedFile still holds the list's choice.
    EXPECT_FALSE(w.Execute(kRecent));
    EXPECT_EQ(w.SelectedFile, "/other/Sand.pak");

    // Each opening starts from the last track again.
    w.Answer = [](TOpenTrackWizard&) { return true; };
    // An answer that touches nothing yields the first entry again, so neither the radio choice nor
    // the row is carried over from the run before.
    EXPECT_TRUE(w.Execute(kRecent));
    EXPECT_EQ(w.SelectedFile, "/tracks/Desert.pak");
}

TEST(OpenTrackWizard, WithOneTrackOnlyTheLastTrackCanBeChosenAndAnEmptyListShowsNothing)
{
    TOpenTrackWizard w;
    bool asked = false;
    w.Answer = [&](TOpenTrackWizard& d)
    {
        asked = true;
        EXPECT_EQ(d.RecentTrakBox->count(), 0);
        EXPECT_FALSE(d.RecentTrakBox->isEnabled());
        EXPECT_FALSE(d.RecentTrakCheck->isEnabled());
        return true;
    };
    // With a single track the list is empty, and both it and its radio button are disabled.
    EXPECT_TRUE(w.Execute({"/tracks/Only.pak"}));
    EXPECT_TRUE(asked);
    EXPECT_EQ(w.SelectedFile, "/tracks/Only.pak");

    asked = false;
    // An empty vector ends Execute at once with false and an empty SelectedFile, and Answer is
    // never called.
    EXPECT_FALSE(w.Execute({}));
    EXPECT_FALSE(asked);
    EXPECT_EQ(w.SelectedFile, "");
}

TEST(OpenTrackWizard, ClickingTheListChoosesFromItAndOkClosesTheDialog)
{
    TOpenTrackWizard w;
    bool seen = false;
    // Execute blocks while the dialog is modal, so the clicks are queued on a 100 ms timer and run
    // once the wizard is the active modal widget.
    QTimer::singleShot(100,
                       [&]
                       {
                           auto* d =
                               qobject_cast<TOpenTrackWizard*>(QApplication::activeModalWidget());
                           ASSERT_NE(d, nullptr);
                           seen = true;
                           QListWidget* list = d->RecentTrakBox;
                           // Clicking inside the second entry's rectangle in the viewport selects
                           // that row and also checks the list's radio button.
                           const QRect item = list->visualItemRect(list->item(1));
                           QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
                           EXPECT_TRUE(d->RecentTrakCheck->isChecked());
                           // Back to the last track, and to the list through its label.
                           QTest::mouseClick(d->LastTrakCheck, Qt::LeftButton);
                           EXPECT_TRUE(d->LastTrakCheck->isChecked());
                           // Clicking the label switches to the list just as its radio button
                           // does.
                           QTest::mouseClick(d->RecentTrakLabel, Qt::LeftButton);
                           EXPECT_TRUE(d->RecentTrakCheck->isChecked());
                           QTest::mouseClick(d->OkBtn, Qt::LeftButton);
                       });
    EXPECT_TRUE(w.Execute(kRecent));
    EXPECT_TRUE(seen);
    // OK leaves a result of 1, and Cancel below leaves 2.
    EXPECT_EQ(w.result(), 1);
    EXPECT_EQ(w.SelectedFile, "/other/Sand.pak");

    QTimer::singleShot(100,
                       [&]
                       {
                           auto* d =
                               qobject_cast<TOpenTrackWizard*>(QApplication::activeModalWidget());
                           ASSERT_NE(d, nullptr);
                           QTest::mouseClick(d->CancelBtn, Qt::LeftButton);
                       });
    EXPECT_FALSE(w.Execute(kRecent));
    EXPECT_EQ(w.result(), 2);
}

TEST_F(MainWindowTest, StartUpOpensTheTrackChosenInTheWizard)
{
    const std::string nat = ProgramFolder() + "tracks/kexTestNat.pak";
    const std::string sx = ProgramFolder() + "tracks/kexTestSX.pak";
    // The sample tracks must lie beside the program; without either of them the test is skipped
    // rather than failed.
    if (!FileExists(nat) || !FileExists(sx))
        GTEST_SKIP() << "no sample tracks";
    // Demo mode offers both samples; the author picks the one in the list.
    std::vector<std::string> offered;
    // Answers the wizard that Start shows: it records the name offered as the last track and the
    // first listed name, then picks the list.
    AnswerWizard = [&](TOpenTrackWizard& w)
    {
        offered.push_back(w.LastTrakName->text().toStdString());
        offered.push_back(w.RecentTrakBox->item(0)->text().toStdString());
        w.RecentTrakCheck->setChecked(true);
        return true;
    };
    TForm1& f = Start();
    // Checked before offered[1] is read, since the answer may never have run.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_NE(offered[0], offered[1]);
    EXPECT_TRUE(f.TrackOpen());
    EXPECT_TRUE(f.Document()->Loaded);
    // The track opened is the one listed, now at the top of the recent files.
    EXPECT_EQ(ExtractFileName(f.RecentFiles()->Entries().at(0).Path), offered[1]);
    // The streamed text is built only if the expectation fails, so Shown[0] is read only when a
    // message box was shown.
    EXPECT_TRUE(Box.Shown.empty()) << Box.Shown[0].Text;
}

TEST_F(MainWindowTest, AStartThatEndsByItselfTakesTheLastTrackWithoutShowingTheWizard)
{
    const std::string nat = ProgramFolder() + "tracks/kexTestNat.pak";
    if (!FileExists(nat))
        GTEST_SKIP() << "no sample track";
    // With no answerer and ExitAfterStart set, Start must open the last track without ever showing
    // the wizard.
    AnswerWizard = nullptr;
    ExitAfterStart = true;
    TForm1& f = Start();
    EXPECT_TRUE(f.TrackOpen());
    ASSERT_FALSE(f.RecentFiles()->Entries().empty());
    std::string name;
    // GetTrackName fills name through its argument; the window title must contain it.
    f.Document()->GetTrackName(name);
    EXPECT_NE(f.windowTitle().toStdString().find(name), std::string::npos);
    // A new track asked for in such a run is cancelled rather than waiting for an answer.
    f.NewBtnClick();
    // In such a run, asking for a new track leaves no track open.
    EXPECT_FALSE(f.TrackOpen());
}
