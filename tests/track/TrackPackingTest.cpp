/*
 * Tests the track packing helpers on packages held in memory. They cover how the track name and
 * folder come from a package path, and which entries a rename touches. They also check that a too
 * long name is refused as a whole, that stale particle and collision entries are removed, and the
 * exact text of the terrain material. Each test builds a package, runs one helper, then compares
 * the entry names in index order or the stored bytes.
 */
#include "track/TrackPacking.h"

#include "archive/HovFolder.h"
#include "core/Streams.h"
#include "platform/MessageBoxService.h"

#include <gtest/gtest.h>

namespace
{

// Each entry's content is its own name. A failed add is reported with that name, but the package
// is still returned so the test can go on.
std::unique_ptr<THovFolder> PackageWith(const std::vector<std::string>& names)
{
    auto package = THovFolder::CreateEmpty("test.pak");
    for (const std::string& name : names)
    {
        TMemoryStream bytes;
        bytes.WriteBuffer(name.data(), int64_t(name.size()));
        EXPECT_TRUE(package->AddOrReplace(name, &bytes)) << name;
    }
    return package;
}

// Names come back in index order, so comparisons also check that renames and removals keep the
// remaining entries in place.
std::vector<std::string> Names(const TVirtualFolder& package)
{
    std::vector<std::string> names;
    for (int i = 0; i < package.Count(); ++i)
        names.push_back(package.EntryName(i));
    return names;
}

TEST(TrackPacking, NewNameAndTrackDirFollowThePackageFileName)
{
    // As these cases show, spaces become underscores, and the extension is dropped whatever its
    // case or path separator.
    EXPECT_EQ(trackpack::NewName("/home/me/Tracks/My Track.pak"), "My_Track");
    EXPECT_EQ(trackpack::NewName("C:\\Game\\Data\\UserTracks\\hills.PAK"), "hills");
    EXPECT_EQ(trackpack::TrackDir("My_Track"), "Data\\UserTracks\\My_Track\\");
}

TEST(TrackPacking, RenameTouchesOnlyTheTrackNameAsAFileOrFolder)
{
    const struct
    {
        const char* Before;
        const char* After;
    } cases[] = {
        {"Data\\UserTracks\\OldName\\OldName.scn", "Data\\UserTracks\\My_Track\\My_Track.scn"},
        {"Data\\UserTracks\\oldname\\OLDNAME.dx.trn",
         "Data\\UserTracks\\My_Track\\My_Track.dx.trn"},
        {"Data\\UserTracks\\OldName\\OldName_d.dxt", "Data\\UserTracks\\My_Track\\My_Track_d.dxt"},
        {"Data\\MST\\Env\\OldName.mst", "Data\\MST\\Env\\My_Track.mst"},
        {"Data\\Tex\\OldName_x.dds", "Data\\Tex\\OldName_x.dds"},
        {"Data\\Geo\\OldNameBarn.dxg", "Data\\Geo\\OldNameBarn.dxg"},
        {"OldName.scn", "OldName.scn"},
    };
    std::vector<std::string> before, after;
    for (const auto& c : cases)
    {
        // The cases show the match ignores case. Names in the user track folder and in
        // Data\MST\Env are renamed. Names elsewhere or at the root stay, even when they begin with
        // the old name.
        EXPECT_EQ(trackpack::RenamedEntry(c.Before, "OldName", "My_Track"), c.After) << c.Before;
        before.push_back(c.Before);
        after.push_back(c.After);
    }
    auto package = PackageWith(before);
    TScriptedMsgBox box;
    ASSERT_TRUE(trackpack::RenameTrackEntries(*package, "OldName", "My_Track", box));
    EXPECT_EQ(Names(*package), after);
    // A successful rename shows no message.
    EXPECT_TRUE(box.Shown.empty());
}

TEST(TrackPacking, RenameRefusesNamesOverTheLimitAndChangesNothing)
{
    // "Data\UserTracks\" is 16 characters, the folder and file names each n + 1 more and the
    // extension 4: a name of n characters gives 16 + 2 (n + 1) + 4 - 1 = 2n + 21.
    for (const int n : {39, 40})
    {
        const std::string name(size_t(n), 'n');
        auto package = PackageWith({"Data\\UserTracks\\t\\t.scn", "Data\\UserTracks\\t\\t.toy"});
        const std::vector<std::string> original = Names(*package);
        TScriptedMsgBox box;
        const bool renamed = trackpack::RenameTrackEntries(*package, "t", name, box);
        // n = 39 gives 99 characters and must pass; n = 40 gives 101 and must be refused.
        if (2 * n + 21 <= 99)
        {
            EXPECT_TRUE(renamed);
            EXPECT_EQ(package->EntryName(0), "Data\\UserTracks\\" + name + "\\" + name + ".scn");
        }
        else
        {
            EXPECT_FALSE(renamed);
            // The refusal is all or nothing: no entry changes, not even one that would still fit.
            EXPECT_EQ(Names(*package), original);
            ASSERT_EQ(box.Shown.size(), 1u);
            EXPECT_EQ(box.Shown[0].Caption, "Track name is too long");
            // The text runs straight into the offending entry name with no space, here the .scn
            // entry.
            EXPECT_EQ(box.Shown[0].Text,
                      "One of the pak filenames is too long for the PAK file please use a "
                      "shorter filename.Data\\UserTracks\\" +
                          name + "\\" + name + ".scn");
        }
    }
}

TEST(TrackPacking, StaleParticleAndCollisionEntriesGo)
{
    auto package =
        PackageWith({"Data\\Part\\dust.prt", "Data\\Part\\dust.dxm", "Data\\Part\\dust.dxt",
                     "Data\\Part\\dust_gpu.prt", "Data\\Part\\dust_gpu.dxm",
                     "Data\\Part\\smoke.dxt", "Data\\Col\\barn.col", "Data\\Col\\Anim\\door.COL",
                     "Data\\Col\\fence.COL", "Data\\Col\\notes.colx"});
    trackpack::RemoveParticleEntries(*package);
    trackpack::RemoveCollisionEntries(*package);
    // dust.dxt goes while smoke.dxt stays. Only the .col files directly in Data\Col go; the
    // subfolder one and .colx stay.
    EXPECT_EQ(Names(*package),
              (std::vector<std::string>{"Data\\Part\\smoke.dxt", "Data\\Col\\Anim\\door.COL",
                                        "Data\\Col\\notes.colx"}));
}

TEST(TrackPacking, TerrainMaterialIsStoredAsCrLfText)
{
    auto package = THovFolder::CreateEmpty("test.pak");
    ASSERT_TRUE(trackpack::WriteTerrainMaterial(*package, "Data\\UserTracks\\t\\", nullptr));
    // The lower case lookup finds the entry written under mixed case.
    const int at = package->IndexOfName("data\\usertracks\\t\\terrainlod.dxm");
    ASSERT_GE(at, 0);
    auto stream = package->ExtractEntry(at);
    const std::string text(stream->Bytes().begin(), stream->Bytes().end());
    // 50 characters are exactly the first three lines with their CRLFs: 11 + 23 + 16.
    EXPECT_EQ(text.substr(0, 50), "[General]\r\nTotalShaderPasses = 1\r\n[ShaderPass_1]\r\n");
    // 51 characters are the last two lines, 26 + 25, so the text ends with CRLF.
    EXPECT_EQ(text.substr(text.size() - 51),
              "ALPHABLENDENABLE = FALSE\r\nALPHATESTENABLE = FALSE\r\n");
    // 24 line feeds means 24 lines, each ended.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
}

} // namespace
