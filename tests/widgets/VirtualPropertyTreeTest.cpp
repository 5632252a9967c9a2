// The property tree: the value texts of every row kind, and editing each kind through its
// editor ending in one change event with the row's tag and new value (or a message and no
// event for a refused number).
#include "widgets/VirtualPropertyTree.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"

#include "QtWarnings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace
{
struct VirtualPropertyTree : public ::testing::Test
{
    VirtualPropertyTree()
    {
        const int general = Rows.AddHeading("General");
        Rows.AddInteger("Laps", 3, general, 10, 10, 0);              // row 1
        Rows.AddText("Name", "Mudpit", general, 11, dtString);       // 2
        Rows.AddFloat("Gravity", 12, general, 20.0f, -20.0f, 9.81f); // 3
        Rows.AddBool("Night", false, general, 13);                   // 4
        Rows.AddText("Kind", "Short", general, 14, dtCombo);         // 5
        Rows.AddColor("Fog", 0x00030201u, general, 15);              // 6
        std::bitset<256> set;
        set[0] = set[2] = set[5] = true;
        Rows.AddCheckList("Bikes", 16, general, set);                                  // 7
        Rows.AddText("Map", "map.tga", general, 17, dtImage);                          // 8
        Rows.AddVector("Start", "X", general, 20, 100.0f, -100.0f, 1, 2, 3, "Z", "Y"); // 9..12
        Tree.Messages = &Box;
        Tree.Dialogs = &Files;
        Tree.OnDataChanged = [this](TDataType type, const TPropertyRow& row) {
            Changes.push_back({type, row});
        };
        Tree.OnFillComboList = [](int, std::vector<std::string>& list) {
            list = {"Short", "Long", "Endless"};
        };
        Tree.OnFillCheckList = [](int, std::vector<TCheckListItem>& list)
        {
            for (int i = 0; i < 6; ++i)
                list.push_back({"Bike " + std::to_string(i), false});
        };
        Tree.resize(400, 400);
        Tree.SetRows(Rows);
        Tree.show();
        Tree.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Tree));
    }
    // Focuses the row with that tag: its editor opens.
    template <typename T> T* Edit(int tag)
    {
        const TPropertyRow* row = Tree.FindRow(tag);
        const int index = int(row - Tree.Rows().Rows.data());
        Tree.setCurrentIndex({});
        QTest::qWait(10);
        Tree.setCurrentIndex(Tree.IndexOf(index, 0));
        QTest::qWait(10);
        // The shown editor; closed ones are hidden until they go.
        for (T* editor : Tree.viewport()->findChildren<T*>(Qt::FindDirectChildrenOnly))
            if (editor->isVisible())
                return editor;
        return nullptr;
    }

    TPropertyRows Rows;
    TVirtualPropertyTree Tree;
    TScriptedMsgBox Box;
    TScriptedFileDialogs Files;
    std::vector<std::pair<TDataType, TPropertyRow>> Changes;
};
} // namespace

TEST_F(VirtualPropertyTree, ValueTextsOfEveryKind)
{
    const std::vector<std::string> expected = {
        "",      "3",       "Mudpit", "9.810",   "False",
        "Short", "1, 2, 3", "0,2,5",  "map.tga", "[1.000,2.000,3.000]",
        "1.000", "2.000",   "3.000"};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Tree.ValueText(int(i)), expected[i]) << i;
    // Decimal rows: as many digits as give the float back, at least three decimals.
    for (const auto& [value, shown] :
         std::vector<std::pair<float, const char*>>{{111.1111f, "111.1111"},
                                                    {12345678.0f, "12345678.000"},
                                                    {0.0002f, "0.0002"},
                                                    {-4.5f, "-4.500"},
                                                    {-0.0f, "0.000"}})
    {
        TPropertyRow row;
        row.FloatValue = value;
        Tree.SetValue(12, row);
        EXPECT_EQ(Tree.ValueText(3), shown);
    }
    EXPECT_EQ(Tree.model()->headerData(0, Qt::Horizontal).toString(), "Property");
    EXPECT_EQ(Tree.model()->headerData(1, Qt::Horizontal).toString(), "Value");
}

TEST_F(VirtualPropertyTree, TypingANumberCommitsItOnceOrSaysWhyNot)
{
    auto* edit = Edit<QLineEdit>(10);
    ASSERT_NE(edit, nullptr);
    struct TCase
    {
        const char* Typed;
        const char* Message; // empty: accepted
    } cases[] = {{"11", "Value must be between 0 and 10"},
                 {"abc", "abc is not a valid number"},
                 {"7", ""},
                 {"7", ""}}; // the same text again: nothing
    int expectedChanges = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Typed);
        Box.Shown.clear();
        edit = Edit<QLineEdit>(10);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, c.Typed);
        QTest::keyClick(edit, Qt::Key_Return);
        if (*c.Message)
        {
            ASSERT_EQ(Box.Shown.size(), 1u);
            EXPECT_EQ(Box.Shown[0].Text, c.Message);
            EXPECT_EQ(Box.Shown[0].Caption, "Error");
        }
        else
            EXPECT_TRUE(Box.Shown.empty());
        if (std::string(c.Typed) == "7" && expectedChanges == 0)
            expectedChanges = 1;
        EXPECT_EQ(int(Changes.size()), expectedChanges);
    }
    ASSERT_EQ(Changes.size(), 1u);
    EXPECT_EQ(Changes[0].first, dtInteger);
    EXPECT_EQ(Changes[0].second.Tag, 10);
    EXPECT_EQ(Changes[0].second.IntValue, 7);
    EXPECT_EQ(Tree.FindRow(10)->IntValue, 7);

    // Escape leaves the row as it was: nothing changes and the editor shows its text again.
    edit = Edit<QLineEdit>(11);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "Swamp");
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(Changes.size(), 1u);
    EXPECT_EQ(Tree.FindRow(11)->Text, "Mudpit");
    edit = Edit<QLineEdit>(11);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Mudpit");
}

TEST_F(VirtualPropertyTree, EachEditorEndsInOneChangeWithTheRowsTagAndValue)
{
    // A decimal number, a vector component and a text through the text edit.
    for (const auto& [tag, typed] :
         std::vector<std::pair<int, const char*>>{{12, "1.62"}, {21, "-4.5"}, {11, "Swamp"}})
    {
        auto* edit = Edit<QLineEdit>(tag);
        ASSERT_NE(edit, nullptr) << tag;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    ASSERT_EQ(Changes.size(), 3u);
    EXPECT_FLOAT_EQ(Changes[0].second.FloatValue, 1.62f);
    EXPECT_EQ(Changes[1].second.Tag, 21);
    EXPECT_EQ(Tree.ValueText(9), "[1.000,-4.500,3.000]");
    EXPECT_EQ(Changes[2].second.Text, "Swamp");

    // A choice and a truth through the drop-down list.
    auto* combo = Edit<QComboBox>(14);
    ASSERT_NE(combo, nullptr);
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(Changes.size(), 4u);
    EXPECT_EQ(Changes[3].second.Tag, 14);
    EXPECT_EQ(Changes[3].second.IntValue, 1);
    EXPECT_EQ(Changes[3].second.Text, "Long");
    combo = Edit<QComboBox>(13);
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(Changes.size(), 5u);
    EXPECT_TRUE(Changes[4].second.BoolValue);

    // A check list: each click is one change.
    auto* list = Edit<QListWidget>(16);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 6);
    list->item(2)->setCheckState(Qt::Unchecked);
    ASSERT_EQ(Changes.size(), 6u);
    EXPECT_EQ(Changes[5].second.Tag, 16);
    EXPECT_EQ(Tree.ValueText(7), "0,5");

    // A colour and a picture through their buttons.
    Tree.ChooseColor = [](QColor& c)
    {
        c = QColor(10, 20, 30);
        return true;
    };
    QWidget* dialog = Edit<QWidget>(15);
    ASSERT_NE(dialog, nullptr);
    auto* button = dialog->findChild<QToolButton*>("PropertyDialogButton");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(Changes.size(), 7u);
    EXPECT_EQ(Changes[6].second.Color, 0x001e140au);
    EXPECT_EQ(Tree.ValueText(6), "10, 20, 30");

    Files.Answers = {"/tracks/art/new.tga"};
    Tree.OnDialogFilter = [](int tag, std::string& filter)
    {
        if (tag == 17)
            filter = "Pictures|*.tga";
    };
    dialog = Edit<QWidget>(17);
    ASSERT_NE(dialog, nullptr);
    button = dialog->findChild<QToolButton*>("PropertyDialogButton");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(Changes.size(), 8u);
    EXPECT_EQ(Changes[7].second.Tag, 17);
    EXPECT_EQ(Changes[7].second.Text, "/tracks/art/new.tga");
    ASSERT_EQ(Files.Requests.size(), 1u);
    EXPECT_EQ(Files.Requests[0].Filter, "Pictures|*.tga");
    EXPECT_EQ(Files.Requests[0].FileName, "map.tga");
}

// Owners refill the tree from what their model holds after each edit: the same rows with new
// values (the physics settings), or other rows (another object). Through every way an edit
// ends, the editor is let go once, Qt has nothing to complain about, and the tree keeps
// working.
TEST_F(VirtualPropertyTree, EditsEndCleanlyWhateverTheOwnerDoesWithTheRows)
{
    enum TRefill
    {
        None,
        SameRows,
        OtherRows
    };
    for (const TRefill refill : {None, SameRows, OtherRows})
    {
        SCOPED_TRACE(refill);
        TQtWarnings warnings;
        Tree.SetRows(Rows);
        Changes.clear();
        Tree.OnDataChanged = [&](TDataType type, const TPropertyRow& row)
        {
            Changes.push_back({type, row});
            if (refill == None)
                return;
            TPropertyRows now = Tree.Rows();
            if (refill == OtherRows)
                now.AddInteger("Added " + std::to_string(Changes.size()), 0, -1, 100, 10, 0);
            Tree.SetRows(now);
        };
        const auto type = [&](int tag, const char* text, int key)
        {
            auto* edit = Edit<QLineEdit>(tag);
            EXPECT_NE(edit, nullptr) << tag;
            if (!edit)
                return;
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
            QTest::keyClick(edit, Qt::Key(key));
            QTest::qWait(20);
        };

        type(10, "4", Qt::Key_Return); // a whole number and Enter
        EXPECT_TRUE(Tree.hasFocus());
        type(12, "2.5", Qt::Key_Tab); // the number box and Tab
        EXPECT_TRUE(Tree.hasFocus());
        type(10, "99", Qt::Key_Return); // refused: a message, no change
        EXPECT_EQ(Box.Shown.size(), 1u);
        type(11, "Bog", Qt::Key_Escape); // given up
        EXPECT_EQ(Tree.FindRow(11)->Text, "Mudpit");
        // Typed, then the mouse goes to another row: the text is taken on the way.
        auto* edit = Edit<QLineEdit>(11);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "Swamp");
        const QModelIndex other = Tree.IndexOf(int(Tree.FindRow(13) - Tree.Rows().Rows.data()), 0);
        QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {}, Tree.visualRect(other).center());
        QTest::qWait(20);
        auto* combo = Edit<QComboBox>(14); // a choice
        ASSERT_NE(combo, nullptr);
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::qWait(50);

        EXPECT_EQ(Changes.size(), 4u);
        EXPECT_EQ(Tree.FindRow(10)->IntValue, 4);
        EXPECT_FLOAT_EQ(Tree.FindRow(12)->FloatValue, 2.5f);
        EXPECT_EQ(Tree.FindRow(11)->Text, "Swamp");
        EXPECT_EQ(Tree.FindRow(14)->Text, "Long");
        EXPECT_EQ(warnings.Messages, std::vector<std::string>());
        Box.Shown.clear();
    }
}

TEST_F(VirtualPropertyTree, SetValueAndFindRowFollowTags)
{
    TPropertyRow value;
    value.IntValue = 9;
    Tree.SetValue(10, value);
    EXPECT_EQ(Tree.FindRow(10)->IntValue, 9);
    EXPECT_EQ(Tree.ValueText(1), "9");
    EXPECT_EQ(Tree.FindRow(99), nullptr);
    EXPECT_TRUE(Changes.empty()); // the owner's own change is not an edit
    Tree.Clear();
    EXPECT_EQ(Tree.Rows().Count(), 0);
    EXPECT_EQ(Tree.model()->rowCount(), 0);
}
