// Edit commands: every change to an open track is one of these, run through the track
// document. A command names the part of the track it changes (its owner), applies the change
// and reverts it exactly; the document keeps the applied commands, raises the owner's version
// and tells its subscribers. The shape follows what an undo stack needs of a command (text,
// redo, undo), so the document's history can later sit on one.
#pragma once

#include <string>
#include <vector>

class TOstTerrain;
class THOVScene;
class TOstSpline;
class THOVAtyList;
class THovToyFile;
class THovFolder;
class THovEsbFile;

// The parts of a track an edit can change.
enum class TEditOwner
{
    Terrain,
    Scene,
    Spline,
    Activities,
    Environment,
    Package,
    EcoSystem
};
constexpr int EditOwnerCount = 7;
const char* EditOwnerName(TEditOwner owner);

// What kind of change an edit made to its owner.
enum class TChangeKind
{
    Edited,   // the content of a part (a section, an object, a node, an entry) changed
    Added,    // a part was added
    Removed,  // a part was removed
    Settings, // owner-wide values changed
    Whole,    // the owner changed throughout
    Replaced  // the document loaded or closed the owner: its edits are forgotten
};

// Raised after every applied, reverted or re-applied edit.
struct TTrackChange
{
    TEditOwner Owner = TEditOwner::Terrain;
    TChangeKind Kind = TChangeKind::Edited;
    int Part = -1;         // section (row * columns + column), object, node, activity,
                           // entry index; -1 for the whole owner
    bool Reverted = false; // the change was taken back
};

// The document's parts a command works on; null where the track has none.
struct TTrackParts
{
    TOstTerrain* Terrain = nullptr;
    THOVScene* Scene = nullptr;
    TOstSpline* Spline = nullptr;
    THOVAtyList* Activities = nullptr;
    THovToyFile* Environment = nullptr;
    THovFolder* Package = nullptr;
    THovEsbFile* EcoSystem = nullptr;
};

class TEditCommand
{
public:
    TEditCommand(std::string text, TTrackChange change);
    virtual ~TEditCommand();
    TEditCommand(const TEditCommand&) = delete;
    TEditCommand& operator=(const TEditCommand&) = delete;

    TEditOwner Owner() const { return FChange.Owner; }
    // What the undo menu calls the edit ("Import displacement map").
    const std::string& Text() const { return FText; }
    // The change the edit makes (Reverted false).
    const TTrackChange& Change() const { return FChange; }

    // The first apply and every redo. The first apply keeps what Revert needs. False when the
    // owner is missing, the edit was refused or changed nothing: the owner is then untouched.
    virtual bool Apply(TTrackParts& parts) = 0;
    // Puts the owner back exactly as it was before Apply; only after a successful Apply.
    virtual void Revert(TTrackParts& parts) = 0;
    // The changes the command makes to owners besides its own (a group of edits that spans
    // several owners); the document marks and announces each after the command's own.
    virtual std::vector<TTrackChange> OtherChanges() const { return {}; }

protected:
    void SetPart(int part) { FChange.Part = part; }
    void SetKind(TChangeKind kind) { FChange.Kind = kind; }

private:
    std::string FText;
    TTrackChange FChange;
};
