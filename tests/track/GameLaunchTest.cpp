// Testing a track in the game: a stand-in game (a script that writes down its folder and
// arguments and ends with the code it is told) started as the test-in-game button does.
#include "TrackFixture.h"

#include "archive/HovFolder.h"
#include "platform/RegistryStore.h"
#include "platform/WukOptions.h"
#include "scene/HovScene.h"
#include "track/TrackEdits.h"

#include <cstdlib>
#include <filesystem>

namespace
{
class GameLaunch : public TrackFixture
{
protected:
    void SetUp() override
    {
        SetRegistryFile(Dir.File("registry"));
        // Game ends with a slash so that Game + "hovrax.exe" and Game + "args.txt" join without
        // one, and so that parent_path() at the launch check strips only that slash, leaving the
        // folder that pwd prints.
        Game = Dir.MakeDir("My Game") + "/";
        Dir.MakeDir("My Game/Data");
        // A package with one three-byte entry, entry.dxg, is saved at the path it was created for,
        // and it is in place before FindGame is asserted.
        auto common = THovFolder::CreateEmpty(Game + "Data/Common.pak");
        TMemoryStream bytes(std::vector<uint8_t>{1, 2, 3});
        common->AddOrReplace("entry.dxg", &bytes);
        common->SaveAs(Game + "Data/Common.pak");
        // The stand-in game: its folder, then each argument on a line; the exit code from
        // GAME_EXIT.
        const std::string script =
            Dir.Write("My Game/hovrax.exe", std::string("#!/bin/sh\n"
                                                        "pwd > \"$(dirname \"$0\")/args.txt\"\n"
                                                        "for a in \"$@\"; do printf '%s\\n' "
                                                        "\"$a\" >> \"$(dirname \"$0\")/args.txt\"; "
                                                        "done\n"
                                                        "exit ${GAME_EXIT:-1}\n"));
        // owner_all gives the owner read, write and execute; without the execute bit the script
        // could not be started as a program.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // The install path is written to the registry file set above, before FindGame is asserted,
        // so the lookup can find this folder.
        Registry().WriteString(THOVTrackType::GameInstallKey, "Path", Game);
        Track = MakeTrack("Mud Bowl é.pak");
        ASSERT_TRUE(Doc->FindGame());
        ASSERT_EQ(Doc->OpenTrack(Track), 0);
        // Messages shown while opening the track are dropped so that each test counts only its
        // own.
        Box.Shown.clear();
    }
    // GAME_EXIT lives in this process's environment and would outlast the test; unset, the script
    // falls back to exit 1.
    void TearDown() override { unsetenv("GAME_EXIT"); }

    // Splits args.txt at each newline; "a\nb\n" gives {"a", "b"}. Text after the last newline
    // would be dropped, but the script ends every line with one.
    std::vector<std::string> Recorded() const
    {
        std::vector<std::string> lines;
        std::string text = ReadFileText(Game + "args.txt");
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    std::string Game;
    std::string Track;
};
} // namespace

TEST_F(GameLaunch, TheGameStartsInItsFolderOnTheTrackAndOnlyABadEndIsReported)
{
    struct TCase
    {
        const char* Exit;
        std::string Message; // empty: none
    };
    // Exit 1 is the only case with no message; 0 and 200 are both reported, with the code shown in
    // hex and in decimal, as 200 gives 0xC8.
    for (const TCase& c : {TCase{"1", ""}, TCase{"0", "Hov didn't close properly, error[0x00]:0"},
                           TCase{"200", "Hov didn't close properly, error[0xC8]:200"}})
    {
        SCOPED_TRACE(c.Exit);
        // The last argument, 1, overwrites any earlier value; the launched script inherits the
        // environment and so ends with this code.
        setenv("GAME_EXIT", c.Exit, 1);
        Box.Shown.clear();
        ASSERT_TRUE(Doc->LaunchGame());
        // The track's name with its blank and its accent arrives as one argument.
        const std::vector<std::string> recorded = Recorded();
        ASSERT_EQ(recorded.size(), 2u);
        EXPECT_EQ(std::filesystem::path(recorded[0]), std::filesystem::path(Game).parent_path());
        EXPECT_EQ(recorded[1], "Mud Bowl é");
        EXPECT_EQ(Doc->LastGameExitCode, std::atoi(c.Exit));
        if (c.Message.empty())
            EXPECT_TRUE(Box.Shown.empty());
        else
        {
            ASSERT_EQ(Box.Shown.size(), 1u);
            EXPECT_EQ(Box.Shown[0].Text, c.Message);
            EXPECT_EQ(Box.Shown[0].Caption, "Hov Error");
        }
    }
    // Codes wider than one byte keep all their hex digits, while small ones are padded to two, as
    // 0x00 and 0x03 show.
    EXPECT_EQ(THOVTrackType::GameExitText(3221225477u),
              "Hov didn't close properly, error[0xC0000005]:3221225477");
}

TEST_F(GameLaunch, AModifiedTrackIsOfferedForPackingAndALauncherGoesFirst)
{
    // Renaming the scene through Execute leaves the document modified, which is what makes
    // LaunchGame ask about packing.
    ASSERT_TRUE(Doc->Execute(TrackEdits::EditScene("Rename",
                                                   [](THOVScene& s)
                                                   {
                                                       s.SceneName = "Changed";
                                                       return true;
                                                   })));
    // The package's write time shows whether LaunchGame packed it: unchanged after No, changed
    // after Yes.
    const auto written = std::filesystem::last_write_time(Track);
    // No: the game runs on the package as it was packed last.
    Box.Answers.push_back(false);
    ASSERT_TRUE(Doc->LaunchGame());
    ASSERT_FALSE(Box.Shown.empty());
    EXPECT_EQ(Box.Shown[0].Caption, "Test Track");
    EXPECT_EQ(std::filesystem::last_write_time(Track), written);
    EXPECT_TRUE(Doc->IsModified());

    // Through a launcher: its words first, then the program and the track.
    Services.Options().WriteString(THOVTrackType::GameLauncherKey, THOVTrackType::GameSection,
                                   "/usr/bin/env GAME_EXIT=1");
    const std::vector<std::string> argv = Doc->GameCommandLine();
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(argv[0], "/usr/bin/env");
    EXPECT_EQ(argv[1], "GAME_EXIT=1");
    EXPECT_EQ(argv[2], Game + "hovrax.exe");
    EXPECT_EQ(argv[3], "Mud Bowl é");
    // Yes packs first; the game then ends cleanly.
    setenv("GAME_EXIT", "7", 1);
    Box.Shown.clear();
    Box.Answers.push_back(true);
    ASSERT_TRUE(Doc->LaunchGame());
    EXPECT_NE(std::filesystem::last_write_time(Track), written);
    EXPECT_FALSE(Doc->IsModified());
    EXPECT_EQ(Doc->LastGameExitCode, 1);
    ASSERT_EQ(Box.Shown.size(), 1u); // the question only
}

TEST_F(GameLaunch, Ze2LaunchesAsTheButtonDoes)
{
    setenv("GAME_EXIT", "1", 1);
    const std::vector<std::string> env = {"BRAKKENTIV_REGISTRY=" + Dir.File("registry")};
    // The registry file is passed through BRAKKENTIV_REGISTRY; the output has a tab-separated
    // "command" line followed by an "exit" line. A game exit of 1 gives a command exit of 0, while
    // 3 gives 1 plus the message on stderr.
    TRunResult r = RunZe2({"game", "launch", Track}, env);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "command\t" + Game + "hovrax.exe\tMud Bowl é\nexit\t1\n");
    setenv("GAME_EXIT", "3", 1);
    r = RunZe2({"game", "launch", Track}, env);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("Hov didn't close properly, error[0x03]:3"), std::string::npos) << r.Err;
    // Without the game: said so, exit 1.
    r = RunZe2({"game", "launch", Track}, {"BRAKKENTIV_REGISTRY=" + Dir.File("none")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("the game was not found"), std::string::npos) << r.Err;
}
