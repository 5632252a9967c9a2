// The main window's track commands: open, pack, new, about, help and snapshot, the
// recent-files menu, and the offer to save a changed track before it is left. The window's
// tool bar actions are built by the window and handed over; the commands connect them and
// keep them enabled as the track and the editing state allow.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QAction;
class QMenu;
class QToolButton;
class QWidget;
class TFileDialogService;
class THelpService;
class THOVTrackType;
class TMessageBoxService;
class TMostRecentlyUsed;
class TProgressSink;
class TSplashForm;
class TVellDXPanel;

// The tool bar's track actions (any may be null).
struct TTrackActions
{
    QAction* Open = nullptr;
    QAction* Pack = nullptr;
    QAction* New = nullptr;
    QAction* Info = nullptr;
    QAction* Help = nullptr;
    QAction* Photo = nullptr;
    QToolButton* Recent = nullptr; // drops the recent-files menu down
    QMenu* RecentMenu = nullptr;
};

struct TTrackCommandsContext
{
    THOVTrackType* Document = nullptr; // null: every command does nothing
    TVellDXPanel* Panel = nullptr;     // stopped from drawing while a track loads; snapshots
    TMessageBoxService* MsgBox = nullptr;
    TFileDialogService* Dialogs = nullptr;
    THelpService* Help = nullptr;
    TProgressSink* Progress = nullptr;        // hidden after an open or a new track; may be null
    TMostRecentlyUsed* RecentFiles = nullptr; // tracks opened and packed; may be null
    QWidget* DialogParent = nullptr;          // owner of the about box and the snapshot wizard
    TSplashForm* Splash = nullptr;            // shown as the about box; may be null

    // What the commands ask of the window. None set: editing is on, no tip, no pack log.
    std::function<bool()> EditingOn;   // false during a ride: open, new and pack wait
    std::function<bool()> WantsTip;    // a new author gets a tip before the open dialog
    std::function<bool()> PackLogging; // the log window comes up for a pack
    std::function<void(bool visible)> ShowLogWindow;
    // What the commands tell the window: the open track is going (its selection with it);
    // an open or a new track ended, open or not (the pages' track commands follow); then
    // everything that shows the track is refreshed; the title changed (open, pack, new).
    std::function<void()> TrackClosing;
    std::function<void(bool trackOpen)> TrackOpened;
    std::function<void()> RefreshAfterOpen;
    std::function<void()> TitleChanged;
    std::function<void(int handle)> HelpOpened;
};

class TTrackCommands : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* ProgramTitle = "Hovrax Brakken Editor Tiv";
    static constexpr const char* SaveQuestion = "You have made changes to this track since you "
                                                "last saved it\r\nDo you want to save it now?";

    explicit TTrackCommands(QObject* parent = nullptr);

    void SetContext(const TTrackCommandsContext& context);
    // Connects the tool bar's actions to the commands.
    void SetActions(const TTrackActions& actions);
    // Enables the actions by the state: open, new and recent while editing is on, pack also
    // with a track open.
    void UpdateActions();

    bool TrackOpen() const { return FTrackOpen; }
    // A new track not packed yet.
    bool UnsavedNewTrack() const { return FUnsavedNew; }
    // The program's name, then the open track's name with " *" while it has changes not
    // packed yet.
    std::string Title() const;

    // Closes the open track and opens path in the document; true when it was opened. A file
    // that is not a track is refused (the open track stays); a track that fails to load
    // shows the load error.
    bool OpenTrackFile(const std::string& path);
    // Packs the open track into fileName (empty: its own package); false when it failed.
    bool PackTo(const std::string& fileName);
    // Asks to save a track with changes: Yes packs it, No goes on without, Cancel stays.
    // True to go on.
    bool OfferSave();

    void OpenBtnClick();
    void PackBtnClick();
    void NewBtnClick();
    void InfoBtnClick();
    void HelpBtnClick();
    void PhotoBtnClick();

    // The folder a pack's dialog starts in for the document's track; made when missing.
    static std::string PackFolder(const THOVTrackType& document);

private:
    bool Editing() const;
    void RebuildRecentMenu();
    void TrackEnded();
    // Asks for the file to pack into (starting in PackFolder) and packs; false when
    // cancelled or failed.
    bool PackAs();

    TTrackCommandsContext FContext;
    TTrackActions FActions;
    bool FTrackOpen = false;
    bool FUnsavedNew = false;
};
