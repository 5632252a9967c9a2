// The physics settings file: the scene's record and the player's block written by
// SavePhysics and read back by LoadPhysics, and every way a file can go wrong.
#include "track/TrackFixture.h"

#include "archive/KexFileStream.h"
#include "core/Paths.h"
#include "core/Streams.h"
#include "platform/WukOptions.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
// Resources are mounted in the constructor; Player() and Physics() dereference without a check, so
// they are used only while mounted.
class PhysicsSettings : public TrackFixture
{
protected:
    PhysicsSettings() { Doc->MountResources(); }

    TKexPlayer& Player() { return *Doc->Player(); }
    TKexPhysicsManager& Physics() { return *Services.Physics(); }

    // The vehicle's and the rider's settings as the file holds them.
    static std::vector<uint8_t> Stream(TKexPlayer& player)
    {
        TMemoryStream out;
        EXPECT_TRUE(player.WriteSettings(out));
        return out.Bytes();
    }
    // A block file with these blocks (kind, sub-kind, bytes).
    std::string BlockFile(const std::string& name,
                          const std::vector<std::tuple<int, int, std::vector<uint8_t>>>& blocks)
    {
        const std::string path = Dir.File(name);
        TKexFileStream out;
        out.CreateForWrite(path);
        EXPECT_EQ(out.WriteFileHeader(0, 1, 1), 0);
        for (const auto& [kind, sub, bytes] : blocks)
            EXPECT_EQ(out.WriteBlock(TMemoryStream(bytes), kind, 0, sub), 0);
        EXPECT_EQ(out.Close(), 0);
        return path;
    }
    // Joins each message as "Caption: Text", so a whole run of messages compares as one vector.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown;
        for (const auto& s : Box.Shown)
            shown.push_back(s.Caption + ": " + s.Text);
        return shown;
    }
};
} // namespace

TEST_F(PhysicsSettings, SavedSettingsLoadBackIdentical)
{
    TWukOptions options;
    // With options given, SavePhysics records the file it wrote under "physicsfile" in the
    // "Physics" section.
    Doc->Initialise(nullptr, &options);
    EXPECT_FALSE(Doc->PhysicsModified());
    TKexCustomVehicle& v = Player().Vehicle();
    v.Settings.Wheels[2].Travel = 0.45f;
    v.Settings.Wheels[0].Lateral.StiffnessFactor = 99000;
    v.Settings.ChassisShape.Mass = 310;
    v.Engine.MaxTorque = 155;
    v.Engine.Curve[3] = 0.5f;
    v.GearBox.Automatic = false;
    v.GearBox.Ratios[1] = 0.6f;
    v.Brake.MaxTorque = 1500;
    Player().Rider.Mass = 82;
    KexSceneProperties scene = Physics().SceneProperties();
    scene.Gravity = 30;
    scene.Bounce = -3;
    Physics().SetSceneProperties(scene);
    // The snapshot is taken before saving, so the file can be compared against what was in force.
    const std::vector<uint8_t> saved = Stream(Player());
    EXPECT_TRUE(Doc->PhysicsModified());

    // A name without an extension gets ".kex"; the option names the file written.
    Doc->SavePhysics(Dir.File("ride"));
    EXPECT_FALSE(Doc->PhysicsModified());
    EXPECT_EQ(Doc->PhysicsFile(), Dir.File("ride.kex"));
    EXPECT_TRUE(Box.Shown.empty()) << Shown().front();
    EXPECT_TRUE(FileExists(Dir.File("ride.kex")));
    EXPECT_EQ(options.ReadString("physicsfile", "Physics"), Dir.File("ride.kex"));

    // Back to the defaults, then the file: every value returns.
    Doc->ReleaseResources();
    Doc->MountResources();
    Physics().SetSceneProperties(TKexPhysicsManager::DefaultSceneProperties());
    ASSERT_NE(Stream(Player()), saved);
    std::vector<int> changes;
    // A single load raises exactly one change, with code 7.
    Doc->OnChange = [&](TCustomTrackType*, int code) { changes.push_back(code); };
    Doc->LoadPhysics(Dir.File("ride"));
    EXPECT_TRUE(Box.Shown.empty()) << Shown().front();
    EXPECT_EQ(Stream(Player()), saved);
    EXPECT_FALSE(Doc->PhysicsModified());
    EXPECT_EQ(Physics().SceneProperties().Gravity, 30.0f);
    EXPECT_EQ(Physics().SceneProperties().Bounce, -3.0f);
    EXPECT_EQ(changes, std::vector<int>{7});

    // Another extension is kept.
    Doc->SavePhysics(Dir.File("ride.dat"));
    EXPECT_TRUE(FileExists(Dir.File("ride.dat")));
    EXPECT_FALSE(FileExists(Dir.File("ride.dat.kex")));
}

TEST_F(PhysicsSettings, OnlyThePlayersBlockLeavesTheSceneAsItWas)
{
    Player().Vehicle().Engine.MaxTorque = 170;
    const std::vector<uint8_t> mine = Stream(Player());
    Player().Vehicle().Engine.MaxTorque = 140;
    KexSceneProperties scene = Physics().SceneProperties();
    scene.Gravity = 20;
    Physics().SetSceneProperties(scene);

    // A block of kind 5 is skipped without a message, and since there is no scene block, gravity
    // stays at 20.
    Doc->LoadPhysics(BlockFile("player.kex", {{1, 2, mine}, {5, 1, {1, 2, 3}}}));
    EXPECT_TRUE(Box.Shown.empty());
    EXPECT_EQ(Player().Vehicle().Engine.MaxTorque, 170.0f);
    EXPECT_EQ(Physics().SceneProperties().Gravity, 20.0f);

    // A player block of another kind, and a scene block of the wrong size, change nothing.
    std::vector<uint8_t> other = mine;
    // Changing the first byte of the player stream makes the loader skip the block silently, and a
    // 39-byte scene block, one byte short of what SceneBytes writes, is skipped too.
    other[0] = 4;
    Player().Vehicle().Engine.MaxTorque = 140;
    Doc->LoadPhysics(BlockFile("other.kex", {{1, 2, other}, {1, 1, std::vector<uint8_t>(39)}}));
    EXPECT_TRUE(Box.Shown.empty());
    EXPECT_EQ(Player().Vehicle().Engine.MaxTorque, 140.0f);
    EXPECT_EQ(Physics().SceneProperties().Gravity, 20.0f);
}

TEST_F(PhysicsSettings, EveryFailureIsReportedAndTheSettingsInForceStay)
{
    // The default settings; their MaxRevs of 10000 is checked after each failed load.
    const std::vector<uint8_t> good = Stream(Player());
    // The engine block starts after the header, one wheel count, four wheels and the
    // chassis: 12 + 4 + 4 x 168 + 256 + 4 + 32 + 12 + 12 + 12 + 12 = 1028.
    constexpr size_t engineAt = 12 + 1028;
    // The four 0xFF bytes read as -1 in a 32-bit signed little-endian integer, which is rejected
    // as block data, the same error that truncation gives.
    std::vector<uint8_t> badEngine = good;
    badEngine[engineAt + 4] = 0xFF; // max revs negative
    badEngine[engineAt + 5] = 0xFF;
    badEngine[engineAt + 6] = 0xFF;
    badEngine[engineAt + 7] = 0xFF;
    // 700 bytes ends before the engine block at 1040, somewhere inside the wheels.
    std::vector<uint8_t> shortBlock(good.begin(), good.begin() + 700);

    // The header and the block header stay intact, but 100 bytes of the promised data are missing,
    // which gives keBlockData.
    const std::string truncated = BlockFile("truncated.kex", {{1, 2, good}});
    {
        std::vector<uint8_t> bytes = ReadWholeFile(truncated);
        bytes.resize(bytes.size() - 100);
        Dir.Write("truncated.kex", bytes);
    }
    // Too short for a header gives keHeaderRead; a header of the wrong kind gives keFileType.
    Dir.Write("notkex.kex", "this is no block file at all");
    Dir.Write("tiny.kex", "KEX");

    const struct
    {
        std::string File;
        std::string Message;
    } cases[] = {
        {Dir.File("tiny.kex"), TKexFileStream::ErrorText(TKexFileStream::keHeaderRead)},
        {Dir.File("notkex.kex"), TKexFileStream::ErrorText(TKexFileStream::keFileType)},
        {truncated, TKexFileStream::ErrorText(TKexFileStream::keBlockData)},
        {BlockFile("engine.kex", {{1, 2, badEngine}}),
         TKexFileStream::ErrorText(TKexFileStream::keBlockData)},
    };
    for (const auto& c : cases)
    {
        Box.Shown.clear();
        Doc->LoadPhysics(c.File);
        EXPECT_EQ(Shown(), std::vector<std::string>{"Error reading the file: " + c.Message})
            << c.File;
        EXPECT_EQ(Player().Vehicle().Engine.MaxRevs, 10000) << c.File;
    }
    // A short player block stops where it ends; nothing past it is taken, and it says nothing.
    Box.Shown.clear();
    Doc->LoadPhysics(BlockFile("short.kex", {{1, 2, shortBlock}}));
    EXPECT_TRUE(Box.Shown.empty());
    // The short block's bytes are a prefix of good, so the values it does hold equal the ones in
    // force, and the stream is unchanged.
    EXPECT_EQ(Stream(Player()), good);

    // A file that is not there, and a folder that is not there, say why.
    Box.Shown.clear();
    Doc->LoadPhysics(Dir.File("missing.kex"));
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Caption, "Error reading the file");
    EXPECT_NE(Box.Shown[0].Text.find("missing.kex"), std::string::npos) << Box.Shown[0].Text;
    Box.Shown.clear();
    // A folder that does not exist makes the write fail, which leaves PhysicsFileError nonzero
    // along with the message.
    Doc->SavePhysics(Dir.File("no/such/folder/ride.kex"));
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Caption, "Error writing physics file");
    EXPECT_NE(Doc->PhysicsFileError, 0);

    // Without a player there is nothing to save or load.
    Doc->ReleaseResources();
    Box.Shown.clear();
    Doc->SavePhysics(Dir.File("ride"));
    Doc->LoadPhysics(Dir.File("ride"));
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{"Can't save physics data: There is a problem with the "
                                        "physics engine so you can't save the physics data.",
                                        "Can't load physics data: The player object has not "
                                        "been initialised so you can't load any physics data."}));
    EXPECT_FALSE(FileExists(Dir.File("ride.kex")));
}

namespace
{
// The scene's block as the file keeps it: the eight values, an empty sink slot, the reserved
// word.
std::vector<uint8_t> SceneBytes(const KexSceneProperties& p)
{
    // Only the bytes before DebugSink are copied, so whatever that field holds never reaches the
    // file, and the zero fill keeps the block at the 40 bytes the loader accepts.
    std::vector<uint8_t> bytes(40, 0);
    std::memcpy(bytes.data(), &p, offsetof(KexSceneProperties, DebugSink));
    return bytes;
}
} // namespace

TEST_F(PhysicsSettings, ValuesBeyondTheOptionsRangesAreBroughtIntoThemAndNamed)
{
    // A file written with values no Options row allows (the ride once hung on such a wheel),
    // beside one changed within its range.
    TKexCustomVehicle& v = Player().Vehicle();
    const std::vector<uint8_t> tame = Stream(Player());
    v.Settings.Wheels[0].Radius = 1e20f;
    v.Settings.Wheels[3].Travel = 1e20f;
    v.Settings.Wheels[1].Lateral.ExtremumSlip = -4;
    v.Settings.Wheels[2].Spring = 30000;
    v.Engine.MaxTorque = 50000;
    v.GearBox.Ratios[0] = 30;
    v.GearBox.ChangeUpRevs = 90000;
    Player().Rider.Mass = 1e9f;
    // The wild values are captured and then the tame ones read back, so the loaded file has to
    // change what is in force.
    const std::vector<uint8_t> wild = Stream(Player());
    TMemoryStream back(tame);
    ASSERT_TRUE(Player().ReadSettings(back));
    KexSceneProperties scene = TKexPhysicsManager::DefaultSceneProperties();
    scene.Gravity = 500;
    // A NaN is not clamped: the value in force, 0.8, is kept, as the message at the load check
    // states.
    scene.StaticFriction = NAN;

    // The messages follow the read order: scene first, then wheels by number from one (Wheels[0]
    // is "Wheel 1", Ratios[0] is "Gear ratio[1]"), then engine, gearbox and rider. Each value goes
    // to its nearest bound, so 500 becomes 100 and -4 becomes 0.
    Doc->LoadPhysics(BlockFile("wild.kex", {{1, 1, SceneBytes(scene)}, {1, 2, wild}}));
    // Out-of-range values are corrected and named but do not count as a file error.
    EXPECT_EQ(Doc->PhysicsFileError, 0);
    EXPECT_EQ(Shown(),
              std::vector<std::string>{
                  "Physics settings out of range: wild.kex holds values outside the ranges the "
                  "physics settings allow; they were brought into range:"
                  "\r\nScene Physics Gravity: 500 lies outside 0 to 100; 100 is used."
                  "\r\nScene Physics Static friction: nan is not a number; 0.8 is kept."
                  "\r\nWheel 1 Radius: 1e+20 lies outside 0 to 10; 10 is used."
                  "\r\nWheel 2 Lat. Extremum Slip: -4 lies outside 0 to 100; 0 is used."
                  "\r\nWheel 4 Travel: 1e+20 lies outside 0 to 10; 10 is used."
                  "\r\nVehicle Physics Max. Engine torque: 50000 lies outside 0 to 10000; 10000 "
                  "is used."
                  "\r\nGearbox Change Up Revs: 90000 lies outside 0 to 20000; 20000 is used."
                  "\r\nGearbox Gear ratio[1]: 30 lies outside 0 to 10; 10 is used."
                  "\r\nRider physics Mass: 1e+09 lies outside 0 to 300; 300 is used."});
    EXPECT_EQ(Physics().SceneProperties().Gravity, 100.0f);
    EXPECT_EQ(Physics().SceneProperties().StaticFriction, 0.8f);
    EXPECT_EQ(v.Settings.Wheels[0].Radius, 10.0f);
    EXPECT_EQ(v.Settings.Wheels[3].Travel, 10.0f);
    EXPECT_EQ(v.Settings.Wheels[1].Lateral.ExtremumSlip, 0.0f);
    EXPECT_EQ(v.Engine.MaxTorque, 10000.0f);
    EXPECT_EQ(v.GearBox.Ratios[0], 10.0f);
    EXPECT_EQ(v.GearBox.ChangeUpRevs, 20000);
    EXPECT_EQ(Player().Rider.Mass, 300.0f);
    // Spring 30000 lies inside its range, so it is kept and not named.
    EXPECT_EQ(v.Settings.Wheels[2].Spring, 30000.0f);

    // Settings within every range say nothing.
    Box.Shown.clear();
    Doc->LoadPhysics(
        BlockFile("tame.kex", {{1, 1, SceneBytes(TKexPhysicsManager::DefaultSceneProperties())},
                               {1, 2, tame}}));
    EXPECT_TRUE(Box.Shown.empty()) << Shown().front();
    EXPECT_EQ(Stream(Player()), tame);
}

TEST_F(PhysicsSettings, ABlockOfKindZeroEndsTheSettings)
{
    Player().Vehicle().Engine.MaxTorque = 170;
    const std::vector<uint8_t> mine = Stream(Player());
    Player().Vehicle().Engine.MaxTorque = 140;
    KexSceneProperties scene = TKexPhysicsManager::DefaultSceneProperties();
    scene.Gravity = 20;

    // Blocks before it are read; nothing after it is.
    Doc->LoadPhysics(BlockFile("ended.kex", {{1, 2, mine}, {0, 0, {}}, {1, 1, SceneBytes(scene)}}));
    EXPECT_TRUE(Box.Shown.empty());
    EXPECT_EQ(Player().Vehicle().Engine.MaxTorque, 170.0f);
    EXPECT_EQ(Physics().SceneProperties().Gravity, 32.0f);
}
