// The 3D view's controller built without the main window, over a render panel and a document
// holding a copy of the motocross sample: the editor keys move the camera while held, the
// mouse mode decides which page a click goes to, Escape leaves a mode, and each view takes
// the mouse mode it had last.
#include "app/ViewController.h"
#include "app/EditorKeys.h"
#include "app/VellDXPanel.h"
#include "core/Paths.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include "TestUtil.h"
#include "app/ScriptedServices.h"

#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
class ViewControllerTest : public ::testing::Test
{
protected:
    ViewControllerTest()
    {
        SetGameMissing(true);
        Services.CreateManagers();
        Panel.resize(640, 480);
        Doc.Initialise(&Panel, nullptr);
        Timer.setInterval(50);

        TViewControllerContext context;
        context.Document = &Doc;
        context.Panel = &Panel;
        context.RepeatTimer = &Timer;
        context.TrackOpen = [this] { return Open; };
        context.EditingOn = [this] { return Editing; };
        context.WindowActive = [this] { return Active; };
        context.ViewShown = [this](int view) { Shown.push_back(view); };
        context.MouseModeChanged = [this](int mode) { Modes.push_back(mode); };
        context.EditorKeyCode = [](int key) { return EditorKeys[key].DefaultCode; };
        context.CaptureKey = [](int) { return false; };
        context.NewUnproject = [] { return true; };
        context.PickRay = [this](const TVector3f&, const TVector3f& direction, bool, bool)
        {
            Calls.push_back("pick");
            PickDirection = direction;
        };
        context.PlaceAt = [this](const TVector3f& ground)
        {
            Calls.push_back("place");
            Ground = ground;
        };
        context.PathPointAt = [this](const TVector3f&) { Calls.push_back("path point"); };
        context.SavePath = [this] { Calls.push_back("save path"); };
        context.TreeAt = [this](const TVector3f&, bool) { Calls.push_back("tree"); };
        View = std::make_unique<TViewController>(context);
    }
    ~ViewControllerTest() override
    {
        View.reset();
        Doc.Finalise();
        SetGameMissing(WasMissing);
    }

    bool OpenSample()
    {
        const std::string copy = CopySampleTrack(Dir, "kexTestSX.pak");
        if (copy.empty())
            return false;
        EXPECT_EQ(Doc.OpenTrack(copy), 0);
        Open = true;
        const TVector3f eye{0.0f, 20.0f, 0.0f};
        Panel.PlaceCamera(eye, eye + TVector3f{0, 0, 1});
        return true;
    }

    bool Press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        return View->KeyPress(event);
    }
    void Release(int key)
    {
        QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
        View->KeyRelease(event);
    }

    bool WasMissing = GameMissing();
    TTempDir Dir;
    TScriptedMsgBox Box;
    TScriptedFileDialogs Files;
    TServices Services{ScriptedServiceSetup(Box, Files)};
    THOVTrackType Doc{Services};
    TVellDXPanel Panel;
    QTimer Timer;
    std::unique_ptr<TViewController> View;

    bool Open = false, Editing = true, Active = true;
    std::vector<int> Shown, Modes;
    std::vector<std::string> Calls;
    TVector3f Ground{}, PickDirection{};
};

float Flat(const TVector3f& a, const TVector3f& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

TEST_F(ViewControllerTest, AnEditorKeyHeldMovesTheCameraUntilItIsLetGo)
{
    const TVector3f start = Panel.CameraPosition();

    // W: the first step at once, then the timer repeats it while the key is held.
    EXPECT_TRUE(Press(Qt::Key_W));
    EXPECT_EQ(View->KeyAccumulator(0), 5);
    EXPECT_EQ(View->ActiveKind(), KeyTickKind);
    EXPECT_EQ(View->InputSources(), InputSource::Keys);
    EXPECT_TRUE(Timer.isActive());
    EXPECT_NEAR(Flat(Panel.CameraPosition(), start), 5.0f, 0.01f);
    QTest::qWait(130);
    EXPECT_GT(Flat(Panel.CameraPosition(), start), 9.9f);

    // Let go: the timer stops and the camera stays.
    Release(Qt::Key_W);
    EXPECT_EQ(View->KeyAccumulator(0), 0);
    EXPECT_EQ(View->InputSources(), 0);
    EXPECT_FALSE(Timer.isActive());
    const TVector3f stopped = Panel.CameraPosition();
    QTest::qWait(120);
    EXPECT_LT(Flat(Panel.CameraPosition(), stopped), 0.01f);

    // A held object pad keeps the timer when the key goes.
    View->HoldRepeat(1, true);
    EXPECT_TRUE(Press(Qt::Key_W));
    Release(Qt::Key_W);
    EXPECT_EQ(View->InputSources(), InputSource::Joystick);
    EXPECT_TRUE(Timer.isActive());
    View->HoldRepeat(1, false);
    EXPECT_FALSE(Timer.isActive());

    // Without the keyboard (another window active) the keys are the window's, not the view's;
    // a key that is none of the editor keys is the window's too.
    Active = false;
    const TVector3f inactive = Panel.CameraPosition();
    EXPECT_FALSE(Press(Qt::Key_W));
    EXPECT_EQ(View->KeyAccumulator(0), 0);
    EXPECT_LT(Flat(Panel.CameraPosition(), inactive), 0.01f);
    Active = true;
    EXPECT_FALSE(Press(Qt::Key_B));
}

TEST_F(ViewControllerTest, TheMouseModeDecidesWhatAClickDoes)
{
    if (!OpenSample())
        GTEST_SKIP() << "no sample track";
    const int cx = Panel.width() / 2, cy = Panel.height() / 2;
    const unsigned left = TVellDXPanel::ssLeft, right = TVellDXPanel::ssRight;

    // Select (perspective): a pick along the ray through the point, looking ahead.
    View->PanelMouseDown(1, left, cx, cy);
    ASSERT_EQ(Calls, std::vector<std::string>{"pick"});
    EXPECT_GT(PickDirection.z, 0.9f);

    // Place (top-down): the model goes to the ground point under the click, which in the
    // middle of the view is straight below the camera.
    Calls.clear();
    View->SetMouseMode(MouseModes::Place);
    ASSERT_TRUE(View->TopDown());
    const TVector3f camera = Panel.CameraPosition();
    View->PanelMouseDown(1, left, cx, cy);
    ASSERT_EQ(Calls, std::vector<std::string>{"place"});
    EXPECT_LT(Flat(Ground, camera), 1.0f);
    TVector3f under;
    ASSERT_TRUE(View->GroundPoint(cx, cy, under));
    EXPECT_NEAR(Ground.y, under.y, 0.01f);

    // The other modes, each to its page; a right click in the camera path mode saves it.
    struct Case
    {
        int Mode;
        unsigned Shift;
        const char* Call;
    };
    for (const Case& c :
         {Case{MouseModes::Trees, left, "tree"}, Case{MouseModes::CameraPath, left, "path point"},
          Case{MouseModes::CameraPath, right, "save path"}})
    {
        Calls.clear();
        View->SetMouseMode(c.Mode);
        View->PanelMouseDown(c.Shift == left ? 1 : 2, c.Shift, cx, cy);
        EXPECT_EQ(Calls, std::vector<std::string>{c.Call}) << c.Call;
    }

    // No click reaches a page while editing is off (a ride) or without a track.
    Calls.clear();
    View->SetMouseMode(MouseModes::Place);
    Editing = false;
    View->PanelMouseDown(1, left, cx, cy);
    Editing = true;
    Open = false;
    View->PanelMouseDown(1, left, cx, cy);
    EXPECT_TRUE(Calls.empty());
}

TEST_F(ViewControllerTest, EscapeLeavesAModeAndEachViewKeepsItsOwn)
{
    // A mode told to the shell once per change; the top-down view follows it.
    View->SetMouseMode(MouseModes::Place);
    View->SetMouseMode(MouseModes::Place);
    EXPECT_EQ(Modes, std::vector<int>{MouseModes::Place});
    EXPECT_TRUE(View->TopDown());

    // Escape goes back to selecting, in the perspective view.
    EXPECT_TRUE(Press(Qt::Key_Escape));
    EXPECT_EQ(View->MouseMode(), MouseModes::Select);
    EXPECT_FALSE(View->TopDown());
    // In the Select mode Escape is the window's.
    EXPECT_FALSE(Press(Qt::Key_Escape));

    // The Eco System view in the tree mode; the Objects view gets its own mode back, the
    // activities view edits splines top-down, the text view has no mouse mode.
    View->SetMouseMode(MouseModes::CameraPath);
    View->SetViewId(ViewIds::EcoSystem);
    View->SetMouseMode(MouseModes::Trees);
    View->SetViewId(ViewIds::Objects);
    EXPECT_EQ(View->MouseMode(), MouseModes::CameraPath);
    View->SetViewId(ViewIds::EcoSystem);
    EXPECT_EQ(View->MouseMode(), MouseModes::Trees);
    View->SetViewId(ViewIds::Activities);
    EXPECT_EQ(View->MouseMode(), MouseModes::Splines);
    EXPECT_TRUE(View->TopDown());
    View->SetViewId(ViewIds::Text);
    EXPECT_EQ(View->MouseMode(), MouseModes::None);
    EXPECT_FALSE(Press(Qt::Key_Escape));
    EXPECT_EQ(Shown, (std::vector<int>{ViewIds::EcoSystem, ViewIds::Objects, ViewIds::EcoSystem,
                                       ViewIds::Activities, ViewIds::Text}));
}
} // namespace
