#include "app/MainForm.h"
#include "app/EditorKeys.h"
#include "app/QtInputBackend.h"
#include "ride/GameControls.h"

#include "KexPhysics.h"
#include "app/AppServices.h"
#include "app/EcoSystemPage.h"
#include "app/HovNewTrack.h"
#include "app/HovSplineParams.h"
#include "app/KexLogForm.h"
#include "app/KexNavigationForm.h"
#include "app/ObjectsPage.h"
#include "app/OpenTrackWizard.h"
#include "app/OptionsPage.h"
#include "app/ProgressFrm.h"
#include "app/ScreenSaverBlock.h"
#include "app/SplashForm.h"
#include "app/StartupCheck.h"
#include "app/TerrainPage.h"
#include "app/ToolWindowFrame.h"
#include "app/ToolsPage.h"
#include "app/TrackCommands.h"
#include "app/VellDXPanel.h"
#include "app/WukMsg.h"
#include "archive/KexGfxManager.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "archive/KexShaderManager.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "platform/FileDialogService.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "platform/MostRecentlyUsed.h"
#include "platform/WukOptions.h"
#include "platform/WukUserToolBox.h"
#include "render/RideDisplay.h"
#include "render/TrackDrawing.h"
#include "render/TrackView.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexSoundManager.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/Services.h"
#include "widgets/NumInp.h"
#include "widgets/VellButton.h"
#include "widgets/VirtualPropertyTree.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDockWidget>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
constexpr const char* kOptions = "options";
// The page tabs of the dock areas: white on steel blue, the current one in yellow and set
// lower.
constexpr const char* kPageTabs =
    "QTabBar::tab { background: rgb(128, 154, 189); color: white; padding: 2px 6px 2px 6px;"
    " margin-right: 1px; }"
    "QTabBar::tab:selected { color: yellow; padding-top: 4px; }";

QAction* AddCommand(QToolBar* bar, const char* name, const char* text, const char* hint,
                    const QKeySequence& keys = {})
{
    auto* action = bar->addAction(text);
    action->setObjectName(name);
    action->setToolTip(keys.isEmpty() ? QString(hint)
                                      : QString("%1 (%2)").arg(hint, keys.toString()));
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    if (QWidget* button = bar->widgetForAction(action))
        button->setObjectName(name);
    return action;
}

QToolButton* AddLatch(QToolBar* bar, const char* name, const char* text, const char* hint)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setCheckable(true);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

} // namespace

TForm1::TForm1(const TMainStartOptions& start) : FStart(start)
{
    setObjectName("Form1");
    setWindowTitle("Hovrax Brakken Editor Tiv");
    BuildWindow();
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::BuildWindow()
{
    BuildToolBar();
    WireFrameBtn = AddLatch(MainToolBar, "WireFrameBtn", "Wire", "Render in wire mode");
    HideSpkrBtn = AddLatch(MainToolBar, "HideSpkrBtn", "Speakers",
                           "Hide all static sound markers for snap shots");
    QuietBtn = AddLatch(MainToolBar, "QuietBtn", "Quiet", "Turn all sounds off");
    MainToolBar->addSeparator();
    // Quiet mutes every sound of the ride; the option keeps it for the next start.
    connect(QuietBtn, &QToolButton::toggled, this,
            [this](bool on)
            {
                if (FServices && FServices->Sound())
                    FServices->Sound()->SetMuted(on);
            });
    connect(WireFrameBtn, &QToolButton::toggled, this,
            [this](bool on)
            {
                if (FDXPanel)
                {
                    FDXPanel->WireFrame = on;
                    FDXPanel->Invalidate();
                }
            });

    RightDockPanel = new QDockWidget("Tools", this);
    RightDockPanel->setObjectName("RightDockPanel");
    RightDockPanel->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    RightPages = new QTabWidget(RightDockPanel);
    RightPages->setObjectName("RightPages");
    // The page tabs: white on steel blue, the current one in yellow and set lower.
    RightPages->tabBar()->setStyleSheet(kPageTabs);
    RightDockPanel->setWidget(RightPages);
    addDockWidget(Qt::RightDockWidgetArea, RightDockPanel);

    BuildPages();
    connect(RightPages, &QTabWidget::currentChanged, this, &TForm1::PageChanged);

    LeftDockPanel = new QDockWidget("Windows", this);
    LeftDockPanel->setObjectName("LeftDockPanel");
    LeftDockPanel->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto* leftPages = new QTabWidget(LeftDockPanel);
    leftPages->tabBar()->setStyleSheet(kPageTabs);
    leftPages->setObjectName("LeftPages");
    LeftDockPanel->setWidget(leftPages);
    addDockWidget(Qt::LeftDockWidgetArea, LeftDockPanel);
    LeftDockPanel->hide(); // shown once a tool window docks there

    JoystickTimer = new QTimer(this);
    JoystickTimer->setObjectName("JoystickTimer");
    JoystickTimer->setInterval(50);

    FToolBarHost = std::make_unique<TQtToolBarHost>(MainToolBar);
    // Every tool window docks through the frame, which lists them in the View menu; the pages
    // docks are part of the layout it saves.
    FFrame = new TToolWindowFrame(*this, nullptr);
    FFrame->AddFixedDock(RightDockPanel, DockCode::Right);
    FFrame->AddFixedDock(LeftDockPanel, DockCode::Left);
    FFrame->OnLayoutReset = [this] { ShowLogWindow(FOptionsPage->PackLogging()); };
    menuBar()->addMenu(FFrame->ViewMenu());
}

void TForm1::SplashDelay()
{
    // Let the splash show while the timer ticks 15 times; the 15th tick stops it.
    QEventLoop loop;
    FTimerTicks = 0;
    auto tick = connect(JoystickTimer, &QTimer::timeout, this,
                        [&]
                        {
                            if (++FTimerTicks >= 15)
                            {
                                JoystickTimer->stop();
                                loop.quit();
                            }
                        });
    JoystickTimer->start();
    loop.exec();
    disconnect(tick);
}

void TForm1::FormCreate()
{
    // The message box and help come first here: the start-up check may need both.
    if (FStart.ExitAfterStart)
    {
        FMsgBox = std::make_unique<TConsoleMsgBox>(false);
        FHelp = std::make_unique<TConsoleHelp>();
    }
    else
    {
        FMsgBox = std::make_unique<TWukMsg>(this);
        FHelp = std::make_unique<TDesktopHelp>();
    }
    if (!FStart.ExitAfterStart)
        FFileDialogs = std::make_unique<TQtFileDialogs>(this);
    TServiceSetup setup;
    setup.MsgBox = FStart.MsgBox ? FStart.MsgBox : FMsgBox.get();
    setup.Help = FStart.Help ? FStart.Help : FHelp.get();
    setup.Dialogs = FStart.Dialogs ? FStart.Dialogs : FFileDialogs.get();
    // The new track dialog belongs to the window; a run that ends after start-up cancels it.
    setup.NewTrackDialog = FStart.NewTrackDialog;
    if (!setup.NewTrackDialog)
    {
        auto* newTrack = new THovNewTrack(setup.MsgBox, this);
        if (FStart.ExitAfterStart)
            newTrack->Answer = [](THovNewTrack&) { return false; };
        setup.NewTrackDialog = newTrack;
    }
    FServices = std::make_unique<TServices>(setup);
    FOptions = &FServices->Options();
    // Without a browser the help pages cannot show: the author learns where they are.
    Help().OnCannotShow = [this](const std::string& file)
    {
        MsgBox().ShowMessageBox("The help pages could not be shown: no program to show them (a web "
                                "browser) was found.\r\nThey are in the file:\r\n" +
                                    file,
                                "Help", false, false);
    };

    const TStartupResult check =
        RunStartupCheck({FStart.OpenGLAvailable, KexPhysicsVersion(), ProgramFolder()});
    for (const std::string& page : check.HelpPages)
        FHelpHandle = Help().OpenHelpPage(page);
    if (!check.Passed &&
        MsgBox().ShowMessageBox(StartupCheckQuestion, StartupCheckCaption, false, true))
    {
        FStopped = true;
        FCloseRequested = true;
        return;
    }

    if (!FStart.OpenGLAvailable)
    {
        // No device: the window reports it when shown and closes.
        auto* none = new QLabel("No 3D view", this);
        none->setAlignment(Qt::AlignCenter);
        setCentralWidget(none);
        FStopped = true;
        return;
    }
    FDXPanel = new TVellDXPanel(this);
    FDXPanel->setObjectName("DXPanel");
    FDXPanel->MouseControl = true;
    FDXPanel->Messages = &FServices->Messages();
    FDXPanel->OnError = [this](const std::string& text, int)
    { MsgBox().ShowMessageBox(text, "Graphics Device error", false, false); };
    // The display area: the render panel, the terrain page's image, the text view.
    DisplayArea = new QStackedWidget(this);
    DisplayArea->setObjectName("DisplayArea");
    DisplayArea->addWidget(FDXPanel);
    DisplayArea->addWidget(FTerrainPage->TextureView());
    Scene = new QPlainTextEdit(DisplayArea);
    Scene->setObjectName("Scene");
    DisplayArea->addWidget(Scene);
    setCentralWidget(DisplayArea);
    FOptionsPage->PhysicsProperties->Messages = &FServices->Messages();

    FSplash = new TSplashForm(FServices->Help());
    SplashDelay();

    FRecentFiles = std::make_unique<TMostRecentlyUsed>();
    FUserTools = std::make_unique<TWukUserToolBox>();
    FToolsPage->SetContext({FUserTools.get(), &FileDialogs()});
    FUserTools->OnToolChanged = [this](TWukUserToolBox&, bool existed, int index)
    { FToolsPage->UserToolChanged(existed, index); };
    FUserTools->LoadTools();

    CreateManagers();

    FLog = FServices->Log();
    FLog->OnIdle = [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    FFrame->SetOptions(FOptions);
    // The navigation and log windows dock through the frame (their places: WindowSpec).
    FNavForm = new TKexNavigationForm(this);
    FFrame->Register(FNavForm, TKexNavigationForm::WindowSpec());
    FLogForm = new TKexLogForm(*FLog, this);
    FFrame->Register(FLogForm, TKexLogForm::WindowSpec());
    FProgress = new TProgressFrm(this);
    FServices->SetProgress(FProgress);

    FDocument = std::make_unique<THOVTrackType>(*FServices, 4);
    FDocument->FindGame();
    FDocument->OnChange = [this](TCustomTrackType*, int code) { DocumentChanged(code); };
    // Every edit may mark the track modified.
    FDocument->SubscribeChanges([this](const TTrackChange&) { UpdateTitle(); });
    FDocument->OnProgress = [this](const std::string& text, int position)
    { ProgressHandler(text, position); };
    FDocument->Initialise(FDXPanel, FOptions);
    FDocument->CreateToolButtons(FToolBarHost.get());
    // The ride reads the game controls (the keyboard unless the options chose another
    // device) and lets the window work between its passes.
    FInputBackend = std::make_unique<TQtInputBackend>();
    FRideControls = std::make_unique<TGameControls>(*FInputBackend, FOptions);
    FDocument->SetRideControls(FRideControls.get());
    // Every path made into a motion asks the author how; a run that ends after start-up
    // cancels the question.
    FSplineParams = new THovSplineParamsForm(&MsgBox(), this);
    if (FStart.ExitAfterStart)
        FSplineParams->Answer = [](THovSplineParamsForm&) { return false; };
    FDocument->AskMotionParameters = [this](TMotConvertParams& params)
    { return FSplineParams->Execute(params); };
    FDocument->ProcessMessages = [this]
    {
        // The display over the view shows this pass's speed, gear and revs.
        if (FView)
            FView->UpdateOverlay();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    FDocument->CreateToolWindows(FFrame->Host(DockCode::Right), FFrame->Host(DockCode::Left));
    FDocument->CreateControls(0, 19, uintptr_t(winId()));
    if (GameMissing())
        FSplash->ShowDemoLabel();
    FServices->Physics()->Document = FDocument.get();
    FDXPanel->Shaders = FServices->Shaders();
    // The 3D view draws the document's track, then the planar shadows the document asks for.
    TTrackDrawing& drawing = AssembleTrackView(*FDXPanel, *FDocument);
    FDrawing = &drawing;
    FDXPanel->OnAfterRender = [this, &drawing]
    {
        if (gfx::TGfxDevice* device = FDXPanel->Device())
            drawing.RenderShadows(*device);
    };
    FDXPanel->OnRenderShadowMap = [&drawing](gfx::TGfxDevice& device)
    { drawing.RenderShadowMap(device); };
    FDocument->Terrain()->OnProgress = [this](const std::string& text, int position)
    { ProgressHandler(text, position, true); };

    // From now on the timer repeats the editor keys' and the object pads' steps.
    BuildViewController();
    ConnectPages();

    TOptionsPageContext options;
    options.Document = FDocument.get();
    options.Panel = FDXPanel;
    options.Drawing = FDrawing;
    options.MsgBox = &MsgBox();
    options.Dialogs = &FileDialogs();
    options.Options = FOptions;
    options.RideControls = FRideControls.get();
    options.ShowLogWindow = [this](bool visible) { ShowLogWindow(visible); };
    options.ExpertUserChanged = [this] { FObjectsPage->RefreshProperties(); };
    options.RepeatIntervalChanged = [this](int ms)
    {
        if (JoystickTimer && FTimerTicks >= 15)
            JoystickTimer->setInterval(ms);
        if (FNavForm)
            FNavForm->SetInterval(ms);
    };
    FOptionsPage->SetContext(options);

    TTrackCommandsContext commands;
    commands.Document = FDocument.get();
    commands.Panel = FDXPanel;
    commands.MsgBox = &MsgBox();
    commands.Dialogs = &FileDialogs();
    commands.Help = &Help();
    commands.Progress = ProgressSink();
    commands.RecentFiles = FRecentFiles.get();
    commands.DialogParent = this;
    commands.Splash = FSplash;
    commands.EditingOn = [this] { return FEditingOn; };
    commands.WantsTip = [this] { return FUsage < 10 && !FOptionsPage->ExpertUser(); };
    commands.PackLogging = [this] { return FOptionsPage->PackLogging(); };
    commands.ShowLogWindow = [this](bool visible) { ShowLogWindow(visible); };
    commands.TrackClosing = [this] { FSelectedObject = -1; };
    commands.TrackOpened = [this](bool open) { FTrackOpen = open; };
    commands.RefreshAfterOpen = [this] { RefreshAfterOpen(); };
    commands.TitleChanged = [this] { UpdateTitle(); };
    commands.HelpOpened = [this](int handle) { FHelpHandle = handle; };
    FCommands->SetContext(commands);
    // The parts list shows in the log window, which comes up for it (also when logging is
    // off and the window is hidden).
    FDocument->OnPartsList = [this](const std::vector<std::string>& names)
    {
        if (!FLogForm)
            return;
        FLogForm->ShowPartsList(names);
        ShowLogWindow(true);
        FLogForm->raise();
    };

    FDXPanel->TurnCamera(1.5707964f, 0.0f);
    FDXPanel->Camera.GroundHeight = [this](float x, float z)
    {
        const TOstTerrain* t = FDocument ? FDocument->Terrain() : nullptr;
        return t && t->HasHeights() ? t->GetHeight(x, z) : 0.0f;
    };
    FDXPanel->AddLight(0xFFFFFF, 3, {0, 0, 0}, {1.0f, 0.1f, 1.0f});
    // Objects and trees cast the sun's shadows in the view (when the track's lighting says
    // its sun casts them).
    FDXPanel->CreateShadowMap(TSceneView::ShadowMapSize, 0.0f);
    FDXPanel->ShadowsOn = true;
    FDXPanel->FarCutOff = 5000.0f;

    RightPages->setCurrentIndex(0);
    FDocument->SetMode(0);
    FCreated = true;
}

TMessageBoxService& TForm1::MsgBox() const
{
    return FServices ? FServices->Messages() : MessagesOr(nullptr);
}

THelpService& TForm1::Help() const
{
    return FServices && FServices->Help() ? *FServices->Help() : *FHelp;
}

TProgressSink* TForm1::ProgressSink() const
{
    return FServices ? FServices->Progress() : nullptr;
}

TFileDialogService& TForm1::FileDialogs() const
{
    return FServices && FServices->Dialogs() ? *FServices->Dialogs() : NoFileDialogs();
}

void TForm1::CreateManagers()
{
    FServices->CreateManagers(uintptr_t(winId()));
    if (FServices->Sound() && QuietBtn)
        FServices->Sound()->SetMuted(QuietBtn->isChecked());
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (FShowStarted)
        return;
    FShowStarted = true;
    // After the window is on screen, as its first show handler.
    QTimer::singleShot(0, this, &TForm1::FormShow);
}

void TForm1::FormShow()
{
    if (!FCreated)
    {
        // Only a missing 3D device gets here: report it and end.
        MsgBox().ShowMessageBox("Can't initialize DirectX Brakken Tiv cannot run", "DirectX error",
                                false, false);
        close();
        return;
    }

    ReadOptions();
    // No track yet: the track's commands are off (the pages start without one).
    FCommands->UpdateActions();
    RightPages->setCurrentIndex(0);
    FDocument->SetMode(0);

    if (FSplash)
        FSplash->hide();
    // A first start shows the licence, a new version what changed; after the splash has gone,
    // so that a message saying the pages cannot be shown is not half hidden behind it.
    if (FVersionRead.empty())
        FHelpHandle = Help().OpenHelpPage("license");
    else if (FVersionRead != ProgramVersion)
        FHelpHandle = Help().OpenHelpPage("whatsnew");
    FDocument->ShowToolWindows();
    // The navigation and log windows by their docking keys, then the whole arrangement as it
    // was left (sizes, tabs, floating and closed windows) over them.
    FFrame->ApplyDockingKeys();
    FNavForm->SetInterval(FOptionsPage->RepeatInterval());
    FView->UpdateNavigationDisplay();
    ShowLogWindow(FOptionsPage->PackLogging());
    PlaceWindow();
    FFrame->RestoreLayout();
    if (FOptionsPage->PackLogging())
        ShowLogWindow(true);

    if (GameMissing())
    {
        // The sample tracks are offered after the tracks the author worked on, which keep
        // their places (the last one edited stays first).
        for (const char* sample : {"kexTestNat.pak", "kexTestSX.pak"})
        {
            const std::string path = ProgramFolder() + "tracks\\" + sample;
            if (FileExists(path))
                FRecentFiles->AppendRecent(ResolvePath(path));
        }
        if (FRecentFiles->Entries().empty())
            MsgBox().ShowMessageBox(
                "No tracks were found and you are in demo mode, so you won't be able to use the "
                "editor. Re-install the program, make sure there are track files in the \\tracks "
                "folder and try again.",
                "Demo mode - no tracks", false, false);
    }
    if (!FStart.OpenFile.empty())
    {
        // The author chose the track (opened it from the desktop): no wizard asks again.
        OpenTrackFile(FStart.OpenFile);
        RightPages->setCurrentIndex(0);
    }
    else if (FRecentFiles->Entries().empty())
        Help().OpenHelpPage("");
    else
    {
        // The wizard offers the last track and the other recent ones; a run that ends after
        // start-up takes its default, the last track.
        auto* wizard = findChild<TOpenTrackWizard*>(QString(), Qt::FindDirectChildrenOnly);
        if (!wizard)
            wizard = new TOpenTrackWizard(this);
        if (FStart.AnswerWizard)
            wizard->Answer = FStart.AnswerWizard;
        else if (FStart.ExitAfterStart)
            wizard->Answer = [](TOpenTrackWizard&) { return true; };
        std::vector<std::string> recent;
        for (const TMruEntry& entry : FRecentFiles->Entries())
            recent.push_back(entry.Path);
        if (wizard->Execute(recent) && !wizard->SelectedFile.empty())
            OpenTrackFile(wizard->SelectedFile);
        RightPages->setCurrentIndex(0);
    }
    // The shadows the view casts follow the terrain page's shadow buttons (trees 4, objects 2).
    FDocument->RenderFlags = FTerrainPage ? FTerrainPage->ShadowFlags() & 6 : 0;
    FShown = true;
    if (FDXPanel)
        FDXPanel->Invalidate();
    if (OnShown)
        OnShown();
}

void TForm1::ReadOptions()
{
    TWukOptions& o = *FOptions;
    WireFrameBtn->setChecked(o.ReadBoolDef("WireFrame", kOptions, false));
    HideSpkrBtn->setChecked(o.ReadBoolDef("HideSpeaker", kOptions, false));
    QuietBtn->setChecked(o.ReadBoolDef("Quiet", kOptions, false));
    FOptionsPage->ReadOptions(o);
    FVersionRead = o.ReadStringDef("version", kOptions, "");
    FStoredSelectDocking = o.ReadIntegerDef("SelectDocking", kOptions, 0);
    FUsage = o.ReadIntegerDef("Usage", kOptions, 0);
    FDocument->LoadSettings(FOptions);
    FLog->SetLogMask(uint32_t(o.ReadIntegerDef("LogFlags", kOptions, 0)));
}

void TForm1::PlaceWindow()
{
    TWukOptions& o = *FOptions;
    const int top = o.ReadIntegerDef("WindowTop", kOptions, 0);
    const int left = o.ReadIntegerDef("WindowLeft", kOptions, 0);
    const int right = o.ReadIntegerDef("WindowRight", kOptions, 0);
    const int bottom = o.ReadIntegerDef("WindowBottom", kOptions, 0);
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
    if (right == left && bottom == top)
    {
        resize(800, 600);
        move(screen.center() - QPoint(400, 300));
        return;
    }
    const int w = std::clamp(right - left, 1, screen.width());
    const int h = std::clamp(bottom - top, 1, screen.height());
    setGeometry(std::max(0, left), std::max(0, top), w, h);
}

void TForm1::WriteOptions()
{
    TWukOptions& o = *FOptions;
    o.WriteBool("WireFrame", kOptions, WireFrameBtn->isChecked());
    o.WriteBool("HideSpeaker", kOptions, HideSpkrBtn->isChecked());
    o.WriteBool("Quiet", kOptions, QuietBtn->isChecked());
    FOptionsPage->WriteOptions(o);
    o.WriteString("Version", kOptions, ProgramVersion);
    // The resources window keeps the place it was given; the navigation and log windows say
    // where they are, and the frame keeps the whole arrangement.
    o.WriteInteger("SelectDocking", kOptions, FStoredSelectDocking);
    FFrame->WriteDockingKeys();
    FFrame->SaveLayout();
    o.WriteInteger("Usage", kOptions, FUsage + 1);
    const QRect g = geometry();
    o.WriteInteger("WindowTop", kOptions, g.top());
    o.WriteInteger("WindowLeft", kOptions, g.left());
    o.WriteInteger("WindowRight", kOptions, g.left() + g.width());
    o.WriteInteger("WindowBottom", kOptions, g.top() + g.height());
    o.WriteInteger("LogFlags", kOptions, int32_t(FLog->LogMask));
}

void TForm1::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    if (FHelpHandle)
        Help().CloseHelp(FHelpHandle);
    Help().OnCannotShow = nullptr;
    if (FDXPanel)
        FDXPanel->RenderEnabled = false;
    FUserTools.reset();

    // Options are written only once they were read, so a start that stopped early does not
    // overwrite the stored ones with defaults.
    if (FCreated && FShown && FOptions)
    {
        WriteOptions();
        FDocument->SaveSettings(FOptions);
    }
    if (FDocument)
    {
        FDocument->CloseTrack();
        FDocument->SaveToolWindowLayout(FFrame->Host(DockCode::Right),
                                        FFrame->Host(DockCode::Left));
    }
    if (TKexPhysicsManager* physics = FServices ? FServices->Physics() : nullptr;
        physics && physics->HasPhysicsTerrain())
        physics->ReleasePhysicsTerrain();
    if (FDocument)
    {
        FDocument->SaveToolWindowLayout(FFrame->Host(DockCode::Right),
                                        FFrame->Host(DockCode::Left));
        FDocument->Finalise();
        FDocument.reset();
    }
    FRecentFiles.reset(); // saves the list
    if (FServices)
        FServices->SetProgress(nullptr);
    delete FProgress;
    FProgress = nullptr;
    FView.reset();
    delete FNavForm;
    FNavForm = nullptr;
    // The log window shows the log: it goes first.
    delete FLogForm;
    FLogForm = nullptr;
    // The managers, the options and the log, in order; then what the services borrowed. The
    // render panel outlives them (Qt frees it with the window): it lets go of them first.
    if (FDXPanel)
    {
        FDXPanel->Shaders = nullptr;
        FDXPanel->Messages = nullptr;
    }
    FServices.reset();
    FOptions = nullptr;
    FLog = nullptr;
    delete FSplash;
    FSplash = nullptr;
    FMsgBox.reset();
    FHelp.reset();
    FFileDialogs.reset();
}

void TForm1::ProgressHandler(const std::string& text, int position, bool terrain)
{
    if (TProgressSink* sink = ProgressSink())
    {
        if (!terrain || !text.empty())
            sink->SetProgressCaption(text);
        if (!terrain || position != -1)
            sink->SetProgressPosition(position);
    }
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::ShowLogWindow(bool visible)
{
    if (FLogForm)
        FLogForm->setVisible(visible);
}

// --- the tool bar ---

void TForm1::BuildToolBar()
{
    FCommands = std::make_unique<TTrackCommands>();
    MainToolBar = addToolBar("Main");
    MainToolBar->setObjectName("MainToolBar");
    MainToolBar->setMovable(false);
    MainToolBar->setIconSize(QSize(32, 32));
    auto* exitBtn = AddCommand(MainToolBar, "ExitBtn", "Exit", "Exit", QKeySequence::Quit);
    connect(exitBtn, &QAction::triggered, this, &QWidget::close);
    OpenBtn = AddCommand(MainToolBar, "OpenBtn", "Open", "Open a track file", QKeySequence::Open);
    PackBtn =
        AddCommand(MainToolBar, "PackBtn", "Pack", "Save the HOV Track file", QKeySequence::Save);
    NewBtn = AddCommand(MainToolBar, "NewBtn", "New", "Create a new track", QKeySequence::New);

    MRUBtn = new QToolButton(MainToolBar);
    MRUBtn->setObjectName("MRUBtn");
    MRUBtn->setText("Recent");
    MRUBtn->setToolTip("Recently opened tracks");
    MRUBtn->setPopupMode(QToolButton::InstantPopup);
    MRUPopup = new QMenu(MRUBtn);
    MRUPopup->setObjectName("MRUPopup");
    MRUBtn->setMenu(MRUPopup);
    MainToolBar->addWidget(MRUBtn);

    InfoBtn = AddCommand(MainToolBar, "InfoBtn", "Info", "Show the about screen");
    HelpBtn = AddCommand(MainToolBar, "HelpBtn", "Help", "Show the Brakken Editor Tiv help file",
                         QKeySequence::HelpContents);
    PhotoBtn = AddCommand(MainToolBar, "PhotoBtn", "Snap", "Snap");
    PhotoBtn->setEnabled(false);
    FCommands->SetActions({OpenBtn, PackBtn, NewBtn, InfoBtn, HelpBtn, PhotoBtn, MRUBtn, MRUPopup});
    MainToolBar->addSeparator();

    // Undo and redo of the track's edits: the window's keys, not tool bar buttons.
    UndoAction = new QAction("Undo", this);
    UndoAction->setObjectName("UndoAction");
    UndoAction->setShortcut(QKeySequence::Undo);
    RedoAction = new QAction("Redo", this);
    RedoAction->setObjectName("RedoAction");
    RedoAction->setShortcut(QKeySequence::Redo);
    for (QAction* action : {UndoAction, RedoAction})
    {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this,
                [this, action]
                {
                    if (!FDocument || !FTrackOpen || !FEditingOn)
                        return;
                    if (action == UndoAction ? FDocument->UndoLast() : FDocument->RedoLast())
                        AfterUndo();
                });
    }
}

void TForm1::AfterUndo()
{
    // The pages follow the edit taken back (or made again) through its change; the view
    // shows it.
    if (FDXPanel)
        FDXPanel->Invalidate();
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // The editor keys and Escape are the view's; the rest the window's.
    if (!FView || !FView->KeyPress(*event))
        QMainWindow::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent* event)
{
    if (!FView || !FView->KeyRelease(*event))
        QMainWindow::keyReleaseEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (FDocument && FDocument->Riding)
        FDocument->StopRide();
    if (!FCommands->OfferSave() || !FOptionsPage->OfferSavePhysics())
    {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// --- after an open ---

void TForm1::RefreshAfterOpen()
{
    FSyncingMode = true;
    RightPages->setCurrentIndex(0);
    FSyncingMode = false;
    FView->SetViewId(ViewIds::Objects);
    SetEditingInterface(true);
    if (FDocument)
        FDocument->AfterOpen();
    // The pages fill themselves from the track; the Objects page selects its first object.
    TellPages([this](TMainPage& page) { page.TrackOpened(FTrackOpen); });
    UpdateTitle();
    if (FDXPanel)
    {
        FDXPanel->Lights.clear();
        FDXPanel->AddLight(0xFFFFFF, 3, {0, 0, 0}, {1.0f, 0.1f, 1.0f});
        // Perspective, the camera above the home position looking along +z.
        FView->SetTopDown(false);
        TVector3f home{};
        if (FDocument)
            FDocument->GetHomePosition(home);
        home.y += 5.0f;
        FDXPanel->PlaceCamera(home, home + TVector3f{0, 0, 1});
        if (FTerrainPage)
            FTerrainPage->UpdatePositionMarker(home.x, home.z);
    }
}

void TForm1::SetEditingInterface(bool on)
{
    if (on == FEditingOn)
        return;
    FEditingOn = on;
    TellPages([on](TMainPage& page) { page.EditingChanged(on); });
    FCommands->UpdateActions();
    if (LeftDockPanel && !on)
        LeftDockPanel->hide();
    if (FNavForm)
    {
        if (!on)
        {
            FNavWasVisible = FNavForm->isVisible();
            FNavForm->hide();
        }
        else if (FNavWasVisible)
            FNavForm->show();
    }
    const int options = RightPages->indexOf(FOptionsTab);
    FSyncingMode = true;
    for (int i = 0; i < RightPages->count(); ++i)
        if (i != options)
            RightPages->setTabEnabled(i, on);
    if (!on)
    {
        // A ride: only the options can be changed while it runs.
        FStoredView = FView->ViewId();
        RightPages->setCurrentIndex(options);
        FSyncingMode = false;
        FView->SetViewId(ViewIds::Objects);
        return;
    }
    FSyncingMode = false;
    for (int i = 0; i < RightPages->count(); ++i)
        if (RightPages->widget(i)->property("viewId").toInt() == FStoredView)
            RightPages->setCurrentIndex(i);
    FView->SetViewId(FStoredView);
}

// --- notifications ---

void TForm1::DocumentChanged(int code)
{
    switch (code)
    {
    case TrackChange::SceneObjects:
        FObjectsPage->ObjectsChanged();
        break;
    case TrackChange::TerrainTiles:
        if (FTerrainPage)
            FTerrainPage->TileMapChanged();
        break;
    case TrackChange::EcoSystem:
        FEcoSystemPage->Refresh();
        break;
    case TrackChange::RideStarted:
        if (!FRideDisplay)
            FRideDisplay = std::make_unique<TRideDisplay>();
        if (FDocument)
            FRideDisplay->LoadImages(*FDocument);
        SetEditingInterface(false);
        if (!FScreenSaver)
            FScreenSaver = std::make_unique<TScreenSaverBlock>();
        FScreenSaver->Acquire();
        break;
    case TrackChange::RideEnded:
        SetEditingInterface(true);
        if (FScreenSaver)
            FScreenSaver->Release();
        break;
    case TrackChange::PlayerCreated:
    case TrackChange::PhysicsLoaded:
        FOptionsPage->PhysicsChanged();
        break;
    default:
        // 0 (trees) fills its list once the eco-system has rows to show.
        break;
    }
    if (FDXPanel)
        FDXPanel->Invalidate();
    UpdateTitle();
}

void TForm1::UpdateTitle()
{
    setWindowTitle(QString::fromStdString(FCommands->Title()));
}

bool TForm1::OpenTrackFile(const std::string& path)
{
    return FCommands->OpenTrackFile(path);
}

void TForm1::OpenBtnClick()
{
    FCommands->OpenBtnClick();
}

void TForm1::NewBtnClick()
{
    FCommands->NewBtnClick();
}

bool TForm1::UnsavedNewTrack() const
{
    return FCommands->UnsavedNewTrack();
}
