// The property trees: the Objects page's edits the selected object through the document, the
// Options page's the ride's physics settings, which its buttons save and load.
#include "app/MainForm.h"
#include "app/ObjectsPage.h"
#include "core/Paths.h"
#include "ride/KexPhysicsRows.h"
#include "ride/KexPlayer.h"
#include "scene/HovScene.h"
#include "track/HovTrackType.h"
#include "widgets/VirtualPropertyTree.h"

#include "QtWarnings.h"
#include "TestUtil.h"
#include "app/MainWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

namespace
{
int RowIndex(const TVirtualPropertyTree& tree, int tag)
{
    const auto& rows = tree.Rows().Rows;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Tag == tag)
            return int(i);
    return -1;
}
} // namespace

TEST_F(MainWindowTest, ThePropertyTreeEditsTheSelectedObjectAndShowsWhatItHolds)
{
    const std::string sample = ProgramFolder() + "tracks/kexTestSX.pak";
    if (!FileExists(sample))
        GTEST_SKIP() << "no sample track";
    const std::string track = Dir.MakeDir("work") + "/kexTestSX.pak";
    std::filesystem::copy_file(sample, track);
    TForm1& f = Start();
    ASSERT_TRUE(f.OpenTrackFile(track));
    ASSERT_GE(f.SelectedObject(), TrackIds::SceneObjectBase);
    const TSceneObject& object =
        *f.Document()->Scene()->Object(f.SelectedObject() - TrackIds::SceneObjectBase);
    TVirtualPropertyTree& tree = *f.ObjectsPage()->ObjectProperty;

    // The type's choices come from the document; choosing one changes the object.
    const int type = RowIndex(tree, TrackIds::OwnerSceneObject + THOVScene::orType);
    ASSERT_GE(type, 0);
    std::vector<std::string> choices;
    tree.OnFillComboList(TrackIds::OwnerSceneObject + THOVScene::orType, choices);
    EXPECT_EQ(choices, THOVScene::ObjectRoles());
    ASSERT_TRUE(tree.CommitChoice(type, 3, "Waypoint"));
    EXPECT_EQ(object.ObjType, "Waypoint");
    EXPECT_TRUE(f.Document()->IsModified());
    EXPECT_TRUE(f.windowTitle().endsWith('*'));

    // A position typed in moves it; text that is no number is refused and the row keeps the
    // value the object has.
    const int x = RowIndex(tree, TrackIds::OwnerSceneObject + THOVScene::orPosition);
    ASSERT_GE(x, 0);
    ASSERT_TRUE(tree.CommitText(x, "123.5"));
    EXPECT_FLOAT_EQ(object.Position.x, 123.5f);
    EXPECT_FALSE(tree.CommitText(x, "abc"));
    EXPECT_FLOAT_EQ(object.Position.x, 123.5f);
    EXPECT_FLOAT_EQ(tree.Rows().Rows[size_t(x)].FloatValue, 123.5f);
}

TEST_F(MainWindowTest, ThePhysicsTreeEditsTheRideSettingsWhichTheButtonsSaveAndLoad)
{
    TForm1& f = Start();
    TVirtualPropertyTree& tree = *f.PhysicsProperties;
    TKexPlayer& player = *f.Document()->Player();
    const int torque = RowIndex(tree, TrackIds::OwnerPlayer + physicsrows::PlayerId::EngineTorque);
    const int gravity =
        RowIndex(tree, TrackIds::OwnerPhysicsManager + physicsrows::SceneId::Gravity);
    const int rearTravel =
        RowIndex(tree, TrackIds::OwnerPlayer + physicsrows::PlayerId::RearWheels);
    ASSERT_GE(torque, 0);
    ASSERT_GE(gravity, 0);
    ASSERT_GE(rearTravel, 0);
    EXPECT_EQ(tree.ValueText(torque), "140.000");

    // Typed values reach the settings; an axle's value goes to both its wheels; a value out
    // of range is refused and the tree keeps what the settings hold.
    ASSERT_TRUE(tree.CommitText(torque, "175"));
    EXPECT_EQ(player.Vehicle().Engine.MaxTorque, 175.0f);
    ASSERT_TRUE(tree.CommitText(rearTravel, "0.45"));
    EXPECT_FLOAT_EQ(player.Vehicle().Settings.Wheels[2].Travel, 0.45f);
    EXPECT_FLOAT_EQ(player.Vehicle().Settings.Wheels[3].Travel, 0.45f);
    EXPECT_FLOAT_EQ(player.Vehicle().Settings.Wheels[0].Travel, 0.5f); // as measured
    tree.CommitText(torque, "20000");
    EXPECT_EQ(player.Vehicle().Engine.MaxTorque, 175.0f);
    ASSERT_EQ(Box.Shown.size(), 1u); // in the program's message box
    EXPECT_EQ(Box.Shown[0].Caption, "Error");
    Box.Shown.clear();
    EXPECT_EQ(tree.ValueText(torque), "175.000");

    // Save through the Options page's button and its dialog.
    auto* save = f.findChild<QPushButton*>("SavePhysicsBtn");
    auto* load = f.findChild<QPushButton*>("LoadPhysicsBtn");
    ASSERT_NE(save, nullptr);
    ASSERT_NE(load, nullptr);
    const std::string file = Dir.File("myride");
    Dialogs.Answers.push_back(file);
    save->click();
    QApplication::processEvents();
    ASSERT_TRUE(FileExists(file + ".kex"));
    EXPECT_EQ(Dialogs.Requests.back().Title, "Save physics data to file..");
    EXPECT_EQ(Dialogs.Requests.back().Filter, "ZE2 physics data file|*.kex");

    // Change it, then load the file again: the settings and the tree come back.
    ASSERT_TRUE(tree.CommitText(torque, "120"));
    Dialogs.Answers.push_back(file + ".kex");
    load->click();
    QApplication::processEvents();
    EXPECT_EQ(Dialogs.Requests.back().Title, "Load a physics data file..");
    EXPECT_EQ(player.Vehicle().Engine.MaxTorque, 175.0f);
    EXPECT_EQ(tree.ValueText(torque), "175.000");
    EXPECT_FLOAT_EQ(player.Vehicle().Settings.Wheels[3].Travel, 0.45f);
    EXPECT_TRUE(Box.Shown.empty());
}

// Typed into the trees' own editors as an author does: each tree shows what its owner holds
// after every edit (the physics tree is filled again), a refused value is told in the
// program's message box, and Qt finds nothing wrong with how the editors come and go.
TEST_F(MainWindowTest, TypingIntoThePropertyTreesLeavesQtNothingToWarnAbout)
{
    const std::string track = SampleTrack("kexTestSX.pak");
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    TForm1& f = Start();
    ASSERT_TRUE(f.OpenTrackFile(track));
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    TQtWarnings warnings;

    // Opens the value editor of the row with that tag, types and ends with key.
    const auto type = [&](TVirtualPropertyTree& tree, int tag, const char* text, Qt::Key key)
    {
        const int row = RowIndex(tree, tag);
        ASSERT_GE(row, 0) << tag;
        tree.scrollTo(tree.IndexOf(row, 1));
        tree.setCurrentIndex(tree.IndexOf(row, 0));
        QTest::qWait(20);
        auto* edit = qobject_cast<QLineEdit*>(tree.indexWidget(tree.IndexOf(row, 1)));
        ASSERT_NE(edit, nullptr) << tag;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, key);
        QTest::qWait(20);
    };

    for (int i = 0; i < f.RightPages->count(); ++i)
        if (f.RightPages->tabText(i).contains("Options"))
            f.RightPages->setCurrentIndex(i);
    TVirtualPropertyTree& physics = *f.PhysicsProperties;
    TKexPlayer& player = *f.Document()->Player();
    const int torque = TrackIds::OwnerPlayer + physicsrows::PlayerId::EngineTorque;
    type(physics, torque, "175", Qt::Key_Return);
    EXPECT_EQ(player.Vehicle().Engine.MaxTorque, 175.0f);
    type(physics, torque, "150", Qt::Key_Tab);
    EXPECT_EQ(player.Vehicle().Engine.MaxTorque, 150.0f);
    type(physics, torque, "20000", Qt::Key_Return);
    EXPECT_EQ(player.Vehicle().Engine.MaxTorque, 150.0f);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Caption, "Error");
    type(physics, torque, "99", Qt::Key_Escape);
    EXPECT_EQ(player.Vehicle().Engine.MaxTorque, 150.0f);

    f.RightPages->setCurrentIndex(0);
    TVirtualPropertyTree& object = *f.ObjectsPage()->ObjectProperty;
    const TSceneObject& selected =
        *f.Document()->Scene()->Object(f.SelectedObject() - TrackIds::SceneObjectBase);
    type(object, TrackIds::OwnerSceneObject + THOVScene::orPosition, "321.5", Qt::Key_Return);
    EXPECT_FLOAT_EQ(selected.Position.x, 321.5f);
    QTest::qWait(50);
    EXPECT_EQ(warnings.Messages, std::vector<std::string>());
}
