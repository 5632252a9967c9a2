// The main window driven as a track author drives it: through its buttons, the render panel,
// the pages and the keys.
#include "app/EcoSystemPage.h"
#include "app/HovNewTrack.h"
#include "app/KexLogForm.h"
#include "app/KexNavigationForm.h"
#include "app/MainForm.h"
#include "app/ManualPlacement.h"
#include "app/ObjectsPage.h"
#include "app/OpenTrackWizard.h"
#include "app/OptionsPage.h"
#include "app/PhotoWizard.h"
#include "app/TerrainPage.h"
#include "app/VellDXPanel.h"
#include "archive/KexResManager.h"
#include "codec/VellqTarga.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "model/KexCustomModel.h"
#include "platform/MostRecentlyUsed.h"
#include "render/TrackDrawing.h"
#include "ride/KexParticleSystem.h"
#include "ride/KexPlayer.h"
#include "scene/HovScene.h"
#include "scene/HovToyFile.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/TrackEdits.h"
#include "widgets/KexJoystick.h"
#include "widgets/NumInp.h"
#include "widgets/VellButton.h"
#include "widgets/VellPanel.h"
#include "widgets/VirtualPropertyTree.h"

#include "TestUtil.h"
#include "app/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

namespace
{
void Pump(int milliseconds = 0)
{
    QTest::qWait(milliseconds);
    QApplication::processEvents();
}

QWidget* ToolBarButton(TForm1& f, QAction* action)
{
    return f.findChild<QToolBar*>("MainToolBar")->widgetForAction(action);
}

void Click(QWidget* widget, QPoint at = {})
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    Pump();
}

// Where the middle of an object's box shows on the panel; false when off screen.
bool ScreenPoint(TVellDXPanel& panel, const TSceneObject& o, QPoint& at)
{
    TVector3f min, max;
    o.Model->GetBounds(min, max);
    const TVector3f centre = Vec3TransformCoord((min + max) * 0.5f, o.World);
    int x = 0, y = 0;
    panel.ProjectPoint(centre, x, y);
    at = {x, y};
    return x > 5 && y > 5 && x < panel.width() - 5 && y < panel.height() - 5;
}

// Objects the panel shows whose click picks them (the nearest-last rule of the picker).
std::vector<std::pair<int, QPoint>> ClickableObjects(TForm1& f)
{
    std::vector<std::pair<int, QPoint>> found;
    const THOVScene* scene = f.Document()->Scene();
    for (int i = 0; i < scene->ObjectCount(); ++i)
    {
        QPoint at;
        if (!scene->Object(i)->Model || !ScreenPoint(*f.DXPanel(), *scene->Object(i), at))
            continue;
        TVector3f origin, direction;
        int id = 0;
        if (f.DXPanel()->ScreenRay(at.x(), at.y(), origin, direction) &&
            f.Document()->PickObject(id, origin, direction) && id == TrackIds::SceneObjectBase + i)
            found.push_back({id, at});
    }
    return found;
}

std::string SampleCopy(TTempDir& dir)
{
    const std::string sample = ProgramFolder() + "tracks/kexTestSX.pak";
    if (!FileExists(sample))
        return {};
    const std::string copy = dir.MakeDir("work") + "/kexTestSX.pak";
    std::filesystem::copy_file(sample, copy);
    return copy;
}

const TSceneObject* FindAt(const THOVScene& scene, float x, float z, const std::string& name = {})
{
    for (int i = 0; i < scene.ObjectCount(); ++i)
    {
        const TSceneObject* o = scene.Object(i);
        if (std::fabs(o->Position.x - x) < 0.01f && std::fabs(o->Position.z - z) < 0.01f &&
            (name.empty() || o->Name == name))
            return o;
    }
    return nullptr;
}
} // namespace

TEST_F(MainWindowTest, AnAuthorsDayOpenSelectNudgeDeletePlaceReshapePackAndReopen)
{
    const std::string track = SampleCopy(Dir);
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    TForm1& f = Start();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    TVellDXPanel& panel = *f.DXPanel();

    // Open through the tool bar's Open button and its dialog.
    Dialogs.Answers.push_back(track);
    Click(ToolBarButton(f, f.OpenBtn));
    ASSERT_TRUE(f.TrackOpen());
    ASSERT_FALSE(Dialogs.Requests.empty());
    EXPECT_EQ(Dialogs.Requests.back().Title, "Hovrax Track File");
    EXPECT_TRUE(Dialogs.Requests.back().MustExist);
    THOVScene& scene = *f.Document()->Scene();
    const int objects = scene.ObjectCount();
    ASSERT_GT(objects, 2);
    // With a track open the ride can start.
    EXPECT_TRUE(f.findChild<QWidget*>("PLAYBTN")->isEnabled());
    EXPECT_EQ(f.ObjectsPage()->ModelSelectBox->count(), objects);
    Pump(50);

    // The view shows the shadows the sun throws from the objects: a snapshot is darker on the
    // ground behind them than one with the view's shadows off, and lighter nowhere.
    {
        EXPECT_TRUE(panel.ShadowsOn);
        // Still pictures: the effect previews and the emitters, which play from frame to
        // frame, are left out for the comparison.
        TKexParticleSystem& particles = *f.Document()->ParticleSystem();
        const int previews[2] = {particles.DustPreview, particles.GrassPreview};
        particles.DustPreview = particles.GrassPreview = -1;
        std::vector<int> effects;
        THovToyFile& environment = *f.Document()->Environment();
        for (int i = 0; i < environment.EmitterCount(); ++i)
        {
            effects.push_back(environment.Emitter(i)->EffectIndex);
            environment.Emitter(i)->EffectIndex = -1;
        }
        QImage snap[2];
        for (const bool shadows : {true, false})
        {
            panel.ShadowsOn = shadows;
            const std::string file = Dir.File(shadows ? "shaded.png" : "plain.png");
            std::string error;
            ASSERT_TRUE(TakeSnapshot(panel, 320, 240, file, error)) << error;
            ASSERT_TRUE(snap[shadows].load(QString::fromStdString(file)));
        }
        panel.ShadowsOn = true;
        int darker = 0, lighter = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
            {
                const int d =
                    snap[0].pixelColor(x, y).lightness() - snap[1].pixelColor(x, y).lightness();
                darker += d > 6;
                lighter += d < -6;
            }
        EXPECT_GT(darker, 30);
        EXPECT_EQ(lighter, 0);
        particles.DustPreview = previews[0];
        particles.GrassPreview = previews[1];
        for (int i = 0; i < environment.EmitterCount(); ++i)
            environment.Emitter(i)->EffectIndex = effects[size_t(i)];
    }

    // Select an object by clicking it in the view.
    auto clickable = ClickableObjects(f);
    ASSERT_GE(clickable.size(), 2u) << "the first view shows too few objects";
    const auto [movedId, movedAt] = clickable[0];
    Click(&panel, movedAt);
    ASSERT_EQ(f.SelectedObject(), movedId);
    EXPECT_EQ(f.ObjectsPage()->ModelSelectBox->currentData().toInt(), movedId);
    EXPECT_TRUE(f.ObjectsPage()->PropsDeleteBtn->isEnabled());
    const TSceneObject* moved = scene.Object(movedId - TrackIds::SceneObjectBase);
    const TVector3f before = moved->Position;

    // Raise it with the nudge key (keypad +), held for a few steps.
    QTest::keyPress(&panel, Qt::Key_Plus, Qt::KeypadModifier);
    Pump(200);
    QTest::keyRelease(&panel, Qt::Key_Plus, Qt::KeypadModifier);
    Pump();
    const TVector3f raised = moved->Position;
    EXPECT_GT(raised.y, before.y + 0.4f);
    EXPECT_FLOAT_EQ(raised.x, before.x);

    // The object joysticks, each held a moment: the position pad at its left edge pushes it
    // along +x, the height pad's left edge turns it, the rotation pad's top edge tilts it.
    const auto hold = [&](QWidget* pad, QPoint at)
    {
        QTest::mousePress(pad, Qt::LeftButton, {}, at);
        EXPECT_NE(f.View()->InputSources() & InputSource::Joystick, 0);
        Pump(160);
        QTest::mouseRelease(pad, Qt::LeftButton, {}, at);
        EXPECT_EQ(f.View()->InputSources(), 0);
    };
    hold(f.ObjectsPage()->PositionJoystick, {0, 21});
    EXPECT_GT(moved->Position.x, raised.x + 3.0f); // 14 / 4 a tick
    EXPECT_FLOAT_EQ(moved->Position.y, raised.y);
    const TVector3f lookBefore = moved->Look;
    hold(f.ObjectsPage()->HeightJoystick, {0, 21});
    EXPECT_GT(std::fabs(moved->Look.x - lookBefore.x), 0.05f); // turned about y
    EXPECT_NEAR(moved->Up.y, 1.0f, 1e-3f);
    hold(f.ObjectsPage()->RotationJoystick, {21, 0});
    EXPECT_LT(moved->Up.y, 0.999f); // tipped over
    EXPECT_FALSE(f.ObjectsPage()->UpDownJoystick->isVisible());
    const TVector3f nudged = moved->Position;

    // Select another one by clicking it and delete it with the Delete button.
    const auto [deletedId, deletedAt] = clickable[1];
    const TVector3f deletedPosition = scene.Object(deletedId - TrackIds::SceneObjectBase)->Position;
    Click(&panel, deletedAt);
    ASSERT_EQ(f.SelectedObject(), deletedId);
    Click(f.ObjectsPage()->PropsDeleteBtn);
    EXPECT_EQ(scene.ObjectCount(), objects - 1);
    EXPECT_EQ(f.ObjectsPage()->ModelSelectBox->count(), objects - 1);
    EXPECT_EQ(f.SelectedObject(), -1);
    // Undo brings it back and redo takes it away again, the list following.
    QTest::keySequence(&f, f.UndoAction->shortcut());
    EXPECT_EQ(scene.ObjectCount(), objects);
    EXPECT_EQ(f.ObjectsPage()->ModelSelectBox->count(), objects);
    QTest::keySequence(&f, f.RedoAction->shortcut());
    EXPECT_EQ(scene.ObjectCount(), objects - 1);
    EXPECT_EQ(f.ObjectsPage()->ModelSelectBox->count(), objects - 1);

    // Place a hay bale: choose the model, latch Place (the view goes top-down), click.
    const int bale = f.ObjectsPage()->ModelChoiceBox->findText("haybale");
    ASSERT_GE(bale, 0);
    f.ObjectsPage()->ModelChoiceBox->setCurrentIndex(bale);
    Click(f.ObjectsPage()->PlaceBtn);
    EXPECT_EQ(f.View()->MouseMode(), MouseModes::Place);
    EXPECT_TRUE(f.View()->TopDown());
    Pump(50);
    TVector3f ground;
    const QPoint placeAt(panel.width() / 2 + 30, panel.height() / 2 + 20);
    ASSERT_TRUE(f.View()->GroundPoint(placeAt.x(), placeAt.y(), ground));
    Click(&panel, placeAt);
    ASSERT_EQ(scene.ObjectCount(), objects);
    const TSceneObject* placed = scene.Object(scene.ObjectCount() - 1);
    EXPECT_EQ(placed->Name, "haybale");
    EXPECT_NEAR(placed->Position.x, ground.x, 0.01f);
    EXPECT_NEAR(placed->Position.z, ground.z, 0.01f);
    const TVector3f placedPosition = placed->Position;
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(f.View()->MouseMode(), MouseModes::Select);
    EXPECT_FALSE(f.ObjectsPage()->PlaceBtn->Latched());
    EXPECT_FALSE(f.View()->TopDown());

    // The Terrain page: pick a tile on the map, import a displacement map for it.
    f.RightPages->setCurrentIndex(1);
    Pump();
    EXPECT_EQ(f.View()->ViewId(), ViewIds::Terrain);
    TTerrainPage& terrainPage = *f.TerrainPage();
    Click(f.findChild<QWidget*>("TerrainMap"));
    const int tileX = terrainPage.SelectedTileX(), tileZ = terrainPage.SelectedTileZ();
    TOstTerrain& terrain = *f.Document()->Terrain();
    QImage map = terrain.DisplacementMapImage(tileZ, tileX);
    ASSERT_FALSE(map.isNull());
    map.fill(QColor(200, 200, 200));
    const std::string tga = Dir.File("raised.tga");
    ASSERT_TRUE(TVellqTarga().SaveToFile(tga, map, TVellqTarga::td24));
    const float size = terrain.SectionSize();
    const float probeX = (float(tileX) + 0.5f) * size, probeZ = (float(tileZ) + 0.5f) * size;
    const float heightBefore = terrain.GetHeight(probeX, probeZ);
    terrainPage.SetImageKind(3);
    Dialogs.Answers.push_back(tga);
    Click(f.findChild<QWidget*>("ImportMapBtn"));
    const float heightAfter = terrain.GetHeight(probeX, probeZ);
    EXPECT_NE(heightAfter, heightBefore);

    // The Eco System page: choose an eco-system, plant broadleaves with clicks and a drag in
    // the top-down view, then clear one spot.
    f.RightPages->setCurrentIndex(2);
    Pump();
    ASSERT_EQ(f.View()->ViewId(), ViewIds::EcoSystem);
    ASSERT_TRUE(f.EcoSystemPage()->AddTreeBtn->isEnabled());
    // The stadium grows no trees yet: choose the sample eco-system for it.
    EXPECT_EQ(f.EcoSystemPage()->EcoSystemList->count(), 0);
    EXPECT_EQ(f.EcoSystemPage()->EcoSystemFileBox->itemText(0), "(choose an eco-system)");
    const int forest = f.EcoSystemPage()->EcoSystemFileBox->findText("NatForest.esb");
    ASSERT_GT(forest, 0);
    f.EcoSystemPage()->EcoSystemFileBox->setCurrentIndex(forest);
    Q_EMIT f.EcoSystemPage()->EcoSystemFileBox->activated(forest);
    ASSERT_EQ(f.EcoSystemPage()->EcoSystemList->count(), 2);
    EXPECT_EQ(f.EcoSystemPage()->EcoSystemFileBox->currentText(), "(the track's eco-system)");
    EXPECT_EQ(f.EcoSystemPage()->EcoSystemList->itemText(1), "EcoBroadleaf");
    f.EcoSystemPage()->EcoSystemList->setCurrentIndex(1);
    Q_EMIT f.EcoSystemPage()->EcoSystemList->activated(1);
    const int treesBefore = f.Document()->GetTreeCount();
    EXPECT_EQ(f.EcoSystemPage()->TreeCountEdit->AsLongint(), treesBefore);
    Click(f.EcoSystemPage()->AddTreeBtn);
    EXPECT_EQ(f.View()->MouseMode(), MouseModes::Trees);
    EXPECT_TRUE(f.View()->TopDown());
    Pump(50);
    const QPoint plantAt(panel.width() / 2 - 60, panel.height() / 2 - 40);
    Click(&panel, plantAt);
    Click(&panel, plantAt + QPoint(0, 50));
    ASSERT_EQ(f.Document()->GetTreeCount(), treesBefore + 2);
    // A drag plants along its way, one tree each spacing.
    QTest::mousePress(&panel, Qt::LeftButton, {}, plantAt + QPoint(40, 0));
    for (int step = 1; step <= 8; ++step)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(plantAt + QPoint(40 + step * 12, 0)),
                         QPointF(panel.mapToGlobal(plantAt + QPoint(40 + step * 12, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&panel, &move);
    }
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, plantAt + QPoint(136, 0));
    const int planted = f.Document()->GetTreeCount();
    EXPECT_GT(planted, treesBefore + 3);
    EXPECT_EQ(f.EcoSystemPage()->TreeCountEdit->AsLongint(), planted);
    // Delete mode takes the first click's tree away.
    Click(f.EcoSystemPage()->DeleteTreeBtn);
    EXPECT_FALSE(f.EcoSystemPage()->AddTreeBtn->Latched());
    EXPECT_EQ(f.View()->MouseMode(), MouseModes::Trees);
    Click(&panel, plantAt);
    const int trees = f.Document()->GetTreeCount();
    EXPECT_EQ(trees, planted - 1);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(f.EcoSystemPage()->DeleteTreeBtn->Latched());

    // Pack under a new name.
    const std::string packed = Dir.File("work/Reworked.pak");
    Dialogs.Answers.push_back(packed);
    f.RightPages->setCurrentIndex(0);
    Click(ToolBarButton(f, f.PackBtn));
    ASSERT_TRUE(FileExists(packed));
    EXPECT_FALSE(f.Document()->IsModified());
    EXPECT_EQ(f.windowTitle().contains('*'), false);

    // Reopen it: nothing is asked (no changes), and every change is there.
    const size_t questions = Box.Shown.size();
    Dialogs.Answers.push_back(packed);
    Click(ToolBarButton(f, f.OpenBtn));
    ASSERT_TRUE(f.TrackOpen());
    for (size_t k = questions; k < Box.Shown.size(); ++k)
        EXPECT_NE(Box.Shown[k].Caption, "Save track");
    const THOVScene& reopened = *f.Document()->Scene();
    EXPECT_EQ(reopened.ObjectCount(), objects);
    const TSceneObject* again = FindAt(reopened, nudged.x, nudged.z);
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR(again->Position.y, nudged.y, 0.01f);
    EXPECT_EQ(FindAt(reopened, deletedPosition.x, deletedPosition.z), nullptr);
    EXPECT_NE(FindAt(reopened, placedPosition.x, placedPosition.z, "haybale"), nullptr);
    EXPECT_NEAR(f.Document()->Terrain()->GetHeight(probeX, probeZ), heightAfter, 0.01f);
    EXPECT_EQ(f.Document()->GetTreeCount(), trees);
    EXPECT_EQ(f.EcoSystemPage()->TreeCountEdit->AsLongint(), trees);
}

// The Objects page's lists: each model once in the Place list (the copy found first by its
// name, as loading it finds it, though the program's models and the track's package both hold
// it), and every object of the scene told apart from the others of its model.
TEST_F(MainWindowTest, TheObjectsPageListsEachModelOnceAndTellsTheObjectsApart)
{
    const std::string track = SampleCopy(Dir);
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    TForm1& f = Start();
    ASSERT_TRUE(f.OpenTrackFile(track));
    TKexResManager& res = *f.Document()->ResManager();
    std::set<QString> models;
    for (int i = 0; i < f.ObjectsPage()->ModelChoiceBox->count(); ++i)
    {
        const QString text = f.ObjectsPage()->ModelChoiceBox->itemText(i);
        EXPECT_TRUE(models.insert(text).second) << text.toStdString() << " twice";
        const QPoint at = f.ObjectsPage()->ModelChoiceBox->itemData(i).toPoint();
        int folder = -1, entry = -1;
        ASSERT_EQ(res.FindFile(ExtractFileName(res.EntryName(at.x(), at.y())), folder, entry), 0);
        EXPECT_EQ(QPoint(folder, entry), at) << text.toStdString();
    }
    EXPECT_TRUE(models.count("haybale"));

    const THOVScene& scene = *f.Document()->Scene();
    ASSERT_EQ(f.ObjectsPage()->ModelSelectBox->count(), scene.ObjectCount());
    std::set<QString> entries;
    for (int i = 0; i < f.ObjectsPage()->ModelSelectBox->count(); ++i)
    {
        const QString text = f.ObjectsPage()->ModelSelectBox->itemText(i);
        EXPECT_TRUE(entries.insert(text).second) << text.toStdString() << " twice";
        const int index =
            f.ObjectsPage()->ModelSelectBox->itemData(i).toInt() - TrackIds::SceneObjectBase;
        const TSceneObject& o = *scene.Object(index);
        EXPECT_TRUE(
            text.startsWith(QString::fromStdString(o.Name) + " #" + QString::number(index + 1)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::number(std::lround(o.Position.x))))
            << text.toStdString();
    }
    // Moved, the selected object's entry says where it is now.
    const int selected = f.ObjectsPage()->ModelSelectBox->currentIndex();
    ASSERT_GE(selected, 0);
    TVirtualPropertyTree& tree = *f.ObjectsPage()->ObjectProperty;
    const TPropertyRow* x = tree.FindRow(TrackIds::OwnerSceneObject + THOVScene::orPosition);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(tree.CommitText(int(x - tree.Rows().Rows.data()), "1234"));
    EXPECT_TRUE(f.ObjectsPage()->ModelSelectBox->itemText(selected).contains("(1234, "))
        << f.ObjectsPage()->ModelSelectBox->itemText(selected).toStdString();
}

// The tree count is a number box like every number field of the window: whole numbers only,
// from 0 to the trees planted (typing can only thin them out), taken on Enter.
TEST_F(MainWindowTest, TheTreeCountIsANumberBoxThatThinsTheTreesOut)
{
    const std::string track = SampleTrack("kexTestNat.pak");
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    TForm1& f = Start();
    ASSERT_TRUE(f.OpenTrackFile(track));
    f.RightPages->setCurrentIndex(2);
    Pump();
    TNumInp& box = *f.EcoSystemPage()->TreeCountEdit;
    const int trees = f.Document()->GetTreeCount();
    ASSERT_GT(trees, 100);
    EXPECT_EQ(box.text().toStdString(), std::to_string(trees));
    const auto type = [&](const char* keys)
    {
        box.setFocus();
        box.selectAll();
        QTest::keyClicks(&box, keys);
        QTest::keyClick(&box, Qt::Key_Return);
        Pump();
    };

    // More than there are: the box's range message, and nothing changes.
    type(std::to_string(trees + 1).c_str());
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Text,
              "Value in TreeCountEdit must be between 0 and " + std::to_string(trees));
    EXPECT_EQ(f.Document()->GetTreeCount(), trees);
    // A decimal point cannot be typed; fewer trees are kept once the question is answered.
    Box.Shown.clear();
    Box.Answers.push_back(true);
    type("10.5");
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Caption, "Reduce Tree count");
    EXPECT_EQ(f.Document()->GetTreeCount(), 105);
    EXPECT_EQ(box.text(), "105");
}

TEST_F(MainWindowTest, BothSamplesOfferTheirDetailTextureAndThePreviewsWaitForTheOption)
{
    TForm1& f = Start();
    for (const char* name : {"kexTestNat.pak", "kexTestSX.pak"})
    {
        SCOPED_TRACE(name);
        const std::string sample = ProgramFolder() + "tracks/" + name;
        if (!FileExists(sample))
            GTEST_SKIP() << "no sample track";
        const std::string copy = Dir.MakeDir(std::string("work-") + name) + "/" + name;
        std::filesystem::copy_file(sample, copy);
        ASSERT_TRUE(f.OpenTrackFile(copy));
        // The Terrain page lists the track's own detail texture, and the ground draws it.
        const QComboBox& details = *f.TerrainPage()->DetailTexSelectBox;
        const std::string own = ExtractFileName(f.Document()->TrackBase) + "_d";
        EXPECT_GE(details.findText(QString::fromStdString(own)), 0) << own;
        EXPECT_TRUE(details.isEnabled());
        EXPECT_EQ(details.currentIndex(), 0);
        EXPECT_NE(f.Document()->DetailTexture(), nullptr);
    }

    // The effect previews stay out of the view until the Options page asks for them; the
    // choice is kept for the next start.
    QCheckBox* previews = f.findChild<QCheckBox*>("EffectPreviewCheck");
    ASSERT_NE(previews, nullptr);
    EXPECT_FALSE(previews->isChecked());
    ASSERT_NE(f.Drawing(), nullptr);
    EXPECT_FALSE(f.Drawing()->ShowEffectPreviews);
    previews->click();
    EXPECT_TRUE(f.Drawing()->ShowEffectPreviews);
    Form.reset();
    EXPECT_TRUE(Options.ReadBoolDef("EffectPreviews", "options", false));
}

TEST_F(MainWindowTest, TheSaveOfferPacksDiscardsOrStays)
{
    const std::string track = SampleCopy(Dir);
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    TForm1& f = Start();
    struct TCase
    {
        TAnswer Answer;
        bool GoesOn;
        bool Packed;
    };
    for (const TCase& c : {TCase{TAnswer::Cancel, false, false}, TCase{TAnswer::No, true, false},
                           TCase{TAnswer::Yes, true, true}})
    {
        SCOPED_TRACE(int(c.Answer));
        ASSERT_TRUE(f.OpenTrackFile(track));
        ASSERT_TRUE(f.Document()->Execute(TrackEdits::EditScene("Rename",
                                                                [](THOVScene& s)
                                                                {
                                                                    s.SceneName = "Renamed";
                                                                    return true;
                                                                })));
        const auto written = std::filesystem::last_write_time(track);
        Pump(20);
        Box.Choices.push_back(c.Answer);
        const size_t dialogs = Dialogs.Requests.size();
        Dialogs.Answers.push_back(""); // the open dialog, when it comes, is cancelled
        f.OpenBtnClick();
        EXPECT_EQ(Box.Shown.back().Caption, "Save track");
        EXPECT_EQ(Dialogs.Requests.size() > dialogs, c.GoesOn);
        Dialogs.Answers.clear();
        EXPECT_EQ(std::filesystem::last_write_time(track) != written, c.Packed);
        EXPECT_EQ(f.Document()->IsModified(), !c.Packed);
    }
    // Closing the window asks the same; Cancel keeps it open.
    ASSERT_TRUE(f.Document()->Execute(TrackEdits::EditScene("Rename again",
                                                            [](THOVScene& s)
                                                            {
                                                                s.SceneName = "Again";
                                                                return true;
                                                            })));
    Box.Choices.push_back(TAnswer::Cancel);
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    Box.Choices.push_back(TAnswer::No);
    EXPECT_TRUE(f.close());
}

// A track opened from the desktop (given on the command line) opens at once: the wizard that
// offers the recent tracks does not come first.
TEST_F(MainWindowTest, ATrackGivenAtStartOpensWithoutTheWizard)
{
    OpenFile = SampleCopy(Dir);
    if (OpenFile.empty())
        GTEST_SKIP() << "no sample track";
    int wizards = 0;
    AnswerWizard = [&](TOpenTrackWizard&)
    {
        ++wizards;
        return false;
    };
    TForm1& f = Start();
    EXPECT_EQ(wizards, 0);
    ASSERT_TRUE(f.TrackOpen());
    std::string name;
    f.Document()->GetPackageName(name);
    EXPECT_EQ(name, "kexTestSX.pak");
    EXPECT_TRUE(std::none_of(Box.Shown.begin(), Box.Shown.end(),
                             [](auto& s) { return s.Caption == "Track load error."; }));
}

// The demo tracks are the program's own files, read-only once the editor is installed: an
// author's pack of one goes to the author's own tracks folder and the demo track stays as it
// was.
TEST_F(MainWindowTest, ADemoTrackIsPackedIntoTheAuthorsOwnFolder)
{
    const std::string real = ProgramFolder();
    if (!FileExists(real + "tracks/kexTestSX.pak"))
        GTEST_SKIP() << "no sample track";
    // A program folder of the test's own, with its own copy of the demo track.
    const std::string program = Dir.MakeDir("program");
    for (const char* shared : {"models", "defaults", "help", "shadowmap.glsl"})
        std::filesystem::create_symlink(real + shared, program + "/" + shared);
    Dir.MakeDir("program/tracks");
    const std::string demo = program + "/tracks/kexTestSX.pak";
    std::filesystem::copy_file(real + "tracks/kexTestSX.pak", demo);
    struct TRestore
    {
        ~TRestore() { SetProgramFolder(""); }
    } restore;
    SetProgramFolder(program);

    TForm1& f = Start();
    ASSERT_TRUE(GameMissing());
    ASSERT_TRUE(f.OpenTrackFile(demo));
    const auto written = std::filesystem::last_write_time(demo);
    const std::string own = UserDataFolder() + "tracks/";

    // The Pack button's dialog opens in the author's folder.
    Dialogs.Answers.push_back(""); // cancelled
    Click(ToolBarButton(f, f.PackBtn));
    ASSERT_FALSE(Dialogs.Requests.empty());
    EXPECT_EQ(Dialogs.Requests.back().InitialDir, own);
    EXPECT_TRUE(DirectoryExists(own));

    // Opening another track with changes made, Yes to the save offer asks for a name there
    // instead of packing over the demo; then Open starts among the author's own tracks.
    ASSERT_TRUE(f.Document()->Execute(TrackEdits::EditScene("Rename",
                                                            [](THOVScene& s)
                                                            {
                                                                s.SceneName = "Mine";
                                                                return true;
                                                            })));
    const size_t asked = Dialogs.Requests.size();
    const std::string mine = own + "kexTestSX.pak";
    Box.Choices.push_back(TAnswer::Yes);
    Dialogs.Answers.push_back(mine);
    Dialogs.Answers.push_back(""); // the open dialog is cancelled
    f.OpenBtnClick();
    ASSERT_EQ(Dialogs.Requests.size(), asked + 2);
    EXPECT_EQ(Dialogs.Requests[asked].InitialDir, own);
    EXPECT_TRUE(FileExists(mine));
    EXPECT_EQ(std::filesystem::last_write_time(demo), written);
    EXPECT_EQ(Dialogs.Requests.back().InitialDir, own);
}

TEST_F(MainWindowTest, EachViewKeepsItsMouseModeAndARideLocksTheEditing)
{
    const std::string track = SampleCopy(Dir);
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    TForm1& f = Start();
    ASSERT_TRUE(f.OpenTrackFile(track));
    const TVector3f perspective = f.DXPanel()->CameraPosition();

    // Place mode on the Objects page: top-down, 596 above the camera's ground point.
    Click(f.ObjectsPage()->PlaceBtn);
    EXPECT_EQ(f.View()->MouseMode(), MouseModes::Place);
    ASSERT_TRUE(f.View()->TopDown());
    EXPECT_FLOAT_EQ(f.DXPanel()->CameraPosition().y, 596.0f);
    EXPECT_FLOAT_EQ(f.DXPanel()->CameraPosition().x, perspective.x);
    // The Terrain page has its own mode (select); coming back restores placing.
    f.RightPages->setCurrentIndex(1);
    EXPECT_EQ(f.View()->ViewId(), ViewIds::Terrain);
    EXPECT_EQ(f.View()->MouseMode(), MouseModes::Select);
    EXPECT_FALSE(f.ObjectsPage()->PlaceBtn->Latched());
    // The Eco System page selects, in the perspective view, even though the Terrain page
    // left the mode at select already.
    f.RightPages->setCurrentIndex(2);
    EXPECT_EQ(f.View()->ViewId(), ViewIds::EcoSystem);
    EXPECT_FALSE(f.View()->TopDown());
    f.RightPages->setCurrentIndex(0);
    EXPECT_EQ(f.View()->MouseMode(), MouseModes::Place);
    EXPECT_TRUE(f.ObjectsPage()->PlaceBtn->Latched());
    EXPECT_TRUE(f.View()->TopDown());
    // Editing a camera path is a mode of the Objects page too; unlatching goes back to
    // placing while Place is latched.
    Click(f.ObjectsPage()->PropsEditVehPathBtn);
    EXPECT_EQ(f.View()->MouseMode(), MouseModes::CameraPath);
    EXPECT_FALSE(f.ObjectsPage()->PlaceBtn->Latched());
    // Clicks add path points; a click on a point moves it instead of adding one.
    Pump(50);
    TVellDXPanel& panel = *f.DXPanel();
    const QPoint first(panel.width() / 2, panel.height() / 2);
    Click(&panel, first);
    Click(&panel, first + QPoint(80, 0));
    ASSERT_EQ(f.ObjectsPage()->CameraPath().Count(), 2);
    Click(&panel, first + QPoint(1, 0));
    EXPECT_EQ(f.ObjectsPage()->CameraPath().Count(), 2);
    Click(f.ObjectsPage()->PropsEditVehPathBtn);
    EXPECT_EQ(f.View()->MouseMode(), MouseModes::Select);
    EXPECT_FALSE(f.View()->TopDown());
    // Old mapping: the linear top-down one, even in the perspective view.
    f.OptionsPage()->OldUnprojectChk->setChecked(true);
    TVector3f ground;
    const TVector3f camera = f.DXPanel()->CameraPosition();
    ASSERT_TRUE(f.View()->GroundPoint(f.DXPanel()->width() / 2, f.DXPanel()->height() / 2, ground));
    // Within a pixel of the middle (an odd panel size has no middle pixel).
    const float pixel = 0.87f * f.DXPanel()->Camera.TanHalfFov() * 596.0f /
                        (float(std::min(f.DXPanel()->width(), f.DXPanel()->height())) / 2.0f);
    EXPECT_NEAR(ground.x, camera.x, pixel);
    EXPECT_NEAR(ground.z, camera.z, pixel);
    f.OptionsPage()->OldUnprojectChk->setChecked(false);

    // A ride switches the editing off: only the options stay; its end restores the view.
    f.RightPages->setCurrentIndex(1);
    f.Document()->OnChange(f.Document(), TrackChange::RideStarted);
    EXPECT_FALSE(f.EditingOn());
    EXPECT_FALSE(f.OpenBtn->isEnabled());
    EXPECT_FALSE(f.PackBtn->isEnabled());
    EXPECT_EQ(f.View()->ViewId(), ViewIds::Objects);
    for (int i = 0; i < f.RightPages->count(); ++i)
        EXPECT_EQ(f.RightPages->isTabEnabled(i), f.RightPages->tabText(i) == "Options")
            << f.RightPages->tabText(i).toStdString();
    f.Document()->OnChange(f.Document(), TrackChange::RideEnded);
    EXPECT_TRUE(f.EditingOn());
    EXPECT_TRUE(f.PackBtn->isEnabled());
    EXPECT_EQ(f.View()->ViewId(), ViewIds::Terrain);
    EXPECT_EQ(f.RightPages->tabText(f.RightPages->currentIndex()), "Terrain");
}

TEST_F(MainWindowTest, ATrackThatCannotBeOpenedIsReportedAndNotAddedToTheRecentList)
{
    TForm1& f = Start();
    const std::string bad = Dir.Write("broken.pak", std::string("not a package"));
    EXPECT_FALSE(f.OpenTrackFile(bad));
    ASSERT_FALSE(Box.Shown.empty());
    EXPECT_EQ(Box.Shown.back().Caption, "Track load error.");
    EXPECT_EQ(Box.Shown.back().Text.rfind("There was a problem loading the track.\n\r\n\r", 0), 0u);
    EXPECT_FALSE(f.TrackOpen());
    EXPECT_FALSE(f.PackBtn->isEnabled());
    EXPECT_FALSE(f.OpenTrackFile(Dir.File("track.txt")));
    EXPECT_EQ(Box.Shown.back().Text, "This track file format is not supported");
    EXPECT_EQ(Box.Shown.back().Caption, "Error loading track");
}

TEST_F(MainWindowTest, ManualPlacementPutsTheModelWhereTypedFacingTheWayTyped)
{
    const std::string track = SampleCopy(Dir);
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    TForm1& f = Start();
    ASSERT_TRUE(f.OpenTrackFile(track));
    const THOVScene& scene = *f.Document()->Scene();
    const int objects = scene.ObjectCount();
    f.ObjectsPage()->ModelChoiceBox->setCurrentIndex(
        f.ObjectsPage()->ModelChoiceBox->findText("haybale"));

    // The dialog is modal: it is filled in and used once it shows.
    bool seen = false;
    QTimer::singleShot(200,
                       [&]
                       {
                           auto* d =
                               qobject_cast<TManualPlacement*>(QApplication::activeModalWidget());
                           ASSERT_NE(d, nullptr);
                           seen = true;
                           EXPECT_EQ(d->ModelLabel->text(), "You are placing model: haybale");
                           EXPECT_FALSE(d->KeepAnimationCheck->isVisible());
                           // A refused number places nothing.
                           d->XOffset->setText("abc");
                           QTest::mouseClick(d->PlaceBtn, Qt::LeftButton);
                           EXPECT_EQ(Box.Shown.back().Text, "'abc' is no valid numeric input");
                           EXPECT_EQ(scene.ObjectCount(), objects);
                           d->XOffset->SetValue(300);
                           d->YOffset->SetValue(40);
                           d->ZOffset->SetValue(320);
                           d->XLook->SetValue(1);
                           d->ZLook->SetValue(0);
                           QTest::mouseClick(d->PlaceBtn, Qt::LeftButton);
                           QTest::mouseClick(d->CloseBtn, Qt::LeftButton);
                       });
    Click(f.ObjectsPage()->ManPlaceBtn);
    ASSERT_TRUE(seen);
    ASSERT_EQ(scene.ObjectCount(), objects + 1);
    const TSceneObject* placed = scene.Object(objects);
    EXPECT_EQ(placed->Name, "haybale");
    EXPECT_NEAR(placed->Position.x, 300.0f, 0.01f);
    EXPECT_NEAR(placed->Position.z, 320.0f, 0.01f);
    EXPECT_NEAR(placed->Look.x, 1.0f, 0.01f);
    EXPECT_NEAR(placed->Look.z, 0.0f, 0.01f);
    EXPECT_EQ(f.SelectedObject(), TrackIds::SceneObjectBase + objects);
}

TEST_F(MainWindowTest, ANewTrackFromTheDialogPacksAndOpensAgainWithItsTerrain)
{
    TForm1& f = Start();
    // The settings dialog is modal: it is filled in once it shows.
    bool seen = false;
    QTimer::singleShot(200,
                       [&]
                       {
                           auto* d = qobject_cast<THovNewTrack*>(QApplication::activeModalWidget());
                           ASSERT_NE(d, nullptr);
                           seen = true;
                           d->ScaledDispEdit->setText("100");
                           d->GridSizeEdit->setText("3.5");
                           d->TileCountEdit->setText("3");
                           d->BaseEdit->setText("30");
                           QTest::mouseClick(d->OKBtn, Qt::LeftButton);
                       });
    Click(ToolBarButton(f, f.NewBtn));
    ASSERT_TRUE(seen);
    ASSERT_TRUE(f.TrackOpen());
    EXPECT_TRUE(f.UnsavedNewTrack());
    EXPECT_TRUE(f.PackBtn->isEnabled());

    // A hay bale on it, made a waypoint in the property tree.
    f.ObjectsPage()->ModelChoiceBox->setCurrentIndex(
        f.ObjectsPage()->ModelChoiceBox->findText("haybale"));
    int folder = -1, entry = -1;
    ASSERT_TRUE(f.ObjectsPage()->ChosenModel(folder, entry));
    f.ObjectsPage()->PlaceManually(folder, entry, {100, 0, 120}, {0, 0, 1}, {0, 1, 0});
    ASSERT_EQ(f.Document()->Scene()->ObjectCount(), 1);
    int typeRow = -1;
    for (int i = 0; i < f.ObjectsPage()->ObjectProperty->Rows().Count(); ++i)
        if (f.ObjectsPage()->ObjectProperty->Rows().Rows[size_t(i)].Tag ==
            TrackIds::OwnerSceneObject + THOVScene::orType)
            typeRow = i;
    ASSERT_GE(typeRow, 0);
    ASSERT_TRUE(f.ObjectsPage()->ObjectProperty->CommitChoice(typeRow, 3, "Waypoint"));

    const std::string file = Dir.File("Fresh.pak");
    Dialogs.Answers.push_back(file);
    Click(ToolBarButton(f, f.PackBtn));
    ASSERT_TRUE(FileExists(file));
    EXPECT_FALSE(f.UnsavedNewTrack());

    Dialogs.Answers.push_back(file);
    Click(ToolBarButton(f, f.OpenBtn));
    ASSERT_TRUE(f.TrackOpen());
    for (const auto& shown : Box.Shown)
        EXPECT_TRUE(shown.Tip) << shown.Caption << ": " << shown.Text;
    const TOstTerrain& terrain = *f.Document()->Terrain();
    EXPECT_EQ(terrain.SectionsX(), 3);
    EXPECT_EQ(terrain.SectionsY(), 3);
    EXPECT_NEAR(terrain.TileSpacing(), 3.5f, 1e-4f);
    EXPECT_NEAR(terrain.HeightRange(), 100.0f, 0.01f);
    for (const auto& [u, v] : {std::pair{0, 0}, {300, 500}, {3 * 256, 3 * 256}})
        EXPECT_NEAR(terrain.SampleHeight(u, v), 30.0f, 0.01f) << u << "," << v;
    const THOVScene& scene = *f.Document()->Scene();
    ASSERT_EQ(scene.ObjectCount(), 1);
    EXPECT_EQ(scene.Object(0)->Name, "haybale");
    EXPECT_EQ(scene.Object(0)->ObjType, "Waypoint");
}

TEST_F(MainWindowTest, TheRideButtonDrivesTheVehicleAndGivesTheEditingBack)
{
    const std::string track = SampleCopy(Dir);
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    TForm1& f = Start();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ASSERT_TRUE(f.OpenTrackFile(track));
    auto* ride = f.findChild<QWidget*>("PLAYBTN");
    ASSERT_NE(ride, nullptr);
    ASSERT_TRUE(ride->isEnabled());

    // First the author moves the throttle to Up on the controls: a click on its binding
    // label, then the key.
    auto* devices = f.findChild<QComboBox*>("ControllerSelectBox");
    auto* accelerate = f.findChild<QPushButton*>("BindingLabel3");
    ASSERT_NE(devices, nullptr);
    ASSERT_NE(accelerate, nullptr);
    EXPECT_EQ(devices->currentText(), "Keyboard");
    EXPECT_EQ(accelerate->text(), "O");
    QTimer::singleShot(200, [&] { QTest::keyClick(&f, Qt::Key_Up); });
    QTest::mouseClick(accelerate, Qt::LeftButton);
    EXPECT_EQ(accelerate->text(), "Up");

    // The ride runs inside the button's press until it is pressed again: the author lets go
    // of the button, holds the throttle (now Up) while it runs, then lets go of that and
    // presses the button again. The throttle takes 0.9 s to open fully, and at the frame rates
    // of a sanitizer build on a busy machine the simulation runs far behind the clock: the key
    // is held until the quad has gone a few units (or for at most 40 s), not for a fixed time.
    const TKexPlayer& player = *f.Document()->Player();
    TVector3f start{}, held{};
    bool editingDuringRide = true, hudShown = false;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout,
                     [&]
                     {
                         if (player.Position.z < start.z + 4.0f && clock.elapsed() < 40000)
                             return;
                         poll.stop();
                         QTest::keyRelease(&f, Qt::Key_Up);
                         held = player.Position;
                         hudShown = f.Document()->RideStarted();
                         QTimer::singleShot(300, [&] { QTest::mouseClick(ride, Qt::LeftButton); });
                     });
    QTimer::singleShot(300,
                       [&]
                       {
                           QTest::mouseRelease(ride, Qt::LeftButton);
                           start = player.Position;
                           editingDuringRide = f.EditingOn();
                           QTest::keyPress(&f, Qt::Key_Up);
                           clock.start();
                           poll.start();
                       });
    // The ride starts from the Terrain page (which shows the tile image, not the view), and
    // the page is back after it.
    f.RightPages->setCurrentIndex(1);
    ASSERT_EQ(f.View()->ViewId(), ViewIds::Terrain);
    QTest::mousePress(ride, Qt::LeftButton);
    Pump();
    EXPECT_EQ(f.View()->ViewId(), ViewIds::Terrain);
    EXPECT_EQ(f.RightPages->tabText(f.RightPages->currentIndex()), "Terrain");

    EXPECT_FALSE(editingDuringRide);
    EXPECT_TRUE(hudShown);
    EXPECT_GT(held.z, start.z + 3.0f) << start.z << " -> " << held.z; // forward is +z
    EXPECT_FALSE(f.Document()->Riding);
    EXPECT_FALSE(f.Document()->RideStarted());
    EXPECT_TRUE(f.EditingOn());
    EXPECT_TRUE(f.PackBtn->isEnabled());
    EXPECT_TRUE(Box.Shown.empty()) << Box.Shown.front().Text;
}

TEST_F(MainWindowTest, TheEditorKeysAndTheNavigationJoysticksMoveTheCamera)
{
    TForm1& f = Start();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    TVellDXPanel& panel = *f.DXPanel();
    const auto at = [&] { return panel.CameraPosition(); };
    const auto flat = [](TVector3f a, TVector3f b) { return std::hypot(a.x - b.x, a.z - b.z); };

    // W and S held together cancel out; releasing S walks on forwards, 5 a tick. A repeat
    // of a held key adds nothing.
    QTest::keyPress(&f, Qt::Key_W);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w", true);
    QApplication::sendEvent(&f, &repeat);
    EXPECT_EQ(f.View()->KeyAccumulator(0), 5);
    QTest::keyPress(&f, Qt::Key_S);
    EXPECT_EQ(f.View()->KeyAccumulator(0), 0);
    EXPECT_EQ(f.View()->ActiveKind(), KeyTickKind);
    const TVector3f held = at();
    Pump(150);
    EXPECT_LT(flat(at(), held), 0.01f);
    QTest::keyRelease(&f, Qt::Key_S);
    EXPECT_EQ(f.View()->KeyAccumulator(0), 5);
    Pump(150);
    EXPECT_GT(flat(at(), held), 4.9f);

    // An object joystick pressed while W is held takes the ticks; a key pressed then takes
    // them back. Each release drops its own source only.
    QTest::mousePress(f.ObjectsPage()->PositionJoystick, Qt::LeftButton, {}, {21, 21});
    EXPECT_EQ(f.View()->ActiveKind(), 1);
    EXPECT_EQ(f.View()->InputSources(), InputSource::Joystick | InputSource::Keys);
    QTest::keyPress(&f, Qt::Key_Q);
    EXPECT_EQ(f.View()->ActiveKind(), KeyTickKind);
    QTest::keyRelease(&f, Qt::Key_Q);
    QTest::keyRelease(&f, Qt::Key_W);
    EXPECT_EQ(f.View()->InputSources(), InputSource::Joystick);
    QTest::mouseRelease(f.ObjectsPage()->PositionJoystick, Qt::LeftButton, {}, {21, 21});
    EXPECT_EQ(f.View()->InputSources(), 0);
    EXPECT_EQ(f.View()->KeyAccumulator(0), 0);

    // Keys typed into an edit box never move the camera.
    for (int i = 0; i < f.RightPages->count(); ++i)
        if (f.RightPages->tabText(i).contains("Options"))
            f.RightPages->setCurrentIndex(i);
    Pump();
    f.OptionsPage()->GameLauncherEdit->setFocus();
    Pump();
    const TVector3f typing = at();
    QTest::keyPress(f.OptionsPage()->GameLauncherEdit, Qt::Key_W);
    Pump(120);
    QTest::keyRelease(f.OptionsPage()->GameLauncherEdit, Qt::Key_W);
    EXPECT_LT(flat(at(), typing), 0.01f);
    EXPECT_EQ(f.View()->KeyAccumulator(0), 0);

    // The navigation window: its 3D pads walk and raise the camera; "Keys" gives the
    // keyboard back to the view from the edit box.
    TKexNavigationForm& nav = *f.NavigationForm();
    ASSERT_TRUE(nav.ViewGroup->isVisible());
    EXPECT_FALSE(nav.OverheadGroup->isVisible());
    QTest::mouseClick(nav.ResetKbBtn, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(nav.FwdBckLeftRight));
    const auto hold = [&](QWidget* pad, QPoint point)
    {
        QTest::mousePress(pad, Qt::LeftButton, {}, point);
        Pump(160);
        QTest::mouseRelease(pad, Qt::LeftButton, {}, point);
        EXPECT_FALSE(nav.JoystickTimer->isActive());
    };
    const TVector3f walking = at();
    hold(nav.FwdBckLeftRight, {21, 0}); // top edge: 14 forwards a tick
    EXPECT_GT(flat(at(), walking), 13.0f);
    const float eye = f.View()->EyeHeight(), rising = at().y;
    hold(nav.UpDownFwdBck, {21, 0});
    EXPECT_GE(f.View()->EyeHeight(), eye + 14.0f);
    EXPECT_GE(at().y, rising + 14.0f);
    // Locked to the object, the walking pad does nothing.
    nav.ObjectLockBtn->SetLatched(true);
    const TVector3f locked = at();
    hold(nav.FwdBckLeftRight, {21, 0});
    EXPECT_LT(flat(at(), locked), 0.01f);
    nav.ObjectLockBtn->SetLatched(false);
    // Its labels show where the camera is.
    EXPECT_EQ(nav.CameraX->text(), QString::number(double(at().x), 'f', 0));
    EXPECT_EQ(nav.CameraY->text(), QString::number(double(at().y), 'f', 0));

    // Top-down, the overhead pads show and move the camera across the ground.
    f.View()->SetTopDown(true);
    EXPECT_TRUE(nav.OverheadGroup->isVisible());
    EXPECT_FALSE(nav.ViewGroup->isVisible());
    const TVector3f above = at();
    hold(nav.Joystick, {0, 21}); // left edge: dx -14, the camera moves +x by 14 a tick
    EXPECT_GT(at().x, above.x + 13.0f);
    EXPECT_NEAR(at().z, above.z, 0.01f);
    f.View()->SetTopDown(false);
    EXPECT_TRUE(nav.ViewGroup->isVisible());
}

TEST_F(MainWindowTest, AfterLocateTheKeysGoOnFromTheHeightTheCameraWasPutAt)
{
    const std::string track = SampleCopy(Dir);
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    TForm1& f = Start();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    ASSERT_TRUE(f.OpenTrackFile(track));
    TVellDXPanel& panel = *f.DXPanel();

    // Q held a while takes the camera high up.
    QTest::keyPress(&f, Qt::Key_Q);
    for (int wait = 0; wait < 300 && f.View()->EyeHeight() <= 30.0f; ++wait)
        Pump(50);
    QTest::keyRelease(&f, Qt::Key_Q);
    const float high = panel.CameraPosition().y;
    ASSERT_GT(f.View()->EyeHeight(), 30.0f);
    // Locate brings it down to the object chosen in the list.
    ASSERT_GT(f.ObjectsPage()->ModelSelectBox->count(), 0);
    f.ObjectsPage()->ModelSelectBox->setCurrentIndex(0);
    Q_EMIT f.ObjectsPage()->ModelSelectBox->activated(0);
    Click(f.ObjectsPage()->PropsLocateBtn);
    const TVector3f located = panel.CameraPosition();
    ASSERT_LT(located.y, high - 20.0f);
    // Turning with X keeps that height instead of going back up.
    const float yaw = panel.Yaw();
    QTest::keyPress(&f, Qt::Key_X);
    Pump(150);
    QTest::keyRelease(&f, Qt::Key_X);
    EXPECT_NE(panel.Yaw(), yaw);
    EXPECT_NEAR(panel.CameraPosition().y, located.y, 0.01f);
}

TEST_F(MainWindowTest, ATrackPackedInDemoModeIsStillTheLastTrackAfterARestart)
{
    const std::string track = SampleCopy(Dir);
    if (track.empty() || !FileExists(ProgramFolder() + "tracks/kexTestNat.pak"))
        GTEST_SKIP() << "no sample tracks";
    {
        TForm1& f = Start();
        ASSERT_TRUE(f.OpenTrackFile(track));
        Dialogs.Answers.push_back(Dir.File("work/MyTrack.pak"));
        Click(ToolBarButton(f, f.PackBtn));
        ASSERT_TRUE(FileExists(Dir.File("work/MyTrack.pak")));
        Form.reset();
    }
    // The next start offers it as the last track, the samples after it.
    std::vector<std::string> offered;
    AnswerWizard = [&](TOpenTrackWizard& w)
    {
        offered.push_back(w.LastTrakName->text().toStdString());
        for (int i = 0; i < w.RecentTrakBox->count(); ++i)
            offered.push_back(w.RecentTrakBox->item(i)->text().toStdString());
        return false;
    };
    TForm1& f = Start();
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered[0], "MyTrack.pak");
    for (const char* sample : {"kexTestNat.pak", "kexTestSX.pak"})
        EXPECT_NE(std::find(offered.begin(), offered.end(), sample), offered.end()) << sample;
    EXPECT_EQ(f.RecentFiles()->Entries().front().Path, ResolvePath(Dir.File("work/MyTrack.pak")));
}

TEST_F(MainWindowTest, ChangedPhysicsSettingsAreOfferedForSavingOnClosingAndComeBack)
{
    const auto gravityRow = [](TForm1& f)
    {
        const TPropertyRows& rows = f.OptionsPage()->PhysicsProperties->Rows();
        for (int i = 0; i < rows.Count(); ++i)
            if (rows.Rows[size_t(i)].Caption == "Gravity")
                return i;
        return -1;
    };
    {
        TForm1& f = Start();
        // Unchanged settings: closing asks nothing about them.
        EXPECT_FALSE(f.Document()->PhysicsModified());
        const int row = gravityRow(f);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(f.OptionsPage()->PhysicsProperties->CommitText(row, "20"));
        EXPECT_TRUE(f.Document()->PhysicsModified());

        // Cancel stays; Yes names a file of the author's own (the program's defaults stay as
        // they came) and saves there.
        Box.Choices.push_back(TAnswer::Cancel);
        EXPECT_FALSE(f.close());
        ASSERT_FALSE(Box.Shown.empty());
        EXPECT_EQ(Box.Shown.back().Caption, "Save physics settings");
        const std::string mine = Dir.File("MyPhysics.kex");
        Box.Choices.push_back(TAnswer::Yes);
        Dialogs.Answers.push_back(mine);
        EXPECT_TRUE(f.close());
        EXPECT_EQ(Dialogs.Requests.back().Title, "Save physics data to file..");
        ASSERT_TRUE(FileExists(mine));
        Form.reset();
    }
    // The next start loads them, and closing again asks nothing.
    TForm1& f = Start();
    const int row = gravityRow(f);
    ASSERT_GE(row, 0);
    EXPECT_EQ(std::stod(f.OptionsPage()->PhysicsProperties->ValueText(row)), 20.0);
    EXPECT_EQ(f.Document()->PhysicsFile(), ResolvePath(Dir.File("MyPhysics.kex")));
    const size_t shown = Box.Shown.size();
    EXPECT_TRUE(f.close());
    EXPECT_EQ(Box.Shown.size(), shown);
}

TEST_F(MainWindowTest, PartsShowsItsListAndHelpWithoutABrowserNamesTheFile)
{
    const std::string track = SampleCopy(Dir);
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    TForm1& f = Start();
    ASSERT_TRUE(f.OpenTrackFile(track));
    // Parts brings the log window up with the list, also while logging is off.
    ASSERT_FALSE(f.LogForm()->isVisible());
    Click(f.ObjectsPage()->PartListBtn);
    EXPECT_TRUE(f.LogForm()->isVisible());
    const QString list = f.LogForm()->TextView->toPlainText();
    EXPECT_TRUE(list.startsWith("Models used by the track's objects: ")) << list.toStdString();
    EXPECT_TRUE(list.contains("\nhaybale")) << list.toStdString();

    // Help on a desktop without a browser names the help file.
    HelpPages.Available = false;
    Box.Shown.clear();
    f.HelpBtn->trigger();
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Caption, "Help");
    EXPECT_NE(Box.Shown[0].Text.find(HelpPageFile("")), std::string::npos) << Box.Shown[0].Text;
}

TEST_F(MainWindowTest, TheViewMenuAndTheArrangementOfTheToolWindowsOutliveARestart)
{
    const auto viewMenu = [](TForm1& f) -> QMenu*
    {
        for (QAction* action : f.menuBar()->actions())
            if (action->text() == "&View")
                return action->menu();
        return nullptr;
    };
    const auto entry = [](QMenu* menu, const QString& text) -> QAction*
    {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    {
        TForm1& f = Start();
        QMenu* view = viewMenu(f);
        ASSERT_NE(view, nullptr);
        QAction* nav = entry(view, "Navigation controls");
        QAction* logs = entry(view, "Logs");
        ASSERT_NE(nav, nullptr);
        ASSERT_NE(logs, nullptr);
        ASSERT_NE(entry(view, "Reset layout"), nullptr);
        EXPECT_TRUE(nav->isChecked());
        EXPECT_FALSE(logs->isChecked());
        // The author puts the navigation away, brings the log up and drags it to the left.
        nav->trigger();
        EXPECT_FALSE(f.NavigationForm()->isVisible());
        logs->trigger();
        EXPECT_TRUE(f.LogForm()->isVisible());
        f.addDockWidget(Qt::LeftDockWidgetArea, f.LogForm());
        // Closing the window, as the author does, writes the layout.
        f.close();
        Form.reset();
    }
    EXPECT_EQ(Options.ReadInteger("NavDocking", "options"), 0);
    EXPECT_EQ(Options.ReadInteger("LogsDocking", "options"), 3);

    TForm1& f = Start();
    QMenu* view = viewMenu(f);
    ASSERT_NE(view, nullptr);
    QAction* nav = entry(view, "Navigation controls");
    EXPECT_FALSE(f.NavigationForm()->isVisible());
    EXPECT_FALSE(nav->isChecked());
    EXPECT_TRUE(f.LogForm()->isVisible());
    EXPECT_EQ(f.dockWidgetArea(f.LogForm()), Qt::LeftDockWidgetArea);
    // Ticked again, the navigation window is back at the bottom; a reset puts the log away.
    nav->trigger();
    EXPECT_TRUE(f.NavigationForm()->isVisible());
    EXPECT_EQ(f.dockWidgetArea(f.NavigationForm()), Qt::BottomDockWidgetArea);
    entry(view, "Reset layout")->trigger();
    EXPECT_FALSE(f.LogForm()->isVisible());
    EXPECT_EQ(f.dockWidgetArea(f.LogForm()), Qt::RightDockWidgetArea);
    EXPECT_TRUE(f.NavigationForm()->isVisible());
}
