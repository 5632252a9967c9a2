// The tool-window frame in a main window of the test's own: the navigation and log windows as
// the editor registers them, the track document's windows made through the dock hosts, and the
// options in a registry of the test's own.
#include "app/ToolWindowFrame.h"
#include "app/KexDockingForm.h"
#include "app/KexLogForm.h"
#include "app/KexNavigationForm.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "platform/RegistryStore.h"
#include "platform/WukOptions.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include "TestUtil.h"

#include <QAbstractButton>
#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const kNav = "KexNavigationForm";
const char* const kLog = "LogForm";
const char* const kResources = "ModelSelectForm";
const char* const kScene = "SceneForm";
const char* const kActivities = "HovSplineForm";
const char* const kFiles = "HovFileForm";

std::vector<std::string> DocumentWindows()
{
    return {kResources, kScene, kActivities, kFiles};
}

// A window with something in it, so that sizes mean something.
TKexDockingForm* MakeWindow(QMainWindow& main, const std::string& name)
{
    auto* window = new TKexDockingForm("", &main);
    auto* inside = new QLabel(QString::fromStdString(name));
    inside->setMinimumSize(120, 80);
    window->setWidget(inside);
    return window;
}

// The editor's main window in small: the pages dock on the right, the navigation and log
// windows, and the document's windows this build has (made, stand-ins until they are built),
// as the editor starts them.
struct TWindow
{
    TWindow(TServices& services, TWukOptions& options, const std::vector<std::string>& made)
    {
        Main.setCentralWidget(new QLabel("view"));
        Pages = new QDockWidget("Tools", &Main);
        Pages->setObjectName("RightDockPanel");
        Pages->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        Pages->setWidget(new QLabel("pages"));
        Main.addDockWidget(Qt::RightDockWidgetArea, Pages);
        Frame = new TToolWindowFrame(Main, &options);
        Frame->AddFixedDock(Pages, DockCode::Right);
        Frame->Register(new TKexNavigationForm(&Main), TKexNavigationForm::WindowSpec());
        Frame->Register(new TKexLogForm(*services.Log(), &Main), TKexLogForm::WindowSpec());
        for (const std::string& name : made)
            Frame->AddFactory(name, [name](QMainWindow& w) { return MakeWindow(w, name); });
        Document = std::make_unique<THOVTrackType>(services);
        Document->FindGame();
        Document->Initialise(nullptr, &options);
        Document->CreateToolWindows(Frame->Host(DockCode::Right), Frame->Host(DockCode::Left));
        Main.resize(1000, 700);
        Main.move(100, 100);
        Main.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Main));
        Document->ShowToolWindows();
        Frame->ApplyDockingKeys();
        QTest::qWait(20);
    }

    // What the editor does when it closes: the window goes, then each key and the layout are
    // written.
    void Close()
    {
        Main.close();
        Frame->WriteDockingKeys();
        Frame->SaveLayout();
        Document->SaveToolWindowLayout(Frame->Host(DockCode::Right), Frame->Host(DockCode::Left));
        Document->Finalise();
    }

    QDockWidget* Dock(const std::string& name) const { return Frame->Window(name); }
    // Where the window is, shown or not: 1 floating, else its dock area's code.
    int Place(const std::string& name) const
    {
        QDockWidget* dock = Dock(name);
        if (!dock)
            return -99;
        if (dock->isFloating())
            return DockCode::Floating;
        switch (Main.dockWidgetArea(dock))
        {
        case Qt::LeftDockWidgetArea:
            return DockCode::Left;
        case Qt::RightDockWidgetArea:
            return DockCode::Right;
        case Qt::BottomDockWidgetArea:
            return DockCode::Bottom;
        default:
            return -1;
        }
    }
    QAction* MenuEntry(const std::string& name) const
    {
        QDockWidget* dock = Dock(name);
        return dock ? dock->toggleViewAction() : nullptr;
    }
    void Settle() const { QTest::qWait(50); }

    QMainWindow Main;
    QDockWidget* Pages = nullptr;
    TToolWindowFrame* Frame = nullptr;
    std::unique_ptr<THOVTrackType> Document;
};

class ToolWindowFrameTest : public ::testing::Test
{
protected:
    void SetUp() override { SetRegistryFile(Dir.File("registry")); }

    std::unique_ptr<TWindow> Build(const std::vector<std::string>& made = DocumentWindows())
    {
        return std::make_unique<TWindow>(Services, Options, made);
    }
    int Key(const std::string& key) { return Options.ReadIntegerDef(key, "options", -99); }

    TTempDir Dir;
    TWukOptions Options;
    TScriptedMsgBox Box;
    TServices Services{[this]
                       {
                           TServiceSetup setup;
                           setup.MsgBox = &Box;
                           return setup;
                       }()};
    bool Managers = (Services.CreateManagers(), true);
};
} // namespace

TEST_F(ToolWindowFrameTest, EachWindowReadsItsStoredDockingCodeByItsOwnRule)
{
    // Where each window goes for a stored code of -1, 0, 1, 2, 3 and 4.
    const std::map<std::string, std::vector<int>> expected{
        {kNav, {4, 4, 1, 2, 3, 4}},        // 1 floating, 2 right, 3 left, else bottom
        {kLog, {2, 2, 2, 2, 3, 2}},        // 3 left, else right
        {kResources, {3, 3, 3, 2, 3, 3}},  // 2 right, else left
        {kScene, {2, 2, 2, 2, 3, 2}},      // 2 right, 3 left, else its default: right
        {kActivities, {2, 2, 2, 2, 3, 2}}, // the same
        {kFiles, {3, 3, 3, 2, 3, 3}},      // 2 right, 3 left, else its default: left
    };
    const std::map<std::string, std::string> keys{
        {kNav, "NavDocking"},     {kLog, "LogsDocking"},       {kResources, "SelectDocking"},
        {kScene, "SceneDocking"}, {kActivities, "SplineDock"}, {kFiles, "Docking"}};
    const std::vector<int> stored{-1, 0, 1, 2, 3, 4};
    for (size_t i = 0; i < stored.size(); ++i)
    {
        for (const auto& [name, key] : keys)
            Options.WriteInteger(key, "options", stored[i]);
        auto w = Build();
        for (const auto& [name, places] : expected)
            EXPECT_EQ(w->Place(name), places[i]) << name << " stored " << stored[i];
        // Every window is shown but the log, which shows when it is needed.
        for (const auto& [name, key] : keys)
            EXPECT_EQ(w->Dock(name)->isHidden(), name == kLog) << name;
    }
}

TEST_F(ToolWindowFrameTest, WhereEachWindowIsIsWrittenUnderItsKeyAfterTheWindowCloses)
{
    auto w = Build();
    w->Dock(kNav)->setFloating(true);
    w->Dock(kLog)->show();
    w->Main.addDockWidget(Qt::LeftDockWidgetArea, w->Dock(kLog));
    w->Main.addDockWidget(Qt::LeftDockWidgetArea, w->Dock(kScene));
    w->Main.addDockWidget(Qt::RightDockWidgetArea, w->Dock(kResources));
    w->Dock(kActivities)->close();
    w->Dock(kFiles)->setFloating(true);
    w->Settle();
    // The keys are written once the window has closed, which hid every dock with it.
    w->Close();
    EXPECT_EQ(Key("NavDocking"), 1);
    EXPECT_EQ(Key("LogsDocking"), 3);
    // The document's windows: 3 left, 2 right, -1 anywhere else.
    EXPECT_EQ(Key("SceneDocking"), 3);
    EXPECT_EQ(Key("SelectDocking"), 2);
    EXPECT_EQ(Key("SplineDock"), -1);
    EXPECT_EQ(Key("Docking"), -1);

    // A closed window is written as hidden, and the next start puts it where its rule says.
    w = Build();
    w->Dock(kNav)->close();
    w->Close();
    EXPECT_EQ(Key("NavDocking"), 0);
}

TEST_F(ToolWindowFrameTest, ASavedArrangementComesBackInTheNextWindow)
{
    QRect floated;
    int sceneWidth = 0;
    {
        auto w = Build();
        // The log in a tab beside the pages, the scene window wide on the left, navigation
        // floating, the activities window closed.
        w->Dock(kLog)->show();
        w->Main.tabifyDockWidget(w->Pages, w->Dock(kLog));
        w->Main.addDockWidget(Qt::LeftDockWidgetArea, w->Dock(kScene));
        w->Main.resizeDocks({w->Dock(kScene)}, {300}, Qt::Horizontal);
        w->Dock(kNav)->setFloating(true);
        w->Dock(kNav)->setGeometry(300, 200, 260, 180);
        w->Dock(kActivities)->close();
        w->Settle();
        floated = w->Dock(kNav)->geometry();
        sceneWidth = w->Dock(kScene)->width();
        w->Close();
    }
    EXPECT_GE(sceneWidth, 280);
    auto w = Build();
    ASSERT_TRUE(w->Frame->RestoreLayout());
    w->Settle();
    EXPECT_TRUE(w->Main.tabifiedDockWidgets(w->Pages).contains(w->Dock(kLog)));
    EXPECT_FALSE(w->Dock(kLog)->isHidden());
    EXPECT_EQ(w->Place(kScene), DockCode::Left);
    EXPECT_NEAR(w->Dock(kScene)->width(), sceneWidth, 4);
    EXPECT_TRUE(w->Dock(kNav)->isFloating());
    EXPECT_NEAR(w->Dock(kNav)->geometry().left(), floated.left(), 4);
    EXPECT_NEAR(w->Dock(kNav)->geometry().top(), floated.top(), 4);
    EXPECT_TRUE(w->Dock(kActivities)->isHidden());
    EXPECT_FALSE(w->MenuEntry(kActivities)->isChecked());
    EXPECT_TRUE(w->MenuEntry(kScene)->isChecked());
}

TEST_F(ToolWindowFrameTest, ALayoutFromABuildWithOtherWindowsRestoresTheOnesItKnows)
{
    {
        // A build with the scene and activities windows, but no archive browser.
        auto w = Build({kScene, kActivities});
        w->Main.addDockWidget(Qt::BottomDockWidgetArea, w->Dock(kScene));
        w->Dock(kLog)->show();
        w->Main.addDockWidget(Qt::LeftDockWidgetArea, w->Dock(kLog));
        w->Settle();
        w->Close();
    }
    // This one has the archive browser and no activities window.
    auto w = Build({kScene, kFiles});
    ASSERT_TRUE(w->Frame->RestoreLayout());
    w->Settle();
    EXPECT_EQ(w->Place(kScene), DockCode::Bottom); // only the layout knew that
    EXPECT_EQ(w->Place(kLog), DockCode::Left);
    EXPECT_FALSE(w->Dock(kLog)->isHidden());
    // The window the layout did not know stays where it was put, shown.
    EXPECT_EQ(w->Place(kFiles), DockCode::Left);
    EXPECT_FALSE(w->Dock(kFiles)->isHidden());
    EXPECT_EQ(w->Dock(kActivities), nullptr);
    EXPECT_EQ(w->Main.findChild<QDockWidget*>(kActivities), nullptr);
}

TEST_F(ToolWindowFrameTest, AnUnknownOrDamagedLayoutLeavesEveryWindowWhereTheKeysPutIt)
{
    Options.WriteInteger("NavDocking", "options", 3);
    // The places a start without a saved layout gives.
    std::map<std::string, std::pair<int, bool>> defaults;
    QString good;
    {
        auto w = Build();
        for (const char* name : {kNav, kLog, kScene, kFiles})
            defaults[name] = {w->Place(name), w->Dock(name)->isHidden()};
        // A layout that would move things, to damage.
        w->Dock(kLog)->show();
        w->Main.addDockWidget(Qt::LeftDockWidgetArea, w->Dock(kLog));
        w->Dock(kNav)->setFloating(true);
        w->Main.addDockWidget(Qt::BottomDockWidgetArea, w->Dock(kScene));
        w->Settle();
        good = TToolWindowFrame::EncodeLayout(w->Main.saveState(TToolWindowFrame::LayoutVersion));
    }
    ASSERT_FALSE(TToolWindowFrame::DecodeLayout(good).isEmpty());
    QString flipped = good;
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    QString otherSum = good;
    otherSum.replace(otherSum.indexOf(':') + 1, 1,
                     otherSum[otherSum.indexOf(':') + 1] == '1' ? "2" : "1");
    QMainWindow foreign;
    foreign.addDockWidget(Qt::LeftDockWidgetArea, new QDockWidget("Logs", &foreign));
    foreign.findChild<QDockWidget*>()->setObjectName(kLog);
    const std::vector<std::pair<const char*, QString>> layouts{
        {"not a layout", "not a layout"},
        {"another stamp", QString(good).replace(0, 1, "7")},
        {"a byte changed", flipped},
        {"another checksum", otherSum},
        {"cut short", good.left(good.size() / 2)},
        {"stamped but empty", "1:0:"},
        {"another program's layout", TToolWindowFrame::EncodeLayout(foreign.saveState(99))},
    };
    for (const auto& [what, text] : layouts)
    {
        Options.WriteString(TToolWindowFrame::LayoutKey, "options", text.toStdString());
        auto w = Build();
        EXPECT_FALSE(w->Frame->RestoreLayout()) << what;
        w->Settle();
        for (const auto& [name, place] : defaults)
        {
            EXPECT_EQ(w->Place(name), place.first) << what << ": " << name;
            EXPECT_EQ(w->Dock(name)->isHidden(), place.second) << what << ": " << name;
        }
    }
}

TEST_F(ToolWindowFrameTest, AFloatingWindowLeftOffTheScreenComesBackOnIt)
{
    {
        auto w = Build();
        w->Dock(kScene)->setFloating(true);
        w->Dock(kScene)->move(-5000, -5000);
        w->Settle();
        w->Close();
    }
    auto w = Build();
    ASSERT_TRUE(w->Frame->RestoreLayout());
    w->Settle();
    EXPECT_TRUE(w->Dock(kScene)->isFloating());
    EXPECT_FALSE(w->Dock(kScene)->isHidden());
    const QRect screen = w->Main.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(w->Dock(kScene)->geometry().topLeft()))
        << w->Dock(kScene)->x() << "," << w->Dock(kScene)->y();
}

TEST_F(ToolWindowFrameTest, TheViewMenuTogglesEachWindowAndTheCloseButtonUnticksIt)
{
    auto w = Build({kScene});
    QMenu* menu = w->Frame->ViewMenu();
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(entries, (QStringList{"Navigation controls", "Logs", "Scene ", "-", "Reset layout"}));

    // The log shows when asked for, at its place; navigation goes and comes back.
    QAction* log = w->MenuEntry(kLog);
    EXPECT_FALSE(log->isChecked());
    log->trigger();
    EXPECT_FALSE(w->Dock(kLog)->isHidden());
    EXPECT_EQ(w->Place(kLog), DockCode::Right);
    QAction* nav = w->MenuEntry(kNav);
    EXPECT_TRUE(nav->isChecked());
    nav->trigger();
    EXPECT_TRUE(w->Dock(kNav)->isHidden());
    EXPECT_FALSE(nav->isChecked());
    nav->trigger();
    EXPECT_FALSE(w->Dock(kNav)->isHidden());
    EXPECT_EQ(w->Place(kNav), DockCode::Bottom);

    // Moved left and closed by its title bar's button: unticked, and back on the left.
    w->Main.addDockWidget(Qt::LeftDockWidgetArea, w->Dock(kNav));
    w->Settle();
    auto* close = w->Dock(kNav)->findChild<QAbstractButton*>("qt_dockwidget_closebutton");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(w->Dock(kNav)->isHidden());
    EXPECT_FALSE(nav->isChecked());
    nav->trigger();
    EXPECT_FALSE(w->Dock(kNav)->isHidden());
    EXPECT_EQ(w->Place(kNav), DockCode::Left);

    // Reset: every window at its default dock, the log hidden again, the pages their width.
    const int pagesWidth = w->Pages->width();
    w->Dock(kScene)->setFloating(true);
    w->Main.resizeDocks({w->Pages}, {pagesWidth + 150}, Qt::Horizontal);
    w->Settle();
    ASSERT_GT(w->Pages->width(), pagesWidth + 100);
    bool told = false;
    w->Frame->OnLayoutReset = [&] { told = true; };
    w->Frame->ResetAction()->trigger();
    w->Settle();
    EXPECT_TRUE(told);
    EXPECT_EQ(w->Place(kNav), DockCode::Bottom);
    EXPECT_EQ(w->Place(kScene), DockCode::Right);
    EXPECT_EQ(w->Place(kLog), DockCode::Right);
    EXPECT_TRUE(w->Dock(kLog)->isHidden());
    EXPECT_FALSE(w->Dock(kNav)->isHidden());
    EXPECT_FALSE(w->Dock(kScene)->isHidden());
    EXPECT_LT(w->Pages->width(), pagesWidth + 100);
}
