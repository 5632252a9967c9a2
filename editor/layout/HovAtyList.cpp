/*
 * Keeps the activities of one track: a list file whose [General] section names a section for each
 * activity, plus per-activity .aty files that hold race rules, gates, triggers and light zones.
 * Loading runs in order. LoadList builds empty activities from the Activity lines. LoadActivities
 * fills their keys from the same text and raises LoadAty through OnNotify for each activity that
 * names an .aty file; LoadAtyFile reads such a file into its activity. Saving renumbers sections
 * and writes rule keys through the IfChanged writers against the type defaults that
 * LoadTypeDefaults reads at construction. Property-grid tags pack the activity index and the row
 * number, and SetProperty, ListChoices and FillVehicleChecks unpack them.
 */
#include "layout/HovAtyList.h"

#include "archive/KexIniFile.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "platform/MessageBoxService.h"

#include <QDateTime>

#include <algorithm>

namespace
{
// Indexed by type - 1, because type numbers start at 1. These strings are written to Type keys and
// matched when read back. LoadTypeDefaults strips their spaces to form resource names, so "hill
// climb" looks for "hillclimb.aty".
const char* const TypeNames[ActivityType::Count] = {
    "supercross",          "national",   "short track",          "open class",
    "open class waypoint", "hill climb", "machine challenge",    "machine challenge waypoint",
    "supermoto",           "gaps",       "high score challenge", "combo challenge",
    "follow the leader",   "free ride",
};

// Indexed by vehicle kind: bit k of BarredVehicles stands for entry k, and these lowercase strings
// are what BarVehicleType lines hold.
const char* const VehicleNames[VehicleKindCount] = {
    "helicopter", "biplane",  "buggy",     "monstertruck", "bajatruck",
    "golfcart",   "sandrail", "supermoto", "atv",          "mx",
};

// The limit Cut passes to Utf8Prefix. Each text field taken from a file or a property edit goes
// through Cut.
constexpr size_t MaxText = 255;
constexpr const char* General = "General";
constexpr const char* RaceStatus = "RaceStatus";
constexpr const char* BarVehicleKey = "BarVehicleType";

std::string Cut(std::string_view s)
{
    return std::string(Utf8Prefix(s, MaxText));
}

bool Blank(const std::string& s)
{
    return Trim(s).empty();
}

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

std::string ReadText(const TKexIniFile& ini, const std::string& section, const char* key)
{
    // Quotes are removed before cutting, so they do not count toward the limit and are never
    // stored.
    return Cut(StripQuotes(ini.ReadString(section, key)));
}

// The values a blocker gets when a file omits a key or when AddActivity creates one. Position and
// move direction stay as TFunnelBlocker initialises them.
TFunnelBlocker DefaultFunnelBlocker()
{
    TFunnelBlocker b;
    b.TriggerLook = MakeVector(0, 0, 1);
    b.TriggerWidth = 100.0f;
    b.TriggerHeight = 200.0f;
    b.MoveRate = 40.0f;
    b.MoveDistance = 20.0f;
    return b;
}

TFunnelBlocker ReadFunnelBlocker(const TKexIniFile& ini, const char* section)
{
    TFunnelBlocker b = DefaultFunnelBlocker();
    b.CollectionName = ReadText(ini, section, "CollectionName");
    // A blocker without objects is read no further, so its other keys keep their defaults. This
    // matches WriteFunnelBlocker, which writes nothing for such a blocker.
    if (Blank(b.CollectionName))
        return b;
    b.TriggerPosition = ini.ReadVectorDef(section, "TriggerPosition", b.TriggerPosition);
    b.TriggerLook = ini.ReadVectorDef(section, "TriggerLook", b.TriggerLook);
    b.TriggerWidth = ini.ReadFloatDef(section, "TriggerWidth", b.TriggerWidth);
    b.TriggerHeight = ini.ReadFloatDef(section, "TriggerHeight", b.TriggerHeight);
    b.MoveDirection = ini.ReadVectorDef(section, "MoveDirection", b.MoveDirection);
    b.MoveRate = ini.ReadFloatDef(section, "MoveRate", b.MoveRate);
    b.MoveDistance = ini.ReadFloatDef(section, "MoveDistance", b.MoveDistance);
    return b;
}

void WriteFunnelBlocker(TKexIniFile& ini, const char* section, const TFunnelBlocker& b)
{
    if (Blank(b.CollectionName))
        return;
    ini.WriteString(section, "CollectionName", b.CollectionName);
    ini.WriteVector(section, "TriggerPosition", b.TriggerPosition);
    ini.WriteVector(section, "TriggerLook", b.TriggerLook);
    ini.WriteFloat(section, "TriggerWidth", b.TriggerWidth);
    ini.WriteFloat(section, "TriggerHeight", b.TriggerHeight);
    ini.WriteVector(section, "MoveDirection", b.MoveDirection);
    ini.WriteFloat(section, "MoveRate", b.MoveRate);
    ini.WriteFloat(section, "MoveDistance", b.MoveDistance);
}

// The number of items a counting key gives, limited to what an activity holds.
int ReadItemCount(const TKexIniFile& ini, const char* section)
{
    // Both LeaderIndicators and TripleLights keep their count under a key named DefaultLapCount. A
    // negative count gives 0, and one above MaxTriggers gives MaxTriggers.
    return std::clamp(ini.ReadIntegerDef(section, "DefaultLapCount", 0), 0,
                      int(TActivity::MaxTriggers));
}

TActivityDefaults ReadRaceRules(const TKexIniFile& ini, const TActivityDefaults& d)
{
    // Each rule falls back to the matching field of d, so a missing key keeps that default.
    // LoadTypeDefaults passes plain defaults, and LoadAtyFile passes the type's own.
    TActivityDefaults r;
    r.RandomizeStartDelay =
        ini.ReadBoolDef(RaceStatus, "RandomizeStartDelay", d.RandomizeStartDelay);
    r.OffTrackReset = ini.ReadBoolDef(RaceStatus, "OffTrackReset", d.OffTrackReset);
    r.UseTriggers = ini.ReadBoolDef(RaceStatus, "UseTriggers", d.UseTriggers);
    r.KeepLapRecords = ini.ReadBoolDef(RaceStatus, "KeepLapRecords", d.KeepLapRecords);
    r.ShowOffTrack = ini.ReadBoolDef(RaceStatus, "ShowOffTrack", d.ShowOffTrack);
    r.ShowWrongWay = ini.ReadBoolDef(RaceStatus, "ShowWrongWay", d.ShowWrongWay);
    r.WrongWayIndicatorDelay =
        ini.ReadFloatDef(RaceStatus, "WrongWayIndicatorDelay", d.WrongWayIndicatorDelay);
    r.RaceStartDelay = ini.ReadFloatDef(RaceStatus, "RaceStartDelay", d.RaceStartDelay);
    r.MinTimeOnGround = ini.ReadFloatDef(RaceStatus, "MinTimeOnGround", d.MinTimeOnGround);
    r.RaceTimeOutValue = ini.ReadFloatDef(RaceStatus, "RaceTimeOutValue", d.RaceTimeOutValue);
    r.DefaultDuration = ini.ReadFloatDef(RaceStatus, "DefaultDuration", d.DefaultDuration);
    r.MaxLapRecords = ini.ReadIntegerDef(RaceStatus, "MaxLapRecords", d.MaxLapRecords);
    r.DefaultLapCount = ini.ReadIntegerDef(RaceStatus, "DefaultLapCount", d.DefaultLapCount);
    return r;
}

// The date stamp of the list file: the current day counted from 1 January of year 1 (that
// day being 1) times the milliseconds since midnight, as 32-bit integers.
QDateTime Now()
{
    const auto& clock = THOVAtyList::StampClock();
    // A clock set through StampClock replaces the system time, so stamps can be fixed.
    return clock ? clock() : QDateTime::currentDateTime();
}

int32_t WriteStamp()
{
    const QDateTime now = Now();
    constexpr qint64 JulianDayOfYear1 = 1721426; // 1 January 0001 (proleptic Gregorian)
    // Worked example: on 1 January 0001 days is 1, and at 00:00:01 ms is 1000, so the stamp is
    // 1000. At exactly midnight ms is 0, so the stamp is 0 whatever the day.
    const uint32_t days = uint32_t(now.date().toJulianDay() - JulianDayOfYear1 + 1);
    const uint32_t ms = uint32_t(now.time().msecsSinceStartOfDay());
    // The product is formed in unsigned 32 bits, so it wraps modulo 2^32 before being read as a
    // signed value.
    return int32_t(days * ms);
}
} // namespace

std::string ActivityTypeName(int type)
{
    // Type 0 and out-of-range types give an empty name, which TypeFromName turns back into
    // FreeRide.
    return type >= 1 && type <= ActivityType::Count ? TypeNames[type - 1] : "";
}

std::string VehicleKindName(int kind)
{
    return kind >= 0 && kind < VehicleKindCount ? VehicleNames[kind] : "";
}

bool TActivity::VehicleAllowed(int kind) const
{
    // A kind outside the table is never allowed. Bits count from 0, as VehicleNames does.
    return kind >= 0 && kind < VehicleKindCount && !(BarredVehicles >> kind & 1u);
}

THOVAtyList::THOVAtyList(TKexResManager* resources)
{
    LoadTypeDefaults(resources);
}

THOVAtyList::~THOVAtyList() = default;

void THOVAtyList::LoadTypeDefaults(TKexResManager* resources)
{
    const TActivityDefaults fallBack;
    // Slot 0 keeps the plain defaults, which TypeDefaults returns for an unknown type. Slots 1 to
    // Count take the rules from each type's resource file when one loads.
    FDefaults.fill(fallBack);
    for (int type = 1; type <= ActivityType::Count; ++type)
    {
        std::string name = ActivityTypeName(type);
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        THovIniFile ini;
        // Without a resource manager, or when the file does not load, the type keeps the plain
        // defaults.
        if (resources && ini.LoadFromResources(*resources, name + ".aty", 0))
            FDefaults[size_t(type)] = ReadRaceRules(ini, fallBack);
    }
    // Gaps is given the free-ride defaults, replacing whatever its own resource file supplied.
    FDefaults[ActivityType::Gaps] = FDefaults[ActivityType::FreeRide];
}

const TActivityDefaults& THOVAtyList::TypeDefaults(int type) const
{
    return FDefaults[type >= 1 && type <= ActivityType::Count ? size_t(type) : 0];
}

TActivity* THOVAtyList::Activity(int index)
{
    return index >= 0 && index < Count() ? FActivities[size_t(index)].get() : nullptr;
}

const TActivity* THOVAtyList::Activity(int index) const
{
    return index >= 0 && index < Count() ? FActivities[size_t(index)].get() : nullptr;
}

void THOVAtyList::Notify(int code, TAtyNotification& arg)
{
    if (OnNotify)
        OnNotify(code, arg);
}

// ---- The list file ------------------------------------------------------------------------

void THOVAtyList::LoadList(TStream& stream)
{
    FActivities.clear();
    TKexIniFile ini;
    stream.Seek(0, TSeekOrigin::Begin);
    ini.LoadFromStream(stream);

    // A list without a CRC key gets a stamp computed from the current time rather than 0.
    Stamp = ini.ReadIntegerDef(General, "CRC", DefaultStamp());
    DisplayName = ReadText(ini, General, "DisplayName");

    const int body = ini.SectionBodyIndex(General);
    // Only the lines directly after the [General] header are scanned, and a missing section yields
    // no activities. The scan stops at a blank line, a line starting with a space, or the next
    // section header.
    for (size_t i = body < 0 ? ini.Lines.size() : size_t(body); i < ini.Lines.size(); ++i)
    {
        const std::string& line = ini.Lines[i];
        if (line.empty() || line[0] == ' ' || line[0] == '[')
            break;
        const std::string lower = LowerCase(Trim(line));
        const size_t eq = lower.find('=');
        // The key test is case-blind and on the prefix alone, so "Activity" and "ACTIVITY2" both
        // count. Lines without "=" are skipped.
        if (lower.rfind("activity", 0) != 0 || eq == std::string::npos)
            continue;
        // The value is taken from the original line so the section name keeps its case. Leading
        // spaces and quotes are skipped, and the name ends at the next quote or at the line's end:
        // Activity = "activity3" gives activity3.
        const std::string_view rest = std::string_view(line).substr(line.find('=') + 1);
        const size_t start = rest.find_first_not_of(" \"");
        if (start == std::string_view::npos)
            continue;
        const std::string name = Trim(rest.substr(start, rest.find('"', start) - start));
        // Names with no matching section in the file are dropped, so each listed activity has a
        // body for LoadActivities to read.
        if (name.empty() || ini.SectionBodyIndex(name) < 0)
            continue;
        auto activity = std::make_unique<TActivity>();
        activity->SectionName = Cut(name);
        FActivities.push_back(std::move(activity));
    }
    Modified = false;
}

void THOVAtyList::ReadActivityKeys(const TKexIniFile& ini, TActivity& a)
{
    const std::string& section = a.SectionName;
    a.Spline = ReadText(ini, section, "TDF");
    a.AISpline = ReadText(ini, section, "TDF_AI");
    a.CameraFile = ReadText(ini, section, "CAM_CS");
    a.ReplayFile = ReadText(ini, section, "CAM_REPLAY");
    a.RaceMap = ReadText(ini, section, "RACE_MAP");
    const TIniRect coords = ini.ReadRectDef(section, "RACE_MAP_COORDS", TIniRect{});
    a.RaceMapCoords = {coords.Left, coords.Top, coords.Right, coords.Bottom};
    a.AllowRadar = ini.ReadBoolDef(section, "AllowRadar", true);
    a.AtyFile = ReadText(ini, section, "ATYFILE");
    // A missing or unknown Type name becomes FreeRide through TypeFromName.
    a.Type = uint8_t(TypeFromName(ini.WholeKeyView(section, "Type").ReadString(section, "Type")));
    a.MenuName = ReadText(ini, section, "DisplayMenu");
    a.ActivityName = ReadText(ini, section, "DisplayTrack");

    // The barred vehicles: the run of BarVehicleType lines from the first one on.
    a.BarredVehicles = 0;
    const int first = ini.FindKeyLine(section, BarVehicleKey);
    for (size_t i = first < 0 ? ini.Lines.size() : size_t(first); i < ini.Lines.size(); ++i)
    {
        const std::string& line = ini.Lines[i];
        // The run ends at a blank line, a line starting with a space or "[", or a line without the
        // key, so BarVehicleType lines after another key are ignored. Values are lower-cased and
        // unquoted; unknown names set no bit, and duplicate lines set the same bit.
        if (line.empty() || line[0] == ' ' || line[0] == '[' ||
            line.find(BarVehicleKey) == std::string::npos)
            break;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string kind = StripQuotes(LowerCase(Trim(line.substr(eq + 1))));
        for (int k = 0; k < VehicleKindCount; ++k)
            if (kind == VehicleNames[k])
            {
                a.BarredVehicles |= 1u << k;
                break;
            }
    }
}

void THOVAtyList::LoadActivities(TStream& stream)
{
    TKexIniFile ini;
    stream.Seek(0, TSeekOrigin::Begin);
    // The same text LoadList read is expected here, since activities find their keys through the
    // SectionName that pass stored.
    ini.LoadFromStream(stream);
    const int count = Count();
    for (int n = 0; n < count; ++n)
    {
        // Progress is the percentage of activities done: with 4 activities it reports 25, 50, 75
        // and 100. The body runs only when count is above 0, so the division never has a zero
        // divisor.
        if (OnProgress)
            OnProgress("Loading activity: " + std::to_string(n + 1) + ":" + std::to_string(count),
                       (n + 1) * 100 / count);
        TActivity& activity = *FActivities[size_t(n)];
        try
        {
            ReadActivityKeys(ini, activity);
        }
        catch (const std::exception&)
        {
            // The activity keeps what was read before the fault.
        }
        // LoadAty is raised only for activities that name an .aty file, and the handler receives
        // just the index.
        if (!activity.AtyFile.empty())
        {
            TAtyNotification arg;
            arg.Index = n;
            Notify(AtyNotify::LoadAty, arg);
        }
    }
}

void THOVAtyList::SaveList(TStream& stream, const std::string& displayName)
{
    // Quotes are stripped before re-quoting, so a name given with quotes is not quoted twice.
    const std::string name = StripQuotes(displayName);
    // A fresh stamp is made on every save and kept in Stamp.
    Stamp = WriteStamp();

    TKexIniFile ini;
    ini.WriteString(General, "DisplayName", Quoted(name));
    ini.WriteInteger(General, "CRC", Stamp);
    // The Activity lines are appended as raw lines after the General keys, one per activity in
    // list order, named to match the renumbered sections below.
    for (int n = 1; n <= Count(); ++n)
        ini.Lines.push_back("Activity = \"activity" + std::to_string(n) + "\"");

    for (int n = 1; n <= Count(); ++n)
    {
        TActivity& a = *FActivities[size_t(n - 1)];
        // Sections are renumbered from 1 on every save, and SectionName is updated so the
        // in-memory list matches the file just written.
        a.SectionName = "activity" + std::to_string(n);
        const std::string& section = a.SectionName;
        // Free-ride activities store no layout files, map coordinates or barred vehicles.
        const bool hasLayout = a.Type != ActivityType::FreeRide;
        if (hasLayout)
        {
            const std::pair<const char*, const std::string*> files[] = {
                {"TDF", &a.Spline},        {"TDF_AI", &a.AISpline},
                {"CAM_CS", &a.CameraFile}, {"CAM_REPLAY", &a.ReplayFile},
                {"RACE_MAP", &a.RaceMap},
            };
            // Empty file names are left out rather than written as empty quotes.
            for (const auto& [key, value] : files)
                if (!value->empty())
                    ini.WriteString(section, key, Quoted(*value));
            ini.WriteRect(section, "RACE_MAP_COORDS",
                          TIniRect{a.RaceMapCoords[0], a.RaceMapCoords[1], a.RaceMapCoords[2],
                                   a.RaceMapCoords[3]});
        }
        // AllowRadar is written only when false, because the reader defaults it to true.
        if (!a.AllowRadar)
            ini.WriteBool(section, "AllowRadar", false);
        if (!a.AtyFile.empty())
            ini.WriteString(section, "ATYFILE", Quoted(a.AtyFile));
        ini.WriteString(section, "Type", Quoted(ActivityTypeName(a.Type)));
        // DisplayMenu is written from the list's display name for every activity, not from the
        // activity's own MenuName.
        ini.WriteString(section, "DisplayMenu", Quoted(name));
        ini.WriteString(section, "DisplayTrack", Quoted(a.ActivityName));
        // The bar lines are pushed as raw lines directly after this section's keys, forming the
        // unbroken run that ReadActivityKeys scans.
        if (hasLayout)
            for (int k = 0; k < VehicleKindCount; ++k)
                if (a.BarredVehicles >> k & 1u)
                    ini.Lines.push_back(std::string(BarVehicleKey) + "= " +
                                        Quoted(VehicleNames[k]));
    }
    ini.SpaceSections();
    ini.SaveToStream(stream);
    Modified = false;
}

// ---- Activity files -----------------------------------------------------------------------

int THOVAtyList::LoadAtyFile(int index, TStream* stream)
{
    // Returns -1 for a bad index or a null stream, -2 for an activity of type 0, and 0 after
    // reading.
    TActivity* a = Activity(index);
    if (!a || !stream)
        return -1;
    if (a->Type == 0)
        return -2;
    TKexIniFile ini;
    stream->Seek(0, TSeekOrigin::Begin);
    ini.LoadFromStream(*stream);

    // Each key has a default, so a file that lacks keys resets those fields to their defaults
    // instead of keeping earlier values.
    a->VehicleSpacing = ini.ReadFloatDef("StartLine", "VehicleSpacing", 1.0f);
    // Missing rule keys fall back to the type's defaults. This is the counterpart of WriteAtyFile
    // writing rules through the IfChanged writers.
    a->Rules = ReadRaceRules(ini, TypeDefaults(a->Type));
    a->FunnelBlockDown = ReadFunnelBlocker(ini, "FunnelBlockDown");
    a->FunnelBlockUp = ReadFunnelBlocker(ini, "FunnelBlockUp");

    // assign replaces every trigger with a default-constructed one before sections
    // IndicatorTrigger1 to IndicatorTriggerN are read.
    a->IndicatorTriggers.assign(size_t(ReadItemCount(ini, "LeaderIndicators")), {});
    for (size_t n = 0; n < a->IndicatorTriggers.size(); ++n)
    {
        const std::string section = "IndicatorTrigger" + std::to_string(n + 1);
        TIndicatorTrigger& t = a->IndicatorTriggers[n];
        // Sizes are set before the name check, so an unnamed trigger still has them. Its position
        // stays as TIndicatorTrigger initialises it.
        t.TriggerLook = MakeVector(0, 0, 1);
        t.TriggerWidth = 60.0f;
        t.TriggerHeight = 100.0f;
        t.SLTName = ReadText(ini, section, "SLTName");
        // A trigger without an SLTName keeps its slot. WriteAtyFile likewise counts it but writes
        // no section for it.
        if (Blank(t.SLTName))
            continue;
        t.TriggerPosition = ini.ReadVectorDef(section, "TriggerPosition", t.TriggerPosition);
        t.TriggerLook = ini.ReadVectorDef(section, "TriggerLook", t.TriggerLook);
        t.TriggerWidth = ini.ReadFloatDef(section, "TriggerWidth", t.TriggerWidth);
        t.TriggerHeight = ini.ReadFloatDef(section, "TriggerHeight", t.TriggerHeight);
        t.TextureAnimatorName = ReadText(ini, section, "TextureAnimatorName");
    }

    a->TripleLightZones.assign(size_t(ReadItemCount(ini, "TripleLights")), {});
    for (size_t n = 0; n < a->TripleLightZones.size(); ++n)
    {
        const std::string section = "TripleLightZone" + std::to_string(n + 1);
        TTripleLightZone& z = a->TripleLightZones[n];
        // Unlike triggers, zones are read in full even when they have no name.
        z.SLTName = ReadText(ini, section, "SLTName");
        z.BoxCenter = ini.ReadVectorDef(section, "BoxCenter", TVector3f{});
        z.Width = ini.ReadFloatDef(section, "Width", 60.0f);
        z.Length = ini.ReadFloatDef(section, "Length", 200.0f);
        z.TextureAnimatorName = ReadText(ini, section, "TextureAnimatorName");
    }

    a->DropGate = ReadText(ini, "DropGate", "SLTName");
    a->DropGateAxis = ini.ReadVectorDef("DropGate", "RotationAxisLocal", MakeVector(-1, 0, 0));
    a->DropGateAngle = ini.ReadFloatDef("DropGate", "RotationAngleDegrees", 60.0f);
    a->DropGateRate = ini.ReadFloatDef("DropGate", "RotationRateInSeconds", 0.15f);
    a->EndGate = ReadText(ini, "EndGate", "SLTName");
    a->FlashGroups = ini.ReadIntegerDef("CameraFlashGroups", "NumFlashGroups", 0);
    a->CrowdGroups = ini.ReadIntegerDef("CrowdGroups", "NumCrowdGroups", 0);
    return 0;
}

void THOVAtyList::WriteAtyFile(const TActivity& a, TKexIniFile& ini) const
{
    ini.WriteFloat("StartLine", "VehicleSpacing", a.VehicleSpacing);
    // Only race types store rules, funnel blockers, triggers, zones and gates. Other types get
    // only spacing and group counts.
    if (ActivityType::IsRace(a.Type))
    {
        const TActivityDefaults& d = TypeDefaults(a.Type);
        ini.WriteBoolIfChanged(RaceStatus, "RandomizeStartDelay", d.RandomizeStartDelay,
                               a.Rules.RandomizeStartDelay);
        ini.WriteBoolIfChanged(RaceStatus, "OffTrackReset", d.OffTrackReset, a.Rules.OffTrackReset);
        ini.WriteBoolIfChanged(RaceStatus, "UseTriggers", d.UseTriggers, a.Rules.UseTriggers);
        ini.WriteBoolIfChanged(RaceStatus, "KeepLapRecords", d.KeepLapRecords,
                               a.Rules.KeepLapRecords);
        ini.WriteBoolIfChanged(RaceStatus, "ShowOffTrack", d.ShowOffTrack, a.Rules.ShowOffTrack);
        ini.WriteBoolIfChanged(RaceStatus, "ShowWrongWay", d.ShowWrongWay, a.Rules.ShowWrongWay);
        ini.WriteFloatIfChanged(RaceStatus, "WrongWayIndicatorDelay", d.WrongWayIndicatorDelay,
                                a.Rules.WrongWayIndicatorDelay);
        ini.WriteFloatIfChanged(RaceStatus, "RaceStartDelay", d.RaceStartDelay,
                                a.Rules.RaceStartDelay);
        ini.WriteFloatIfChanged(RaceStatus, "MinTimeOnGround", d.MinTimeOnGround,
                                a.Rules.MinTimeOnGround);
        ini.WriteFloatIfChanged(RaceStatus, "RaceTimeOutValue", d.RaceTimeOutValue,
                                a.Rules.RaceTimeOutValue);
        ini.WriteFloatIfChanged(RaceStatus, "DefaultDuration", d.DefaultDuration,
                                a.Rules.DefaultDuration);
        ini.WriteIntegerIfChanged(RaceStatus, "MaxLapRecords", d.MaxLapRecords,
                                  a.Rules.MaxLapRecords);
        ini.WriteIntegerIfChanged(RaceStatus, "DefaultLapCount", d.DefaultLapCount,
                                  a.Rules.DefaultLapCount);

        WriteFunnelBlocker(ini, "FunnelBlockDown", a.FunnelBlockDown);
        WriteFunnelBlocker(ini, "FunnelBlockUp", a.FunnelBlockUp);

        // The count includes unnamed triggers, whose sections are skipped below, so each trigger's
        // slot number survives a save and a reload.
        ini.WriteInteger("LeaderIndicators", "DefaultLapCount",
                         int32_t(a.IndicatorTriggers.size()));
        for (size_t n = 0; n < a.IndicatorTriggers.size(); ++n)
        {
            const TIndicatorTrigger& t = a.IndicatorTriggers[n];
            if (Blank(t.SLTName))
                continue;
            const std::string section = "IndicatorTrigger" + std::to_string(n + 1);
            ini.WriteString(section, "SLTName", t.SLTName);
            ini.WriteVector(section, "TriggerPosition", t.TriggerPosition);
            ini.WriteVector(section, "TriggerLook", t.TriggerLook);
            ini.WriteFloat(section, "TriggerWidth", t.TriggerWidth);
            ini.WriteFloat(section, "TriggerHeight", t.TriggerHeight);
            ini.WriteString(section, "TextureAnimatorName", t.TextureAnimatorName);
        }

        ini.WriteInteger("TripleLights", "DefaultLapCount", int32_t(a.TripleLightZones.size()));
        for (size_t n = 0; n < a.TripleLightZones.size(); ++n)
        {
            const TTripleLightZone& z = a.TripleLightZones[n];
            const std::string section = "TripleLightZone" + std::to_string(n + 1);
            ini.WriteString(section, "SLTName", z.SLTName);
            ini.WriteVector(section, "BoxCenter", z.BoxCenter);
            ini.WriteFloat(section, "Width", z.Width);
            ini.WriteFloat(section, "Length", z.Length);
            ini.WriteString(section, "TextureAnimatorName", z.TextureAnimatorName);
        }

        // Gate keys are written only for a named gate. Without them LoadAtyFile falls back to axis
        // (-1, 0, 0), angle 60 and rate 0.15.
        if (!Blank(a.DropGate))
        {
            ini.WriteFloat("DropGate", "RotationRateInSeconds", a.DropGateRate);
            ini.WriteFloat("DropGate", "RotationAngleDegrees", a.DropGateAngle);
            ini.WriteVector("DropGate", "RotationAxisLocal", a.DropGateAxis);
            ini.WriteString("DropGate", "SLTName", a.DropGate);
        }
        if (!Blank(a.EndGate))
            ini.WriteString("EndGate", "SLTName", a.EndGate);
    }
    ini.WriteInteger("CameraFlashGroups", "NumFlashGroups", a.FlashGroups);
    ini.WriteInteger("CrowdGroups", "NumCrowdGroups", a.CrowdGroups);
    ini.SpaceSections();
}

int THOVAtyList::SaveAtyFile(int index, std::unique_ptr<TMemoryStream>& stream)
{
    const TActivity* a = Activity(index);
    if (!a)
        return -1;
    TKexIniFile ini;
    WriteAtyFile(*a, ini);
    // The caller may pass a stream to fill or an empty pointer. For an empty pointer a stream is
    // made and handed back through the reference.
    if (!stream)
        stream = std::make_unique<TMemoryStream>();
    ini.SaveToStream(*stream);
    return 0;
}

// ---- Editing ------------------------------------------------------------------------------

int THOVAtyList::AddActivity(int type)
{
    // Any out-of-range type becomes FreeRide.
    if (type < 1 || type > ActivityType::Count)
        type = ActivityType::FreeRide;
    auto a = std::make_unique<TActivity>();
    a->Type = uint8_t(type);
    a->ActivityName = ActivityTypeName(type);
    // A new activity takes the list's display name as its menu name, which lets SetDisplayName
    // update it later.
    a->MenuName = Cut(DisplayName);
    a->Rules = TypeDefaults(type);
    a->VehicleSpacing = 1.0f;
    a->FlashGroups = 3;
    a->CrowdGroups = 3;
    a->DropGateAxis = MakeVector(-1, 0, 0);
    a->DropGateAngle = 60.0f;
    a->DropGateRate = 0.15f;
    a->FunnelBlockDown = DefaultFunnelBlocker();
    a->FunnelBlockUp = DefaultFunnelBlocker();
    if (ActivityType::IsRace(type))
    {
        std::vector<std::string> gates;
        TAtyNotification arg;
        arg.Choices = &gates;
        Notify(AtyNotify::FillDropGates, arg);
        // For race types the notification handler fills the gate choices and the first one becomes
        // the drop gate. If none are supplied, a message box warns the author and the activity is
        // still added.
        if (!gates.empty())
            a->DropGate = Cut(gates.front());
        else
            MsgBox().ShowMessageBox(NoStartgateText, NoStartgateCaption);
    }
    FActivities.push_back(std::move(a));
    Modified = true;
    return Count() - 1;
}

void THOVAtyList::DeleteActivity(int index, bool removeFile)
{
    TActivity* a = Activity(index);
    if (!a)
        return;
    // Removing the file is left to the OnNotify handler, which receives the index and file name
    // before the activity is erased.
    if (removeFile && !Blank(a->AtyFile))
    {
        TAtyNotification arg;
        arg.Index = index;
        arg.Name = a->AtyFile;
        Notify(AtyNotify::RemoveFile, arg);
    }
    FActivities.erase(FActivities.begin() + index);
    Modified = true;
}

void THOVAtyList::Clear()
{
    // Clearing an empty list does not mark it modified.
    if (FActivities.empty())
        return;
    FActivities.clear();
    Modified = true;
}

void THOVAtyList::NewList(const std::string& displayName)
{
    FActivities.clear();
    Stamp = DefaultStamp();
    DisplayName = Cut(displayName);
    AddActivity(ActivityType::FreeRide);
    // The single free-ride activity gets its section name after AddActivity. Modified is reset
    // afterwards, because AddActivity sets it.
    FActivities.front()->SectionName = "Activity 0";
    Modified = false;
}

int32_t THOVAtyList::DefaultStamp()
{
    const QDateTime epoch(QDate(2006, 3, 17), QTime(0, 0, 0, 13));
    // Milliseconds from a fixed moment to now, truncated to the low 32 bits; a negative span wraps
    // the same way.
    return int32_t(uint32_t(uint64_t(epoch.msecsTo(Now()))));
}

std::function<QDateTime()>& THOVAtyList::StampClock()
{
    // Empty unless set, in which case Now uses the system clock.
    static std::function<QDateTime()> clock;
    return clock;
}

int THOVAtyList::FindBySpline(const std::string& fileName) const
{
    // Names are compared without folder, extension or case, so "Loop.TDF" matches "loop.tdf".
    const auto bare = [](const std::string& s)
    { return LowerCase(ChangeFileExt(ExtractFileName(s), "")); };
    const std::string wanted = bare(fileName);
    // Searching from the end returns the last activity that matches.
    for (int i = Count() - 1; i >= 0; --i)
        if (bare(FActivities[size_t(i)]->Spline) == wanted)
            return i;
    return -1;
}

void THOVAtyList::SetDisplayName(const std::string& name)
{
    if (name == DisplayName)
        return;
    // When Utf8Prefix(name, 15) equals the current DisplayName, no menu name is touched. Otherwise
    // each activity whose MenuName equals the old DisplayName takes the cut new name and raises
    // MenuNameChanged.
    if (Utf8Prefix(name, 15) != DisplayName)
        for (int i = 0; i < Count(); ++i)
        {
            TActivity& a = *FActivities[size_t(i)];
            if (a.MenuName != DisplayName)
                continue;
            a.MenuName = Cut(name);
            Modified = true;
            TAtyNotification arg;
            arg.Index = i;
            Notify(AtyNotify::MenuNameChanged, arg);
        }
    DisplayName = Cut(name);
}

int THOVAtyList::TypeFromName(const std::string& text)
{
    // Matching is case-blind and ignores surrounding quotes; an unknown name gives FreeRide rather
    // than an error.
    const std::string name = StripQuotes(LowerCase(text));
    for (int type = 1; type <= ActivityType::Count; ++type)
        if (name == TypeNames[type - 1])
            return type;
    return ActivityType::FreeRide;
}

std::array<int32_t, 4> THOVAtyList::ParseMapCoords(const std::string& text)
{
    const TIniRect r = ParseDigitRuns(text, TIniRect{});
    return {r.Left, r.Top, r.Right, r.Bottom};
}

// ---- Property rows ------------------------------------------------------------------------

std::string THOVAtyList::GateDisplayName(const std::string& objectName) const
{
    // The handler may supply a name to show for a gate object. With no handler or an empty answer,
    // the object name itself is shown.
    if (OnObjectDisplayName && !objectName.empty())
    {
        const std::string shown = OnObjectDisplayName(objectName);
        if (!shown.empty())
            return shown;
    }
    return objectName;
}

void THOVAtyList::FillFunnelRows(TPropertyRows& rows, const std::string& caption, int tag,
                                 const TFunnelBlocker& b)
{
    // Each row's tag is the blocker's base tag plus a FunnelRow offset. SetFunnelRow reads vector
    // rows at offsets +0, +1 and +2 for x, y and z.
    const int parent = rows.AddHeading(caption);
    rows.AddVector("Trigger position", "x", parent, tag + FunnelRow::Position, 20000, -100,
                   b.TriggerPosition.x, b.TriggerPosition.y, b.TriggerPosition.z, "z", "y");
    rows.AddVector("Trigger direction", "x", parent, tag + FunnelRow::Direction, 1, -1,
                   b.TriggerLook.x, b.TriggerLook.y, b.TriggerLook.z, "z", "y");
    rows.AddFloat("Trigger width", tag + FunnelRow::Width, parent, 10000, 1, b.TriggerWidth);
    rows.AddFloat("Trigger height", tag + FunnelRow::Height, parent, 10000, 1, b.TriggerHeight);
    rows.AddVector("Move direction", "x", parent, tag + FunnelRow::MoveDirection, 1, -1,
                   b.MoveDirection.x, b.MoveDirection.y, b.MoveDirection.z, "z", "y");
    rows.AddFloat("Move rate", tag + FunnelRow::MoveRate, parent, 500, 0, b.MoveRate);
    rows.AddFloat("Move distance", tag + FunnelRow::MoveDistance, parent, 10000, -10000,
                  b.MoveDistance);
    rows.AddText("Objects", b.CollectionName, parent, tag + FunnelRow::Objects, dtCombo);
}

void THOVAtyList::FillProperties(TPropertyRows& rows, int tagBase, int index)
{
    TagBase = tagBase;
    const TActivity* a = Activity(index);
    if (!a)
        return;
    // Tag layout: the low byte holds the AtyRow and bits 8 to 15 the activity index, so tagBase 0,
    // activity 2, row 5 gives 517. TagActivity reads the index back from bits 8 to 15, which needs
    // fewer than 257 activities and a tagBase whose low 16 bits are zero.
    const int base = tagBase + index * 256;
    const auto tag = [base](int row) { return base + row; };

    rows.AddText("Menu Name", a->MenuName, -1, tag(AtyRow::MenuName), dtString);
    rows.AddText("Activity Name", a->ActivityName, -1, tag(AtyRow::ActivityName), dtString);
    const int typeRow =
        rows.AddText("Type", ActivityTypeName(a->Type), -1, tag(AtyRow::Type), dtCombo);
    // The combo index is the type's position in TypeNames, which is type - 1.
    rows.Rows[size_t(typeRow)].IntValue = a->Type - 1;
    rows.AddBool("Allow Radar", a->AllowRadar, -1, tag(AtyRow::AllowRadar));

    if (a->Type != ActivityType::FreeRide)
    {
        rows.AddText("Spline", a->Spline, -1, tag(AtyRow::Spline), dtCombo);
        rows.AddText("AI Spline", a->AISpline, -1, tag(AtyRow::AISpline), dtCombo);
        rows.AddText("Camera Control File", a->CameraFile, -1, tag(AtyRow::CameraFile), dtCombo);
        rows.AddText("Camera Replay", a->ReplayFile, -1, tag(AtyRow::ReplayFile), dtCombo);
        rows.AddText("Race Map", a->RaceMap, -1, tag(AtyRow::RaceMap), dtCombo);
        const auto& c = a->RaceMapCoords;
        rows.AddText("Race Map Co-ordinates",
                     std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                         std::to_string(c[2]) + "," + std::to_string(c[3]),
                     -1, tag(AtyRow::RaceMapCoords), dtString);
        // The boxes show allowed vehicles, the inverse of the barred mask; SetProperty inverts
        // them back.
        std::bitset<256> allowed;
        for (int k = 0; k < VehicleKindCount; ++k)
            allowed[size_t(k)] = a->VehicleAllowed(k);
        rows.AddCheckList("Vehicles", tag(AtyRow::Vehicles), -1, allowed);
    }

    rows.AddFloat("Vehicle spacing", tag(AtyRow::VehicleSpacing), -1, 10.0f, 0.1f,
                  a->VehicleSpacing);
    if (ActivityType::IsRace(a->Type))
    {
        rows.AddBool("Random delay", a->Rules.RandomizeStartDelay, -1, tag(AtyRow::RandomDelay));
        rows.AddBool("Off Track resest", a->Rules.OffTrackReset, -1, tag(AtyRow::OffTrackReset));
        rows.AddBool("Use triggers", a->Rules.UseTriggers, -1, tag(AtyRow::UseTriggers));
        rows.AddBool("Keep lap records", a->Rules.KeepLapRecords, -1, tag(AtyRow::KeepLapRecords));
        rows.AddBool("Off track indicator", a->Rules.ShowOffTrack, -1, tag(AtyRow::ShowOffTrack));
        rows.AddBool("Wrong way indicator", a->Rules.ShowWrongWay, -1, tag(AtyRow::ShowWrongWay));
        rows.AddFloat("Wrong way delay", tag(AtyRow::WrongWayDelay), -1, 10.0f, 0,
                      a->Rules.WrongWayIndicatorDelay);
        rows.AddFloat("Race start delay", tag(AtyRow::RaceStartDelay), -1, 10.0f, 0,
                      a->Rules.RaceStartDelay);
        rows.AddInteger("Max lap records", a->Rules.MaxLapRecords, -1, tag(AtyRow::MaxLapRecords),
                        20, 0);
        rows.AddFloat("Default duration", tag(AtyRow::DefaultDuration), -1, 20.0f, 0,
                      a->Rules.DefaultDuration);
        rows.AddInteger("Default lap count", a->Rules.DefaultLapCount, -1,
                        tag(AtyRow::DefaultLapCount), 10, 1);
    }
    rows.AddInteger("Flash groups", a->FlashGroups, -1, tag(AtyRow::FlashGroups), 10, 0);
    rows.AddInteger("Crowd groups", a->CrowdGroups, -1, tag(AtyRow::CrowdGroups), 10, 0);

    if (ActivityType::IsRace(a->Type))
    {
        rows.AddText("Drop gate", GateDisplayName(a->DropGate), -1, tag(AtyRow::DropGate), dtCombo);
        rows.AddText("End gate", GateDisplayName(a->EndGate), -1, tag(AtyRow::EndGate), dtCombo);
        rows.AddVector("Drop gate rotation axis", "x", -1, tag(AtyRow::DropGateAxis), 1, -1,
                       a->DropGateAxis.x, a->DropGateAxis.y, a->DropGateAxis.z, "z", "y");
        rows.AddFloat("Drop gate rotation angle", tag(AtyRow::DropGateAngle), -1, 90, 0,
                      a->DropGateAngle);
        rows.AddFloat("Drop gate rotation rate", tag(AtyRow::DropGateRate), -1, 1.0f, 0,
                      a->DropGateRate);
    }
    if (a->Type == ActivityType::Supercross)
    {
        FillFunnelRows(rows, "Down funnel blockers", tag(AtyRow::FunnelDown), a->FunnelBlockDown);
        FillFunnelRows(rows, "Up funnel blockers", tag(AtyRow::FunnelUp), a->FunnelBlockUp);
    }
}

namespace
{
// The activity a row's tag names (clamped to the last one) and the row number.
int TagActivity(int tag, int count)
{
    return std::min((tag >> 8) & 0xFF, count - 1);
}

bool SetFunnelRow(TFunnelBlocker& b, int row, const TPropertyRow& v)
{
    const float f = v.FloatValue;
    switch (row)
    {
    case FunnelRow::Position + 0:
        b.TriggerPosition.x = f;
        return true;
    case FunnelRow::Position + 1:
        b.TriggerPosition.y = f;
        return true;
    case FunnelRow::Position + 2:
        b.TriggerPosition.z = f;
        return true;
    case FunnelRow::Direction + 0:
        b.TriggerLook.x = f;
        return true;
    case FunnelRow::Direction + 1:
        b.TriggerLook.y = f;
        return true;
    case FunnelRow::Direction + 2:
        b.TriggerLook.z = f;
        return true;
    case FunnelRow::Width:
        b.TriggerWidth = f;
        return true;
    case FunnelRow::Height:
        b.TriggerHeight = f;
        return true;
    case FunnelRow::MoveDirection + 0:
        b.MoveDirection.x = f;
        return true;
    case FunnelRow::MoveDirection + 1:
        b.MoveDirection.y = f;
        return true;
    case FunnelRow::MoveDirection + 2:
        b.MoveDirection.z = f;
        return true;
    case FunnelRow::MoveRate:
        b.MoveRate = f;
        return true;
    case FunnelRow::MoveDistance:
        b.MoveDistance = f;
        return true;
    case FunnelRow::Objects:
        b.CollectionName = Cut(v.Text);
        return true;
    default:
        return false;
    }
}
} // namespace

void THOVAtyList::SetProperty(int tag, const TPropertyRow& v)
{
    if (Count() == 0)
        return;
    // A tag whose activity index lies past the end is clamped to the last activity.
    TActivity& a = *FActivities[size_t(TagActivity(tag, Count()))];
    const int row = tag & 0xFF;
    TAtyNotification arg;
    arg.Activity = &a;
    switch (row)
    {
    case AtyRow::MenuName:
        a.MenuName = Cut(v.Text);
        break;
    case AtyRow::ActivityName:
        a.ActivityName = Cut(v.Text);
        break;
    case AtyRow::Type:
        a.Type = uint8_t(TypeFromName(v.Text));
        break;
    case AtyRow::AllowRadar:
        a.AllowRadar = v.BoolValue;
        break;
    case AtyRow::Spline:
        a.Spline = Cut(v.Text);
        // Spline changes also raise ActivityChanged, with arg.Activity pointing at the edited
        // activity.
        Notify(AtyNotify::ActivityChanged, arg);
        break;
    case AtyRow::AISpline:
        a.AISpline = Cut(v.Text);
        break;
    case AtyRow::CameraFile:
        a.CameraFile = Cut(v.Text);
        break;
    case AtyRow::ReplayFile:
        a.ReplayFile = Cut(v.Text);
        break;
    case AtyRow::RaceMap:
        a.RaceMap = Cut(v.Text);
        break;
    case AtyRow::RaceMapCoords:
        a.RaceMapCoords = ParseMapCoords(v.Text);
        break;
    case AtyRow::Vehicles:
    {
        // Unchecked entries become barred bits: unchecking only kind 2 gives mask 4.
        uint32_t mask = 0;
        for (int k = 0; k < VehicleKindCount; ++k)
            if (!v.CheckSet[size_t(k)])
                mask |= 1u << k;
        a.BarredVehicles = mask;
        break;
    }
    case AtyRow::VehicleSpacing:
        a.VehicleSpacing = v.FloatValue;
        break;
    case AtyRow::RandomDelay:
        a.Rules.RandomizeStartDelay = v.BoolValue;
        break;
    case AtyRow::OffTrackReset:
        a.Rules.OffTrackReset = v.BoolValue;
        break;
    case AtyRow::UseTriggers:
        a.Rules.UseTriggers = v.BoolValue;
        break;
    case AtyRow::KeepLapRecords:
        a.Rules.KeepLapRecords = v.BoolValue;
        break;
    case AtyRow::ShowOffTrack:
        a.Rules.ShowOffTrack = v.BoolValue;
        break;
    case AtyRow::ShowWrongWay:
        a.Rules.ShowWrongWay = v.BoolValue;
        break;
    case AtyRow::WrongWayDelay:
        a.Rules.WrongWayIndicatorDelay = v.FloatValue;
        break;
    case AtyRow::RaceStartDelay:
        a.Rules.RaceStartDelay = v.FloatValue;
        break;
    case AtyRow::MinTimeOnGround:
        a.Rules.MinTimeOnGround = v.FloatValue;
        break;
    case AtyRow::RaceTimeOut:
        a.Rules.RaceTimeOutValue = v.FloatValue;
        break;
    case AtyRow::MaxLapRecords:
        a.Rules.MaxLapRecords = v.IntValue;
        break;
    case AtyRow::DefaultDuration:
        a.Rules.DefaultDuration = v.FloatValue;
        break;
    case AtyRow::DefaultLapCount:
        a.Rules.DefaultLapCount = v.IntValue;
        break;
    case AtyRow::FlashGroups:
        a.FlashGroups = v.IntValue;
        break;
    case AtyRow::CrowdGroups:
        a.CrowdGroups = v.IntValue;
        break;
    case AtyRow::DropGate:
        a.DropGate = Cut(v.Text);
        Notify(AtyNotify::ActivityChanged, arg);
        // ActivityChanged is raised before arg.Name is set, so its handler sees an empty Name.
        arg.Name = a.DropGate;
        Notify(AtyNotify::DropGateChosen, arg);
        break;
    case AtyRow::EndGate:
        a.EndGate = Cut(v.Text);
        arg.Name = a.EndGate;
        Notify(AtyNotify::EndGateChosen, arg);
        break;
    case AtyRow::DropGateAxis + 0:
        a.DropGateAxis.x = v.FloatValue;
        break;
    case AtyRow::DropGateAxis + 1:
        a.DropGateAxis.y = v.FloatValue;
        break;
    case AtyRow::DropGateAxis + 2:
        a.DropGateAxis.z = v.FloatValue;
        break;
    case AtyRow::DropGateAngle:
        a.DropGateAngle = v.FloatValue;
        break;
    case AtyRow::DropGateRate:
        a.DropGateRate = v.FloatValue;
        break;
    default:
        // Funnel rows lie past the fixed rows. FunnelDown is tried first, and a row it does not
        // recognise falls through to FunnelUp. Rows neither recognises return without marking the
        // list modified.
        if (row >= AtyRow::FunnelDown &&
            SetFunnelRow(a.FunnelBlockDown, row - AtyRow::FunnelDown, v))
            break;
        if (row >= AtyRow::FunnelUp && SetFunnelRow(a.FunnelBlockUp, row - AtyRow::FunnelUp, v))
            break;
        return;
    }
    Modified = true;
}

void THOVAtyList::ListChoices(int tag, std::vector<std::string>& list)
{
    const int row = tag & 0xFF;
    TAtyNotification arg;
    arg.Choices = &list;
    switch (row)
    {
    case AtyRow::Type:
        // Only the type list is filled here. Gate choices are left entirely to the OnNotify
        // handler, and the list is not cleared for them.
        list.clear();
        for (const char* name : TypeNames)
            list.emplace_back(name);
        break;
    case AtyRow::FunnelDown:
    case AtyRow::FunnelUp:
    case AtyRow::FunnelDown + FunnelRow::Objects:
    case AtyRow::FunnelUp + FunnelRow::Objects:
        MsgBox().ShowMessageBox(ToDoText, ToDoCaption);
        break;
    case AtyRow::DropGate:
        Notify(AtyNotify::FillDropGates, arg);
        break;
    case AtyRow::EndGate:
        Notify(AtyNotify::FillEndGates, arg);
        break;
    default:
        break;
    }
}

void THOVAtyList::FillVehicleChecks(int tag, std::vector<TCheckListItem>& list)
{
    // A tag for any other row, or an empty activity list, leaves list unchanged.
    if ((tag & 0xFF) != AtyRow::Vehicles || Count() == 0)
        return;
    const TActivity& a = *FActivities[size_t(TagActivity(tag, Count()))];
    list.clear();
    for (int k = 0; k < VehicleKindCount; ++k)
        list.push_back({VehicleNames[k], a.VehicleAllowed(k)});
}

THOVAtyList::TMemento THOVAtyList::SaveState() const
{
    TMemento m;
    m.Stamp = Stamp;
    m.DisplayName = DisplayName;
    m.Activities.reserve(FActivities.size());
    for (const auto& a : FActivities)
        m.Activities.push_back(*a);
    return m;
}

void THOVAtyList::Restore(const TMemento& m)
{
    Stamp = m.Stamp;
    DisplayName = m.DisplayName;
    FActivities.clear();
    for (const TActivity& a : m.Activities)
        FActivities.push_back(std::make_unique<TActivity>(a));
    // A restore always counts as a change, even when it returns to the saved state.
    Modified = true;
}
