#include "app/MainForm.h"
#include "app/EditorKeys.h"
#include "app/QtInputBackend.h"
#include "ride/GameControls.h"

#include "KexPhysics.h"
#include "app/AppServices.h"
#include "app/HovNewTrack.h"
#include "app/KexLogForm.h"
#include "app/KexNavigationForm.h"
#include "app/ObjectsPage.h"
#include "app/OpenTrackWizard.h"
#include "app/ProgressFrm.h"
#include "app/ScreenSaverBlock.h"
#include "app/SplashForm.h"
#include "app/StartupCheck.h"
#include "app/TerrainPage.h"
#include "app/ToolWindowFrame.h"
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
#include "widgets/VirtualPropertyTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDockWidget>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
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

QCheckBox* AddCheck(QVBoxLayout* layout, const char* name, const char* caption)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
}

QSlider* AddSlider(QFormLayout* layout, const char* name, const char* caption, int min, int max)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(name);
    slider->setRange(min, max);
    layout->addRow(caption, slider);
    return slider;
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

std::vector<std::string> RenderResolutions()
{
    return {"640x480", "800x600", "1024x768", "1280x720", "1280x1024", "1600x900", "1920x1080"};
}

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

namespace
{
// Binding labels: white with black text; while waiting for an input, red with white text.
const char* const kBindingIdle =
    "QPushButton { background: white; color: black; text-align: left; padding: 1px 4px; "
    "border: 1px solid #b0b0b0; }";
const char* const kBindingCapture =
    "QPushButton { background: red; color: white; text-align: left; padding: 1px 4px; "
    "border: 1px solid #b0b0b0; }";
} // namespace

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
    QWidget* options = AddPageTab("Options", ViewIds::Options);
    FOptionsPage = RightPages->widget(RightPages->count() - 1);
    BuildToolsPage(AddPageTab("Tools", ViewIds::Tools));
    connect(RightPages, &QTabWidget::currentChanged, this, &TForm1::PageChanged);

    auto* optionsLayout = new QVBoxLayout(options);
    auto* checks = new QGroupBox("Editor options");
    auto* checkLayout = new QVBoxLayout(checks);
    LogProgressCheck = AddCheck(checkLayout, "LogProgressCheck", "Log progress");
    StartShadowCheck =
        AddCheck(checkLayout, "StartShadowCheck", "Adds the start finish arch shadow");
    NoZoneCheck =
        AddCheck(checkLayout, "NoZoneCheck", "Prohibits saving zone data to the SCN file");
    PinkTo1555 = AddCheck(checkLayout, "PinkTo1555", "Don't convert Pink to alpha");
    PackLogCheck = AddCheck(checkLayout, "PackLogCheck", "Enable logging");
    DualPassCheck = AddCheck(checkLayout, "DualPassCheck", "Dual pass rendering");
    ObjOrientCheck = AddCheck(checkLayout, "ObjOrientCheck", "Rotations relative to object");
    OldUnprojectChk = AddCheck(checkLayout, "OldUnprojectChk", "Uses older 2D to 3D mouse mapping");
    ExpertUsrCheck = AddCheck(checkLayout, "ExpertUsrCheck", "Show advanced model properties");
    EffectPreviewCheck =
        AddCheck(checkLayout, "EffectPreviewCheck", "Show the dust and grass effect previews");
    EffectPreviewCheck->setToolTip("Plays the ride's dust and grass spray effects at the 3D "
                                   "view's bottom right; never in snapshots or map images");
    optionsLayout->addWidget(checks);

    auto* values = new QGroupBox("View and controls");
    auto* form = new QFormLayout(values);
    JoystickSense = AddSlider(form, "JoystickSense", "Joystick speed (ms)", 50, 100);
    FogDensityBar = AddSlider(form, "FogDensityBar", "Fog density", 0, 20);
    FogDensityBar->setToolTip("Thickens the track's fog in the 3D view (at 0 it is as the game "
                              "draws it); its colour and distances are the scene's Fog settings");
    SelAlpha = AddSlider(form, "SelAlpha", "Selection transparency", 0, 255);
    ResSelectBox = new QComboBox;
    ResSelectBox->setObjectName("ResSelectBox");
    form->addRow("Render resolution", ResSelectBox);
    optionsLayout->addWidget(values);

    // The ride's controls: which device, and what drives each action.
    // The controls: the ride's (which device, and what drives each action) and the editor's
    // navigation keys.
    auto* controlTabs = new QTabWidget;
    controlTabs->setObjectName("ControlTabs");
    auto* controls = new QWidget;
    controls->setObjectName("BikeControlTab");
    controlTabs->addTab(controls, "Riding");
    auto* controlsLayout = new QVBoxLayout(controls);
    ControllerSelectBox = new QComboBox(controls);
    ControllerSelectBox->setObjectName("ControllerSelectBox");
    ControllerSelectBox->setToolTip("The device the test ride reads");
    controlsLayout->addWidget(ControllerSelectBox);
    ControlBox = new QWidget(controls);
    ControlBox->setObjectName("ControlBox");
    auto* bindings = new QGridLayout(ControlBox);
    bindings->setContentsMargins(0, 0, 0, 0);
    bindings->setVerticalSpacing(1);
    for (int a = 0; a < RideAction::Count; ++a)
    {
        bindings->addWidget(new QLabel(QString::fromStdString(TGameControls::ActionName(a))), a, 0);
        auto* label = new QPushButton(ControlBox);
        label->setObjectName(QString("BindingLabel%1").arg(a));
        label->setProperty("tag", a);
        label->setFlat(true);
        label->setToolTip("Click, then press the key or move the axis or button wanted");
        label->setStyleSheet(kBindingIdle);
        bindings->addWidget(label, a, 1);
        BindingLabels.push_back(label);
        connect(label, &QPushButton::clicked, this, [this, a] { RebindAction(a); });
    }
    controlsLayout->addWidget(ControlBox);
    auto* editorKeys = new QWidget;
    editorKeys->setObjectName("EditControlTab");
    auto* keyGrid = new QGridLayout(editorKeys);
    keyGrid->setVerticalSpacing(1);
    for (int k = 0; k < BindableEditorKeys; ++k)
    {
        keyGrid->addWidget(new QLabel(EditorKeys[k].Caption), k, 0);
        auto* label = new QPushButton(editorKeys);
        label->setObjectName(EditorKeys[k].Label);
        label->setProperty("tag", k);
        label->setFlat(true);
        label->setToolTip("Click, then press the key wanted");
        label->setStyleSheet(kBindingIdle);
        keyGrid->addWidget(label, k, 1);
        EditorKeyLabels.push_back(label);
        connect(label, &QPushButton::clicked, this, [this, k] { StartKeyCapture(k); });
    }
    controlTabs->addTab(editorKeys, " Editor ");
    // Leaving the editor's tab ends a capture without change.
    connect(controlTabs, &QTabWidget::currentChanged, this, [this](int) { EndKeyCapture(); });
    controlTabs->setCurrentWidget(editorKeys);
    auto* controlsGroup = new QGroupBox("Controls");
    auto* controlsGroupLayout = new QVBoxLayout(controlsGroup);
    controlsGroupLayout->addWidget(controlTabs);
    optionsLayout->addWidget(controlsGroup);
    connect(ControllerSelectBox, &QComboBox::activated, this,
            [this](int index)
            {
                if (!FRideControls)
                    return;
                FRideControls->ChooseDevice(index);
                RefreshBindingLabels();
            });

    // The vehicle's and the rider's physics settings, and their files.
    auto* physics = new QGroupBox("Physics");
    auto* physicsLayout = new QVBoxLayout(physics);
    PhysicsProperties = new TVirtualPropertyTree(physics);
    PhysicsProperties->setObjectName("PhysicsProperties");
    PhysicsProperties->setMinimumHeight(320);
    physicsLayout->addWidget(PhysicsProperties);
    auto* physicsButtons = new QHBoxLayout;
    auto* loadPhysics = new QPushButton("Load...", physics);
    loadPhysics->setObjectName("LoadPhysicsBtn");
    loadPhysics->setToolTip("Load a physics data file");
    auto* savePhysics = new QPushButton("Save...", physics);
    savePhysics->setObjectName("SavePhysicsBtn");
    savePhysics->setToolTip("Save physics data to a file");
    physicsButtons->addWidget(loadPhysics);
    physicsButtons->addWidget(savePhysics);
    physicsLayout->addLayout(physicsButtons);
    optionsLayout->addWidget(physics);

    // How the game is started for a test: through a launcher (its words come before the
    // game's program file), or directly when empty.
    auto* game = new QGroupBox("Game");
    auto* gameForm = new QFormLayout(game);
    GameLauncherEdit = new QLineEdit(game);
    GameLauncherEdit->setObjectName("GameLauncherEdit");
    GameLauncherEdit->setPlaceholderText("none: the game's program itself");
    GameLauncherEdit->setToolTip("The command that starts the game's program, e.g. wine");
    gameForm->addRow("Launcher", GameLauncherEdit);
    optionsLayout->addWidget(game);
    optionsLayout->addStretch(1);
    connect(GameLauncherEdit, &QLineEdit::editingFinished, this,
            [this]
            {
                if (FShown && FOptions)
                    FOptions->WriteString(THOVTrackType::GameLauncherKey,
                                          THOVTrackType::GameSection,
                                          GameLauncherEdit->text().trimmed().toStdString());
            });
    const auto physicsFile = [this](bool load)
    {
        if (!FDocument)
            return;
        TFileDialogRequest r;
        r.Title = load ? "Load a physics data file.." : "Save physics data to file..";
        r.Filter = "ZE2 physics data file|*.kex";
        r.MustExist = load;
        std::string file;
        if (load ? !FileDialogs().OpenFile(r, file) : !FileDialogs().SaveFile(r, file))
            return;
        if (load)
            FDocument->LoadPhysics(file);
        else
            FDocument->SavePhysics(file);
    };
    // An edited value goes to its owner; the tree then shows what the settings hold (the old
    // value again when it was refused).
    PhysicsProperties->OnDataChanged = [this](TDataType, const TPropertyRow& row)
    {
        if (!FDocument)
            return;
        FDocument->PropertyChanged({row.Tag, row});
        FDocument->FillPhysicsProperties(PhysicsProperties);
    };
    connect(loadPhysics, &QPushButton::clicked, this, [physicsFile] { physicsFile(true); });
    connect(savePhysics, &QPushButton::clicked, this, [physicsFile] { physicsFile(false); });

    connect(PinkTo1555, &QCheckBox::toggled, this,
            [this](bool checked)
            {
                ConvertPink = !checked;
                if (FShown && FOptions)
                    FOptions->WriteBool("PinkTo1555", kOptions, checked);
            });
    connect(OldUnprojectChk, &QCheckBox::toggled, this, [this](bool c) { NewUnproject = !c; });
    connect(ExpertUsrCheck, &QCheckBox::toggled, this,
            [this] { FObjectsPage->RefreshProperties(); });
    connect(EffectPreviewCheck, &QCheckBox::toggled, this,
            [this](bool c)
            {
                if (FDrawing)
                    FDrawing->ShowEffectPreviews = c;
                if (FDXPanel)
                    FDXPanel->Invalidate();
            });
    connect(DualPassCheck, &QCheckBox::toggled, this,
            [this](bool c)
            {
                if (FDXPanel)
                {
                    FDXPanel->SetDualPass(c);
                    FDXPanel->Invalidate();
                }
            });
    connect(PackLogCheck, &QCheckBox::toggled, this,
            [this](bool c)
            {
                PackLogging = c;
                if (FShown)
                    ShowLogWindow(c);
            });
    connect(FogDensityBar, &QSlider::valueChanged, this,
            [this](int position)
            {
                if (FDXPanel)
                {
                    FDXPanel->FogDensity = float(position) / 2000.0f;
                    FDXPanel->Invalidate();
                }
            });
    connect(SelAlpha, &QSlider::valueChanged, this,
            [this](int position)
            {
                if (FDocument)
                    FDocument->SelectionAlpha = uint8_t(255 - position);
            });
    connect(ObjOrientCheck, &QCheckBox::toggled, this,
            [this](bool c)
            {
                if (FDocument)
                    FDocument->SetObjectOrient(c);
            });
    connect(JoystickSense, &QSlider::valueChanged, this,
            [this](int ms)
            {
                if (JoystickTimer && FTimerTicks >= 15)
                    JoystickTimer->setInterval(ms);
                if (FNavForm)
                    FNavForm->SetInterval(ms);
            });
    connect(ResSelectBox, &QComboBox::currentTextChanged, this,
            [this](const QString& text)
            {
                if (!FShown || !FOptions)
                    return;
                const QStringList wh = text.split('x');
                if (wh.size() != 2)
                    return;
                const int w = wh[0].toInt(), h = wh[1].toInt();
                FOptions->WriteInteger("ResWidth", kOptions, w);
                FOptions->WriteInteger("ResHeight", kOptions, h);
                if (w != FResWidth || h != FResHeight)
                    MsgBox().ShowMessageBox(
                        "The new resolution will take effect next time you start the editor",
                        "Resolution changed", false, false);
            });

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
    FFrame->OnLayoutReset = [this] { ShowLogWindow(PackLogging); };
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
    ConnectPanel();
    PhysicsProperties->Messages = &FServices->Messages();

    FSplash = new TSplashForm(FServices->Help());
    SplashDelay();
    // From now on the timer repeats the editor keys' steps.
    connect(JoystickTimer, &QTimer::timeout, this, &TForm1::JoystickTimerTimer);

    FRecentFiles = std::make_unique<TMostRecentlyUsed>();
    FRecentFiles->OnMenusChanged = [this](TMostRecentlyUsed&) { RebuildRecentMenu(); };
    FRecentFiles->OnOpen = [this](TMostRecentlyUsed&, const std::string& path, bool& opened)
    { opened = OpenTrackFile(path); };
    RebuildRecentMenu();
    FUserTools = std::make_unique<TWukUserToolBox>();
    FUserTools->OnToolChanged = [this](TWukUserToolBox&, bool existed, int index)
    { UserToolChanged(existed, index); };
    FUserTools->LoadTools();

    CreateManagers();

    FLog = FServices->Log();
    FLog->OnIdle = [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    FFrame->SetOptions(FOptions);
    // The navigation and log windows dock through the frame (their places: WindowSpec).
    FNavForm = new TKexNavigationForm(this);
    FFrame->Register(FNavForm, TKexNavigationForm::WindowSpec());
    FNavForm->OnJoystick = [this](TKexNavigationForm*, int dx, int dy, int flags)
    { NavigationJoystick(dx, dy, flags); };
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
    FillControlsPage();
    FDocument->ProcessMessages = [this]
    {
        // The display over the view shows this pass's speed, gear and revs.
        if (FOverlay)
            FOverlay->update();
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

    ConnectPages();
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
    FDXPanel->FogDensity = float(FogDensityBar->value()) / 2000.0f;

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

void TForm1::StartKeyCapture(int entry)
{
    EndKeyCapture();
    if (entry < 0 || size_t(entry) >= EditorKeyLabels.size())
        return;
    FKeyCapture = entry;
    EditorKeyLabels[size_t(entry)]->setStyleSheet(kBindingCapture);
    // The window takes the key, not the label.
    setFocus();
}

void TForm1::EndKeyCapture()
{
    FKeyCapture = -1;
    for (size_t k = 0; k < EditorKeyLabels.size(); ++k)
    {
        EditorKeyLabels[k]->setStyleSheet(kBindingIdle);
        EditorKeyLabels[k]->setText(QString::fromStdString(VirtualKeyName(FEditorKeyCodes[k])));
    }
}

void TForm1::FillControlsPage()
{
    if (!ControllerSelectBox || !FRideControls)
        return;
    ControllerSelectBox->clear();
    int current = -1;
    for (int i = 0; i < FRideControls->DeviceCount(); ++i)
    {
        ControllerSelectBox->addItem(QString::fromStdString(FRideControls->DeviceName(i)));
        if (current < 0 && FRideControls->DeviceTypeOf(i) == FRideControls->DeviceType())
            current = i;
    }
    ControllerSelectBox->setCurrentIndex(current);
    RefreshBindingLabels();
}

void TForm1::RefreshBindingLabels()
{
    for (size_t a = 0; a < BindingLabels.size(); ++a)
        BindingLabels[a]->setText(
            FRideControls ? QString::fromStdString(FRideControls->BindingText(int(a))) : QString());
}

void TForm1::RebindAction(int action)
{
    if (FRebinding || size_t(action) >= BindingLabels.size())
        return;
    FRebinding = true;
    QPushButton* label = BindingLabels[size_t(action)];
    label->setStyleSheet(kBindingCapture);
    label->setText("Press...");
    // The wait lets the window work; a rebind with nothing pressed gives up after a while.
    try
    {
        if (FRideControls)
            FRideControls->Rebind(action, 10.0f);
    }
    catch (...)
    {
    }
    // Another action may have lost its input to this one.
    RefreshBindingLabels();
    label->setStyleSheet(kBindingIdle);
    FRebinding = false;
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
    EnableTrackCommands();
    RightPages->setCurrentIndex(0);
    FDocument->SetMode(0);

    if (FVersionRead.empty())
        FHelpHandle = Help().OpenHelpPage("license");
    else if (FVersionRead != ProgramVersion)
        FHelpHandle = Help().OpenHelpPage("whatsnew");

    if (FSplash)
        FSplash->hide();
    FDocument->ShowToolWindows();
    // The navigation and log windows by their docking keys, then the whole arrangement as it
    // was left (sizes, tabs, floating and closed windows) over them.
    FFrame->ApplyDockingKeys();
    FNavForm->SetInterval(JoystickSense->value());
    UpdateNavigationDisplay();
    ShowLogWindow(PackLogging);
    PackLogCheck->setChecked(PackLogging);
    PlaceWindow();
    FFrame->RestoreLayout();
    if (PackLogging)
        ShowLogWindow(true);

    ResSelectBox->clear();
    for (const std::string& r : RenderResolutions())
        ResSelectBox->addItem(QString::fromStdString(r));
    const int current = ResSelectBox->findText(QString("%1x%2").arg(FResWidth).arg(FResHeight));
    if (current >= 0)
        ResSelectBox->setCurrentIndex(current);
    else
        ResSelectBox->addItem(QString("%1x%2").arg(FResWidth).arg(FResHeight));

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
    // The editor keys: a missing or zero value gives the default.
    for (int k = 0; k < EditorKeyCount; ++k)
    {
        const int stored =
            EditorKeys[k].Label ? o.ReadIntegerDef(EditorKeys[k].Label, kOptions, 0) : 0;
        FEditorKeyCodes[size_t(k)] =
            stored > 0 && stored < 256 ? stored : EditorKeys[k].DefaultCode;
    }
    EndKeyCapture();
    LogProgressCheck->setChecked(o.ReadBoolDef("LogProgress", kOptions, false));
    StartShadowCheck->setChecked(o.ReadBoolDef("StartShadow", kOptions, false));
    NoZoneCheck->setChecked(o.ReadBoolDef("NoZone", kOptions, false));
    PinkTo1555->setChecked(o.ReadBoolDef("PinkTo1555", kOptions, false));
    ConvertPink = !PinkTo1555->isChecked();
    PackLogging = o.ReadBoolDef("PackLog", kOptions, false);
    // The OpenGL device draws every stage in one pass, so the panel's own default is off.
    DualPassCheck->setChecked(o.ReadBoolDef("DualPass", kOptions, false));
    ObjOrientCheck->setChecked(o.ReadBoolDef("ObjectOrient", kOptions, false));
    FDocument->SetObjectOrient(ObjOrientCheck->isChecked());
    OldUnprojectChk->setChecked(o.ReadBoolDef("OldUnproject", kOptions, false));
    NewUnproject = !OldUnprojectChk->isChecked();
    ExpertUsrCheck->setChecked(o.ReadBoolDef("ExpertUser", kOptions, false));
    EffectPreviewCheck->setChecked(o.ReadBoolDef("EffectPreviews", kOptions, false));
    JoystickSense->setValue(std::max(50, o.ReadIntegerDef("Joystick", kOptions, 0)));
    FogDensityBar->setValue(o.ReadIntegerDef("FogDensity", kOptions, 0));
    FVersionRead = o.ReadStringDef("version", kOptions, "");
    FStoredSelectDocking = o.ReadIntegerDef("SelectDocking", kOptions, 0);
    FUsage = o.ReadIntegerDef("Usage", kOptions, 0);
    GameLauncherEdit->setText(QString::fromStdString(
        o.ReadStringDef(THOVTrackType::GameLauncherKey, THOVTrackType::GameSection, "")));
    SelAlpha->setValue(o.ReadIntegerDef("SelectedAlpha", kOptions, 127));
    FDocument->SelectionAlpha = uint8_t(255 - SelAlpha->value());
    FDocument->LoadSettings(FOptions);
    FLog->SetLogMask(uint32_t(o.ReadIntegerDef("LogFlags", kOptions, 0)));
    const int w = o.ReadIntegerDef("ResWidth", kOptions, 0);
    const int h = o.ReadIntegerDef("ResHeight", kOptions, 0);
    FResWidth = w > 0 ? w : 640;
    FResHeight = h > 0 ? h : 480;
    FDXPanel->BackBufferWidth = unsigned(FResWidth);
    FDXPanel->BackBufferHeight = unsigned(FResHeight);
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
    for (int k = 0; k < BindableEditorKeys; ++k)
        o.WriteInteger(EditorKeys[k].Label, kOptions, FEditorKeyCodes[size_t(k)]);
    if (FRideControls)
        FRideControls->Save();
    o.WriteBool("LogProgress", kOptions, LogProgressCheck->isChecked());
    o.WriteBool("StartShadow", kOptions, StartShadowCheck->isChecked());
    o.WriteBool("NoZone", kOptions, NoZoneCheck->isChecked());
    o.WriteBool("PinkTo1555", kOptions, !ConvertPink);
    o.WriteBool("PackLog", kOptions, PackLogging);
    o.WriteBool("DualPass", kOptions, DualPassCheck->isChecked());
    o.WriteBool("ObjectOrient", kOptions, ObjOrientCheck->isChecked());
    o.WriteBool("OldUnproject", kOptions, !NewUnproject);
    o.WriteBool("ExpertUser", kOptions, ExpertUsrCheck->isChecked());
    o.WriteBool("EffectPreviews", kOptions, EffectPreviewCheck->isChecked());
    o.WriteInteger("Joystick", kOptions, JoystickSense->value());
    o.WriteInteger("FogDensity", kOptions, FogDensityBar->value());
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
    o.WriteInteger("SelectedAlpha", kOptions, SelAlpha->value());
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

void TForm1::RebuildRecentMenu()
{
    if (!MRUPopup || !FRecentFiles)
        return;
    MRUPopup->clear();
    for (const TMruMenuItem& item : FRecentFiles->MenuItems())
    {
        QAction* action = MRUPopup->addAction(QString::fromStdString(item.Caption));
        const int tag = item.Tag;
        connect(action, &QAction::triggered, this,
                [this, tag] { FRecentFiles->MenuItemClick(tag); });
    }
}

void TForm1::ShowLogWindow(bool visible)
{
    if (FLogForm)
        FLogForm->setVisible(visible);
}

void TForm1::BuildToolsPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    UserToolsPanel = new QWidget(page);
    UserToolsPanel->setObjectName("UserToolsPanel");
    UserToolsPanel->setMinimumHeight(200);
    layout->addWidget(UserToolsPanel, 1);

    auto* edit = new QGroupBox("User tool", page);
    auto* form = new QFormLayout(edit);
    ToolPathEdit = new QLineEdit(edit);
    ToolPathEdit->setObjectName("ToolPathEdit");
    ToolPathEdit->setReadOnly(true);
    ToolNameEdit = new QLineEdit(edit);
    ToolNameEdit->setObjectName("ToolNameEdit");
    ToolNameEdit->setMaxLength(32);
    form->addRow("Program", ToolPathEdit);
    form->addRow("Name", ToolNameEdit);
    auto* buttons = new QHBoxLayout;
    auto* browse = new QPushButton("Browse...", edit);
    browse->setObjectName("BrowseToolBtn");
    browse->setToolTip("Browse for tool path");
    auto* add = new QPushButton("Add", edit);
    add->setObjectName("AddUserTool");
    auto* del = new QPushButton("Delete", edit);
    del->setObjectName("DelToolBtn");
    buttons->addWidget(browse);
    buttons->addWidget(add);
    buttons->addWidget(del);
    form->addRow(buttons);
    layout->addWidget(edit);

    connect(browse, &QPushButton::clicked, this,
            [this]
            {
                TFileDialogRequest r;
                r.Title = "Browsing for User tools";
                r.Filter = "Programs|*";
                r.MustExist = true;
                std::string file;
                if (!FileDialogs().OpenFile(r, file))
                    return;
                ToolPathEdit->setText(QString::fromStdString(ExtractFileName(file)));
                ToolNameEdit->setText(
                    QString::fromStdString(ChangeFileExt(ExtractFileName(file), "")));
                FUserTools->SetCurrent({file, 0, {}});
            });
    connect(add, &QPushButton::clicked, this,
            [this] {
                FUserTools->AddTool(FUserTools->Current().Path, ToolNameEdit->text().toStdString(),
                                    true, 0);
            });
    connect(del, &QPushButton::clicked, this,
            [this]
            {
                if (ToolPathEdit->text().isEmpty())
                    return;
                const int k = FUserTools->RemoveTool(FUserTools->Current().Path);
                if (k < 0)
                    return;
                ToolPathEdit->clear();
                ToolNameEdit->clear();
                RemoveUserToolControls(k);
            });
}

void TForm1::UserToolChanged(bool existed, int index)
{
    if (index < 0 || !UserToolsPanel)
        return;
    const TUserTool tool = FUserTools->GetTool(index);
    const QString name = QString::fromStdString(tool.Name);
    if (existed)
    {
        for (QPushButton* label : UserToolsPanel->findChildren<QPushButton*>())
            if (label->property("tag").toInt() == index + 256)
                label->setText(name);
        return;
    }
    auto* button = new QToolButton(UserToolsPanel);
    button->setProperty("tag", index);
    button->setGeometry(6, 35 * index + 30, 34, 34);
    button->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    button->setToolTip(QString::fromStdString(tool.Path));
    connect(button, &QToolButton::clicked, this,
            [this, button] { FUserTools->RunTool(button->property("tag").toInt()); });
    button->show();
    auto* label = new QPushButton(name, UserToolsPanel);
    label->setFlat(true);
    label->setProperty("tag", index + 256);
    label->move(42, 35 * index + 40);
    label->adjustSize();
    connect(label, &QPushButton::clicked, this,
            [this, label]
            {
                const TUserTool t = FUserTools->GetTool(label->property("tag").toInt() & 0xFF);
                FUserTools->SetCurrent(t);
                ToolPathEdit->setText(QString::fromStdString(ExtractFileName(t.Path)));
                ToolNameEdit->setText(QString::fromStdString(t.Name));
            });
    label->show();
}

void TForm1::RemoveUserToolControls(int index)
{
    for (QWidget* w : UserToolsPanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    {
        const int tag = w->property("tag").toInt();
        if ((tag & 0xFF) == index)
            w->deleteLater();
        else if ((tag & 0xFF) > index)
        {
            w->setProperty("tag", tag - 1);
            w->move(w->x(), w->y() - 35);
        }
    }
}

void TForm1::ConnectPanel()
{
    FDXPanel->OnPanelMouseDown = [this](int button, unsigned shift, int x, int y)
    { PanelMouseDown(button, shift, x, y); };
    FDXPanel->OnPanelMouseMove = [this](unsigned shift, int x, int y)
    { PanelMouseMove(shift, x, y); };
    FDXPanel->OnPanelMouseUp = [this](int button, unsigned shift, int x, int y)
    { PanelMouseUp(button, shift, x, y); };
    // In the top-down modes the buttons place and edit: the camera stays where it is.
    MakePanelOverlay();
    FDXPanel->CameraDragBlocked = [this] { return FTopDown && FMouseMode != MouseModes::Select; };
    FDXPanel->OnCameraMoved = [this]
    {
        // A camera put somewhere else than the keys and pads took it (Locate, a drag in the
        // view, an open) keeps its height above the ground from then on: their next step
        // goes on from there instead of jumping back to an older eye height.
        if (!FSteeringCamera && !FTopDown && !FDXPanel->Riding)
        {
            const TVector3f p = FDXPanel->Camera.GetPosition();
            FEyeHeight = p.y - GroundBelow(p.x, p.z);
        }
        if (FOverlay)
            FOverlay->update();
        if (FTerrainPage)
        {
            const TVector3f p = FDXPanel->CameraPosition();
            FTerrainPage->UpdatePositionMarker(p.x, p.z);
        }
        UpdateNavigationDisplay();
    };
    // The frame rate the navigation window shows: frames drawn in each second. (Not from the
    // window's frame signal: a new label text repaints the window, which signals again.)
    auto* rateTimer = new QTimer(this);
    rateTimer->setObjectName("FrameRateTimer");
    connect(rateTimer, &QTimer::timeout, this,
            [this]
            {
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                const int frames = FDXPanel->FramesDrawn();
                if (FRateStart > 0 && now > FRateStart)
                    FFrameRate = float(frames - FFramesAtRate) * 1000.0f / float(now - FRateStart);
                FRateStart = now;
                FFramesAtRate = frames;
                UpdateNavigationDisplay();
            });
    rateTimer->start(1000);
}
