// The track's activities: races of several kinds, challenges and free riding. THOVAtyList
// reads and writes the activity list file (".atylist": the list and each activity's spline,
// camera, map and vehicle settings) and one activity data file (".aty") per activity with
// its race rules, funnel blockers, indicator triggers, light zones and gates. Both are
// sectioned text files read and written through TKexIniFile.
//
// The list talks back to the track that owns it through one notification callback (files to
// remove or load, choices to fill, edited splines and gates); it works without one.
#pragma once

#include "platform/MessageBoxService.h"

#include "core/MatrixMaths.h"
#include "platform/PropertyRows.h"
#include "scene/SceneLinks.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDateTime;
class TKexIniFile;
class TKexResManager;
class TMemoryStream;
class TStream;

// Activity types, in the order of their names in the files.
namespace ActivityType
{
constexpr int Supercross = 1;
constexpr int National = 2;
constexpr int ShortTrack = 3;
constexpr int OpenClass = 4;
constexpr int OpenClassWaypoint = 5;
constexpr int HillClimb = 6;
constexpr int MachineChallenge = 7;
constexpr int MachineChallengeWaypoint = 8;
constexpr int Supermoto = 9;
constexpr int Gaps = 10;
constexpr int HighScoreChallenge = 11;
constexpr int ComboChallenge = 12;
constexpr int FollowTheLeader = 13;
constexpr int FreeRide = 14;
constexpr int Count = 14;
// Race types carry race rules, a drop gate and an end gate.
constexpr bool IsRace(int type)
{
    return type >= Supercross && type <= Supermoto;
}
} // namespace ActivityType

// The type's name as the files hold it ("short track"); empty outside 1..14.
std::string ActivityTypeName(int type);

// Vehicle kinds: bit k of an activity's barred-vehicles mask.
constexpr int VehicleKindCount = 10;
// "helicopter", "biplane", ..., "atv", "mx"; empty outside 0..9.
std::string VehicleKindName(int kind);

// Codes the list sends to its track, with what the argument holds.
namespace AtyNotify
{
constexpr int RemoveFile = 8193;      // Name: a file to remove from the track folder
constexpr int LoadAty = 8194;         // Index: the activity whose ".aty" file to load
constexpr int MenuNameChanged = 8196; // Index: the activity whose MenuName changed
constexpr int ActivityChanged = 8197; // Activity: its spline or drop gate changed
constexpr int FillDropGates = 8198;   // Choices: fill with the drop gate candidates
constexpr int DropGateChosen = 8199;  // Name: the chosen drop gate
constexpr int EndGateChosen = 8201;   // Name: the chosen end gate
constexpr int FillEndGates = 8202;    // Choices: fill with the end gate candidates
} // namespace AtyNotify

struct TFunnelBlocker
{
    TVector3f TriggerPosition;
    TVector3f TriggerLook;
    float TriggerWidth = 0;
    float TriggerHeight = 0;
    TVector3f MoveDirection;
    float MoveRate = 0;
    float MoveDistance = 0;
    std::string CollectionName;

    friend bool operator==(const TFunnelBlocker&, const TFunnelBlocker&) = default;
};

struct TIndicatorTrigger
{
    TVector3f TriggerPosition;
    TVector3f TriggerLook;
    float TriggerWidth = 0;
    float TriggerHeight = 0;
    std::string SLTName;
    std::string TextureAnimatorName;

    friend bool operator==(const TIndicatorTrigger&, const TIndicatorTrigger&) = default;
};

struct TTripleLightZone
{
    TVector3f BoxCenter;
    float Width = 0;
    float Length = 0;
    std::string SLTName;
    std::string TextureAnimatorName;

    friend bool operator==(const TTripleLightZone&, const TTripleLightZone&) = default;
};

// The race rules of an activity, and those an activity type starts with.
struct TActivityDefaults
{
    bool RandomizeStartDelay = false;
    bool OffTrackReset = false;
    bool UseTriggers = false;
    bool KeepLapRecords = false;
    bool ShowOffTrack = false;
    bool ShowWrongWay = false;
    float WrongWayIndicatorDelay = 5.0f;
    float RaceStartDelay = 5.0f;
    float MinTimeOnGround = 0.5f;
    float RaceTimeOutValue = 30.0f;
    int32_t MaxLapRecords = 10;
    float DefaultDuration = 300.0f;
    int32_t DefaultLapCount = 0;

    friend bool operator==(const TActivityDefaults&, const TActivityDefaults&) = default;
};

// One activity. Text fields hold at most 255 characters.
struct TActivity
{
    // The most indicator triggers and light zones an activity file gives.
    static constexpr int MaxTriggers = 32;

    std::string SectionName;
    std::string MenuName;
    std::string ActivityName;
    bool AllowRadar = false;
    uint8_t Type = 0; // 1..14 once set; 0 in a record not read yet
    std::string Spline;
    std::string AISpline;
    std::string CameraFile;
    std::string ReplayFile;
    std::string AtyFile;
    std::string RaceMap;
    std::array<int32_t, 4> RaceMapCoords = {};
    uint32_t BarredVehicles = 0; // bit k set: vehicle kind k may not take part

    float VehicleSpacing = 0;
    TActivityDefaults Rules; // the race rules

    TFunnelBlocker FunnelBlockDown;
    TFunnelBlocker FunnelBlockUp;
    std::vector<TIndicatorTrigger> IndicatorTriggers; // at most MaxTriggers
    std::vector<TTripleLightZone> TripleLightZones;   // at most MaxTriggers

    std::string DropGate; // scene object names
    std::string EndGate;
    TVector3f DropGateAxis;
    float DropGateAngle = 0;
    float DropGateRate = 0;
    int32_t FlashGroups = 0;
    int32_t CrowdGroups = 0;

    QImage MapImage; // the race map, shown by the spline editor

    // Whether vehicle kind k (0..9) may take part.
    bool VehicleAllowed(int kind) const;
};

// What a notification carries; which field is set depends on the code (see AtyNotify).
struct TAtyNotification
{
    int Index = -1;
    std::string Name;
    TActivity* Activity = nullptr;
    std::vector<std::string>* Choices = nullptr;
};

// Property row numbers of an activity (the low byte of a row's tag).
namespace AtyRow
{
constexpr int MenuName = 0;
constexpr int ActivityName = 1;
constexpr int Type = 3;
constexpr int AllowRadar = 4;
constexpr int Spline = 5;
constexpr int AISpline = 6;
constexpr int CameraFile = 7;
constexpr int ReplayFile = 8;
constexpr int RaceMap = 10;
constexpr int RaceMapCoords = 11;
constexpr int Vehicles = 12;
constexpr int VehicleSpacing = 20;
constexpr int RandomDelay = 21;
constexpr int OffTrackReset = 22;
constexpr int UseTriggers = 23;
constexpr int KeepLapRecords = 24;
constexpr int ShowOffTrack = 25;
constexpr int ShowWrongWay = 26;
constexpr int WrongWayDelay = 27;
constexpr int RaceStartDelay = 28;
constexpr int MinTimeOnGround = 29;
constexpr int RaceTimeOut = 30;
constexpr int MaxLapRecords = 31;
constexpr int DefaultDuration = 32;
constexpr int DefaultLapCount = 33;
constexpr int FlashGroups = 34;
constexpr int CrowdGroups = 35;
constexpr int FunnelDown = 50; // + 0..13, see TFunnelRow
constexpr int FunnelUp = 70;
constexpr int DropGate = 90;
constexpr int EndGate = 91;
constexpr int DropGateAxis = 92; // 92..94
constexpr int DropGateAngle = 95;
constexpr int DropGateRate = 96;
} // namespace AtyRow

// Rows of a funnel blocker group, added to its group's base.
namespace FunnelRow
{
constexpr int Position = 0;  // 0..2
constexpr int Direction = 3; // 3..5
constexpr int Width = 6;
constexpr int Height = 7;
constexpr int MoveDirection = 8; // 8..10
constexpr int MoveRate = 11;
constexpr int MoveDistance = 12;
constexpr int Objects = 13;
} // namespace FunnelRow

class THOVAtyList : public TSceneActivityLink
{
public:
    // Where messages and questions go; set by the owner (none: stderr, answering No).
    TMessageBoxService* Messages = nullptr;

    using TProgressEvent = std::function<void(const std::string& text, int percent)>;
    using TNotifyEvent = std::function<void(int code, TAtyNotification& arg)>;
    // The model library's display name of a scene object; empty when the library does not
    // know it.
    using TDisplayNameEvent = std::function<std::string(const std::string& objectName)>;

    // Messages and their captions.
    static constexpr const char* NoStartgateText =
        "You haven't got a Startgate placed. Add a Startgate to the track and then select it "
        "under the Dropgate value in the Activity property list.";
    static constexpr const char* NoStartgateCaption = "No startgate placed";
    static constexpr const char* ToDoText = "This functionality has not yet been added";
    static constexpr const char* ToDoCaption = "To do!";

    // An empty list with the type defaults loaded from resources (the built-in fall-backs
    // without them).
    explicit THOVAtyList(TKexResManager* resources = nullptr);
    ~THOVAtyList() override;
    THOVAtyList(const THOVAtyList&) = delete;
    THOVAtyList& operator=(const THOVAtyList&) = delete;

    // Reads each type's race-rule defaults from its default activity file ("shorttrack.aty"
    // for "short track") through resources; a type whose file is missing (or every type,
    // without resources), and every missing key, takes the built-in fall-backs. Gaps takes
    // free ride's defaults.
    void LoadTypeDefaults(TKexResManager* resources);
    const TActivityDefaults& TypeDefaults(int type) const;

    // First pass over a list file: the stamp, the display name and the activities the
    // "General" section names (those whose section exists), as empty records. The stream is
    // read from its start. Never fails on content.
    void LoadList(TStream& stream);
    // Second pass over the same file: each record's keys. Asks the track to load the
    // activity's ".aty" file (AtyNotify::LoadAty) where it names one.
    void LoadActivities(TStream& stream);
    // Reads an ".aty" (from the stream's start) into activity index: 0; -1 for a bad index or
    // no stream; -2 when the activity's type is not known yet. Missing or damaged values take
    // their defaults (race rules: the type's); at most MaxTriggers triggers and zones are read.
    int LoadAtyFile(int index, TStream* stream);
    // Writes the list file at the stream's position under displayName (quotes stripped);
    // renews the stamp and clears the modified flag.
    void SaveList(TStream& stream, const std::string& displayName);
    // Writes activity index's ".aty" into stream (made when null): 0, or -1 for a bad index.
    int SaveAtyFile(int index, std::unique_ptr<TMemoryStream>& stream);

    // Appends an activity of that type (outside 1..14: free ride) with the type's rules;
    // race types take the first drop gate the track offers. Returns its index.
    int AddActivity(int type);
    // Removes activity index; with removeFile the track is asked to remove its ".aty".
    void DeleteActivity(int index, bool removeFile);
    // Deletes every activity; their files stay.
    void Clear();
    // A list of one free ride under displayName.
    void NewList(const std::string& displayName);
    // Milliseconds from 17 March 2006 00:00:00.013 until now, cut to 32 bits.
    static int32_t DefaultStamp();
    // The clock the stamps are taken from: the current time unless replaced by a caller that
    // needs repeatable files (the sample tracks); an empty function restores it.
    static std::function<QDateTime()>& StampClock();

    // Activity index as property rows, tagged tagBase + index * 256 + row.
    void FillProperties(TPropertyRows& rows, int tagBase, int index);
    // Applies an edited row (tag as filled, value as the tree hands it back).
    void SetProperty(int tag, const TPropertyRow& value);
    // The choices of a list row (tag as filled): the type names, or the gate candidates the
    // track offers. The other list rows are filled by the track.
    void ListChoices(int tag, std::vector<std::string>& list);
    // The vehicle kinds for the Vehicles row, checked when allowed.
    void FillVehicleChecks(int tag, std::vector<TCheckListItem>& list);

    // The last activity whose spline is fileName (compared by bare name without extension,
    // without regard to case); -1 when none.
    int FindBySpline(const std::string& fileName) const;
    // Renames the list; activities whose menu name was the old name follow it.
    void SetDisplayName(const std::string& name);

    // The type of a name from the files, without regard to case and quotes; free ride when
    // no type has that name.
    static int TypeFromName(const std::string& text);
    // Four runs of digits; a missing one gives 0 (a minus sign is skipped).
    static std::array<int32_t, 4> ParseMapCoords(const std::string& text);

    int Count() const { return int(FActivities.size()); }
    // nullptr outside 0..Count() - 1.
    TActivity* Activity(int index);
    const TActivity* Activity(int index) const;

    // What an edit needs to put the list back exactly: the stamp, the name and a copy of
    // every activity (the type defaults are not edited).
    struct TMemento
    {
        int32_t Stamp = 0;
        std::string DisplayName;
        std::vector<TActivity> Activities;
    };
    TMemento SaveState() const;
    // The activities are new records holding the saved values; the list counts as modified.
    void Restore(const TMemento& memento);

    int32_t Stamp = 0;
    std::string DisplayName;
    int TagBase = 0; // of the rows last filled
    bool Modified = false;

    TProgressEvent OnProgress;
    TNotifyEvent OnNotify;
    TDisplayNameEvent OnObjectDisplayName;

private:
    TMessageBoxService& MsgBox() const { return MessagesOr(Messages); }
    void Notify(int code, TAtyNotification& arg);
    void ReadActivityKeys(const TKexIniFile& ini, TActivity& activity);
    void WriteAtyFile(const TActivity& activity, TKexIniFile& ini) const;
    void FillFunnelRows(TPropertyRows& rows, const std::string& caption, int tag,
                        const TFunnelBlocker& blocker);
    std::string GateDisplayName(const std::string& objectName) const;

    std::vector<std::unique_ptr<TActivity>> FActivities;
    std::array<TActivityDefaults, ActivityType::Count + 1> FDefaults; // by type, 0 unused
};
