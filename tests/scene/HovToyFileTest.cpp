/*
 * Checks THovToyFile, the scene environment file of ini sections and keys: each test builds or
 * reads a file, writes it with SaveToStream, reads it back with LoadFromStream, and checks the
 * exact text, the defaults, the fallbacks for damaged values and the property and scene-link
 * interfaces. The helpers below turn text into a memory stream, strip CRs from written output so
 * expectations can use LF, and parse text as a plain ini file to see which keys were written.
 * Emitter gives a pointer only on a non-const file, so tests copy a const result before reading
 * its emitters.
 */
#include "scene/HovToyFile.h"
#include "archive/KexResManager.h"
#include "core/Streams.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

namespace
{
// Wraps text as an in-memory stream for LoadFromStream and the ini parser.
TMemoryStream StreamOf(const std::string& text)
{
    return TMemoryStream(std::vector<uint8_t>(text.begin(), text.end()));
}

// The written file's text with LF line ends.
std::string Written(const THovToyFile& toy, const TVector3f& sun = {}, const TVector3f& target = {})
{
    // SaveToStream creates the stream itself and hands it back through this pointer; a nonzero
    // result fails the test.
    std::unique_ptr<TMemoryStream> out;
    EXPECT_EQ(toy.SaveToStream(out, sun, target), 0);
    std::string text;
    for (uint8_t b : out->Bytes())
        if (b != '\r')
            text += char(b);
    return text;
}

// Parses text as a plain ini file, so tests can check which keys and lines SaveToStream wrote, not
// only what loads back.
TKexIniFile Parsed(const std::string& text)
{
    TMemoryStream stream = StreamOf(text);
    TKexIniFile ini;
    ini.LoadFromStream(stream);
    return ini;
}

// Loads text through LoadFromStream and fails the test unless it returns 0.
THovToyFile ReadBack(const std::string& text)
{
    TMemoryStream stream = StreamOf(text);
    THovToyFile toy;
    EXPECT_EQ(toy.LoadFromStream(&stream), 0);
    return toy;
}

// Reports 64 bytes of content but reads none, standing for a stream whose data cannot be read.
class TFailingStream : public TMemoryStream
{
public:
    TFailingStream() : TMemoryStream(std::vector<uint8_t>(64, 'x')) {}
    int64_t Read(void*, int64_t) override { return 0; }
};
} // namespace

TEST(HovToyFile, ANewFileWritesTheSixteenZonesAndTheDefaults)
{
    THovToyFile toy;
    // A newly built file holds no zones; the sixteen appear when it is written and after any load.
    EXPECT_EQ(toy.ZoneCount(), 0);
    // Booleans are written as T or F, floats with six decimals, and the mud colour as four
    // fractions of 255, so 178/255 gives 0.698.
    std::string expected = "[Crowd]\nCrowdPresent=F\n\n"
                           "[InStadium]\nInStadium=F\n\n"
                           "[SunFlares]\nNumberOfSunFlares=0\n\n"
                           "[TerrainZones]\nMaxMudAmount=1.000000\n"
                           "MudColorScale=0.698,0.490,0.349,0.000\n\n";
    // Each zone is only a header, because default zone values are not written.
    for (int n = 1; n <= 16; ++n)
        expected += "[TerrainZone" + std::to_string(n) + "]\n\n";
    expected += "[PhysicsCollections]\nNumberOfPhysicsCollections=0\n\n"
                "[CameraFlash]\n"
                "AIStuntWinBurstPercent=0.300000\n"
                "AIFinishBurstPercent=0.300000\n"
                "PlayerStuntBurstPercent=0.400000\n"
                "PlayerWinBurstPercent=0.300000\n"
                "BurstDuration=2.000000\n"
                "ConstantFlashPercent=0.010000\n";
    EXPECT_EQ(Written(toy), expected);

    // Read back, and from a file with nothing in it: sixteen zones and every default.
    for (const std::string& text : {expected, std::string()})
    {
        // The empty text loads the same defaults as the full default text, so every key has a
        // fallback when it is missing.
        const THovToyFile back = ReadBack(text);
        ASSERT_EQ(back.ZoneCount(), 16);
        EXPECT_EQ(back.Zone(15).Number, 16);
        EXPECT_EQ(back.Zone(15).UseMapZoneFriction, 1);
        // 0.698, 0.490 and 0.349 read back as 178, 125 and 89, with alpha 0.
        EXPECT_EQ(back.MudColorScale, 178u | 125u << 8 | 89u << 16);
        EXPECT_EQ(back.MaxMudAmount, 1.0f);
        EXPECT_EQ(back.PlayerStuntBurstPercent, 0.4f);
        EXPECT_EQ(back.SunFlareCount() + back.EmitterCount() + back.CarCount() +
                      back.PhysicsCollectionCount(),
                  0);
        // Writing the loaded defaults gives the same text again.
        EXPECT_EQ(Written(back), expected);
    }
}

TEST(HovToyFile, RoundTripKeepsEveryItem)
{
    THovToyFile toy;
    toy.CrowdPresent = true;
    toy.InStadium = true;
    // Red is in the low byte, then green and blue, with alpha in the high byte.
    toy.MudColorScale = 10u | 20u << 8 | 30u << 16 | 255u << 24;
    toy.MaxMudAmount = 0.25f;
    toy.BurstDuration = 4.5f;
    toy.AIStuntWinBurstPercent = 0.125f;

    TSunFlare flare;
    flare.TextureMap = "sun.dds";
    flare.Saturation = false;
    flare.SaturationMinColor = 0x00010203;
    flare.MinScale = 0.75f;
    flare.OcclusionSampleSize = 12;
    flare.FlareRGBA = 0x10203040;
    flare.FlareScreenSize = 300;
    toy.AddSunFlare(flare);
    // A default flare checks that an unset record also survives the round trip.
    toy.AddSunFlare(TSunFlare{});

    toy.SetZone(2, {0, 2.0f, 0, 0});  // zone 3: mud, friction not written below zone 9
    toy.SetZone(3, {0, 0, 0, 0});     // zone 4: only its header
    toy.SetZone(8, {0, 0, 0, 0});     // zone 9: friction written
    toy.SetZone(11, {0, 0, 0.5f, 1}); // zone 12

    // An object name that extends the collection name makes it a wildcard (rock_big gives rock*),
    // and names are kept in lower case (Fence gives fence).
    toy.AddPhysicsCollection("rock", "rock_big");
    toy.AddPhysicsCollection("Fence", "wall");

    TToyEmitter fire;
    fire.Name = "campfire";
    fire.Position = MakeVector(1, 2, 3);
    fire.Radius = 4;
    fire.ParticleType = "flames";
    fire.StartOn = false;
    fire.EmitterFilename = "fire";
    toy.AddEmitter(fire);
    toy.AddEmitter(TToyEmitter{});

    TToyCar truck;
    truck.FileName = "truck";
    truck.UseBackfaceCull = true;
    truck.CollisionFileName = "truck.bin";
    truck.MOTFileName = "truckpath";
    truck.TimeScale = 1.5f;
    truck.LagDistance = 20;
    truck.SteerFrontTires = true;
    truck.PresampleTerrain = true;
    truck.NumberOfSounds = 1;
    truck.Sound1 = "engine.wav";
    TToyCar quiet;
    quiet.FileName = "van.dxg";
    quiet.NumberOfSounds = 2; // without a sound name: written as none
    toy.AddCar(truck);
    toy.AddCar(quiet);

    // SaveToStream takes the scene's sun and target positions as arguments, not from the flare
    // records.
    const TVector3f sun = MakeVector(100, 200, 300);
    const TVector3f target = MakeVector(-1, 0, 1);
    const std::string text = Written(toy, sun, target);
    const THovToyFile back = ReadBack(text);

    EXPECT_TRUE(back.CrowdPresent);
    EXPECT_TRUE(back.InStadium);
    EXPECT_EQ(back.MudColorScale, toy.MudColorScale);
    EXPECT_EQ(back.MaxMudAmount, 0.25f);
    EXPECT_EQ(back.BurstDuration, 4.5f);
    EXPECT_EQ(back.AIStuntWinBurstPercent, 0.125f);

    ASSERT_EQ(back.SunFlareCount(), 2);
    const TSunFlare f = back.SunFlare(0);
    // The texture name reads back with a .tga extension, whatever extension was set.
    EXPECT_EQ(f.TextureMap, "sun.tga");
    EXPECT_FALSE(f.Saturation);
    EXPECT_EQ(f.SaturationMinColor, 0x00010203u);
    EXPECT_EQ(back.SunFlare(1).SaturationMaxColor, 0u); // the file holds no alpha
    EXPECT_EQ(f.MinScale, 0.75f);
    EXPECT_EQ(f.Position, sun); // every flare sits at the scene's sun
    EXPECT_EQ(f.TargetPosition, target);
    EXPECT_EQ(f.OcclusionSampleSize, 12);
    EXPECT_EQ(f.FlareRGBA, 0x10203040u);
    EXPECT_EQ(f.FlareScreenSize, 300);
    EXPECT_EQ(back.SunFlare(1).TextureMap, "");
    EXPECT_EQ(back.SunFlare(5).FlareAlpha, 50); // outside: a default record

    ASSERT_EQ(back.ZoneCount(), 16);
    EXPECT_EQ(back.Zone(2).MudTime, 2.0f);
    // Zone 3's friction was set to 0, but below zone 9 it is not written, so it loads as the
    // default 1; zone 9's 0 is written and kept.
    EXPECT_EQ(back.Zone(2).UseMapZoneFriction, 1);
    EXPECT_EQ(back.Zone(8).UseMapZoneFriction, 0);
    EXPECT_EQ(back.Zone(11).MudAmount, 0.5f);
    const TKexIniFile ini = Parsed(text);
    // Zone 9's friction key is the first line of its section body.
    EXPECT_EQ(ini.FindKeyLine("TerrainZone9", "UseMapZoneFriction"),
              ini.SectionBodyIndex("TerrainZone9"));
    EXPECT_FALSE(ini.KeyExists("TerrainZone3", "UseMapZoneFriction"));
    // Zone 4 writes no keys, so the line after its header is the blank separator.
    EXPECT_EQ(ini.Lines[size_t(ini.SectionBodyIndex("TerrainZone4"))], "");

    ASSERT_EQ(back.PhysicsCollectionCount(), 2);
    EXPECT_EQ(back.PhysicsCollection(0).Name, "rock*");
    EXPECT_EQ(back.PhysicsCollection(1).Name, "fence");
    // The second collection has an empty Type, and no Type key is written for it.
    EXPECT_FALSE(ini.KeyExists("PhysicsCollection1", "Type"));

    ASSERT_EQ(back.EmitterCount(), 2);
    // Emitter returns a mutable pointer, so it is read through a non-const copy of the const
    // result.
    THovToyFile copy = back;
    const TToyEmitter& e = *copy.Emitter(0);
    EXPECT_EQ(e.Name, "campfire");
    EXPECT_EQ(e.Position, MakeVector(1, 2, 3));
    EXPECT_EQ(e.Radius, 4.0f);
    EXPECT_EQ(e.ParticleType, "flames");
    EXPECT_FALSE(e.StartOn);
    // A bare emitter name reads back with .emt added, and EffectIndex stays -1 until
    // AttachEmitters sets it.
    EXPECT_EQ(e.EmitterFilename, "fire.emt");
    EXPECT_EQ(e.EffectIndex, -1);
    EXPECT_EQ(copy.Emitter(1)->EmitterFilename, "");
    // An index past the end gives nullptr rather than a default record, unlike SunFlare.
    EXPECT_EQ(copy.Emitter(2), nullptr);

    ASSERT_EQ(back.CarCount(), 2);
    // Car file names gain .dxg in the written text, and a name that already has it is written
    // unchanged.
    EXPECT_EQ(ini.ReadString("Car1", "FileName"), "truck.dxg");
    EXPECT_EQ(ini.ReadString("Car2", "FileName"), "van.dxg");
    const TToyCar c = back.Car(0);
    EXPECT_TRUE(c.UseBackfaceCull);
    // The collision file reads back as .col whatever its set extension, the path file gains .mot,
    // and the sound name loses its extension.
    EXPECT_EQ(c.CollisionFileName, "truck.col");
    EXPECT_EQ(c.MOTFileName, "truckpath.mot");
    EXPECT_EQ(c.TimeScale, 1.5f);
    EXPECT_EQ(c.LagDistance, 20.0f);
    EXPECT_TRUE(c.SteerFrontTires);
    EXPECT_TRUE(c.PresampleTerrain);
    EXPECT_FALSE(c.PathIsLevel);
    EXPECT_EQ(c.NumberOfSounds, 1);
    EXPECT_EQ(c.Sound1, "engine");
    // The sound count follows the names present, so 2 with no names set reads back as 0.
    EXPECT_EQ(back.Car(1).NumberOfSounds, 0);
    EXPECT_EQ(back.Car(1).MOTFileName, ""); // a blank name stays blank

    // Without items, the emitter and car sections are left out.
    EXPECT_EQ(Written(THovToyFile{}).find("Cars"), std::string::npos);
    // These sections are dropped when empty, while the zero counts for sun flares and physics
    // collections still appear in a default file.
    EXPECT_EQ(Written(THovToyFile{}).find("ParticleEmitters"), std::string::npos);
}

TEST(HovToyFile, DamagedValuesFallBackAndCountsAreBounded)
{
    // The damaged input holds an oversized count, an over-long name, out-of-range and unreadable
    // numbers, a negative count, and booleans not written as T or F.
    const THovToyFile toy = ReadBack("[SunFlares]\r\n"
                                     "NumberOfSunFlares=99999999\r\n"
                                     "[SunFlare1]\r\n"
                                     "TextureMap=a_texture_name_well_over_thirty_characters\r\n"
                                     "FlareRGBA=300,-5,12.6,x\r\n"
                                     "MinScale=big\r\n"
                                     "Position=5,,oops\r\n"
                                     "[TerrainZones]\r\n"
                                     "MudColorScale=2,0.5\r\n"
                                     "MaxMudAmount=abc\r\n"
                                     "[TerrainZone7]\r\n"
                                     "UseMapZoneFriction=seven\r\n"
                                     "[Cars]\r\n"
                                     "NumberOfCars=-3\r\n"
                                     "[ParticleEmitters]\r\n"
                                     "NumberOfParticleEmitters=1\r\n"
                                     "[ParticleEmitter1]\r\n"
                                     "StartOn=1\r\n"
                                     "Radius=\r\n");
    // Seven sections: a count above that is damage, read only as far as the file can hold,
    // and said in the load notes.
    ASSERT_EQ(toy.SunFlareCount(), 7);
    // Only the oversized flare count adds a note; the other damaged values fall back without one.
    ASSERT_EQ(toy.LoadNotes().size(), 1u);
    EXPECT_EQ(toy.LoadNotes()[0], "The environment file gives NumberOfSunFlares as 99999999 but "
                                  "holds only 7 sections: 7 sun flares read");
    const TSunFlare f = toy.SunFlare(0);
    // Texture names are cut to 30 characters.
    EXPECT_EQ(f.TextureMap, "a_texture_name_well_over_thirt");
    // Colour parts are clamped to 0..255 and rounded: 300 gives 255, -5 gives 0, 12.6 gives 13,
    // and the unreadable alpha gives 0.
    EXPECT_EQ(f.FlareRGBA, 255u | 0u << 8 | 13u << 16);
    // An unreadable number takes the field's default, here 0.5 for MinScale; the blank and
    // unreadable coordinates likewise keep their defaults.
    EXPECT_EQ(f.MinScale, 0.5f);
    EXPECT_EQ(f.Position, MakeVector(5, 700, 2241.2935f));
    EXPECT_EQ(toy.SunFlare(1).FlareRGBA, 0x00808080u);
    // The fractions scale by 255: 2 clamps to 255, 0.5 gives 127.5, the missing blue keeps its
    // default 89 and alpha is 0.
    EXPECT_EQ(toy.MudColorScale, 255u | 128u << 8 | 89u << 16); // 127.5 rounds to even
    // MaxMudAmount=abc keeps 1.0, and zone 7's unreadable friction keeps 1.
    EXPECT_EQ(toy.MaxMudAmount, 1.0f);
    EXPECT_EQ(toy.Zone(6).UseMapZoneFriction, 1);
    // A negative car count reads as no cars.
    EXPECT_EQ(toy.CarCount(), 0);
    ASSERT_EQ(toy.EmitterCount(), 1);
    THovToyFile copy = toy;
    // StartOn=1 is not T, so the flag reads false; the empty Radius falls back to 1.
    EXPECT_FALSE(copy.Emitter(0)->StartOn);
    EXPECT_EQ(copy.Emitter(0)->Radius, 1.0f);

    THovToyFile none;
    // A null stream returns -1, while the unreadable stream below still returns 0.
    EXPECT_EQ(none.LoadFromStream(nullptr), -1);
    none.InStadium = true;
    // Items set before the load show that a load resets the file first.
    none.AddCar({});
    TFailingStream unreadable;
    // Reading nothing still succeeds, but the file is left cleared with zero zones, unlike empty
    // text, which gives sixteen.
    EXPECT_EQ(none.LoadFromStream(&unreadable), 0);
    EXPECT_EQ(none.CarCount(), 0);
    EXPECT_EQ(none.ZoneCount(), 0);
    EXPECT_FALSE(none.InStadium);
}

TEST(HovToyFile, KeysThatEndOtherKeysAreReadFromTheirOwnLines)
{
    // Files may list the longer keys first.
    const THovToyFile toy = ReadBack("[SunFlares]\r\nNumberOfSunFlares=1\r\n"
                                     "[SunFlare1]\r\nTargetPosition=1,2,3\r\nPosition=4,5,6\r\n"
                                     "[ParticleEmitters]\r\nNumberOfParticleEmitters=1\r\n"
                                     "[ParticleEmitter1]\r\nEmitterFilename=f.emt\r\nName=fire\r\n"
                                     "[Cars]\r\nNumberOfCars=1\r\n"
                                     "[Car1]\r\nCollisionFileName=a.col\r\nMOTFileName=a.mot\r\n"
                                     "FileName=a.dxg\r\n");
    // Keys are matched whole, so Position is not taken from the TargetPosition line, Name not from
    // EmitterFilename, and FileName not from the other file-name keys.
    EXPECT_EQ(toy.SunFlare(0).Position, MakeVector(4, 5, 6));
    EXPECT_EQ(toy.SunFlare(0).TargetPosition, MakeVector(1, 2, 3));
    THovToyFile copy = toy;
    EXPECT_EQ(copy.Emitter(0)->Name, "fire");
    EXPECT_EQ(copy.Emitter(0)->EmitterFilename, "f.emt");
    EXPECT_EQ(toy.Car(0).FileName, "a.dxg");
    EXPECT_EQ(toy.Car(0).MOTFileName, "a.mot");
}

TEST(HovToyFile, PhysicsCollectionsFromTheScene)
{
    THovToyFile toy;
    // The scene adds collections through the TSceneEnvironmentLink interface, so the calls go
    // through a base reference.
    TSceneEnvironmentLink& link = toy;
    const std::string longName(40, 'n');
    const struct
    {
        std::string Name, Object;
        int Count;
    } calls[] = {
        {"rock", "rock_big", 1},       {"ROCK", "rock_big", 1}, {"Rock", "rock", 2},
        {"tree", "TREE01", 3},         {"tree*", "x", 3},       {longName, longName + "x", 4},
        {longName, longName + "y", 4},
    };
    // Each row gives the count after its call. ROCK adds nothing because names match without case.
    // Rock with object rock makes a plain rock apart from rock*. TREE01 makes tree*, so the later
    // tree* is a duplicate. Two 40-character names that differ only past 30 characters count as
    // one.
    for (const auto& c : calls)
    {
        link.AddPhysicsCollection(c.Name, c.Object);
        EXPECT_EQ(toy.PhysicsCollectionCount(), c.Count) << c.Name << " " << c.Object;
    }
    EXPECT_EQ(toy.PhysicsCollection(0).Name, "rock*");
    EXPECT_EQ(toy.PhysicsCollection(1).Name, "rock");
    // The long name is cut to 30 characters with no star, and a collection added from the scene
    // has an empty Type.
    EXPECT_EQ(toy.PhysicsCollection(3).Name, std::string(30, 'n'));
    EXPECT_EQ(toy.PhysicsCollection(3).Type, "");
    // Clearing through the link removes every collection.
    link.ClearPhysicsCollections();
    EXPECT_EQ(toy.PhysicsCollectionCount(), 0);
}

TEST(HovToyFile, EnvironmentRows)
{
    THovToyFile toy;
    constexpr int Base = 0x40000;
    TPropertyRows rows;
    // FillProperties numbers its rows from Base, while SetProperty below takes the row ids without
    // it.
    toy.FillProperties(rows, Base);
    ASSERT_NE(rows.FindRow(Base + ToyRow::SunFlare), nullptr);
    // With no flares the row shows no flare, under a parent row captioned Sun Flare.
    EXPECT_EQ(rows.FindRow(Base + ToyRow::SunFlare)->Text, "no flare");
    EXPECT_EQ(rows.Rows[size_t(rows.FindRow(Base + ToyRow::SunFlare)->Parent)].Caption,
              "Sun Flare");
    EXPECT_EQ(rows.FindRow(Base + ToyRow::MudColor)->Color, 178u | 125u << 8 | 89u << 16);
    EXPECT_EQ(rows.FindRow(Base + ToyRow::MudAmount)->FloatMax, 1.0f);

    TPropertyRow value;
    value.Text = "flare01";
    // Naming a texture when there is no flare adds one, with FlareScreenSize 250; a second name
    // replaces that flare's texture instead of adding another.
    toy.SetProperty(ToyRow::SunFlare, value);
    ASSERT_EQ(toy.SunFlareCount(), 1);
    EXPECT_EQ(toy.SunFlare(0).TextureMap, "flare01");
    EXPECT_EQ(toy.SunFlare(0).FlareScreenSize, 250);
    value.Text = "flare02";
    toy.SetProperty(ToyRow::SunFlare, value);
    EXPECT_EQ(toy.SunFlareCount(), 1);
    EXPECT_EQ(toy.SunFlare(0).TextureMap, "flare02");
    // NO FLARE in any case, or a blank name, removes every flare.
    for (const char* off : {"NO FLARE", " "})
    {
        toy.AddSunFlare({});
        value.Text = off;
        toy.SetProperty(ToyRow::SunFlare, value);
        EXPECT_EQ(toy.SunFlareCount(), 0) << off;
    }

    // The row sets only red, green and blue, so the alpha byte 0x7F already in MudColorScale is
    // kept.
    toy.MudColorScale |= 0x7Fu << 24;
    value.Color = 0x00332211;
    toy.SetProperty(ToyRow::MudColor, value);
    EXPECT_EQ(toy.MudColorScale, 0x7F332211u);
    value.BoolValue = true;
    toy.SetProperty(ToyRow::InStadium, value);
    EXPECT_TRUE(toy.InStadium);
    value.FloatValue = 0.5f;
    toy.SetProperty(ToyRow::MudAmount, value);
    EXPECT_EQ(toy.MaxMudAmount, 0.5f);
    // An unknown row id changes nothing.
    toy.SetProperty(99, value);
    EXPECT_EQ(toy.MaxMudAmount, 0.5f);
}

TEST(HovToyFile, EmittersAttachToTheirParticleGroups)
{
    TTempDir dir;
    // The group name is read from the General Info section with its quotes removed; the second
    // file's name and extension differ in case from the emitter's.
    dir.Write("Fx/fire.emt", "[General Info]\r\nParticleGroupName=\"Flames\"\r\n");
    dir.Write("Fx/Smoke.EMT", "[General Info]\r\nParticleGroupName=Fog\r\n");
    // The resource manager lists .emt files, so each emitter is looked up by its base name with
    // .emt, whatever extension it was given.
    TKexResManager res(".emt");
    ASSERT_EQ(res.AddFolder(dir.File("Fx"), 0, {}), 0);

    THovToyFile toy;
    for (const char* file : {"fire.prt", "smoke", "ghost"})
    {
        TToyEmitter e;
        e.EmitterFilename = file;
        toy.AddEmitter(e);
    }
    toy.Emitter(1)->EffectIndex = 4;
    toy.Emitter(2)->EffectIndex = 5;
    // Each emitter whose file is found takes the index of its group in this list, matched without
    // case: Flames matches FLAMES at index 1.
    toy.AttachEmitters(res, {"dust", "FLAMES"});

    EXPECT_EQ(toy.Emitter(0)->EffectIndex, 1);
    EXPECT_EQ(toy.Emitter(1)->EffectIndex, -1); // its group is not in the particle system
    EXPECT_EQ(toy.Emitter(2)->EffectIndex, 5);  // no file: unchanged
}

// A large track keeps every item: counts are held to the sections the file has, not to a
// fixed number.
TEST(HovToyFile, ManyEmittersAndCollectionsReadAndWriteBackWhole)
{
    // Counts above a thousand are read whole because each is checked against the sections present,
    // so no load note is made.
    std::string text = "[PhysicsCollections]\r\nNumberOfPhysicsCollections=1100\r\n"
                       "[ParticleEmitters]\r\nNumberOfParticleEmitters=1100\r\n";
    for (int n = 1; n <= 1100; ++n)
    {
        const std::string k = std::to_string(n);
        text += "[PhysicsCollection" + k + "]\r\nName=pc" + k + "\r\nType=t\r\n";
        text +=
            "[ParticleEmitter" + k + "]\r\nName=em" + k + "\r\nEmitterFilename=f" + k + ".emt\r\n";
    }
    const THovToyFile toy = ReadBack(text);
    EXPECT_TRUE(toy.LoadNotes().empty());
    ASSERT_EQ(toy.EmitterCount(), 1100);
    ASSERT_EQ(toy.PhysicsCollectionCount(), 1100);
    THovToyFile copy = toy;
    EXPECT_EQ(copy.Emitter(1099)->Name, "em1100");
    EXPECT_EQ(toy.PhysicsCollection(1099).Name, "pc1100");

    // Writing and reading again keeps all 1100 of each.
    const THovToyFile back = ReadBack(Written(toy));
    ASSERT_EQ(back.EmitterCount(), 1100);
    ASSERT_EQ(back.PhysicsCollectionCount(), 1100);
    THovToyFile backCopy = back;
    EXPECT_EQ(backCopy.Emitter(1099)->EmitterFilename, "f1100.emt");
}
