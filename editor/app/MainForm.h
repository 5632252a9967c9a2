// The main window: it builds the services, the track document and the tool windows at
// start-up, applies the options when first shown and writes them back when destroyed.
#pragma once

#include "app/MainPage.h"
#include "app/ViewController.h"
#include "core/MatrixMaths.h"
#include "core/Version.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QCloseEvent;
class QKeyEvent;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QPainter;
class TGameControls;
class TQtInputBackend;
class TRideDisplay;
class TScreenSaverBlock;
class TEcoSystemPage;
class TObjectsPage;
class TOptionsPage;
class TTerrainPage;
class TTrackCommands;
class TToolsPage;
class TTrackDrawing;
class TVirtualPropertyTree;
class QComboBox;
class QDockWidget;
class QSlider;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TConsoleHelp;
class TConsoleMsgBox;
class TFileDialogService;
class THelpService;
class THOVTrackType;
class TKexLog;
class TKexLogForm;
class TKexNavigationForm;
class TMostRecentlyUsed;
class TProgressFrm;
class TWukUserToolBox;
class QLineEdit;
class QMenu;
class TMessageBoxService;
class TNewTrackDialog;
class TOpenTrackWizard;
class TToolWindowFrame;
class TQtToolBarHost;
class TProgressSink;
class TServices;
class TSplashForm;
class THovSplineParamsForm;
class TVellDXPanel;
class TWukMsg;
class TWukOptions;

struct TMainStartOptions
{
    // Run the whole start-up, then close normally: every message box answers its default
    // (No for a question) and is written to stderr, and help pages are only named there.
    bool ExitAfterStart = false;
    // What the start-up check found for OpenGL (the caller probes before any GL widget).
    bool OpenGLAvailable = false;
    // Services to use instead of the window's own (tests); not owned.
    TMessageBoxService* MsgBox = nullptr;
    THelpService* Help = nullptr;
    TFileDialogService* Dialogs = nullptr;
    TNewTrackDialog* NewTrackDialog = nullptr;
    // Answers the open-track wizard at start-up in place of its modal loop (true for OK).
    std::function<bool(TOpenTrackWizard&)> AnswerWizard;
    // A track given on the command line (a file opened from the desktop): opened when the
    // window is first shown, in place of the open-track wizard.
    std::string OpenFile;
};

class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(const TMainStartOptions& start);
    ~TForm1() override;

    static constexpr const char* ProgramVersion = BrakkenTivVersion;

    // What the window holds, for the tests.
    THOVTrackType* Document() const { return FDocument.get(); }
    TVellDXPanel* DXPanel() const { return FDXPanel; }
    TTrackDrawing* Drawing() const { return FDrawing; }
    TSplashForm* Splash() const { return FSplash; }
    // The spline creation parameters dialog the motion converter asks.
    THovSplineParamsForm* SplineParamsForm() const { return FSplineParams; }
    bool StartupStopped() const { return FStopped; }
    // The start-up check's question was answered Yes: the program ends without running.
    bool CloseRequested() const { return FCloseRequested; }
    // Called once the first show has run.
    std::function<void()> OnShown;
    // Closes the open track and opens path in the document; a failure shows the load error
    // and returns false.
    bool OpenTrackFile(const std::string& path);
    // The program's name, then the open track's name with " *" while it has changes not
    // packed yet.
    void UpdateTitle();

    // --- the track commands (the tool bar's; the tests call these too) ---
    TTrackCommands* Commands() const { return FCommands.get(); }
    void OpenBtnClick();
    void NewBtnClick();
    bool TrackOpen() const { return FTrackOpen; }
    bool UnsavedNewTrack() const;

    // --- the 3D view ---
    // Its views and mouse modes, the panel's mouse, the editor keys and the navigation
    // window's pads; null until the window was created with a render panel.
    TViewController* View() const { return FView.get(); }
    TKexNavigationForm* NavigationForm() const { return FNavForm; }

    // --- the selection ---
    int SelectedObject() const { return FSelectedObject; }
    // The editing interface: off during a ride.
    bool EditingOn() const { return FEditingOn; }
    void SetEditingInterface(bool on);

    // --- the pages ---
    TObjectsPage* ObjectsPage() const { return FObjectsPage; }
    TTerrainPage* TerrainPage() const { return FTerrainPage; }
    TEcoSystemPage* EcoSystemPage() const { return FEcoSystemPage; }
    TMostRecentlyUsed* RecentFiles() const { return FRecentFiles.get(); }
    TWukUserToolBox* UserTools() const { return FUserTools.get(); }
    TKexLogForm* LogForm() const { return FLogForm; }
    TProgressFrm* ProgressForm() const { return FProgress; }
    TToolsPage* ToolsPage() const { return FToolsPage; }
    TOptionsPage* OptionsPage() const { return FOptionsPage; }
    // The frame every tool window docks through (its View menu is on the menu bar).
    TToolWindowFrame* ToolWindows() const { return FFrame; }
    QMenu* MRUPopup = nullptr;

    // Controls fed by the options.
    QToolButton* WireFrameBtn = nullptr;
    QToolButton* HideSpkrBtn = nullptr;
    QToolButton* QuietBtn = nullptr;
    QTabWidget* RightPages = nullptr;

    // Tool bar
    QAction* OpenBtn = nullptr;
    QAction* PackBtn = nullptr;
    QAction* NewBtn = nullptr;
    QAction* InfoBtn = nullptr;
    QAction* HelpBtn = nullptr;
    QAction* PhotoBtn = nullptr;
    QToolButton* MRUBtn = nullptr;
    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;
    // Display area: the render panel, the terrain image or the text view.
    QStackedWidget* DisplayArea = nullptr;
    QPlainTextEdit* Scene = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The services as the window's own code reaches them: the ones it built.
    TMessageBoxService& MsgBox() const;
    THelpService& Help() const;
    TProgressSink* ProgressSink() const;
    TFileDialogService& FileDialogs() const;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void BuildWindow();
    void CreateManagers();
    void ReadOptions();
    void WriteOptions();
    void PlaceWindow();
    // The document's progress and the terrain's (which skips a position of -1 and an empty
    // caption).
    void ProgressHandler(const std::string& text, int position, bool terrain = false);
    void ShowLogWindow(bool visible);
    void DocumentChanged(int code);
    void SplashDelay();
    void BuildToolBar();
    // Builds the Objects, Terrain and Eco System pages into the dock's page tabs, and gives
    // them their contexts once the document exists.
    void BuildPages();
    // A tab of the dock's pages, and the page widget it scrolls.
    QWidget* AddPageTab(const char* name, int viewId);
    void ConnectPages();
    // Tells every page an event of the window.
    void TellPages(const std::function<void(TMainPage&)>& tell);
    // The selection changed: kept and told to the pages.
    void SetSelectedObject(int id);
    // Builds the 3D view's controller over the panel, the document and the navigation
    // window, with the pages' parts it hands clicks and keys to.
    void BuildViewController();
    // Shows a view's display: the render panel, the terrain image or the text.
    void ShowView(int view);
    void AfterUndo();
    // A page's tab was chosen: its view is shown.
    void PageChanged(int index);
    void RefreshAfterOpen();

    TMainStartOptions FStart;
    bool FCreated = false;
    bool FShowStarted = false;
    bool FShown = false; // the options were read and applied
    bool FStopped = false;
    bool FCloseRequested = false;
    bool FDestroyed = false;
    int FHelpHandle = 0;
    int FUsage = 0;
    std::string FVersionRead;
    int FStoredSelectDocking = 0; // kept for the resources window

    // The window's own message box, help and dialogs, which the services borrow.
    std::unique_ptr<TMessageBoxService> FMsgBox;
    std::unique_ptr<THelpService> FHelp;
    std::unique_ptr<TFileDialogService> FFileDialogs;
    // Every manager and service, made and freed in order; the document is built over them.
    std::unique_ptr<TServices> FServices;
    TWukOptions* FOptions = nullptr; // the services' options
    TKexLog* FLog = nullptr;         // the services' log
    std::unique_ptr<TMostRecentlyUsed> FRecentFiles;
    std::unique_ptr<TWukUserToolBox> FUserTools;
    std::unique_ptr<TTrackCommands> FCommands;
    std::unique_ptr<THOVTrackType> FDocument;
    std::unique_ptr<TQtToolBarHost> FToolBarHost;
    TToolWindowFrame* FFrame = nullptr; // the window's child

    TSplashForm* FSplash = nullptr;
    TKexLogForm* FLogForm = nullptr;
    THovSplineParamsForm* FSplineParams = nullptr; // the window's child
    TProgressFrm* FProgress = nullptr;
    TVellDXPanel* FDXPanel = nullptr;
    QToolBar* MainToolBar = nullptr;
    QDockWidget* RightDockPanel = nullptr;
    QDockWidget* LeftDockPanel = nullptr;
    TKexNavigationForm* FNavForm = nullptr; // docked in the bottom area unless moved
    bool FNavWasVisible = true;             // before a ride hid it
    // Ticks the splash's delay, then repeats the held editor keys and object pads.
    QTimer* JoystickTimer = nullptr;
    int FTimerTicks = 0;
    std::unique_ptr<TViewController> FView;

    // Interaction state. Whether a track is open, as the track commands last told.
    bool FTrackOpen = false;
    bool FEditingOn = true;
    int FStoredView = 0; // the view to go back to when editing is on again
    int FSelectedObject = -1;
    // Set while the window itself moves the pages and latches: their events do nothing.
    bool FSyncingMode = false;
    // The pages, each told the window's events (FPages) through TMainPage.
    TObjectsPage* FObjectsPage = nullptr;
    TTerrainPage* FTerrainPage = nullptr;
    TEcoSystemPage* FEcoSystemPage = nullptr;
    std::vector<TMainPage*> FPages;
    TToolsPage* FToolsPage = nullptr;
    TOptionsPage* FOptionsPage = nullptr;
    QWidget* FOptionsTab = nullptr; // the page's tab in the dock area
    std::unique_ptr<TScreenSaverBlock> FScreenSaver;
    std::unique_ptr<TQtInputBackend> FInputBackend;
    std::unique_ptr<TGameControls> FRideControls;
    std::unique_ptr<TRideDisplay> FRideDisplay; // its dial loaded when a ride starts
    TTrackDrawing* FDrawing = nullptr;          // the render panel's drawing of the track
};
