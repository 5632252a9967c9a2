// The Eco System page built without the main window, over the sample tracks: choosing an
// eco-system and a kind of tree, the tree buttons and the window's mouse mode, planting and
// clearing at ground points (and undoing it), the tree count, and the eco-system files.
#include "app/EcoSystemPage.h"
#include "scene/HovEsbFile.h"
#include "terrain/OstTerrain.h"
#include "widgets/NumInp.h"
#include "widgets/VellButton.h"

#include "app/SamplePageFixture.h"

#include <QComboBox>
#include <QSlider>
#include <QTest>

#include <vector>

namespace
{
class EcoSystemPageTest : public SamplePageTest<TEcoSystemPage>
{
protected:
    EcoSystemPageTest()
    {
        TEcoSystemPageContext context;
        context.Document = &Doc;
        context.MsgBox = &Box;
        context.Dialogs = &Files;
        // The window's mouse mode: a change to the mode it has does nothing.
        context.SetMouseMode = [this](int mode)
        {
            Modes.push_back(mode);
            if (mode == Mode)
                return;
            Mode = mode;
            Page.MouseModeChanged(mode);
        };
        context.SelectedTile = [] { return QPoint(1, 0); };
        Page.SetContext(context);
    }

    // Chooses the sample eco-system among the resources, as the author does in its list.
    void ChooseForest()
    {
        const int forest = Page.EcoSystemFileBox->findText("NatForest.esb");
        ASSERT_GT(forest, 0);
        Page.EcoSystemFileBox->setCurrentIndex(forest);
        Q_EMIT Page.EcoSystemFileBox->activated(forest);
    }
    // The middle of the terrain, on the ground.
    TVector3f Middle() const
    {
        const TOstTerrain& t = *Doc.Terrain();
        const float x = t.SectionSize() * float(t.SectionsX()) / 2.0f;
        const float z = t.SectionSize() * float(t.SectionsY()) / 2.0f;
        return {x, t.GetHeight(x, z), z};
    }
    static void Click(TVellButton* button)
    {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    int Mode = MouseModes::Select;
    std::vector<int> Modes;
};
} // namespace

TEST_F(EcoSystemPageTest, ATrackWithoutTreesChoosesItsEcoSystemAndTheKindToPlant)
{
    // No track: nothing to use.
    EXPECT_FALSE(Page.findChild<QWidget*>("EcoGroup")->isEnabled());
    if (!Open("kexTestSX.pak"))
        GTEST_SKIP() << "no sample track";
    EXPECT_TRUE(Page.findChild<QWidget*>("EcoGroup")->isEnabled());
    ASSERT_EQ(Doc.GetTreeTypeCount(), 0);
    EXPECT_EQ(Page.EcoSystemList->count(), 0);
    EXPECT_EQ(Page.EcoSystemFileBox->itemText(0), "(choose an eco-system)");
    EXPECT_EQ(Page.TreeCountEdit->AsLongint(), 0);

    ChooseForest();
    ASSERT_EQ(Page.EcoSystemList->count(), 2);
    EXPECT_EQ(Page.EcoSystemFileBox->currentIndex(), 0);
    EXPECT_EQ(Page.EcoSystemFileBox->currentText(), "(the track's eco-system)");
    EXPECT_EQ(Page.EcoSystemList->itemText(1), "EcoBroadleaf");
    Page.EcoSystemList->setCurrentIndex(1);
    Q_EMIT Page.EcoSystemList->activated(1);
    EXPECT_EQ(Doc.EcoSystem()->CurrentDef, 1);
}

TEST_F(EcoSystemPageTest, TheTreeButtonsLetGoOfEachOtherAndFollowTheWindowsMouseMode)
{
    if (!Open("kexTestSX.pak"))
        GTEST_SKIP() << "no sample track";
    Click(Page.AddTreeBtn);
    EXPECT_EQ(Mode, MouseModes::Trees);
    EXPECT_TRUE(Page.Planting());
    // Delete takes over from Add in the same mode.
    Click(Page.DeleteTreeBtn);
    EXPECT_FALSE(Page.AddTreeBtn->Latched());
    EXPECT_TRUE(Page.DeleteTreeBtn->Latched());
    EXPECT_EQ(Mode, MouseModes::Trees);
    EXPECT_FALSE(Page.Planting());
    // Letting go of it ends the mode.
    Click(Page.DeleteTreeBtn);
    EXPECT_EQ(Mode, MouseModes::Select);
    // Another mode of the window (Escape, another page's button) lets go of the buttons
    // without asking the window back.
    Click(Page.AddTreeBtn);
    Modes.clear();
    Mode = MouseModes::Place;
    Page.MouseModeChanged(MouseModes::Place);
    EXPECT_FALSE(Page.AddTreeBtn->Latched());
    EXPECT_FALSE(Page.DeleteTreeBtn->Latched());
    EXPECT_TRUE(Modes.empty());
}

TEST_F(EcoSystemPageTest, ClicksAndDragsPlantAndClearTreesWhichUndoes)
{
    if (!Open("kexTestSX.pak"))
        GTEST_SKIP() << "no sample track";
    ChooseForest();
    const TVector3f at = Middle();
    const float spacing = float(Page.TreeSpacing->value());
    Click(Page.AddTreeBtn);

    Page.TreeAt(at, false);
    ASSERT_EQ(Doc.GetTreeCount(), 1);
    EXPECT_EQ(Page.TreeCountEdit->AsLongint(), 1);
    // A drag plants again only once it has gone the spacing.
    Page.TreeAt(at + TVector3f{spacing / 2, 0, 0}, true);
    EXPECT_EQ(Doc.GetTreeCount(), 1);
    Page.TreeAt(at + TVector3f{spacing * 3, 0, 0}, true);
    EXPECT_EQ(Doc.GetTreeCount(), 2);
    EXPECT_EQ(Page.TreeCountEdit->AsLongint(), 2);

    // Delete mode clears the first tree; undo brings it back, and the count follows.
    Click(Page.DeleteTreeBtn);
    Page.TreeAt(at, false);
    EXPECT_EQ(Doc.GetTreeCount(), 1);
    EXPECT_EQ(Page.TreeCountEdit->AsLongint(), 1);
    ASSERT_TRUE(Doc.UndoLast());
    EXPECT_EQ(Doc.GetTreeCount(), 2);
    EXPECT_EQ(Page.TreeCountEdit->AsLongint(), 2);
    ASSERT_TRUE(Doc.UndoLast());
    EXPECT_EQ(Page.TreeCountEdit->AsLongint(), 1);
    EXPECT_TRUE(Box.Shown.empty()) << Box.Shown.front().Text;
}

TEST_F(EcoSystemPageTest, TheTreeCountThinsTheTreesOutOnlyWhenTheQuestionIsAnsweredYes)
{
    if (!Open("kexTestNat.pak"))
        GTEST_SKIP() << "no sample track";
    const int trees = Doc.GetTreeCount();
    ASSERT_GT(trees, 100);
    EXPECT_EQ(Page.TreeCountEdit->AsLongint(), trees);
    EXPECT_EQ(Page.EcoSystemFileBox->itemText(0), "(the track's eco-system)");

    const struct
    {
        bool Yes;
        int Kept;
    } cases[] = {{false, trees}, {true, 100}};
    for (const auto& c : cases)
    {
        Box.Shown.clear();
        Box.Answers.push_back(c.Yes);
        Page.TreeCountEdit->setText("100");
        QTest::keyClick(Page.TreeCountEdit, Qt::Key_Return);
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(Box.Shown[0].Caption, "Reduce Tree count");
        EXPECT_EQ(Doc.GetTreeCount(), c.Kept);
        EXPECT_EQ(Page.TreeCountEdit->AsLongint(), c.Kept);
    }
    // Taken back, the trees are all there again.
    ASSERT_TRUE(Doc.UndoLast());
    EXPECT_EQ(Page.TreeCountEdit->AsLongint(), trees);
}

TEST_F(EcoSystemPageTest, AnExportedEcoSystemImportsIntoAnotherTrack)
{
    if (!Open("kexTestNat.pak"))
        GTEST_SKIP() << "no sample track";
    const int types = Doc.GetTreeTypeCount();
    ASSERT_GT(types, 0);
    std::string first;
    Doc.GetTreeTypeName(0, first);
    // A name without an extension becomes an .esb file; .txt writes the text form.
    Files.Answers = {Dir.File("forest"), Dir.File("forest.txt"), ""};
    Click(Page.ExportEcoBtn);
    Click(Page.ExportEcoBtn);
    Click(Page.ExportEcoBtn); // cancelled
    ASSERT_EQ(Files.Requests.size(), 3u);
    EXPECT_EQ(Files.Requests[0].Title, "Save Eco System");
    ASSERT_TRUE(FileExists(Dir.File("forest.esb")));
    EXPECT_FALSE(FileExists(Dir.File("forest")));
    // The text form: the trees, one a line after their count.
    EXPECT_EQ(
        ReadFileText(Dir.File("forest.txt")).rfind(std::to_string(Doc.GetTreeCount()) + "\r\n", 0),
        0u);

    ASSERT_TRUE(Open("kexTestSX.pak"));
    ASSERT_EQ(Page.EcoSystemList->count(), 0);
    Files.Answers = {Dir.File("forest.esb")};
    Click(Page.ImportEcoBtn);
    EXPECT_EQ(Files.Requests.back().Title, "Load Eco System");
    EXPECT_TRUE(Files.Requests.back().MustExist);
    ASSERT_EQ(Page.EcoSystemList->count(), types);
    EXPECT_EQ(Page.EcoSystemList->itemText(0).toStdString(), first);
    EXPECT_EQ(Page.EcoSystemFileBox->itemText(0), "(the track's eco-system)");
}
