// The Objects page's property tree edits the selected object through the document.
#include "app/MainForm.h"
#include "core/Paths.h"
#include "scene/HovScene.h"
#include "track/HovTrackType.h"
#include "widgets/VirtualPropertyTree.h"

#include "TestUtil.h"
#include "app/MainWindowFixture.h"

#include <QComboBox>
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
    TVirtualPropertyTree& tree = *f.ObjectProperty;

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
