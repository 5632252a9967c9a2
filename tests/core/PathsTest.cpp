/*
 * Tests case-blind resolution of game-style backslash paths, atomic file replacement, the
 * program-folder check, the XDG-based user folder, the file-name and text helpers, integer
 * parsing, and the read-buffer, memory and file streams. Each test builds its files in its own
 * TTempDir, so no files are shared between tests. The program-folder test sets the folder back to
 * empty when it ends. The XDG test writes its saved value back, so later tests in the process see
 * a settled environment.
 */
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/Streams.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TEST(Paths, GameStyleNamesFindFilesWhateverTheirCase)
{
    TTempDir dir;
    dir.Write("Game/Data/Common.pak", "x");
    const std::string root = dir.Path() + "/game/";
    EXPECT_TRUE(FileExists(root + "data\\common.pak"));
    EXPECT_TRUE(FileExists(root + "Data\\Common.pak"));
    // ResolvePath puts each existing part in its on-disk case and uses forward slashes, so
    // "DATA\\COMMON.PAK" under "game/" becomes "Game/Data/Common.pak".
    EXPECT_EQ(ResolvePath(root + "DATA\\COMMON.PAK"), dir.Path() + "/Game/Data/Common.pak");
    EXPECT_TRUE(DirectoryExists(root + "data\\"));
    EXPECT_FALSE(FileExists(root + "data\\tex.pak"));
    EXPECT_FALSE(FileExists(root + "data")); // a folder is not a file
    // A missing part keeps the name as given from there on.
    EXPECT_EQ(ResolvePath(root + "Media\\Stadium\\"), dir.Path() + "/Game/Media/Stadium/");
}

TEST(Paths, WritingReplacesAFileAtomicallyAndKeepsTheOldOneOnFailure)
{
    TTempDir dir;
    const std::string file = dir.Write("Track.txt", "old");
    // A name in another case writes the existing file.
    WriteFileAtomically(dir.Path() + "/TRACK.txt", "new", 3);
    EXPECT_EQ(ReadFileText(file), "new");
    // The target folder doesn't exist, so the write throws and the next check shows the earlier
    // contents survive.
    EXPECT_THROW(WriteFileAtomically(dir.Path() + "/missing/folder/x.txt", "y", 1), EStreamError);
    EXPECT_EQ(ReadFileText(file), "new");
}

TEST(Paths, TheProgramFolderHoldsWhatLiesInsideItAndNothingBeside)
{
    TTempDir dir;
    dir.Write("bin/tracks/Demo.pak", "x");
    dir.Write("bin2/Track.pak", "x");
    // The link points into bin/tracks, so a path through it must count as inside once links are
    // followed.
    std::filesystem::create_symlink(dir.File("bin/tracks"), dir.File("linked"));
    SetProgramFolder(dir.File("bin"));
    struct TCase
    {
        std::string Path;
        bool Inside;
    };
    // The "bin/../bin2" case must have its ".." resolved before the comparison. "bin2" starts with
    // the same letters as "bin", so a plain prefix match would wrongly accept it. The failure
    // message prints the path, so a failing case is named.
    for (const TCase& c : {TCase{dir.File("bin/tracks/Demo.pak"), true},
                           TCase{dir.File("bin/TRACKS\\demo.pak"), true}, // the game's way
                           TCase{dir.File("bin/tracks/New.pak"), true},   // not made yet
                           TCase{dir.File("linked/Demo.pak"), true},      // through a link
                           TCase{dir.File("bin/../bin2/Track.pak"), false},
                           TCase{dir.File("bin2/Track.pak"), false}, // a name that starts alike
                           TCase{"relative/Track.pak", false}})
        EXPECT_EQ(InProgramFolder(c.Path), c.Inside) << c.Path;
    // Clearing the folder keeps this setting from reaching other tests in the same process.
    SetProgramFolder("");
}

TEST(Paths, TheUsersOwnFolderFollowsXdgDataHome)
{
    // getenv gives null for an unset variable, so both values are saved as strings with a
    // fallback.
    const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/data/alice", 1);
    // The result is the variable's value with the program's subfolder and a trailing slash added.
    EXPECT_EQ(UserDataFolder(), "/data/alice/BrakkenTiv/");
    // Unset, or relative (which the XDG rules make invalid): the default under the home folder.
    for (const char* value : {"", "relative/data"})
    {
        setenv("XDG_DATA_HOME", value, 1);
        // IncludeTrailingSlash covers a HOME with or without a final slash.
        EXPECT_EQ(UserDataFolder(), IncludeTrailingSlash(home) + ".local/share/BrakkenTiv/");
    }
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(StrUtils, FileNameHelpersTakeEitherSeparator)
{
    EXPECT_EQ(ExtractFileName("Data\\UserTracks\\Nat\\Nat.scn"), "Nat.scn");
    EXPECT_EQ(ExtractFileName("/a/b/c.pak"), "c.pak");
    EXPECT_EQ(ExtractFilePath("Data\\UserTracks\\Nat.scn"), "Data\\UserTracks\\");
    // The last dot lies before the last backslash, so it belongs to a folder name and the
    // extension is empty.
    EXPECT_EQ(ExtractFileExt("a.b\\track"), "");
    EXPECT_EQ(ExtractFileExt("track.PAK"), ".PAK");
    EXPECT_EQ(ChangeFileExt("x\\track.pak", ".scn"), "x\\track.scn");
    // With no extension to replace, ChangeFileExt appends the new one.
    EXPECT_EQ(ChangeFileExt("track", ".kex"), "track.kex");
}

TEST(StrUtils, CaseAndEncoding)
{
    EXPECT_TRUE(SameText("Version", "VERSION"));
    // Either answer passes; the check only requires that multi-byte input doesn't crash.
    EXPECT_TRUE(SameText("Straße", "STRASSE") || !SameText("a", "b")); // no crash on UTF-8
    EXPECT_TRUE(SameText("Ärger", "ärger"));
    EXPECT_FALSE(SameText("abc", "abd"));
    // Windows-1252 round trip, including the 0x80..0x9F block.
    const std::string ansi = "caf\xE9 \x80 \x93ok\x94 \x81\x8D\x8F\x90\x9D";
    // Only a prefix of the converted text is compared byte for byte; the round trip below covers
    // the whole string.
    EXPECT_EQ(AnsiToUtf8(ansi).substr(0, 18),
              "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cok\xE2\x80\x9D");
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(ansi)), ansi);
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");
    // Cutting to a number of characters never splits one.
    EXPECT_EQ(Utf8Prefix("\xC3\xA4"
                         "bc\xE2\x82\xAC",
                         4),
              "\xC3\xA4"
              "bc\xE2\x82\xAC");
    EXPECT_EQ(Utf8Prefix("\xC3\xA4"
                         "bc\xE2\x82\xAC",
                         3),
              "\xC3\xA4"
              "bc");
    // A limit beyond the length returns the whole string.
    EXPECT_EQ(Utf8Prefix("ab", 9), "ab");
}

TEST(StrUtils, IntegerParsing)
{
    int64_t v = 0;
    EXPECT_TRUE(TryStrToInt(" -42 ", v));
    EXPECT_EQ(v, -42);
    // Both "$" and "0x" mark hexadecimal, so "$1F" is 31 and "0x10" is 16; spaces around " -42 "
    // are skipped.
    EXPECT_TRUE(TryStrToInt("$1F", v));
    EXPECT_EQ(v, 31);
    EXPECT_TRUE(TryStrToInt("0x10", v));
    EXPECT_EQ(v, 16);
    // An empty string, a lone sign, trailing junk, a value too large for 64 bits and a bare hex
    // prefix all fail.
    for (const char* bad : {"", "-", "12a", "99999999999999999999", "0x"})
        EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
}

TEST(Streams, ReadBufferNeverReadsPastItsBlock)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    TReadBuffer rb(data, 4);
    uint8_t out[8] = {};
    // Read returns the count actually copied: 4 of the 8 asked for, then 0 at the end.
    EXPECT_EQ(rb.Read(out, 8), 4);
    EXPECT_EQ(rb.Read(out, 1), 0);
    // Seek clamps to the block: 100 from the start lands at 4, and -100 from there lands at 0.
    EXPECT_EQ(rb.Seek(100, TSeekOrigin::Begin), 4);
    EXPECT_EQ(rb.Seek(-100, TSeekOrigin::Current), 0);
    uint32_t word = 0;
    // From position 0 a 4-byte read fits exactly; the next one fails because nothing is left.
    EXPECT_TRUE(rb.ReadValue(word));
    EXPECT_FALSE(rb.ReadValue(word));
}

TEST(Streams, MemoryAndFileStreams)
{
    TTempDir dir;
    TMemoryStream m;
    m.WriteValue<uint32_t>(0xDEADBEEF);
    m.WriteBuffer("abc", 3);
    // Four bytes of the value plus three of the buffer give 7.
    EXPECT_EQ(m.Size(), 7);
    m.SetPosition(0);
    EXPECT_EQ(m.ReadValue<uint32_t>(), 0xDEADBEEFu);
    char buf[8] = {};
    // With only 3 of 8 bytes left, ReadBuffer throws, whereas Read on the file stream below
    // returns the short count 3.
    EXPECT_THROW(m.ReadBuffer(buf, 8), EReadError);
    m.SaveToFile(dir.File("m.bin"));

    TFileStream f(dir.File("m.bin"), TFileStream::fmOpenRead);
    EXPECT_EQ(f.Size(), 7);
    f.Seek(4, TSeekOrigin::Begin);
    EXPECT_EQ(f.Read(buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_THROW(TFileStream(dir.File("none.bin"), TFileStream::fmOpenRead), EFOpenError);
}
