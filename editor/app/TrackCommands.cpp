#include "app/TrackCommands.h"

#include "app/PhotoWizard.h"
#include "app/SplashForm.h"
#include "app/VellDXPanel.h"
#include "archive/HovFolder.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "platform/FileDialogService.h"
#include "platform/HelpService.h"
#include "platform/MessageBoxService.h"
#include "platform/MostRecentlyUsed.h"
#include "platform/ProgressSink.h"
#include "track/HovTrackType.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace
{
// The author's own tracks folder in demo mode, beside the user's settings.
std::string AuthorsTracksFolder()
{
    return UserDataFolder() + "tracks/";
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

TTrackCommands::TTrackCommands(QObject* parent) : QObject(parent) {}

void TTrackCommands::SetContext(const TTrackCommandsContext& context)
{
    FContext = context;
    if (FContext.RecentFiles)
    {
        FContext.RecentFiles->OnMenusChanged = [this](TMostRecentlyUsed&) { RebuildRecentMenu(); };
        FContext.RecentFiles->OnOpen = [this](TMostRecentlyUsed&, const std::string& path,
                                              bool& opened) { opened = OpenTrackFile(path); };
    }
    RebuildRecentMenu();
    UpdateActions();
}

void TTrackCommands::SetActions(const TTrackActions& actions)
{
    FActions = actions;
    const auto bind = [this](QAction* action, void (TTrackCommands::*command)())
    {
        if (action)
            connect(action, &QAction::triggered, this, command);
    };
    bind(actions.Open, &TTrackCommands::OpenBtnClick);
    bind(actions.Pack, &TTrackCommands::PackBtnClick);
    bind(actions.New, &TTrackCommands::NewBtnClick);
    bind(actions.Info, &TTrackCommands::InfoBtnClick);
    bind(actions.Help, &TTrackCommands::HelpBtnClick);
    bind(actions.Photo, &TTrackCommands::PhotoBtnClick);
    RebuildRecentMenu();
    UpdateActions();
}

bool TTrackCommands::Editing() const
{
    return !FContext.EditingOn || FContext.EditingOn();
}

void TTrackCommands::UpdateActions()
{
    const bool editing = Editing();
    if (FActions.Open)
        FActions.Open->setEnabled(editing);
    if (FActions.New)
        FActions.New->setEnabled(editing);
    if (FActions.Recent)
        FActions.Recent->setEnabled(editing);
    if (FActions.Pack)
        FActions.Pack->setEnabled(FTrackOpen && editing);
}

std::string TTrackCommands::Title() const
{
    std::string title = ProgramTitle;
    if (FContext.Document && FTrackOpen)
    {
        std::string name;
        FContext.Document->GetTrackName(name);
        title += " [" + name + "]";
        if (FUnsavedNew || FContext.Document->IsModified())
            title += " *";
    }
    return title;
}

void TTrackCommands::RebuildRecentMenu()
{
    if (!FActions.RecentMenu || !FContext.RecentFiles)
        return;
    FActions.RecentMenu->clear();
    for (const TMruMenuItem& item : FContext.RecentFiles->MenuItems())
    {
        QAction* action = FActions.RecentMenu->addAction(QString::fromStdString(item.Caption));
        const int tag = item.Tag;
        connect(action, &QAction::triggered, this,
                [this, tag]
                {
                    if (FContext.RecentFiles)
                        FContext.RecentFiles->MenuItemClick(tag);
                });
    }
}

// An open or a new track ended, open or not: the actions and the window follow.
void TTrackCommands::TrackEnded()
{
    UpdateActions();
    if (FContext.TrackOpened)
        FContext.TrackOpened(FTrackOpen);
}

// --- open ---

void TTrackCommands::OpenBtnClick()
{
    if (!FContext.Document || !FContext.Dialogs || !Editing() || !OfferSave())
        return;
    TFileDialogRequest r;
    FContext.Document->GetFileFilter(r.Filter);
    FContext.Document->GetTypeName(r.Title);
    r.FilterIndex = 1;
    r.MustExist = true;
    r.InitialDir = GameMissing() ? DemoOpenFolder() : FContext.Document->UserTracksPath;
    std::string file;
    if (!FContext.Dialogs->OpenFile(r, file))
        return;
    if (FContext.WantsTip && FContext.WantsTip() && FContext.MsgBox)
        FContext.MsgBox->ShowTip("Hovrax Brakken Editor Tiv Help Tip.", "New User tip", false);
    OpenTrackFile(file);
}

bool TTrackCommands::OpenTrackFile(const std::string& path)
{
    THOVTrackType* document = FContext.Document;
    if (!document)
        return false;
    TMessageBoxService& box = MessagesOr(FContext.MsgBox);
    // A file that is not a track leaves the open track as it was, but was not opened.
    bool opened = false;
    {
        TPanelPause pause(FContext.Panel);
        if (!document->CanOpen(path))
            box.ShowMessageBox("This track file format is not supported", "Error loading track",
                               false, false);
        else
        {
            document->CloseTrack();
            if (FContext.TrackClosing)
                FContext.TrackClosing();
            const int result = document->OpenTrack(path);
            FTrackOpen = opened = result == 0;
            TrackEnded();
            if (FTrackOpen)
            {
                if (FContext.RecentFiles)
                    FContext.RecentFiles->AddRecent(ResolvePath(path));
                FUnsavedNew = false;
            }
            else
            {
                std::string text;
                document->GetErrorText(result, text);
                box.ShowMessageBox("There was a problem loading the track.\n\r\n\r" + text,
                                   "Track load error.", false, false);
            }
            if (FContext.RefreshAfterOpen)
                FContext.RefreshAfterOpen();
        }
        if (FContext.Progress)
            FContext.Progress->HideProgress();
    }
    if (FContext.TitleChanged)
        FContext.TitleChanged();
    return opened;
}

// --- pack ---

std::string TTrackCommands::PackFolder(const THOVTrackType& document)
{
    // The track's own folder. A track of the program folder is a demo track, one of the
    // program's own files (read-only once installed): packs of it go to the author's own
    // tracks folder, as do new tracks in demo mode; with the game, a track not yet on disk
    // goes to the game's user tracks folder.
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

void TTrackCommands::PackBtnClick()
{
    if (!FContext.Document || !FTrackOpen || !Editing())
        return;
    PackAs();
}

bool TTrackCommands::PackAs()
{
    if (!FContext.Dialogs)
        return false;
    TFileDialogRequest r;
    FContext.Document->GetFileFilter(r.Filter);
    FContext.Document->GetTypeName(r.Title);
    FContext.Document->GetPackageName(r.FileName);
    r.InitialDir = PackFolder(*FContext.Document);
    std::string file;
    return FContext.Dialogs->SaveFile(r, file) && PackTo(file);
}

bool TTrackCommands::PackTo(const std::string& fileName)
{
    THOVTrackType* document = FContext.Document;
    if (!document)
        return false;
    if (FContext.PackLogging && FContext.PackLogging() && FContext.ShowLogWindow)
        FContext.ShowLogWindow(true);
    int result = -1;
    try
    {
        TPanelPause pause(FContext.Panel);
        result = document->PackTrack(fileName);
    }
    catch (const std::exception& e)
    {
        MessagesOr(FContext.MsgBox)
            .ShowMessageBox(std::string("The track could not be packed: ") + e.what(), "Pack error",
                            false, false);
    }
    if (result == 0)
    {
        FUnsavedNew = false;
        if (FContext.RecentFiles && document->Package())
            FContext.RecentFiles->AddRecent(ResolvePath(document->Package()->FileName()));
    }
    if (FContext.TitleChanged)
        FContext.TitleChanged();
    return result == 0;
}

bool TTrackCommands::OfferSave()
{
    THOVTrackType* document = FContext.Document;
    if (!document || !FTrackOpen || !(FUnsavedNew || document->IsModified()))
        return true;
    switch (MessagesOr(FContext.MsgBox).AskYesNoCancel(SaveQuestion, "Save track"))
    {
    case TAnswer::Cancel:
        return false;
    case TAnswer::No:
        return true;
    case TAnswer::Yes:
        break;
    }
    // A new track has no file of its own yet, and a demo track's file is the program's: the
    // author names the file. A pack that fails or is abandoned keeps the editor where it was,
    // so nothing is lost.
    const THovFolder* package = document->Package();
    if (!FUnsavedNew && !(package && InProgramFolder(package->FileName())))
        return PackTo("");
    return PackAs();
}

// --- new ---

void TTrackCommands::NewBtnClick()
{
    THOVTrackType* document = FContext.Document;
    if (!document || !Editing() || !OfferSave())
        return;
    {
        TPanelPause pause(FContext.Panel);
        if (FContext.TrackClosing)
            FContext.TrackClosing();
        try
        {
            FTrackOpen = document->NewTrack() == 0;
        }
        catch (const std::exception& e)
        {
            // A new track that failed half-way is not open: the window goes on without a
            // track.
            FTrackOpen = false;
            MessagesOr(FContext.MsgBox)
                .ShowMessageBox(std::string("The new track could not be created: ") + e.what(),
                                "New track", false, false);
        }
        FUnsavedNew = FTrackOpen;
        TrackEnded();
        // The track that was open is closed either way: the window no longer shows its
        // objects.
        if (FContext.RefreshAfterOpen)
            FContext.RefreshAfterOpen();
        if (FContext.Progress)
            FContext.Progress->HideProgress();
    }
    if (FContext.TitleChanged)
        FContext.TitleChanged();
}

// --- about, help, snapshot ---

void TTrackCommands::InfoBtnClick()
{
    if (FContext.Splash)
        FContext.Splash->ShowAbout(FContext.DialogParent);
}

void TTrackCommands::HelpBtnClick()
{
    // The help pages open in the desktop's browser, at their contents.
    if (!FContext.Help)
        return;
    const int handle = FContext.Help->OpenHelpPage("");
    if (FContext.HelpOpened)
        FContext.HelpOpened(handle);
}

void TTrackCommands::PhotoBtnClick()
{
    if (!FContext.Panel || !FTrackOpen || (FActions.Photo && !FActions.Photo->isEnabled()))
        return;
    TPhotoWizard wizard(*FContext.Panel, MessagesOr(FContext.MsgBox),
                        FContext.Dialogs ? *FContext.Dialogs : NoFileDialogs(),
                        FContext.DialogParent);
    wizard.Execute();
}
