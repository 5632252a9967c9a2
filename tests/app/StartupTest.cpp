/*
 * Tests the editor's start in three ways: the startup check that maps failing prerequisites to
 * help pages, the main window built through the MainWindowTest fixture, and the editor program run
 * as a child process with --exit-after-start. The window tests seed Options before Start and read
 * Options, Box and HelpPages afterwards. Stored options are written only when the window is
 * destroyed, so every read of a written value follows Form.reset(). The child-process tests go
 * through RunEditor, which gives each run its own registry file, so repeated runs share stored
 * options only when they pass the same file.
 */
#include "KexPhysics.h"
#include "app/AppServices.h"
#include "app/KexNavigationForm.h"
#include "app/MainForm.h"
#include "app/OptionsPage.h"
#include "app/StartupCheck.h"
#include "app/VellDXPanel.h"
#include "core/Paths.h"
#include "core/Version.h"
#include "platform/HelpService.h"
#include "platform/MessageBoxService.h"
#include "platform/RegistryStore.h"
#include "platform/WukOptions.h"
#include "scene/HovScene.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/TrackEdits.h"

#include "TestUtil.h"
#include "app/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// With all three prerequisite folders present and the built physics interface version, the check
// passes and asks for no help page.
TEST(StartupCheck, EachFailingTestOpensItsHelpPage)
{
    TTempDir dir;
    for (const char* d : {"defaults", "tracks", "models"})
        dir.MakeDir(d);
    const std::string folder = dir.Path() + "/";

    // The folder is passed with a trailing slash because the check joins it directly with "tracks"
    // and the other folder names.
    TStartupResult r = RunStartupCheck({true, KEXPHYSICS_INTERFACE_VERSION, folder});
    EXPECT_TRUE(r.Passed);
    EXPECT_TRUE(r.HelpPages.empty());

    // Two failures at once produce both pages in a fixed order: the false flag gives dx81 and the
    // refused interface version gives physx.
    r = RunStartupCheck({false, 0x00010006, folder});
    EXPECT_FALSE(r.Passed);
    EXPECT_EQ(r.HelpPages, (std::vector<std::string>{"dx81", "physx"}));

    // A missing folder fails with the folders page, and the check also creates the folder again,
    // so the next start finds it.
    std::filesystem::remove_all(dir.File("tracks"));
    r = RunStartupCheck({true, KEXPHYSICS_INTERFACE_VERSION, folder});
    EXPECT_FALSE(r.Passed);
    EXPECT_EQ(r.HelpPages, std::vector<std::string>{"folders"});
    EXPECT_TRUE(DirectoryExists(folder + "tracks")); // made again
}

TEST(StartupCheck, OpenGLIsFoundOnTheTestDisplay)
{
    std::string why;
    // ProbeOpenGL fills why with its reason when it fails, and that reason is streamed into the
    // failure message.
    EXPECT_TRUE(ProbeOpenGL(&why)) << why;
}

TEST_F(MainWindowTest, FirstRunUsesTheDefaults)
{
    // With no stored options the window is 800 x 600 and centred on its screen to within 2 pixels,
    // which allows for the window manager's rounding.
    TForm1& f = Start();
    EXPECT_EQ(f.width(), 800);
    EXPECT_EQ(f.height(), 600);
    const QRect screen = f.screen()->geometry();
    EXPECT_NEAR(f.geometry().center().x(), screen.center().x(), 2);
    EXPECT_NEAR(f.geometry().center().y(), screen.center().y(), 2);
    EXPECT_EQ(f.OptionsPage()->JoystickSense->value(), 50);
    // The navigation window starts in the bottom dock area.
    ASSERT_NE(f.NavigationForm(), nullptr);
    EXPECT_TRUE(f.NavigationForm()->isVisible());
    EXPECT_EQ(f.dockWidgetArea(f.NavigationForm()), Qt::BottomDockWidgetArea);
    EXPECT_EQ(f.NavigationForm()->JoystickTimer->interval(), 50);
    // The slider and the document hold opposite values: the document's alpha is 255 minus the
    // slider's. So 127 gives 128, and a stored 200 gives 55 further down.
    EXPECT_EQ(f.OptionsPage()->SelAlpha->value(), 127);
    EXPECT_EQ(f.Document()->SelectionAlpha, 128);
    // Every check box of the window starts unticked (a dialog's own defaults are its own).
    for (QCheckBox* c : f.findChildren<QCheckBox*>())
    {
        // Check boxes of dialogs the window owns belong to other windows and are skipped.
        if (c->window() != &f)
            continue;
        EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
    }
    // The first run opens the licence page before any other help page.
    ASSERT_FALSE(HelpPages.Opened.empty());
    EXPECT_EQ(HelpPages.Opened.front(), "license");
    // The test-in-editor button is there, and off until a track is open.
    auto* play = f.findChild<QToolButton*>("PLAYBTN");
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(play->isEnabled());
    EXPECT_TRUE(f.DXPanel()->isVisible());
    EXPECT_TRUE(GameMissing());
    // No track yet: the track's and the object's commands are off.
    for (const char* name : {"PlaceBtn", "ManPlaceBtn", "PartListBtn", "PropsDeleteBtn",
                             "PropsLocateBtn", "PropsAddSndBtn", "PropsEditVehPathBtn"})
        EXPECT_FALSE(f.findChild<QWidget*>(name)->isEnabled()) << name;
    // Pack is also off until a track is open.
    EXPECT_FALSE(f.PackBtn->isEnabled());
}

TEST_F(MainWindowTest, StoredOptionsAreAppliedAndWrittenBack)
{
    // The version is stored as the current one, so this start opens neither the licence nor the
    // what's-new page, as the loop further down checks.
    Options.WriteString("version", "options", BrakkenTivVersion);
    Options.WriteBool("WireFrame", "options", true);
    Options.WriteBool("PinkTo1555", "options", true);
    Options.WriteInteger("Joystick", "options", 20); // below the range: 50
    Options.WriteInteger("SelectedAlpha", "options", 200);
    Options.WriteInteger("NavDocking", "options", 3);
    Options.WriteInteger("Usage", "options", 4);
    // Bounds larger than the screen are cut to it; a negative corner becomes 0.
    Options.WriteInteger("WindowLeft", "options", -50);
    Options.WriteInteger("WindowTop", "options", -20);
    Options.WriteInteger("WindowRight", "options", 9000);
    Options.WriteInteger("WindowBottom", "options", 9000);
    // The launcher is kept under the Game section rather than options, with the value last, as in
    // every call here.
    Options.WriteString("GameLauncher", "Game", "wine");
    Options.WriteInteger("KeyCtrlBck", "options", 40); // backwards on the down arrow
    Options.WriteInteger("KeyCtrlPLt", "options", 0);  // zero: the default, A

    TForm1& f = Start();
    EXPECT_EQ(f.OptionsPage()->GameLauncherEdit->text(), "wine");
    // A launcher typed in is kept at once.
    f.OptionsPage()->GameLauncherEdit->setText("  /usr/bin/wine64 ");
    Q_EMIT f.OptionsPage()->GameLauncherEdit->editingFinished();
    EXPECT_EQ(Options.ReadString("GameLauncher", "Game"), "/usr/bin/wine64");
    EXPECT_TRUE(f.WireFrameBtn->isChecked());
    EXPECT_TRUE(f.OptionsPage()->PinkTo1555->isChecked());
    EXPECT_FALSE(f.OptionsPage()->ConvertPink());
    EXPECT_EQ(f.OptionsPage()->JoystickSense->value(), 50);
    EXPECT_EQ(f.Document()->SelectionAlpha, 55);
    // A stored NavDocking of 3 puts the navigation window in the left dock area, and the same 3 is
    // written back on close.
    EXPECT_EQ(f.dockWidgetArea(f.NavigationForm()), Qt::LeftDockWidgetArea);
    const QRect screen = f.screen()->geometry();
    // The negative corner (-50, -20) becomes (0, 0), and the right and bottom of 9000 are cut to
    // the screen's size.
    EXPECT_EQ(f.geometry().left(), 0);
    EXPECT_EQ(f.geometry().top(), 0);
    EXPECT_LE(f.width(), screen.width());
    EXPECT_LE(f.height(), screen.height());
    // The editor keys: stored, defaulted, and one rebound on the controls page by a click on
    // its label and the key wanted.
    auto* back = f.findChild<QPushButton*>("KeyCtrlBck");
    auto* left = f.findChild<QPushButton*>("KeyCtrlPLt");
    auto* forward = f.findChild<QPushButton*>("KeyCtrlFwd");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(back->text(), "Down Arw");
    EXPECT_EQ(left->text(), "A");
    EXPECT_EQ(forward->text(), "W");
    // Clicking a key's label makes it wait for a key, and the next key press on the window becomes
    // the new binding.
    QTest::mouseClick(forward, Qt::LeftButton);
    QTest::keyClick(&f, Qt::Key_I);
    EXPECT_EQ(forward->text(), "I");
    // The current version was stored: no licence or what's-new page.
    for (const std::string& page : HelpPages.Opened)
        EXPECT_TRUE(page != "license" && page != "whatsnew") << page;

    Form.reset(); // destroying the window writes the options
    // Usage counts starts: the stored 4 becomes 5 on this one.
    EXPECT_EQ(Options.ReadInteger("Usage", "options"), 5);
    EXPECT_EQ(Options.ReadString("Version", "options"), BrakkenTivVersion);
    EXPECT_TRUE(Options.ReadBool("PinkTo1555", "options"));
    EXPECT_EQ(Options.ReadInteger("NavDocking", "options"), 3); // where its window was
    EXPECT_EQ(Options.ReadInteger("SelectedAlpha", "options"), 200);
    EXPECT_EQ(Options.ReadInteger("KeyCtrlFwd", "options"), 73); // I
    EXPECT_EQ(Options.ReadInteger("KeyCtrlBck", "options"), 40);
}

TEST_F(MainWindowTest, TheRenderPanelDrawsTheDocumentsTerrain)
{
    TForm1& f = Start();
    TVellDXPanel* panel = f.DXPanel();
    ASSERT_TRUE(panel->Active());
    TOstTerrain* terrain = f.Document()->Terrain();
    // Two sections make one section's size the terrain's middle, so the camera sits over the
    // centre at height 60. It looks 200 units ahead and down to height 30, which puts sky at the
    // top of the image and ground below.
    ASSERT_TRUE(terrain->CreateFlatTerrain(2, 10.0f, 100.0f, 4.0f));
    const float middle = terrain->SectionSize();
    panel->PlaceCamera({middle, 60.0f, middle}, {middle, 30.0f, middle + 200.0f});
    const QImage image = panel->grabFramebuffer();
    if (const char* keep = std::getenv("BRAKKENTIV_KEEP_SCREENSHOT"))
        image.save(keep);
    ASSERT_FALSE(image.isNull());
    // The sky is the panel's clear colour. A tolerance of 2 per channel allows for rounding in the
    // framebuffer.
    const QRgb sky = qRgb(ColorR(panel->Color), ColorG(panel->Color), ColorB(panel->Color));
    const auto isSky = [&](int x, int y)
    {
        const QRgb p = image.pixel(x, y);
        return std::abs(qRed(p) - qRed(sky)) <= 2 && std::abs(qGreen(p) - qGreen(sky)) <= 2 &&
               std::abs(qBlue(p) - qBlue(sky)) <= 2;
    };
    EXPECT_TRUE(isSky(image.width() / 2, 1));
    EXPECT_FALSE(isSky(image.width() / 2, image.height() - 2));
    EXPECT_FALSE(isSky(image.width() / 2, image.height() / 2 + 10));
    // FramesDrawn confirms that a real frame was rendered rather than an untouched buffer.
    EXPECT_GT(panel->FramesDrawn(), 0);
}

TEST_F(MainWindowTest, AnOlderVersionOpensWhatsNewAndDemoModeWithoutTracksSaysSo)
{
    // A stored version older than the current one opens the what's-new page.
    Options.WriteString("Version", "options", "0.9.1");
    Start();
    EXPECT_NE(std::find(HelpPages.Opened.begin(), HelpPages.Opened.end(), "whatsnew"),
              HelpPages.Opened.end());
    // The demo-mode notice appears only when neither sample track is in the program folder.
    const bool sampleTracks = FileExists(ProgramFolder() + "tracks/kexTestNat.pak") ||
                              FileExists(ProgramFolder() + "tracks/kexTestSX.pak");
    const bool told = std::any_of(Box.Shown.begin(), Box.Shown.end(),
                                  [](auto& s) { return s.Caption == "Demo mode - no tracks"; });
    EXPECT_EQ(told, !sampleTracks);
}

namespace
{
// Each run gets its own registry file through the environment. --exit-after-start makes the editor
// start fully, then quit on its own.
TRunResult RunEditor(const std::string& registry, const std::vector<std::string>& env = {})
{
    std::vector<std::string> e = env;
    e.push_back("BRAKKENTIV_REGISTRY=" + registry);
    // The editor loads the OpenGL driver; see the window suite's sanitizer options.
    e.push_back("ASAN_OPTIONS=detect_leaks=0");
    return RunProgram({BRAKKENTIV_BINARY, "--exit-after-start"}, e);
}
} // namespace

TEST(EditorProgram, ExitAfterStartWritesTheOptionsAndCountsUsage)
{
    TTempDir dir;
    const std::string registry = dir.File("registry");
    // The first run has no stored version, so it asks for the licence page; the page's file name
    // shows up on stderr.
    TRunResult first = RunEditor(registry);
    ASSERT_EQ(first.ExitCode, 0) << first.Err;
    EXPECT_NE(first.Err.find("license.htm"), std::string::npos) << first.Err;
    TRegistryStore store(registry);
    const std::string key = "\\SOFTWARE\\Vellmoor\\ZE2\\options";
    EXPECT_EQ(store.ReadValue(key, "Version")->Text, BrakkenTivVersion);
    EXPECT_EQ(store.ReadValue(key, "Usage")->Number, 1);
    // The window's stored width is right minus left, the 800 pixels of a first run.
    EXPECT_EQ(store.ReadValue(key, "WindowRight")->Number -
                  store.ReadValue(key, "WindowLeft")->Number,
              800);

    // The second run finds the version stored: Usage goes to 2 and the licence page is not asked
    // for.
    TRunResult second = RunEditor(registry);
    ASSERT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_EQ(store.ReadValue(key, "Usage")->Number, 2);
    EXPECT_EQ(second.Err.find("license.htm"), std::string::npos);

    // The device's and the physics' lines about their own work are debug lines: stderr has
    // none of them unless they are asked for.
    const char* debugLines[] = {"CreateDevice - HWvp", "Pixel Shader:[", "Vertex shader:[",
                                "KexPhysics: Messages working?"};
    for (const char* line : debugLines)
        EXPECT_EQ(second.Err.find(line), std::string::npos) << second.Err;
    // BRAKKENTIV_DEBUG=1 turns the same debug lines on, so their absence above comes from
    // filtering, not from the work not being done.
    const TRunResult debug = RunEditor(registry, {"BRAKKENTIV_DEBUG=1"});
    ASSERT_EQ(debug.ExitCode, 0) << debug.Err;
    for (const char* line : debugLines)
        EXPECT_NE(debug.Err.find(line), std::string::npos) << line << "\n" << debug.Err;
}

TEST(EditorProgram, WithoutADisplayItSaysSoInOneLineAndExits2)
{
    TTempDir dir;
    // Emptying both display variables and forcing the X11 platform leaves Qt no display. The
    // program must exit with code 2 and exactly one line on stderr.
    TRunResult r =
        RunEditor(dir.File("registry"), {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"});
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_EQ(r.Err, "BrakkenTiv: the editor needs a display. On a machine without one, run it "
                     "under xvfb-run, or use ze2 for work without a window.\n");
}

TEST(EditorProgram, WithoutOpenGLItReportsAndEndsCleanly)
{
    TTempDir dir;
    // Qt's offscreen platform has no OpenGL: no 3D view may be created.
    TRunResult r = RunEditor(dir.File("registry"), {"QT_QPA_PLATFORM=offscreen"});
    // No OpenGL is reported as an error, but the program still exits with code 0. It also names
    // the dx81 help page on stderr.
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Err.find("Necessary system files missing"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("DirectX error: Can't initialize DirectX Brakken Tiv cannot run"),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("dx81.htm"), std::string::npos);
    // A start that stopped early leaves the stored options alone.
    TRegistryStore store(dir.File("registry"));
    // ReadValue returns an empty result, tested as false, because Usage was never written.
    EXPECT_FALSE(store.ReadValue("\\SOFTWARE\\Vellmoor\\ZE2\\options", "Usage"));
}

TEST_F(MainWindowTest, TheTitleNamesTheOpenTrackAndMarksItWhenChanged)
{
    TForm1& f = Start();
    EXPECT_EQ(f.windowTitle(), "Hovrax Brakken Editor Tiv");
    const std::string sample = ProgramFolder() + "tracks/kexTestSX.pak";
    if (!FileExists(sample))
        GTEST_SKIP() << "no sample track";
    ASSERT_TRUE(f.OpenTrackFile(sample));
    std::string name;
    f.Document()->GetTrackName(name);
    EXPECT_EQ(f.windowTitle().toStdString(), "Hovrax Brakken Editor Tiv [" + name + "]");
    // The rename goes through the document as an edit. The title then shows the scene's new name
    // and a trailing "*" for unsaved changes.
    ASSERT_TRUE(f.Document()->Execute(TrackEdits::EditScene("Rename track",
                                                            [](THOVScene& scene)
                                                            {
                                                                scene.SceneName = "Changed";
                                                                return true;
                                                            })));
    EXPECT_EQ(f.windowTitle(), "Hovrax Brakken Editor Tiv [Changed] *");
}
