/*
 * Runs the ze2 tool's track commands through RunZe2 and checks exit codes, stdout lines and the
 * packages they leave on disk. Lines and Has turn stdout into exact whole lines, so tests match
 * full output lines without caring about their order. The first test chains new, info and pack on
 * one package: each step reads what the step before wrote. The second test separates load failures
 * (exit code 1, a negative result line, nothing written) from argument errors (exit code 2). The
 * third checks that samples are written into a tracks subfolder.
 */
#include "TestUtil.h"
#include "archive/HovFolder.h"
#include "core/Paths.h"

#include <gtest/gtest.h>

namespace
{
// Splits on '\n' and keeps only text that ends with a newline, so "a\nb" gives {"a"}, "a\n" gives
// {"a"}, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

// Matches a whole line exactly, so the leading spaces in nested lines such as "  Saving terrain"
// must be given.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

TEST(Ze2Track, NewInfoAndPack)
{
    TTempDir dir;
    const std::string made = dir.File("Made.pak");
    TRunResult r = RunZe2(
        {"track", "new", made, "--tiles", "3", "--max", "80", "--grid", "2", "--base", "10"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<std::string> out = Lines(r.Out);
    EXPECT_TRUE(Has(out, "Saving track"));
    EXPECT_TRUE(Has(out, "  Saving terrain"));
    EXPECT_TRUE(Has(out, "Saving track done"));
    // A result of 0 or more means the saved package holds the terrain entry, in a folder named
    // after the file's base name.
    EXPECT_GE(
        THovFolder::CreateFromFile(made, false)->IndexOfName("Data\\UserTracks\\Made\\Made.dx.trn"),
        0);

    r = RunZe2({"track", "info", made});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    out = Lines(r.Out);
    ASSERT_FALSE(out.empty());
    // info ends with a tab-separated result line; 0 goes with exit code 0 here.
    EXPECT_EQ(out.back(), "result\t0");
    EXPECT_TRUE(Has(out, "Loading track: Made.pak"));
    EXPECT_TRUE(Has(out, "  Loading Terrain"));
    EXPECT_TRUE(Has(out, "Track done"));

    // The target name has a space, and the entry path below expects it written with an underscore,
    // "My_Track".
    r = RunZe2({"track", "pack", made, dir.File("My Track.pak")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(Lines(r.Out).back(), "Saving track done");
    EXPECT_GE(THovFolder::CreateFromFile(dir.File("My Track.pak"), false)
                  ->IndexOfName("Data\\UserTracks\\My_Track\\My_Track.scn"),
              0);
}

TEST(Ze2Track, FailuresAndUsage)
{
    TTempDir dir;
    // A file of 64 identical bytes that does not load as a package.
    const std::string junk = dir.Write("junk.pak", std::string(64, '\x7F'));
    TRunResult r = RunZe2({"track", "info", junk});
    EXPECT_EQ(r.ExitCode, 1);
    // A load failure gives exit code 1, with a negative code on the closing result line.
    EXPECT_EQ(Lines(r.Out).back(), "result\t-3");
    EXPECT_NE(r.Err.find("There was a problem loading the track.\nError in the PAK file."),
              std::string::npos)
        << r.Err;
    r = RunZe2({"track", "pack", junk, dir.File("out.pak")});
    EXPECT_EQ(r.ExitCode, 1);
    // A pack that fails to load its source creates no output file.
    EXPECT_FALSE(FileExists(dir.File("out.pak")));

    // Each argument set is rejected as a usage error (exit code 2); the last argument is printed
    // to tell the failing case apart.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"track", "info"},
          {"track", "new", dir.File("n.pak"), "--tiles", "8"},
          {"track", "new", dir.File("n.pak"), "--base", "deep"},
          {"track", "new", dir.File("n.pak"), "--max", "0.5"}})
        EXPECT_EQ(RunZe2(args).ExitCode, 2) << args.back();
    // None of the rejected new runs got far enough to create the package.
    EXPECT_FALSE(FileExists(dir.File("n.pak")));
}

TEST(Ze2Track, SamplesAreWrittenIntoTheTracksFolder)
{
    TTempDir dir;
    const TRunResult r = RunZe2({"samples", dir.Path()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(FileExists(dir.File("tracks/kexTestNat.pak")));
    EXPECT_TRUE(FileExists(dir.File("tracks/kexTestSX.pak")));
}
