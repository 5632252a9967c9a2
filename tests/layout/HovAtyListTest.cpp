/*
 * Tests THOVAtyList, which holds a track's activities, through its two file formats and its
 * property-row editing. Most tests build a list in memory and hook OnNotify with TTrackFake, which
 * records each notification and supplies gate names. They then save to TMemoryStream and compare
 * the text, or read it back into a fresh list. Reading a list takes two passes over the same
 * stream: LoadList for the [General] block and section names, then LoadActivities for each
 * section's keys. Each activity's .aty file is handed over when the list sends LoadAty, and the
 * other tests cover per-type defaults, name and coordinate parsing, and the row tags that map
 * edits to activity fields.
 */
#include "layout/HovAtyList.h"
#include "archive/KexResManager.h"
#include "core/Streams.h"
#include "platform/MessageBoxService.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace
{
// Files are written with CR LF; the expectations are easier to read with LF.
std::string Text(const TMemoryStream& stream)
{
    // Copies the stream's raw bytes into a string; the two replacements below then make the text
    // comparable with plain literals.
    std::string text(stream.Bytes().begin(), stream.Bytes().end());
    text = std::regex_replace(text, std::regex("\r\n"), "\n");
    // The CRC value, with an optional minus sign, is masked as "CRC=#" so expected texts do not
    // depend on the computed number.
    return std::regex_replace(text, std::regex("CRC=-?[0-9]+"), "CRC=#");
}

TMemoryStream StreamOf(const std::string& text)
{
    // The text is used byte for byte with no line-ending change; callers that want the file's CR
    // LF form pass it through CrLf first.
    return TMemoryStream(std::vector<uint8_t>(text.begin(), text.end()));
}

// The section header lines of a file's text.
std::vector<std::string> Headers(const std::string& text)
{
    // Only lines whose first character is '[' are kept, so key lines and blank lines drop out and
    // section order is preserved.
    std::vector<std::string> headers;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '[')
            headers.push_back(line);
    return headers;
}

// Stamps are 32-bit millisecond counts that may wrap.
uint32_t StampsApart(int32_t from, int32_t to)
{
    // Unsigned subtraction gives the forward distance even across a wrap. For example, from =
    // 2147483000 and to = -2147483000 give 2147484296 - 2147483000 = 1296 ms rather than a huge
    // negative gap.
    return uint32_t(to) - uint32_t(from);
}

std::string CrLf(const std::string& text)
{
    // Every LF becomes CR LF, so the input must not already hold CR LF pairs or they would gain a
    // second CR.
    return std::regex_replace(text, std::regex("\n"), "\r\n");
}

// Records what the list tells its track and answers the gate candidates.
struct TTrackFake
{
    // Replaces the list's OnNotify with a lambda that captures this. The fake must therefore stay
    // alive and unmoved while the list can still notify, and a later TTrackFake or Load replaces
    // it.
    explicit TTrackFake(THOVAtyList& list, std::vector<std::string> gates = {"gate01", "gate02"})
        : Gates(std::move(gates))
    {
        list.OnNotify = [this](int code, TAtyNotification& arg)
        {
            Codes.push_back(code);
            Names.push_back(arg.Name);
            Indexes.push_back(arg.Index);
            // Only the two gate-filling codes get an answer, and only when the list passed a
            // Choices vector; every other code is just recorded.
            if ((code == AtyNotify::FillDropGates || code == AtyNotify::FillEndGates) &&
                arg.Choices)
                *arg.Choices = Gates;
        };
    }
    // Clears what was recorded but keeps Gates, so a test can check only the notifications sent
    // after a given point.
    void Reset()
    {
        Codes.clear();
        Names.clear();
        Indexes.clear();
    }
    std::vector<std::string> Gates;
    std::vector<int> Codes;
    std::vector<std::string> Names;
    std::vector<int> Indexes;
};

// Writes the list and every activity file, then reads them into a fresh list the way the
// track does: both passes over the list, each ".aty" when the list asks for it.
struct TSaved
{
    // Holds the list file; both LoadList and LoadActivities read this same stream.
    TMemoryStream List;
    // Holds one entry per activity in index order. The pointers start null and SaveAtyFile creates
    // the stream, as the activity-file test shows with an empty unique_ptr.
    std::vector<std::unique_ptr<TMemoryStream>> Aty;
};

// Writes the list first and then each activity's .aty. The null entry added by emplace_back is
// filled by SaveAtyFile, and a nonzero return fails the test without stopping the loop.
TSaved Save(THOVAtyList& list, const std::string& displayName)
{
    TSaved saved;
    list.SaveList(saved.List, displayName);
    for (int i = 0; i < list.Count(); ++i)
    {
        saved.Aty.emplace_back();
        EXPECT_EQ(list.SaveAtyFile(i, saved.Aty.back()), 0);
    }
    return saved;
}

void Load(THOVAtyList& list, TSaved& saved)
{
    // Replaces any earlier handler, so a list loaded this way gets no gate choices and answers
    // only LoadAty. The index is used unchecked, so it must be below the number of saved files.
    list.OnNotify = [&](int code, TAtyNotification& arg)
    {
        if (code == AtyNotify::LoadAty)
        {
            EXPECT_EQ(list.LoadAtyFile(arg.Index, saved.Aty[size_t(arg.Index)].get()), 0);
        }
    };
    // LoadList must run before LoadActivities: per the fault test, LoadAtyFile returns -2 while
    // the type is still unread.
    list.LoadList(saved.List);
    list.LoadActivities(saved.List);
}

TFunnelBlocker Blocker(const std::string& name, float base)
{
    // Position, width and height come from base, so blockers built with bases 2 and 5 differ. Look
    // (0,1,0), direction, rate 12.5 and distance -30 differ from the defaults the activity-file
    // test writes (look 0,0,1, rate 40, distance 20), so every field goes through the file.
    TFunnelBlocker b;
    b.TriggerPosition = MakeVector(base, base + 1, base + 2);
    b.TriggerLook = MakeVector(0, 1, 0);
    b.TriggerWidth = base * 10;
    b.TriggerHeight = base * 20;
    b.MoveDirection = MakeVector(1, 0, 0);
    b.MoveRate = 12.5f;
    b.MoveDistance = -30;
    b.CollectionName = name;
    return b;
}
} // namespace

TEST(HovAtyList, ReadsTheListFileLeniently)
{
    // Five Activity lines, but activity2 has no section and activity5 follows the blank line that
    // ends the [General] block. That leaves activity1, activity3 and activity4, with the lowercase
    // key accepted.
    TMemoryStream file = StreamOf(CrLf("[General]\n"
                                       "DisplayName=\"Dunes\"\n"
                                       "Activity = \"activity1\"\n"
                                       "Activity = \"activity2\"\n" // no such section
                                       "activity=\"activity3\"\n"
                                       "Activity = \"activity4\"\n"
                                       "\n"
                                       "Activity = \"activity5\"\n" // after the block's end
                                       "[activity1]\n"
                                       "Type=\"FREE RIDE\"\n"
                                       "DisplayTrack=\"Ride\"\n"
                                       "[activity3]\n"
                                       "DisplayTrack=\"Race\"\n"
                                       "BarVehicleType= \"ATV\"\n"
                                       "BarVehicleType=\"mx\"\n"
                                       "BarVehicleType=\"tractor\"\n"
                                       "BarVehicleType=\"biplane\"\n"
                                       "Type=national\n" // after the lines whose key ends "Type"
                                       "AllowRadar=F\n"
                                       "TDF_AI=\"dunesai.tdf\"\n"
                                       "TDF=\"dunes.tdf\"\n"
                                       "RACE_MAP_COORDS=-10,20,30\n"
                                       "\n"
                                       "BarVehicleType= \"buggy\"\n"
                                       "[activity4]\n"
                                       "Type=\"bogus\"\n"
                                       "[activity5]\n"
                                       "Type=\"gaps\"\n"));
    THOVAtyList list;
    const int32_t before = THOVAtyList::DefaultStamp();
    list.LoadList(file);
    // With no CRC line, the stamp is the default stamp, expected within 60 s of the one taken just
    // before.
    EXPECT_LE(StampsApart(before, list.Stamp), 60000u); // no CRC: the default stamp
    EXPECT_EQ(list.DisplayName, "Dunes");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Activity(1)->SectionName, "activity3");
    // The first pass reads only section names; each Type stays 0 until LoadActivities.
    EXPECT_EQ(list.Activity(1)->Type, 0); // not read yet

    std::vector<std::pair<std::string, int>> progress;
    list.OnProgress = [&](const std::string& text, int percent)
    { progress.emplace_back(text, percent); };
    list.LoadActivities(file);
    // Each step reports i:n and i*100/n with integer division: 100/3 = 33, 200/3 = 66, 300/3 =
    // 100.
    EXPECT_EQ(progress, (std::vector<std::pair<std::string, int>>{{"Loading activity: 1:3", 33},
                                                                  {"Loading activity: 2:3", 66},
                                                                  {"Loading activity: 3:3", 100}}));

    const TActivity& ride = *list.Activity(0);
    EXPECT_EQ(ride.Type, ActivityType::FreeRide);
    EXPECT_EQ(ride.ActivityName, "Ride");
    // activity1 has no AllowRadar line, so it stays true; activity3's "F" turns it off.
    EXPECT_TRUE(ride.AllowRadar);

    const TActivity& race = *list.Activity(1);
    // The unquoted national is still taken, and none of the earlier BarVehicleType lines counts as
    // the type key.
    EXPECT_EQ(race.Type, ActivityType::National);
    EXPECT_EQ(race.ActivityName, "Race");
    EXPECT_FALSE(race.AllowRadar);
    EXPECT_EQ(race.Spline, "dunes.tdf");
    EXPECT_EQ(race.AISpline, "dunesai.tdf");
    // The minus sign is not part of a number, so -10 reads as 10, and the missing fourth value is
    // 0.
    EXPECT_EQ(race.RaceMapCoords, (std::array<int32_t, 4>{10, 20, 30, 0}));
    // Three of the four names set bits 8, 9 and 1, matched regardless of case or a leading space;
    // the fourth name sets nothing.
    EXPECT_EQ(race.BarredVehicles, (1u << 8) | (1u << 9) | (1u << 1));
    EXPECT_FALSE(race.VehicleAllowed(8));
    // Reading of activity3's keys stops at the empty line, so the later buggy line is never
    // applied.
    EXPECT_TRUE(race.VehicleAllowed(2)); // buggy comes after an empty line

    EXPECT_EQ(list.Activity(2)->Type, ActivityType::FreeRide); // unknown type name
    // Loading does not mark the list modified.
    EXPECT_FALSE(list.Modified);
}

TEST(HovAtyList, WritesTheListFileInTheGamesLayout)
{
    THOVAtyList list;
    // AddActivity for the National race asks the fake for drop gates, so the fake must be hooked
    // before any activity is added.
    TTrackFake track(list);
    list.DisplayName = "Old";
    TActivity& race = *list.Activity(list.AddActivity(ActivityType::National));
    race.Spline = "hills.tdf";
    race.AISpline = "hillsai.tdf";
    race.ReplayFile = "hills.rpy";
    race.RaceMap = "hillsmap";
    race.RaceMapCoords = {1, 2, 3, 4};
    race.AllowRadar = true;
    race.AtyFile = "hills_1.aty";
    race.ActivityName = "Main race";
    race.BarredVehicles = (1u << 8) | 1u;
    TActivity& ride = *list.Activity(list.AddActivity(ActivityType::FreeRide));
    ride.Spline = "ignored.tdf";
    ride.BarredVehicles = 1u << 3;
    ASSERT_TRUE(list.Modified);

    TMemoryStream out;
    // The argument supplies DisplayName and DisplayMenu instead of the list's "Old" name, and its
    // quotes are not doubled in the output.
    list.SaveList(out, "\"Hills\"");
    // Keys come out in a fixed order, and CAM_ lines appear only for set files. Vehicle bits are
    // written in ascending order: bit 0 gives helicopter, bit 8 gives atv. The free ride writes no
    // layout keys although its Spline and barred bit are set, and it writes AllowRadar=F while the
    // race's true value writes nothing.
    EXPECT_EQ(Text(out), "[General]\n"
                         "CRC=#\n"
                         "DisplayName=\"Hills\"\n"
                         "Activity = \"activity1\"\n"
                         "Activity = \"activity2\"\n"
                         "\n"
                         "[activity1]\n"
                         "DisplayTrack=\"Main race\"\n"
                         "DisplayMenu=\"Hills\"\n"
                         "Type=\"national\"\n"
                         "ATYFILE=\"hills_1.aty\"\n"
                         "RACE_MAP_COORDS=1,2,3,4\n"
                         "RACE_MAP=\"hillsmap\"\n"
                         "CAM_REPLAY=\"hills.rpy\"\n"
                         "TDF_AI=\"hillsai.tdf\"\n"
                         "TDF=\"hills.tdf\"\n"
                         "BarVehicleType= \"helicopter\"\n"
                         "BarVehicleType= \"atv\"\n"
                         "\n"
                         "[activity2]\n"
                         "DisplayTrack=\"free ride\"\n"
                         "DisplayMenu=\"Hills\"\n"
                         "Type=\"free ride\"\n"
                         "AllowRadar=F\n");
    // Saving clears Modified and leaves a nonzero stamp.
    EXPECT_FALSE(list.Modified);
    EXPECT_NE(list.Stamp, 0);
}

TEST(HovAtyList, WritesAnActivityFileWithOnlyWhatDiffersFromTheDefaults)
{
    THOVAtyList list;
    TTrackFake track(list);
    // A Supercross is a race type, so AddActivity has already taken gate01 from the fake as its
    // drop gate.
    TActivity& a = *list.Activity(list.AddActivity(ActivityType::Supercross));
    a.VehicleSpacing = 1.5f;
    a.Rules.UseTriggers = true;
    a.Rules.RaceStartDelay = 3.0f;
    a.Rules.DefaultLapCount = 4;
    a.FunnelBlockDown.CollectionName = "funnel_a";
    // Slot 0 stays empty and is not written; slot 1 is written as [IndicatorTrigger2], because
    // section numbers are one-based.
    a.IndicatorTriggers.resize(2);
    a.IndicatorTriggers[1] = {MakeVector(1, 2, 3), MakeVector(0, 0, 1), 60, 100, "light1", "anim"};
    a.TripleLightZones.push_back({MakeVector(5, 0, 5), 60, 200, "zone1", ""});
    a.CrowdGroups = 2;
    std::unique_ptr<TMemoryStream> out;
    ASSERT_EQ(list.SaveAtyFile(0, out), 0);
    ASSERT_TRUE(out);
    // Sections and keys appear only when a value differs from the defaults. Exceptions:
    // [FunnelBlockDown] writes all of its fields once its collection is named, and the flash-group
    // count is written at its default of 3. Count sections reuse the key DefaultLapCount, here 2
    // triggers including the empty slot and 1 zone. Floats carry six decimals and true is written
    // as T.
    EXPECT_EQ(Text(*out), "[StartLine]\n"
                          "VehicleSpacing=1.500000\n"
                          "\n"
                          "[RaceStatus]\n"
                          "DefaultLapCount=4\n"
                          "RaceStartDelay=3.000000\n"
                          "UseTriggers=T\n"
                          "\n"
                          "[FunnelBlockDown]\n"
                          "MoveDistance=20.000000\n"
                          "MoveRate=40.000000\n"
                          "MoveDirection=0.000000,0.000000,0.000000\n"
                          "TriggerHeight=200.000000\n"
                          "TriggerWidth=100.000000\n"
                          "TriggerLook=0.000000,0.000000,1.000000\n"
                          "TriggerPosition=0.000000,0.000000,0.000000\n"
                          "CollectionName=funnel_a\n"
                          "\n"
                          "[LeaderIndicators]\n"
                          "DefaultLapCount=2\n"
                          "\n"
                          "[IndicatorTrigger2]\n"
                          "TextureAnimatorName=anim\n"
                          "TriggerHeight=100.000000\n"
                          "TriggerWidth=60.000000\n"
                          "TriggerLook=0.000000,0.000000,1.000000\n"
                          "TriggerPosition=1.000000,2.000000,3.000000\n"
                          "SLTName=light1\n"
                          "\n"
                          "[TripleLights]\n"
                          "DefaultLapCount=1\n"
                          "\n"
                          "[TripleLightZone1]\n"
                          "TextureAnimatorName=\n"
                          "Length=200.000000\n"
                          "Width=60.000000\n"
                          "BoxCenter=5.000000,0.000000,5.000000\n"
                          "SLTName=zone1\n"
                          "\n"
                          "[DropGate]\n"
                          "SLTName=gate01\n"
                          "RotationAxisLocal=-1.000000,0.000000,0.000000\n"
                          "RotationAngleDegrees=60.000000\n"
                          "RotationRateInSeconds=0.150000\n"
                          "\n"
                          "[CameraFlashGroups]\n"
                          "NumFlashGroups=3\n"
                          "\n"
                          "[CrowdGroups]\n"
                          "NumCrowdGroups=2\n");

    // An existing stream is written into, not replaced.
    TMemoryStream* given = out.get();
    // The stream is emptied so the second write can be compared again in place.
    out->Clear();
    EXPECT_EQ(list.SaveAtyFile(0, out), 0);
    // An existing stream object is reused, so the pointer is unchanged.
    EXPECT_EQ(out.get(), given);
    // An index past the last activity writes nothing and returns -1.
    EXPECT_EQ(list.SaveAtyFile(1, out), -1);
}

class ActivityRoundTrip : public testing::TestWithParam<int>
{
};

TEST_P(ActivityRoundTrip, KeepsWhatTheFilesHoldForTheType)
{
    const int type = GetParam();
    THOVAtyList list;
    TTrackFake track(list);
    list.DisplayName = "Track";
    TActivity& a = *list.Activity(list.AddActivity(type));
    // The embedded quotes check that the name survives quoting in the list file.
    a.ActivityName = "Act \"one\"";
    a.AllowRadar = false;
    a.Spline = "s.tdf";
    a.AISpline = "sai.tdf";
    a.CameraFile = "c.cs";
    a.ReplayFile = "r.rpy";
    a.RaceMap = "m";
    a.RaceMapCoords = {10, 20, 30, 40};
    a.BarredVehicles = (1u << 1) | (1u << 9);
    a.AtyFile = "t.aty";
    a.VehicleSpacing = 2.5f;
    // Every rule is moved away from the type's defaults, because the .aty file writes only what
    // differs and an unchanged value would not prove anything.
    TActivityDefaults rules = list.TypeDefaults(type);
    rules.RandomizeStartDelay = !rules.RandomizeStartDelay;
    rules.ShowWrongWay = !rules.ShowWrongWay;
    rules.WrongWayIndicatorDelay += 1;
    rules.RaceStartDelay += 2;
    rules.MinTimeOnGround += 0.25f;
    rules.RaceTimeOutValue += 3;
    rules.MaxLapRecords += 1;
    rules.DefaultDuration += 60;
    rules.DefaultLapCount = 3;
    a.Rules = rules;
    a.FunnelBlockDown = Blocker("down", 2);
    a.FunnelBlockUp = Blocker("up", 5);
    a.IndicatorTriggers = {{MakeVector(1, 2, 3), MakeVector(1, 0, 0), 50, 70, "i1", "a1"},
                           {MakeVector(4, 5, 6), MakeVector(0, 0, 1), 60, 100, "i2", ""}};
    a.TripleLightZones = {{MakeVector(7, 8, 9), 11, 22, "z1", "za"}};
    a.EndGate = "end01";
    a.DropGateAxis = MakeVector(0, 1, 0);
    a.DropGateAngle = 45;
    a.DropGateRate = 0.5f;
    a.FlashGroups = 4;
    a.CrowdGroups = 5;

    // The original list sends LoadAty-free saving, and the fresh list gets every file through the
    // notification handler that Load installs.
    TSaved saved = Save(list, "Track");
    THOVAtyList back;
    Load(back, saved);
    ASSERT_EQ(back.Count(), 1);
    const TActivity& b = *back.Activity(0);
    EXPECT_EQ(b.Type, type);
    EXPECT_EQ(b.SectionName, "activity1");
    EXPECT_EQ(b.MenuName, "Track");
    EXPECT_EQ(b.ActivityName, a.ActivityName);
    EXPECT_FALSE(b.AllowRadar);
    EXPECT_EQ(b.AtyFile, "t.aty");
    EXPECT_EQ(b.VehicleSpacing, 2.5f);
    EXPECT_EQ(b.FlashGroups, 4);
    EXPECT_EQ(b.CrowdGroups, 5);

    const std::string listText = Text(saved.List);
    if (type == ActivityType::FreeRide)
    {
        // A free ride writes no spline, camera, map or vehicle keys, so those fields read back
        // empty or zero.
        for (const char* key : {"TDF", "CAM_", "RACE_MAP", "BarVehicleType"})
            EXPECT_EQ(listText.find(key), std::string::npos) << key;
        EXPECT_EQ(b.Spline, "");
        EXPECT_EQ(b.BarredVehicles, 0u);
        EXPECT_EQ(b.RaceMapCoords, (std::array<int32_t, 4>{}));
    }
    else
    {
        EXPECT_EQ(b.Spline, "s.tdf");
        EXPECT_EQ(b.AISpline, "sai.tdf");
        EXPECT_EQ(b.CameraFile, "c.cs");
        EXPECT_EQ(b.ReplayFile, "r.rpy");
        EXPECT_EQ(b.RaceMap, "m");
        EXPECT_EQ(b.RaceMapCoords, a.RaceMapCoords);
        EXPECT_EQ(b.BarredVehicles, a.BarredVehicles);
    }

    // Only race types carry rules, funnels, triggers, zones and gates in the .aty file.
    if (ActivityType::IsRace(type))
    {
        EXPECT_EQ(b.Rules, rules);
        EXPECT_EQ(b.FunnelBlockDown, a.FunnelBlockDown);
        EXPECT_EQ(b.FunnelBlockUp, a.FunnelBlockUp);
        EXPECT_EQ(b.IndicatorTriggers, a.IndicatorTriggers);
        EXPECT_EQ(b.TripleLightZones, a.TripleLightZones);
        // The fresh list got no gate choices, so gate01 here comes from the file, where it was
        // written after the original AddActivity picked it.
        EXPECT_EQ(b.DropGate, "gate01");
        EXPECT_EQ(b.EndGate, "end01");
        EXPECT_EQ(b.DropGateAxis, a.DropGateAxis);
        EXPECT_EQ(b.DropGateAngle, 45);
        EXPECT_EQ(b.DropGateRate, 0.5f);
    }
    else
    {
        // Race rules, gates and triggers are not part of the file for other types.
        EXPECT_EQ(
            Headers(Text(*saved.Aty[0])),
            (std::vector<std::string>{"[StartLine]", "[CameraFlashGroups]", "[CrowdGroups]"}));
        // The rules read back as the type defaults, not the edited values.
        EXPECT_EQ(b.Rules, list.TypeDefaults(type));
        EXPECT_EQ(b.DropGate, "");
        EXPECT_TRUE(b.IndicatorTriggers.empty());
        EXPECT_EQ(b.FunnelBlockDown.CollectionName, "");
    }
}

// The range end is exclusive, so every type from 1 to Count runs once. Spaces are replaced because
// gtest parameter names must use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EachType, ActivityRoundTrip, testing::Range(1, ActivityType::Count + 1),
                         [](const testing::TestParamInfo<int>& info)
                         {
                             std::string name = ActivityTypeName(info.param);
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(HovAtyList, ActivityFileFaultsFallBackToDefaults)
{
    THOVAtyList list;
    TTrackFake track(list);
    list.AddActivity(ActivityType::ShortTrack);
    TMemoryStream damaged = StreamOf(CrLf("[StartLine]\n"
                                          "VehicleSpacing=abc\n"
                                          "[RaceStatus]\n"
                                          "RaceStartDelay=\n"
                                          "MaxLapRecords=x\n"
                                          "ShowWrongWay=1\n"
                                          "[LeaderIndicators]\n"
                                          "DefaultLapCount=100000\n"
                                          "[IndicatorTrigger3]\n"
                                          "SLTName=\n"
                                          "TriggerWidth=5\n"
                                          "[TripleLights]\n"
                                          "DefaultLapCount=-4\n"
                                          "[FunnelBlockUp]\n"
                                          "TriggerWidth=7\n"
                                          "[DropGate]\n"
                                          "RotationAxisLocal=0.5,,bad\n"
                                          "RotationAngleDegrees=wide\n"
                                          "[CameraFlashGroups]\n"
                                          "NumFlashGroups=9999999999\n"));
    // Bad values do not fail the load; the call still returns 0.
    ASSERT_EQ(list.LoadAtyFile(0, &damaged), 0);
    const TActivity& a = *list.Activity(0);
    const TActivityDefaults& d = list.TypeDefaults(ActivityType::ShortTrack);
    // "abc" leaves the spacing at its default of 1.0.
    EXPECT_EQ(a.VehicleSpacing, 1.0f);
    // An empty or non-numeric value keeps the type default.
    EXPECT_EQ(a.Rules.RaceStartDelay, d.RaceStartDelay);
    EXPECT_EQ(a.Rules.MaxLapRecords, d.MaxLapRecords);
    EXPECT_FALSE(a.Rules.ShowWrongWay); // "1" is not a letter truth value
    // The requested 100000 triggers is capped at MaxTriggers.
    ASSERT_EQ(a.IndicatorTriggers.size(), size_t(TActivity::MaxTriggers));
    // A trigger section with a blank SLTName is skipped, so its width stays at the default 60 and
    // the 5 is ignored.
    EXPECT_EQ(a.IndicatorTriggers[2].TriggerWidth, 60.0f); // blank SLTName: the rest unread
    // A negative zone count gives no zones.
    EXPECT_TRUE(a.TripleLightZones.empty());
    // The width of 7 is not taken; the up funnel keeps 100.
    EXPECT_EQ(a.FunnelBlockUp.TriggerWidth, 100.0f);
    // Unreadable axis parts become 0, while the readable 0.5 is kept.
    EXPECT_EQ(a.DropGateAxis, MakeVector(0.5f, 0, 0));
    EXPECT_EQ(a.DropGateAngle, 60.0f);
    // The overflowing count gives 0, not the default of 3.
    EXPECT_EQ(a.FlashGroups, 0);

    TMemoryStream empty;
    // An empty stream loads as success and resets fields such as the drop-gate rate to their
    // defaults.
    EXPECT_EQ(list.LoadAtyFile(0, &empty), 0);
    EXPECT_EQ(list.Activity(0)->DropGateRate, 0.15f);
    // An out-of-range index and a null stream both return -1.
    EXPECT_EQ(list.LoadAtyFile(1, &empty), -1);
    EXPECT_EQ(list.LoadAtyFile(0, nullptr), -1);

    TMemoryStream file =
        StreamOf("[General]\r\nActivity=activity1\r\n\r\n[activity1]\r\nTDF=a\r\n");
    // LoadList replaces the activities, leaving one activity with no type yet.
    list.LoadList(file);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.LoadAtyFile(0, &empty), -2); // the type is read by the second pass
}

TEST(HovAtyList, TypeDefaultsComeFromTheDefaultActivityFiles)
{
    TTempDir dir;
    // The Defaults folder holds one .aty per type, and only [RaceStatus] keys are used here.
    // MaxLapRecords=oops is unreadable and keeps the built-in value.
    dir.Write("Defaults/ShortTrack.aty",
              "[RaceStatus]\r\nUseTriggers=T\r\nRaceStartDelay=2.5\r\nMaxLapRecords=oops\r\n");
    dir.Write("Defaults/freeride.aty", "[RaceStatus]\r\nDefaultDuration=100\r\n");
    TKexResManager res;
    // The list reads its defaults through this resource manager, so the folder must be added
    // before the list is built.
    ASSERT_EQ(res.AddFolder(dir.File("Defaults"), 0, {}), 0);
    THOVAtyList list(&res);

    const TActivityDefaults fallBack;
    EXPECT_EQ(fallBack.MinTimeOnGround, 0.5f);
    EXPECT_EQ(fallBack.DefaultDuration, 300.0f);
    TActivityDefaults shortTrack = fallBack;
    shortTrack.UseTriggers = true;
    shortTrack.RaceStartDelay = 2.5f;
    EXPECT_EQ(list.TypeDefaults(ActivityType::ShortTrack), shortTrack);
    EXPECT_EQ(list.TypeDefaults(ActivityType::FreeRide).DefaultDuration, 100.0f);
    // Gaps gets the same defaults as FreeRide.
    EXPECT_EQ(list.TypeDefaults(ActivityType::Gaps), list.TypeDefaults(ActivityType::FreeRide));
    // A type with no defaults file gets the built-in TActivityDefaults.
    EXPECT_EQ(list.TypeDefaults(ActivityType::Supercross), fallBack);

    // A new activity takes its type's rules; a race type without a gate says so.
    TScriptedMsgBox box;
    list.Messages = &box;
    // An empty gate list makes the race type's AddActivity show exactly one message and leave
    // DropGate empty.
    TTrackFake noGates(list, {});
    const TActivity& a = *list.Activity(list.AddActivity(ActivityType::ShortTrack));
    EXPECT_EQ(a.Rules, shortTrack);
    EXPECT_EQ(a.DropGate, "");
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].Text, THOVAtyList::NoStartgateText);
    EXPECT_EQ(box.Shown[0].Caption, "No startgate placed");
}

TEST(HovAtyList, NewListAndAddedActivities)
{
    THOVAtyList list;
    const int32_t before = THOVAtyList::DefaultStamp();
    // NewList sets the stamp just like a list file without a CRC does, and leaves the list
    // unmodified.
    list.NewList("My Track");
    EXPECT_LE(StampsApart(before, list.Stamp), 60000u);
    EXPECT_EQ(list.DisplayName, "My Track");
    EXPECT_FALSE(list.Modified);
    ASSERT_EQ(list.Count(), 1);
    const TActivity& ride = *list.Activity(0);
    // The first activity's section name is zero-based with a space, unlike the "activityN" names
    // written by SaveList.
    EXPECT_EQ(ride.SectionName, "Activity 0");
    EXPECT_EQ(ride.Type, ActivityType::FreeRide);
    EXPECT_EQ(ride.ActivityName, "free ride");
    EXPECT_EQ(ride.MenuName, "My Track");
    EXPECT_EQ(ride.VehicleSpacing, 1.0f);
    EXPECT_EQ(ride.FlashGroups, 3);
    EXPECT_EQ(ride.CrowdGroups, 3);
    // New activities start with drop-gate axis (-1,0,0), angle 60 and rate 0.15, the same values
    // the activity-file test writes as [DropGate].
    EXPECT_EQ(ride.DropGateAxis, MakeVector(-1, 0, 0));
    EXPECT_EQ(ride.DropGateAngle, 60.0f);
    EXPECT_EQ(ride.DropGateRate, 0.15f);
    EXPECT_EQ(ride.BarredVehicles, 0u);

    TTrackFake track(list);
    for (int outside : {0, 15, -3})
        EXPECT_EQ(list.Activity(list.AddActivity(outside))->Type, ActivityType::FreeRide);
    EXPECT_EQ(list.Activity(list.AddActivity(ActivityType::Supermoto))->DropGate, "gate01");
    // Only the Supermoto asks for drop gates; the three free rides send nothing.
    EXPECT_EQ(track.Codes, std::vector<int>{AtyNotify::FillDropGates});
    EXPECT_TRUE(list.Modified);

    // A new list replaces the old one.
    list.NewList("Other");
    EXPECT_EQ(list.Count(), 1);
}

TEST(HovAtyList, DisplayNameSplinesAndDeleting)
{
    THOVAtyList list;
    list.NewList("Hills");
    TTrackFake track(list);
    list.AddActivity(ActivityType::Supercross);
    // This spline also ends in Main.TDF, yet the searches below expect index 2.
    list.Activity(1)->Spline = "Data\\UserTracks\\Hills\\Main.TDF";
    list.Activity(1)->AtyFile = "hills_2.aty";
    list.Activity(1)->MenuName = "Special";
    list.AddActivity(ActivityType::National);
    list.Activity(2)->Spline = "main.tdf";
    EXPECT_EQ(list.FindBySpline("MAIN.tdf"), 2);
    // The directory part and a missing extension do not prevent a match, and the comparison
    // ignores case.
    EXPECT_EQ(list.FindBySpline("c:/x/main"), 2);
    EXPECT_EQ(list.FindBySpline("other.tdf"), -1);

    track.Reset();
    // Only menu names that equalled the old display name follow the change, so "Special" is kept.
    // Each changed activity sends one MenuNameChanged with its index.
    list.SetDisplayName("Hills Two");
    EXPECT_EQ(list.DisplayName, "Hills Two");
    EXPECT_EQ(list.Activity(0)->MenuName, "Hills Two");
    EXPECT_EQ(list.Activity(1)->MenuName, "Special");
    EXPECT_EQ(list.Activity(2)->MenuName, "Hills Two");
    EXPECT_EQ(track.Codes,
              (std::vector<int>{AtyNotify::MenuNameChanged, AtyNotify::MenuNameChanged}));
    EXPECT_EQ(track.Indexes, (std::vector<int>{0, 2}));
    track.Reset();
    list.SetDisplayName("Hills Two");
    // Setting the same name again changes nothing and sends no notifications.
    EXPECT_TRUE(track.Codes.empty());

    // Deleting index 2 first keeps index 1 valid for the next call. A RemoveFile notification
    // carrying the .aty name is sent only for an activity that has one.
    list.DeleteActivity(2, true); // no activity file: nothing to remove
    list.DeleteActivity(1, true);
    // An index past the end is ignored.
    list.DeleteActivity(7, true);
    EXPECT_EQ(track.Codes, std::vector<int>{AtyNotify::RemoveFile});
    EXPECT_EQ(track.Names, std::vector<std::string>{"hills_2.aty"});
    ASSERT_EQ(list.Count(), 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(HovAtyList, TypeNamesAndMapCoordinates)
{
    const struct
    {
        const char* Text;
        int Type;
    } types[] = {{"supercross", 1},      {"\"Short Track\"", 3},
                 {"  'hill climb' ", 6}, {"FREE RIDE", 14},
                 {"gaps", 10},           {"", 14},
                 {"supercross2", 14},    {"follow the leader", 13}};
    for (const auto& c : types)
        EXPECT_EQ(THOVAtyList::TypeFromName(c.Text), c.Type) << c.Text;
    // Every type's own name maps back to that type.
    for (int type = 1; type <= ActivityType::Count; ++type)
        EXPECT_EQ(THOVAtyList::TypeFromName(ActivityTypeName(type)), type);

    const struct
    {
        const char* Text;
        std::array<int32_t, 4> Coords;
    } coords[] = {{"1,2,3,4", {1, 2, 3, 4}},   {"-10,20,30", {10, 20, 30, 0}},
                  {"x5 y6", {5, 6, 0, 0}},     {"", {0, 0, 0, 0}},
                  {"1,2,3,4,5", {1, 2, 3, 4}}, {"99999999999,7", {0, 7, 0, 0}}};
    for (const auto& c : coords)
        EXPECT_EQ(THOVAtyList::ParseMapCoords(c.Text), c.Coords) << c.Text;
}

TEST(HovAtyList, PropertyRowsShowAndEditAnActivity)
{
    THOVAtyList list;
    list.NewList("Track");
    TTrackFake track(list);
    list.AddActivity(ActivityType::Supercross);
    list.Activity(1)->BarredVehicles = 1u << 8;
    list.OnObjectDisplayName = [](const std::string& name)
    { return name == "gate01" ? std::string("Gate 01") : std::string(); };
    constexpr int Base = 0x20000;
    // Each row's tag is Base + index * 256 + row number, so one activity has 256 row numbers.
    const auto tag = [](int index, int row) { return Base + index * 256 + row; };

    TPropertyRows ride;
    list.FillProperties(ride, Base, 0);
    // FillProperties stores the base, and SetProperty later decodes tags against it.
    EXPECT_EQ(list.TagBase, Base);
    EXPECT_NE(ride.FindRow(tag(0, AtyRow::Type)), nullptr);
    // A free ride gets no spline, race-rule or gate rows, but keeps its start-line and crowd rows.
    EXPECT_EQ(ride.FindRow(tag(0, AtyRow::Spline)), nullptr); // free ride: no layout rows
    EXPECT_EQ(ride.FindRow(tag(0, AtyRow::RaceStartDelay)), nullptr);
    EXPECT_EQ(ride.FindRow(tag(0, AtyRow::DropGate)), nullptr);
    EXPECT_NE(ride.FindRow(tag(0, AtyRow::CrowdGroups)), nullptr);

    TPropertyRows rows;
    list.FillProperties(rows, Base, 1);
    const TPropertyRow* type = rows.FindRow(tag(1, AtyRow::Type));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Caption, "Type");
    EXPECT_EQ(type->DataType, dtCombo);
    EXPECT_EQ(type->Text, "supercross");
    // The gate row shows the name from OnObjectDisplayName rather than the object name itself.
    EXPECT_EQ(rows.FindRow(tag(1, AtyRow::DropGate))->Text, "Gate 01");
    EXPECT_EQ(rows.FindRow(tag(1, AtyRow::RaceMapCoords))->Text, "0,0,0,0");
    const TPropertyRow* vehicles = rows.FindRow(tag(1, AtyRow::Vehicles));
    // CheckSet marks allowed kinds, so the barred bit 8 is clear.
    EXPECT_EQ(vehicles->CheckSet.count(), 9u);
    EXPECT_FALSE(vehicles->CheckSet[8]);
    const TPropertyRow* laps = rows.FindRow(tag(1, AtyRow::DefaultLapCount));
    EXPECT_EQ(laps->Caption, "Default lap count");
    EXPECT_EQ(laps->IntMin, 1);
    EXPECT_EQ(laps->IntMax, 10);
    const TPropertyRow* moveRate = rows.FindRow(tag(1, AtyRow::FunnelUp + FunnelRow::MoveRate));
    ASSERT_NE(moveRate, nullptr);
    // Parent is an index into Rows; here it points to the group row of the up funnel.
    EXPECT_EQ(rows.Rows[size_t(moveRate->Parent)].Caption, "Up funnel blockers");
    // Vector rows use offsets 0, 1 and 2 from their base row number for x, y and z.
    const TPropertyRow* axisY = rows.FindRow(tag(1, AtyRow::DropGateAxis + 1));
    EXPECT_EQ(axisY->Caption, "y");
    EXPECT_EQ(axisY->FloatMin, -1.0f);

    std::vector<TCheckListItem> checks;
    list.FillVehicleChecks(tag(1, AtyRow::Vehicles), checks);
    ASSERT_EQ(checks.size(), size_t(VehicleKindCount));
    EXPECT_EQ(checks[8].Text, "atv");
    EXPECT_FALSE(checks[8].Checked);
    // Item order follows the bit numbers, and Checked means allowed, as in CheckSet.
    EXPECT_TRUE(checks[9].Checked);

    // Edited rows, as the tree hands them back.
    const auto text = [](const std::string& s)
    {
        TPropertyRow r;
        r.Text = s;
        return r;
    };
    const auto number = [](float f)
    {
        TPropertyRow r;
        r.FloatValue = f;
        // Both fields are filled so a row can be edited without knowing whether it reads the float
        // or the integer value.
        r.IntValue = int32_t(f);
        return r;
    };
    TPropertyRow allowedMx;
    allowedMx.CheckSet[9] = true;
    list.Modified = false;
    track.Reset();
    // The quotes around the name are stripped, as in TypeFromName.
    list.SetProperty(tag(1, AtyRow::Type), text("\"National\""));
    list.SetProperty(tag(1, AtyRow::RaceMapCoords), text("-1, 2, 3"));
    // Only bit 9 is checked, so every other kind is barred: bits 0 to 8 give 0x1FF.
    list.SetProperty(tag(1, AtyRow::Vehicles), allowedMx);
    list.SetProperty(tag(1, AtyRow::Spline), text("main.tdf"));
    list.SetProperty(tag(1, AtyRow::DropGate), text("gate02"));
    list.SetProperty(tag(1, AtyRow::EndGate), text("finish"));
    list.SetProperty(tag(1, AtyRow::FunnelDown + FunnelRow::Position + 2), number(17));
    list.SetProperty(tag(1, AtyRow::FunnelUp + FunnelRow::MoveDistance), number(-5));
    list.SetProperty(tag(1, AtyRow::DefaultLapCount), number(6));
    list.SetProperty(tag(1, AtyRow::MinTimeOnGround), number(0.75f));
    // Index 9 is past the last activity and is clamped to index 1.
    list.SetProperty(tag(9, AtyRow::CrowdGroups), number(7)); // index clamped to the last
    const TActivity& a = *list.Activity(1);
    EXPECT_EQ(a.Type, ActivityType::National);
    EXPECT_EQ(a.RaceMapCoords, (std::array<int32_t, 4>{1, 2, 3, 0}));
    EXPECT_EQ(a.BarredVehicles, 0x1FFu);
    EXPECT_EQ(a.Spline, "main.tdf");
    EXPECT_EQ(a.DropGate, "gate02");
    EXPECT_EQ(a.EndGate, "finish");
    EXPECT_EQ(a.FunnelBlockDown.TriggerPosition.z, 17.0f);
    EXPECT_EQ(a.FunnelBlockUp.MoveDistance, -5.0f);
    EXPECT_EQ(a.Rules.DefaultLapCount, 6);
    EXPECT_EQ(a.Rules.MinTimeOnGround, 0.75f);
    EXPECT_EQ(a.CrowdGroups, 7);
    EXPECT_TRUE(list.Modified);
    // Only four of these edits notify: two ActivityChanged, then the drop and end gate choices,
    // with the chosen gate names recorded in Names.
    EXPECT_EQ(track.Codes, (std::vector<int>{AtyNotify::ActivityChanged, AtyNotify::ActivityChanged,
                                             AtyNotify::DropGateChosen, AtyNotify::EndGateChosen}));
    EXPECT_EQ(track.Names[2], "gate02");
    EXPECT_EQ(track.Names[3], "finish");

    list.Modified = false;
    // An unknown row number changes nothing and leaves Modified false.
    list.SetProperty(tag(1, 99), number(1)); // no such row
    EXPECT_FALSE(list.Modified);

    // Lists of choices.
    std::vector<std::string> choices;
    list.ListChoices(tag(1, AtyRow::Type), choices);
    // The type choices list every type name in number order.
    ASSERT_EQ(choices.size(), size_t(ActivityType::Count));
    EXPECT_EQ(choices[4], "open class waypoint");
    choices.clear();
    list.ListChoices(tag(1, AtyRow::EndGate), choices);
    // The end-gate choices come from the track through FillEndGates.
    EXPECT_EQ(choices, track.Gates);
    EXPECT_EQ(track.Codes.back(), AtyNotify::FillEndGates);
    TScriptedMsgBox box;
    list.Messages = &box;
    // The funnel object row offers no choices and shows the "To do!" message instead.
    list.ListChoices(tag(1, AtyRow::FunnelDown + FunnelRow::Objects), choices);
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].Text, "This functionality has not yet been added");
    EXPECT_EQ(box.Shown[0].Caption, "To do!");
}

TEST(HovAtyList, RowsReachActivitiesBeyondTheSixteenth)
{
    THOVAtyList list;
    // Twenty activities, so some indexes exceed 15, the highest index whose tag stays below
    // 0x20000 + 16 * 256.
    for (int i = 0; i < 20; ++i)
        list.AddActivity(ActivityType::Gaps);
    TPropertyRows rows;
    list.FillProperties(rows, 0x20000, 17);
    const TPropertyRow* name = rows.FindRow(0x20000 + 17 * 256 + AtyRow::ActivityName);
    ASSERT_NE(name, nullptr);
    TPropertyRow edited = *name;
    edited.Text = "Seventeen";
    // The edited row's own tag is passed back, so the index in the tag reaches activity 17 while
    // activity 1 keeps its type name.
    list.SetProperty(edited.Tag, edited);
    EXPECT_EQ(list.Activity(17)->ActivityName, "Seventeen");
    EXPECT_EQ(list.Activity(1)->ActivityName, "gaps");
}
