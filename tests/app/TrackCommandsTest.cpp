// The track commands over a document of their own, without the main window: opening, the
// offer to save a changed track, packing, and where a demo track's pack goes.
#include "app/TrackCommands.h"
#include "archive/HovFolder.h"
#include "core/Paths.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "platform/MostRecentlyUsed.h"
#include "platform/RegistryStore.h"
#include "scene/HovScene.h"
#include "track/CustomTrackType.h"
#include "track/HovTrackType.h"
#include "track/Services.h"
#include "track/TrackEdits.h"

#include "TestUtil.h"
#include "app/ScriptedServices.h"

#include <QAction>
#include <gtest/gtest.h>

#include <filesystem>

namespace
{
class TrackCommandsTest : public ::testing::Test
{
protected:
    TrackCommandsTest()
    {
        SetGameMissing(true);
        Services.CreateManagers();
        Doc.Initialise(nullptr, nullptr);
        TTrackCommandsContext context;
        context.Document = &Doc;
        context.MsgBox = &Box;
        context.Dialogs = &Files;
        context.RecentFiles = &Recent;
        context.TrackClosing = [this] { Events.push_back("closing"); };
        context.TrackOpened = [this](bool open) { Events.push_back(open ? "open" : "not open"); };
        context.RefreshAfterOpen = [this] { Events.push_back("refresh"); };
        Commands.SetContext(context);
        Commands.SetActions({&Open, &Pack, &New});
    }
    ~TrackCommandsTest() override
    {
        Doc.Finalise();
        SetGameMissing(WasMissing);
    }
    // A copy of the program folder's sample track in the test's folder; empty without one.
    std::string Sample(const std::string& name) { return CopySampleTrack(Dir, name); }
    void Change()
    {
        ASSERT_TRUE(Doc.Execute(TrackEdits::EditScene("Rename",
                                                      [](THOVScene& s)
                                                      {
                                                          s.SceneName = "Mine";
                                                          return true;
                                                      })));
        ASSERT_TRUE(Doc.IsModified());
    }

    bool WasMissing = GameMissing();
    TTempDir Dir;
    TRegistryStore Store{Dir.File("registry")};
    TMostRecentlyUsed Recent{10, TMostRecentlyUsed::DefaultKey, &Store};
    TScriptedMsgBox Box;
    TScriptedFileDialogs Files;
    TServices Services{ScriptedServiceSetup(Box, Files)};
    THOVTrackType Doc{Services};
    QAction Open{"Open"}, Pack{"Pack"}, New{"New"};
    TTrackCommands Commands;
    std::vector<std::string> Events;
};
} // namespace

TEST_F(TrackCommandsTest, AnOpenTellsTheWindowAndATrackThatFailsIsReported)
{
    const std::string track = Sample("kexTestNat.pak");
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    EXPECT_FALSE(Pack.isEnabled());
    ASSERT_TRUE(Commands.OpenTrackFile(track));
    EXPECT_EQ(Events, (std::vector<std::string>{"closing", "open", "refresh"}));
    EXPECT_TRUE(Pack.isEnabled());
    ASSERT_FALSE(Recent.Entries().empty());
    EXPECT_EQ(Recent.Entries().front().Path, ResolvePath(track));
    EXPECT_NE(Commands.Title().find("["), std::string::npos);
    EXPECT_EQ(Commands.Title().back(), ']'); // no changes yet

    // A damaged package closes the track that was open and says why.
    Events.clear();
    const std::string bad = Dir.Write("work/bad.pak", std::string(64, 'x'));
    EXPECT_FALSE(Commands.OpenTrackFile(bad));
    EXPECT_EQ(Events, (std::vector<std::string>{"closing", "not open", "refresh"}));
    ASSERT_FALSE(Box.Shown.empty());
    EXPECT_EQ(Box.Shown.back().Caption, "Track load error.");
    EXPECT_FALSE(Pack.isEnabled());
    EXPECT_EQ(Recent.Entries().front().Path, ResolvePath(track));
    EXPECT_EQ(Commands.Title(), TTrackCommands::ProgramTitle);

    // A file of another kind is not even tried: the open track stays, and the file asked
    // for is not reported open.
    ASSERT_TRUE(Commands.OpenTrackFile(track));
    Events.clear();
    EXPECT_FALSE(Commands.OpenTrackFile(Dir.Write("work/notes.txt", "hello")));
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Box.Shown.back().Caption, "Error loading track");
    EXPECT_TRUE(Commands.TrackOpen());
}

TEST_F(TrackCommandsTest, TheSaveOfferPacksGoesOnWithoutOrStays)
{
    const std::string track = Sample("kexTestSX.pak");
    if (track.empty())
        GTEST_SKIP() << "no sample track";
    ASSERT_TRUE(Commands.OpenTrackFile(track));
    // Nothing changed: nothing asked.
    EXPECT_TRUE(Commands.OfferSave());
    EXPECT_TRUE(Box.Shown.empty());

    Change();
    EXPECT_EQ(Commands.Title().substr(Commands.Title().size() - 2), " *");
    const auto packed = std::filesystem::last_write_time(track);
    struct TCase
    {
        TAnswer Answer;
        bool GoesOn;
        bool Packed;
    };
    for (const TCase& c : {TCase{TAnswer::Cancel, false, false}, TCase{TAnswer::No, true, false},
                           TCase{TAnswer::Yes, true, true}})
    {
        Box.Choices.push_back(c.Answer);
        EXPECT_EQ(Commands.OfferSave(), c.GoesOn);
        ASSERT_FALSE(Box.Shown.empty());
        EXPECT_EQ(Box.Shown.back().Caption, "Save track");
        EXPECT_EQ(Box.Shown.back().Text, TTrackCommands::SaveQuestion);
        // A track of the author's own is packed over its own file, with no dialog.
        EXPECT_TRUE(Files.Requests.empty());
        EXPECT_EQ(Doc.IsModified(), !c.Packed);
        EXPECT_EQ(std::filesystem::last_write_time(track) != packed, c.Packed);
    }
    EXPECT_EQ(Commands.Title().back(), ']');
}

// The demo tracks are the program's own files, read-only once installed: their packs go to
// the author's own tracks folder, and so does a Yes to the save offer.
TEST_F(TrackCommandsTest, ADemoTracksPackStartsInTheAuthorsOwnFolder)
{
    const std::string demo = ProgramFolder() + "tracks/kexTestNat.pak";
    if (!FileExists(demo))
        GTEST_SKIP() << "no sample track";
    ASSERT_TRUE(Commands.OpenTrackFile(demo));
    const auto written = std::filesystem::last_write_time(demo);
    const std::string own = UserDataFolder() + "tracks/";

    Files.Answers.push_back(""); // cancelled
    Pack.trigger();
    ASSERT_EQ(Files.Requests.size(), 1u);
    EXPECT_EQ(Files.Requests[0].InitialDir, own);
    EXPECT_EQ(Files.Requests[0].FileName, "kexTestNat.pak");
    EXPECT_TRUE(DirectoryExists(own));

    Change();
    const std::string mine = Dir.File("Mine.pak");
    Box.Choices.push_back(TAnswer::Yes);
    Files.Answers.push_back(""); // no name given: nothing packed, the editor stays
    EXPECT_FALSE(Commands.OfferSave());
    EXPECT_TRUE(Doc.IsModified());
    Box.Choices.push_back(TAnswer::Yes);
    Files.Answers.push_back(mine);
    EXPECT_TRUE(Commands.OfferSave());
    ASSERT_EQ(Files.Requests.size(), 3u);
    EXPECT_EQ(Files.Requests[2].InitialDir, own);
    EXPECT_TRUE(FileExists(mine));
    EXPECT_EQ(std::filesystem::last_write_time(demo), written);
    EXPECT_EQ(Recent.Entries().front().Path, ResolvePath(mine));
}

TEST_F(TrackCommandsTest, WhileEditingIsOffTheTrackCommandsWait)
{
    bool editing = false;
    TTrackCommandsContext context;
    context.Document = &Doc;
    context.MsgBox = &Box;
    context.Dialogs = &Files;
    context.EditingOn = [&] { return editing; };
    Commands.SetContext(context);
    EXPECT_FALSE(Open.isEnabled());
    EXPECT_FALSE(New.isEnabled());
    Commands.OpenBtnClick();
    Commands.NewBtnClick();
    EXPECT_TRUE(Files.Requests.empty());
    EXPECT_FALSE(Commands.TrackOpen());
    editing = true;
    Commands.UpdateActions();
    EXPECT_TRUE(Open.isEnabled());
    EXPECT_TRUE(New.isEnabled());
    EXPECT_FALSE(Pack.isEnabled()); // no track yet
}
