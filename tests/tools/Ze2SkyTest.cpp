/*
 * Tests ze2 cub info on sky files built with WriteSkyFile, both loose and inside a package. The
 * file built here holds four texture records: the third has a zeroed 16-byte header, and the other
 * three are valid. The report lists only the valid records, under their record index, so index 2
 * is skipped. Short files, packages without a sky, missing files and bad usage are checked at the
 * end.
 */
#include "TestUtil.h"
#include "model/HovSky.h"

#include <gtest/gtest.h>

namespace
{
// u alternates between 0 and 128, and v steps by 40 every two points; colour i is 0x102030 times
// i. For 4 points this gives (0,0), (128,0), (0,40), (128,40).
TSkyTextureRecord Strip(size_t points)
{
    TSkyTextureRecord r;
    for (size_t i = 0; i < points; ++i)
    {
        r.Points.emplace_back(uint8_t(i % 2 * 128), uint8_t(i / 2 * 40));
        r.Colours.push_back(uint32_t(0x102030 * i));
    }
    return r;
}
} // namespace

TEST(Ze2Sky, CubInfo)
{
    TTempDir dir;
    std::vector<uint8_t> bytes = WriteSkyFile({Strip(4), Strip(2)});
    // A record with wrong header values leaves its quad untextured.
    bytes.insert(bytes.end(), 16, 0);
    const std::vector<uint8_t> last = WriteSkyFile({Strip(7)});
    // Only the part after the header of the second file is appended, so its Strip(7) reads as the
    // fourth record.
    bytes.insert(bytes.end(), last.begin() + THovSky::HeaderSize, last.end());
    const std::string cub = dir.Write("sky.cub", bytes);

    const std::string expected = "quads\t80\ntextures\t3\ntexture\t0\t128x128\t4\n"
                                 "texture\t1\t128x128\t2\ntexture\t3\t128x128\t7\n";
    TRunResult r = RunZe2({"cub", "info", cub});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);

    // In a package: the first entry with ".cub" in its name.
    const std::string pak = dir.File("track.pak");
    ASSERT_EQ(
        RunZe2({"pak", "create", pak, "Data\\a.txt=" + cub, "Data\\sky\\t.cub=" + cub}).ExitCode,
        0);
    r = RunZe2({"cub", "info", pak});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);

    // Shorter than the header, a package without a sky, a missing file, bad usage.
    const std::string stub = dir.Write("stub.cub", std::vector<uint8_t>(40, 1));
    r = RunZe2({"cub", "info", stub});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("shorter than its header"), std::string::npos) << r.Err;
    const std::string noSky = dir.File("nosky.pak");
    ASSERT_EQ(RunZe2({"pak", "create", noSky, "Data\\a.txt=" + stub}).ExitCode, 0);
    r = RunZe2({"cub", "info", noSky});
    EXPECT_EQ(r.ExitCode, 1);
    // A package with no ".cub" entry exits with 1.
    EXPECT_NE(r.Err.find("no sky file"), std::string::npos) << r.Err;
    EXPECT_EQ(RunZe2({"cub", "info", dir.File("missing.cub")}).ExitCode, 1);
    EXPECT_EQ(RunZe2({"cub", "info"}).ExitCode, 2);
}
