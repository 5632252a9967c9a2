// The main window's tool bar commands: open, pack, new, about, help and snapshot; the offer
// to save; what an open refreshes; the editing interface; the document's notifications.
#include "app/KexNavigationForm.h"
#include "app/MainForm.h"

#include "app/EcoSystemPage.h"
#include "app/KexLogForm.h"
#include "app/ObjectsPage.h"
#include "app/PhotoWizard.h"
#include "app/ProgressFrm.h"
#include "app/ScreenSaverBlock.h"
#include "app/SplashForm.h"
#include "app/TerrainPage.h"
#include "app/VellDXPanel.h"
#include "archive/HovFolder.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "platform/FileDialogService.h"
#include "platform/HelpService.h"
#include "platform/MessageBoxService.h"
#include "platform/MostRecentlyUsed.h"
#include "platform/ProgressSink.h"
#include "platform/RegistryStore.h"
#include "render/RideDisplay.h"
#include "ride/KexPlayer.h"
#include "track/HovTrackType.h"
#include "track/Services.h"
#include "widgets/VellButton.h"
#include "widgets/VirtualPropertyTree.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QKeySequence>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

namespace
{
// Asks whether to save before going on: Yes saves (and goes on only when that worked), No
// goes on without, Cancel stays. True to go on.
bool AskToSave(TMessageBoxService& box, const std::string& text, const std::string& caption,
               const std::function<bool()>& save)
{
    switch (box.AskYesNoCancel(text, caption))
    {
    case TAnswer::Cancel:
        return false;
    case TAnswer::No:
        return true;
    case TAnswer::Yes:
        break;
    }
    return save();
}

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

// The author's own tracks folder in demo mode, beside the user's settings.
std::string AuthorsTracksFolder()
{
    return UserDataFolder() + "tracks/";
}

// The folder a pack starts in: the track's own. A track of the program folder is a demo
// track, one of the program's own files (read-only once installed): packs of it go to the
// author's own tracks folder, as do new tracks in demo mode; with the game, a track not yet
// on disk goes to the game's user tracks folder.
std::string PackFolder(const THOVTrackType& document)
{
    const THovFolder* package = document.Package();
    const std::string file = package ? package->FileName() : std::string();
    const std::string own = ExtractFilePath(file);
    if (!file.empty() && !InProgramFolder(file) && DirectoryExists(own))
        return own;
    if (!GameMissing())
        return document.UserTracksPath;
    const std::string folder = AuthorsTracksFolder();
    ForceDirectories(folder);
    return folder;
}

// Where Open starts in demo mode: the author's own tracks once there are any, else the demo
// tracks.
std::string DemoOpenFolder()
{
    const std::string own = AuthorsTracksFolder();
    std::error_code error;
    if (std::filesystem::is_directory(own, error) && !std::filesystem::is_empty(own, error) &&
        !error)
        return own;
    return ProgramFolder() + "tracks";
}
} // namespace

void TForm1::BuildToolBar()
{
    MainToolBar = addToolBar("Main");
    MainToolBar->setObjectName("MainToolBar");
    MainToolBar->setMovable(false);
    MainToolBar->setIconSize(QSize(32, 32));
    auto* exitBtn = AddCommand(MainToolBar, "ExitBtn", "Exit", "Exit", QKeySequence::Quit);
    connect(exitBtn, &QAction::triggered, this, &QWidget::close);
    OpenBtn = AddCommand(MainToolBar, "OpenBtn", "Open", "Open a track file", QKeySequence::Open);
    connect(OpenBtn, &QAction::triggered, this, &TForm1::OpenBtnClick);
    PackBtn =
        AddCommand(MainToolBar, "PackBtn", "Pack", "Save the HOV Track file", QKeySequence::Save);
    connect(PackBtn, &QAction::triggered, this, &TForm1::PackBtnClick);
    NewBtn = AddCommand(MainToolBar, "NewBtn", "New", "Create a new track", QKeySequence::New);
    connect(NewBtn, &QAction::triggered, this, &TForm1::NewBtnClick);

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
    connect(InfoBtn, &QAction::triggered, this, &TForm1::InfoBtnClick);
    HelpBtn = AddCommand(MainToolBar, "HelpBtn", "Help", "Show the Brakken Editor Tiv help file",
                         QKeySequence::HelpContents);
    connect(HelpBtn, &QAction::triggered, this, &TForm1::HelpBtnClick);
    PhotoBtn = AddCommand(MainToolBar, "PhotoBtn", "Snap", "Snap");
    connect(PhotoBtn, &QAction::triggered, this, &TForm1::PhotoBtnClick);
    PackBtn->setEnabled(false);
    PhotoBtn->setEnabled(false);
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

// --- commands ---

void TForm1::OpenBtnClick()
{
    if (!FDocument || !FEditingOn || !OfferSave())
        return;
    TFileDialogRequest r;
    FDocument->GetFileFilter(r.Filter);
    FDocument->GetTypeName(r.Title);
    r.FilterIndex = 1;
    r.MustExist = true;
    r.InitialDir = GameMissing() ? DemoOpenFolder() : FDocument->UserTracksPath;
    std::string file;
    if (!FileDialogs().OpenFile(r, file))
        return;
    if (FUsage < 10 && !ExpertUsrCheck->isChecked())
        MsgBox().ShowTip("Hovrax Brakken Editor Tiv Help Tip.", "New User tip", false);
    OpenTrackFile(file);
}

bool TForm1::OpenTrackFile(const std::string& path)
{
    if (!FDocument)
        return false;
    {
        TPanelPause pause(FDXPanel);
        if (!FDocument->CanOpen(path))
            MsgBox().ShowMessageBox("This track file format is not supported",
                                    "Error loading track", false, false);
        else
        {
            FDocument->CloseTrack();
            FSelectedObject = -1;
            const int result = FDocument->OpenTrack(path);
            FTrackOpen = result == 0;
            EnableTrackCommands();
            if (FTrackOpen)
            {
                if (FRecentFiles)
                    FRecentFiles->AddRecent(ResolvePath(path));
                FUnsavedNew = false;
            }
            else
            {
                std::string text;
                FDocument->GetErrorText(result, text);
                MsgBox().ShowMessageBox("There was a problem loading the track.\n\r\n\r" + text,
                                        "Track load error.", false, false);
            }
            RefreshAfterOpen();
        }
        if (TProgressSink* sink = ProgressSink())
            sink->HideProgress();
    }
    UpdateTitle();
    return FTrackOpen;
}

void TForm1::PackBtnClick()
{
    if (!FDocument || !FTrackOpen || !FEditingOn)
        return;
    TFileDialogRequest r;
    FDocument->GetFileFilter(r.Filter);
    FDocument->GetTypeName(r.Title);
    FDocument->GetPackageName(r.FileName);
    r.InitialDir = PackFolder(*FDocument);
    std::string file;
    if (FileDialogs().SaveFile(r, file))
        PackTo(file);
}

bool TForm1::PackTo(const std::string& fileName)
{
    if (!FDocument)
        return false;
    if (PackLogging)
        ShowLogWindow(true);
    int result = -1;
    try
    {
        TPanelPause pause(FDXPanel);
        result = FDocument->PackTrack(fileName);
    }
    catch (const std::exception& e)
    {
        MsgBox().ShowMessageBox(std::string("The track could not be packed: ") + e.what(),
                                "Pack error", false, false);
    }
    if (result == 0)
    {
        FUnsavedNew = false;
        if (FRecentFiles && FDocument->Package())
            FRecentFiles->AddRecent(ResolvePath(FDocument->Package()->FileName()));
    }
    UpdateTitle();
    return result == 0;
}

bool TForm1::OfferSave()
{
    if (!FDocument || !FTrackOpen || !(FUnsavedNew || FDocument->IsModified()))
        return true;
    return AskToSave(MsgBox(),
                     "You have made changes to this track since you last saved it\r\nDo you "
                     "want to save it now?",
                     "Save track",
                     [this]
                     {
                         // A new track has no file of its own yet, and a demo track's file is
                         // the program's: the author names the file. A pack that fails or is
                         // abandoned keeps the editor where it was, so nothing is lost.
                         const THovFolder* package = FDocument->Package();
                         if (!FUnsavedNew && !(package && InProgramFolder(package->FileName())))
                             return PackTo("");
                         TFileDialogRequest r;
                         FDocument->GetFileFilter(r.Filter);
                         FDocument->GetTypeName(r.Title);
                         FDocument->GetPackageName(r.FileName);
                         r.InitialDir = PackFolder(*FDocument);
                         std::string file;
                         return FileDialogs().SaveFile(r, file) && PackTo(file);
                     });
}

bool TForm1::OfferSavePhysics()
{
    if (!FDocument || !FDocument->PhysicsModified())
        return true;
    std::string file = FDocument->PhysicsFile();
    const bool programs =
        file.empty() ||
        (FDocument->Player() &&
         SameText(ResolvePath(file), ResolvePath(FDocument->Player()->DefaultPhysicsFile())));
    return AskToSave(
        MsgBox(),
        "You have changed the physics settings since they were loaded or saved.\r\nDo you want "
        "to save them now? Settings not saved are back to " +
            std::string(programs ? "the defaults" : "the ones in " + ExtractFileName(file)) +
            " the next time the editor starts.",
        "Save physics settings",
        [&]
        {
            // The program's defaults stay as they came: the author's settings get a file of
            // their own, which the editor loads from then on.
            if (programs)
            {
                TFileDialogRequest r;
                r.Title = "Save physics data to file..";
                r.Filter = "ZE2 physics data file|*.kex";
                r.InitialDir = ExtractFilePath(Registry().FileName());
                r.FileName = "MyPhysicsSettings.kex";
                if (!FileDialogs().SaveFile(r, file))
                    return false;
            }
            FDocument->SavePhysics(file);
            return FDocument->PhysicsFileError == 0;
        });
}

void TForm1::NewBtnClick()
{
    if (!FDocument || !FEditingOn || !OfferSave())
        return;
    TPanelPause pause(FDXPanel);
    FSelectedObject = -1;
    try
    {
        FTrackOpen = FDocument->NewTrack() == 0;
    }
    catch (const std::exception& e)
    {
        // A new track that failed half-way is not open: the window goes on without a track.
        FTrackOpen = false;
        MsgBox().ShowMessageBox(std::string("The new track could not be created: ") + e.what(),
                                "New track", false, false);
    }
    EnableTrackCommands();
    // The track that was open is closed either way: the window no longer shows its objects.
    RefreshAfterOpen();
    FUnsavedNew = FTrackOpen;
    if (TProgressSink* sink = ProgressSink())
        sink->HideProgress();
    UpdateTitle();
}

void TForm1::InfoBtnClick()
{
    if (FSplash)
        FSplash->ShowAbout(this);
}

void TForm1::HelpBtnClick()
{
    // The help pages open in the desktop's browser, at their contents.
    FHelpHandle = Help().OpenHelpPage("");
}

void TForm1::PhotoBtnClick()
{
    if (!FDXPanel || !FTrackOpen || !PhotoBtn->isEnabled())
        return;
    TPhotoWizard wizard(*FDXPanel, MsgBox(), FileDialogs(), this);
    wizard.Execute();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (FDocument && FDocument->Riding)
        FDocument->StopRide();
    if (!OfferSave() || !OfferSavePhysics())
    {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// --- after an open ---

void TForm1::EnableTrackCommands()
{
    PackBtn->setEnabled(FTrackOpen && FEditingOn);
}

void TForm1::RefreshAfterOpen()
{
    FSyncingMode = true;
    RightPages->setCurrentIndex(0);
    FSyncingMode = false;
    SetViewId(ViewIds::Objects);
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
        SetTopDown(false);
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
    OpenBtn->setEnabled(on);
    NewBtn->setEnabled(on);
    MRUBtn->setEnabled(on);
    PackBtn->setEnabled(on && FTrackOpen);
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
    const int options = RightPages->indexOf(FOptionsPage);
    FSyncingMode = true;
    for (int i = 0; i < RightPages->count(); ++i)
        if (i != options)
            RightPages->setTabEnabled(i, on);
    if (!on)
    {
        // A ride: only the options can be changed while it runs.
        FStoredView = FViewId;
        RightPages->setCurrentIndex(options);
        FSyncingMode = false;
        SetViewId(ViewIds::Objects);
        return;
    }
    FSyncingMode = false;
    for (int i = 0; i < RightPages->count(); ++i)
        if (RightPages->widget(i)->property("viewId").toInt() == FStoredView)
            RightPages->setCurrentIndex(i);
    SetViewId(FStoredView);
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
        if (FDocument && PhysicsProperties)
            FDocument->FillPhysicsProperties(PhysicsProperties);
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
    QString title = "Hovrax Brakken Editor Tiv";
    if (FDocument && FTrackOpen)
    {
        std::string name;
        FDocument->GetTrackName(name);
        title += " [" + QString::fromStdString(name) + "]";
        if (FUnsavedNew || FDocument->IsModified())
            title += " *";
    }
    setWindowTitle(title);
}
