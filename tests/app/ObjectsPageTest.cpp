// The Objects page built without the main window, over the stadium sample: the selection
// kept by the window and changed through the page's context, placing a model (and undoing
// it), deleting, picking with a ray, the latches that follow the window's mouse mode, the
// object pads and the vehicle path.
#include "app/ObjectsPage.h"
#include "model/KexCustomModel.h"
#include "platform/PropertyRows.h"
#include "scene/HovScene.h"
#include "widgets/KexJoystick.h"
#include "widgets/VellButton.h"
#include "widgets/VirtualPropertyTree.h"

#include "app/SamplePageFixture.h"

#include <QAction>
#include <QComboBox>
#include <QTest>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
class ObjectsPageTest : public SamplePageTest<TObjectsPage>
{
protected:
    ObjectsPageTest()
    {
        // The window's part: it keeps the selection and the mouse mode and tells the page
        // when they changed (a mode it has already does nothing).
        TObjectsPageContext context;
        context.Document = &Doc;
        context.MsgBox = &Box;
        context.Dialogs = &Files;
        context.SelectedObject = [this] { return Selected; };
        context.SetSelectedObject = [this](int id)
        {
            Selected = id;
            Selections.push_back(id);
            Page.SelectionChanged(id);
        };
        context.MouseMode = [this] { return Mode; };
        context.SetMouseMode = [this](int mode)
        {
            Modes.push_back(mode);
            if (mode == Mode)
                return;
            Mode = mode;
            Page.MouseModeChanged(mode);
        };
        context.SetTopDown = [this](bool on) { TopDown = on; };
        context.HoldRepeat = [this](int kind, bool held) { Holds.push_back({kind, held}); };
        Page.SetContext(context);
    }

    const THOVScene& Scene() const { return *Doc.Scene(); }
    const TSceneObject& SelectedOne() const
    {
        return *Scene().Object(Selected - TrackIds::SceneObjectBase);
    }
    float RowValue(int row) const
    {
        const TPropertyRow* r = Page.ObjectProperty->FindRow(TrackIds::OwnerSceneObject + row);
        EXPECT_NE(r, nullptr);
        return r ? float(r->FloatValue) : 0.0f;
    }
    static void Click(QWidget* button)
    {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    int Selected = -1;
    std::vector<int> Selections;
    int Mode = MouseModes::Select;
    std::vector<int> Modes;
    bool TopDown = false;
    std::vector<std::pair<int, bool>> Holds;
};
} // namespace

TEST_F(ObjectsPageTest, OpeningListsTheObjectsAndSelectsTheFirstThroughTheWindow)
{
    // No track: nothing to place or select.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Page.PlaceBtn, Page.ManPlaceBtn, Page.PartListBtn, Page.SwapSelectedBtn,
             Page.PropsDeleteBtn, Page.PropsLocateBtn, Page.PropsEditVehPathBtn})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    if (!Open("kexTestSX.pak"))
        GTEST_SKIP() << "no sample track";
    ASSERT_GT(Scene().ObjectCount(), 2);
    EXPECT_EQ(Page.ModelSelectBox->count(), Scene().ObjectCount());
    EXPECT_TRUE(Page.PlaceBtn->isEnabled());
    EXPECT_GE(Page.ModelChoiceBox->findText("haybale"), 0);
    // The first object, selected in the document and kept by the window.
    ASSERT_EQ(Selected, Page.ModelSelectBox->itemData(0).toInt());
    ASSERT_GE(Selected, TrackIds::SceneObjectBase);
    EXPECT_EQ(Doc.GetSelectedObject(), Selected);
    EXPECT_EQ(Page.ModelSelectBox->currentIndex(), 0);
    EXPECT_TRUE(Page.PropsDeleteBtn->isEnabled());
    EXPECT_FLOAT_EQ(RowValue(THOVScene::orPosition), SelectedOne().Position.x);

    // Choosing another entry selects it the same way.
    Page.ModelSelectBox->setCurrentIndex(2);
    Q_EMIT Page.ModelSelectBox->activated(2);
    const int third = Page.ModelSelectBox->itemData(2).toInt();
    EXPECT_EQ(Selected, third);
    EXPECT_EQ(Doc.GetSelectedObject(), third);
    EXPECT_EQ(Page.ModelSelectBox->currentIndex(), 2);
    EXPECT_FLOAT_EQ(RowValue(THOVScene::orPosition), SelectedOne().Position.x);
}

TEST_F(ObjectsPageTest, PlacingAModelAddsASelectedObjectWhichUndoesAndRedoes)
{
    if (!Open("kexTestSX.pak"))
        GTEST_SKIP() << "no sample track";
    const int objects = Scene().ObjectCount();
    Page.ModelChoiceBox->setCurrentIndex(Page.ModelChoiceBox->findText("haybale"));
    Click(Page.PlaceBtn);
    EXPECT_EQ(Mode, MouseModes::Place);
    Page.PlaceAt({300.0f, 20.0f, 320.0f});
    ASSERT_EQ(Scene().ObjectCount(), objects + 1);
    EXPECT_EQ(Scene().Object(objects)->Name, "haybale");
    EXPECT_EQ(Page.ModelSelectBox->count(), objects + 1);
    EXPECT_EQ(Selected, TrackIds::SceneObjectBase + objects);
    EXPECT_EQ(Page.ModelSelectBox->currentData().toInt(), Selected);

    // Undo and redo reach the page through the document's change: the list follows.
    ASSERT_TRUE(Doc.UndoLast());
    EXPECT_EQ(Scene().ObjectCount(), objects);
    EXPECT_EQ(Page.ModelSelectBox->count(), objects);
    EXPECT_EQ(Page.ModelSelectBox->findData(TrackIds::SceneObjectBase + objects), -1);
    ASSERT_TRUE(Doc.RedoLast());
    EXPECT_EQ(Page.ModelSelectBox->count(), objects + 1);

    // The window's mode leaves placing: Place lets go without asking the window again.
    Modes.clear();
    Mode = MouseModes::Select;
    Page.MouseModeChanged(MouseModes::Select);
    EXPECT_FALSE(Page.PlaceBtn->Latched());
    EXPECT_TRUE(Modes.empty());
    Page.MouseModeChanged(MouseModes::Place);
    EXPECT_TRUE(Page.PlaceBtn->Latched());
    EXPECT_TRUE(Modes.empty());
}

TEST_F(ObjectsPageTest, DeleteRemovesTheSelectionAndTheKeyOnlyInTheSelectMode)
{
    if (!Open("kexTestSX.pak"))
        GTEST_SKIP() << "no sample track";
    const int objects = Scene().ObjectCount();
    Click(Page.PropsDeleteBtn);
    EXPECT_EQ(Scene().ObjectCount(), objects - 1);
    EXPECT_EQ(Page.ModelSelectBox->count(), objects - 1);
    EXPECT_EQ(Selected, -1);
    EXPECT_FALSE(Page.PropsDeleteBtn->isEnabled());

    // The Delete key: not while placing, nor during a ride.
    Page.ModelSelectBox->setCurrentIndex(0);
    Q_EMIT Page.ModelSelectBox->activated(0);
    ASSERT_GE(Selected, 0);
    Mode = MouseModes::Place;
    Page.DeleteSelectionKey->trigger();
    Mode = MouseModes::Select;
    Page.EditingChanged(false);
    Page.DeleteSelectionKey->trigger();
    EXPECT_EQ(Scene().ObjectCount(), objects - 1);
    Page.EditingChanged(true);
    Page.DeleteSelectionKey->trigger();
    EXPECT_EQ(Scene().ObjectCount(), objects - 2);
}

TEST_F(ObjectsPageTest, ARayPicksTheObjectItHitsOnceAndAMissSelectsNothing)
{
    if (!Open("kexTestSX.pak"))
        GTEST_SKIP() << "no sample track";
    // An object a ray straight down onto the middle of its box picks.
    int id = -1;
    TVector3f origin;
    for (int i = Scene().ObjectCount() - 1; i > 0 && id < 0; --i)
    {
        const TSceneObject& o = *Scene().Object(i);
        if (!o.Model)
            continue;
        TVector3f min, max;
        o.Model->GetBounds(min, max);
        origin = Vec3TransformCoord((min + max) * 0.5f, o.World) + TVector3f{0, 400, 0};
        int hit = 0;
        if (Doc.PickObject(hit, origin, {0, -1, 0}) && hit == TrackIds::SceneObjectBase + i)
            id = hit;
    }
    ASSERT_GT(id, TrackIds::SceneObjectBase) << "no object to pick";
    ASSERT_NE(Selected, id);
    Page.PickRay(origin, {0, -1, 0}, false, false);
    EXPECT_EQ(Selected, id);
    EXPECT_EQ(Doc.GetSelectedObject(), id);
    // The same object again is no new selection.
    const size_t told = Selections.size();
    Page.PickRay(origin, {0, -1, 0}, false, false);
    EXPECT_EQ(Selections.size(), told);
    // Up into the sky: nothing.
    Page.PickRay(origin, {0, 1, 0}, false, false);
    EXPECT_EQ(Selected, -1);
    EXPECT_EQ(Page.ModelSelectBox->currentIndex(), -1);
    EXPECT_FALSE(Page.PropsDeleteBtn->isEnabled());
}

TEST_F(ObjectsPageTest, ThePadsHoldTheWindowsTimerAndThePropertiesFollowTheMoveAndItsUndo)
{
    if (!Open("kexTestSX.pak"))
        GTEST_SKIP() << "no sample track";
    // (The object is looked up each time: an undo puts the scene's objects back anew.)
    const int index = Selected - TrackIds::SceneObjectBase;
    const auto position = [&] { return Scene().Object(index)->Position; };
    const float x = position().x;
    // The position pad held at its left edge: a step each tick along +x.
    QTest::mousePress(Page.PositionJoystick, Qt::LeftButton, {}, {0, 21});
    ASSERT_FALSE(Holds.empty());
    EXPECT_EQ(Holds.back(), std::make_pair(1, true));
    Page.JoystickTick(1);
    Page.JoystickTick(1);
    QTest::mouseRelease(Page.PositionJoystick, Qt::LeftButton, {}, {0, 21});
    EXPECT_EQ(Holds.back(), std::make_pair(1, false));
    ASSERT_GT(position().x, x + 3.0f);
    EXPECT_FLOAT_EQ(RowValue(THOVScene::orPosition), position().x);
    EXPECT_TRUE(
        Page.ModelSelectBox->currentText().contains(QString::number(std::lround(position().x))))
        << Page.ModelSelectBox->currentText().toStdString();
    // Nudge mode takes smaller steps; the nudge key raises the selection.
    const float y = position().y;
    Page.NudgeHeight(4.0f);
    EXPECT_NEAR(position().y, y + 1.0f, 1e-3f);
    Click(Page.NudgeBtn);
    Page.NudgeHeight(4.0f);
    EXPECT_NEAR(position().y, y + 1.2f, 1e-3f);
    // Taken back, the tree shows where the object is again.
    while (position().x != x && Doc.UndoLast())
    {
    }
    EXPECT_FLOAT_EQ(position().x, x);
    EXPECT_FLOAT_EQ(RowValue(THOVScene::orPosition), x);
}

TEST_F(ObjectsPageTest, AVehiclePathIsEditedInItsModeAndGoesToTheDocument)
{
    if (!Open("kexTestSX.pak"))
        GTEST_SKIP() << "no sample track";
    Click(Page.PlaceBtn);
    Click(Page.PropsEditVehPathBtn);
    EXPECT_EQ(Mode, MouseModes::CameraPath);
    EXPECT_FALSE(Page.PlaceBtn->Latched());
    // A press near a point moves it; elsewhere it adds one; a drag moves the one pressed.
    Page.PathPointAt({100, 0, 100});
    Page.PathPointAt({200, 0, 100});
    Page.PathPointAt({201, 0, 100});
    ASSERT_EQ(Page.CameraPath().Count(), 2);
    EXPECT_FLOAT_EQ(Page.CameraPath().Point(1)->A, 201.0f);
    EXPECT_TRUE(Page.DragPathPoint({220, 0, 140}));
    EXPECT_TRUE(Page.PathPointNear({220, 0, 140}));
    Page.EndPathDrag();
    EXPECT_FALSE(Page.DragPathPoint({300, 0, 140}));
    EXPECT_FALSE(Page.PathPointNear({300, 0, 140}));

    // Saved (the document asks for its name), the mode ends.
    Box.Answers.push_back(true);
    Page.SavePath();
    ASSERT_FALSE(Box.Shown.empty());
    EXPECT_EQ(Box.Shown.back().Caption, "Save spline file?");
    EXPECT_TRUE(Doc.IsModified());
    EXPECT_FALSE(Page.PropsEditVehPathBtn->Latched());
    EXPECT_EQ(Mode, MouseModes::Select);
}
