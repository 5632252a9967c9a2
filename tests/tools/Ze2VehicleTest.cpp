// ze2 vehicle drive over a sample track's physics scene, and ze2 physics save / load.
#include "TestUtil.h"

#include "core/Paths.h"
#include "core/StrUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

namespace
{
// One parsed line of drive output: time, position, speed, and gear and revs as integers.
struct TDriveLine
{
    float T = 0, X = 0, Y = 0, Z = 0, Speed = 0;
    int Gear = 0, Revs = 0;
};

// Sample tracks are looked up in the tracks folder next to the ze2 binary.
std::string SampleTrack(const char* name)
{
    return ExtractFilePath(ZE2_BINARY) + "tracks/" + name;
}

// The lines of a drive and its collision count.
std::vector<TDriveLine> Parse(const std::string& out, int& collisions)
{
    std::vector<TDriveLine> lines;
    std::istringstream in(out);
    std::string line;
    // -1 is left in collisions when the output has no collisions line.
    collisions = -1;
    while (std::getline(in, line))
    {
        TDriveLine d;
        // The collisions line is used and skipped; every other line must give all seven fields,
        // and one that does not is still kept, with zeros in the fields it missed.
        if (std::sscanf(line.c_str(), "collisions\t%d", &collisions) == 1)
            continue;
        // The format is time, tab, x,y,z separated by commas, then speed, gear and revs separated
        // by tabs.
        EXPECT_EQ(std::sscanf(line.c_str(), "%f\t%f,%f,%f\t%f\t%d\t%d", &d.T, &d.X, &d.Y, &d.Z,
                              &d.Speed, &d.Gear, &d.Revs),
                  7)
            << line;
        lines.push_back(d);
    }
    return lines;
}

TEST(Ze2Vehicle, DrivesOverTheTrackFromItsCentreAndBrakes)
{
    const TRunResult run = RunZe2({"vehicle", "drive", SampleTrack("kexTestNat.pak"), "--seconds",
                                   "6", "--throttle", "0.8", "--brake-after", "4"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    int collisions = 0;
    const std::vector<TDriveLine> lines = Parse(run.Out, collisions);
    // Six seconds at one line every half second gives 12 lines; index i is at time 0.5*(i+1), so
    // index 1 is 1.0 s, index 7 is 4.0 s and index 11 is 6.0 s.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_FLOAT_EQ(lines[0].T, 0.5f);
    EXPECT_FLOAT_EQ(lines[11].T, 6.0f);
    EXPECT_GE(collisions, 0);
    // Placed at the terrain's centre (the natural sample is 4.5 x 512 on a side), driven
    // forward along +z in gear, then braked to a stop.
    EXPECT_NEAR(lines[0].X, 1152.0f, 1.0f);
    // Between 1.0 s and 4.0 s, the time of --brake-after, the vehicle gains more than 10 in z.
    EXPECT_GT(lines[7].Z, lines[1].Z + 10.0f);
    EXPECT_GT(lines[7].Speed, 5.0f);
    EXPECT_GE(lines[7].Gear, 1);
    // After two seconds of braking, from 4.0 s to 6.0 s, the speed is nearly zero.
    EXPECT_LT(lines[11].Speed, 0.5f);

    // A manual gearbox stays in first.
    const TRunResult manual = RunZe2({"vehicle", "drive", SampleTrack("kexTestSX.pak"), "--seconds",
                                      "3", "--throttle", "1", "--manual"});
    ASSERT_EQ(manual.ExitCode, 0) << manual.Err;
    for (const TDriveLine& d : Parse(manual.Out, collisions))
        EXPECT_LE(d.Gear, 1);

    // A drive without --throttle is a usage error, and so is a throttle of 2.
    EXPECT_EQ(RunZe2({"vehicle", "drive", SampleTrack("kexTestSX.pak"), "--seconds", "3"}).ExitCode,
              2);
    EXPECT_EQ(RunZe2({"vehicle", "drive", SampleTrack("kexTestSX.pak"), "--seconds", "3",
                      "--throttle", "2"})
                  .ExitCode,
              2);
    // A track that cannot be opened gives exit code 1, not the usage code 2.
    EXPECT_EQ(RunZe2({"vehicle", "drive", "/nonexistent.pak", "--seconds", "1", "--throttle", "1"})
                  .ExitCode,
              1);
}

TEST(Ze2Vehicle, PhysicsFilesSaveAndLoad)
{
    TTempDir dir;
    // The saved file gets a .kex extension added to the given name.
    ASSERT_EQ(RunZe2({"physics", "save", dir.File("mine")}).ExitCode, 0);
    ASSERT_TRUE(FileExists(dir.File("mine.kex")));
    const TRunResult load = RunZe2({"physics", "load", dir.File("mine.kex")});
    ASSERT_EQ(load.ExitCode, 0) << load.Err;
    // Each key and value must appear somewhere in the output; their order is not checked.
    for (const char* line :
         {"gravity\t32\n", "scale\t0.3048\n", "wheels\t4\n", "wheel0name\twheelleftfront\n",
          "maxrevs\t10000\n", "gears\t0.342857,0.516129,0.678571,0.846154,1\n", "ridermass\t70\n"})
        EXPECT_NE(load.Out.find(line), std::string::npos) << line;

    // A three-byte file is too short for the header, so loading fails with exit code 1.
    dir.Write("broken.kex", "KEX");
    const TRunResult broken = RunZe2({"physics", "load", dir.File("broken.kex")});
    EXPECT_EQ(broken.ExitCode, 1);
    EXPECT_NE(broken.Err.find("error reading the header."), std::string::npos) << broken.Err;
}
} // namespace

namespace
{
TEST(Ze2Ride, RidesTheDocumentsLoopWithScriptedControls)
{
    const TRunResult run = RunZe2({"ride", SampleTrack("kexTestSX.pak"), "--seconds", "3",
                                   "--throttle", "1", "--frame-ms", "20"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::istringstream in(run.Out);
    std::string line;
    std::vector<std::array<float, 8>> rows; // t, x, y, z, speed, gear, revs, fps
    // rfind(..., 0) == 0 tests for an "end" prefix; rows are read until the first such line.
    while (std::getline(in, line) && line.rfind("end", 0) != 0)
    {
        std::array<float, 8> r{};
        // All eight fields are read as floats, so gear, revs and fps are compared as float values.
        ASSERT_EQ(std::sscanf(line.c_str(), "%f\t%f,%f,%f\t%f\t%f\t%f\t%f", &r[0], &r[1], &r[2],
                              &r[3], &r[4], &r[5], &r[6], &r[7]),
                  8)
            << line;
        rows.push_back(r);
    }
    EXPECT_EQ(line, "end\ttime");
    // The physics' progress lines (its start, the meshes it lets go) stay out of stderr.
    for (const char* chatter : {"Messages working?", "Destroying mesh..", "mesh.."})
        EXPECT_EQ(run.Err.find(chatter), std::string::npos) << run.Err;
    // Three seconds give one row a second, and the first row falls within one 20 ms frame of 1.0
    // s.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(rows[0][0], 1.0f, 0.021f);
    EXPECT_GT(rows[2][3], rows[0][3] + 5.0f); // forward along +z
    EXPECT_GE(rows[2][5], 1.0f);              // in gear
    // 1000 ms / 20 ms a frame = 50 frames a second.
    EXPECT_EQ(rows[2][7], 50.0f);             // frames of 20 ms

    // A ride without --seconds, or with a frame time of 0, is a usage error.
    EXPECT_EQ(RunZe2({"ride", SampleTrack("kexTestSX.pak")}).ExitCode, 2);
    EXPECT_EQ(RunZe2({"ride", SampleTrack("kexTestSX.pak"), "--seconds", "1", "--frame-ms", "0"})
                  .ExitCode,
              2);
}
} // namespace
