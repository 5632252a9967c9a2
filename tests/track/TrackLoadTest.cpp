/*
 * Tests how the track document opens packages and projects through OpenTrack, and what it leaves
 * behind: the Loaded flag, the mounted package index, the terrain, the activities, the spline list
 * and the progress log. Each test opens files the fixture writes into a scratch directory, often
 * altered first with EditPackage, and usually closes the track before opening another. Failures
 * are checked three ways: the TrackError code OpenTrack returns, whether a package is still open,
 * and which log lines appear. The project tests compare a written .hovproject with the package
 * beside it, and scripted message boxes and file dialogs answer the questions OpenTrack and
 * PackTrack ask.
 */
#include "TrackFixture.h"

#include "ProjectWriter.h"

#include "SampleTracks.h"
#include "codec/VellqTarga.h"
#include "core/Paths.h"
#include "layout/OstSpline.h"
#include "platform/FileDialogService.h"
#include "scene/HovScene.h"
#include "track/HovProject.h"

#include <QImage>
#include <cstring>
#include <filesystem>

namespace
{
using TrackLoad = TrackFixture;

// Writing the samples into two separate folders and comparing them byte for byte shows that
// generation is repeatable. Each sample must then open with one activity and one spline named
// after the file, and closing must clear both.
TEST_F(TrackLoad, SampleTracksOpenAndAreTheSameBytesEveryRun)
{
    std::string error;
    ASSERT_TRUE(samples::WriteSampleTracks(Dir.File("a"), error)) << error;
    ASSERT_TRUE(samples::WriteSampleTracks(Dir.File("b"), error)) << error;
    for (const char* name : {"kexTestNat.pak", "kexTestSX.pak"})
    {
        SCOPED_TRACE(name);
        const std::string file = Dir.File(std::string("a/tracks/") + name);
        EXPECT_EQ(ReadWholeFile(file), ReadWholeFile(Dir.File(std::string("b/tracks/") + name)));
        // The first write of a sample has no earlier file to keep, so no .bak may appear beside
        // it.
        EXPECT_FALSE(FileExists(ChangeFileExt(file, ".bak")));
        ASSERT_EQ(Doc->OpenTrack(file), 0);
        EXPECT_TRUE(Doc->Loaded);
        EXPECT_GE(Doc->PackageIndex, 0);
        EXPECT_EQ(Ground.SectionsX(), 2);
        ASSERT_NE(Doc->Activities(), nullptr);
        EXPECT_EQ(Doc->Activities()->Count(), 1);
        // TrackFileName is the file name without its extension, e.g. "kexTestNat.pak" gives
        // "kexTestNat".
        EXPECT_EQ(Doc->TrackFileName, ChangeFileExt(name, ""));
        std::string track;
        Doc->GetTrackName(track);
        EXPECT_FALSE(track.empty());
        // Each has its racing line, loaded for editing.
        ASSERT_NE(Doc->Spline(), nullptr);
        EXPECT_GE(Doc->Spline()->NodeCount(), 20);
        EXPECT_EQ(Doc->SplineNames, std::vector<std::string>{ChangeFileExt(name, "")});
        EXPECT_EQ(Doc->SplineSelected, 0);
        Doc->CloseTrack();
        EXPECT_EQ(Doc->Spline(), nullptr);
        // Closing the track also leaves Res with no folders.
        EXPECT_EQ(Res.Count(), 0);
    }
    // The hills rise and fall; the stadium floor is flat with jumps standing on it.
    ASSERT_EQ(Doc->OpenTrack(Dir.File("a/tracks/kexTestNat.pak")), 0);
    EXPECT_GT(std::abs(Ground.GetHeight(300, 300) - Ground.GetHeight(1000, 1000)), 1.0f);
    // OpenTrack is called again without CloseTrack, so the second open has to replace the first
    // track's terrain by itself.
    ASSERT_EQ(Doc->OpenTrack(Dir.File("a/tracks/kexTestSX.pak")), 0);
    EXPECT_NEAR(Ground.GetHeight(10, 10), 10.0f, 0.01f);
    // At (256, 256) the height is 16, six above the floor level of 10 read at (10, 10).
    EXPECT_NEAR(Ground.GetHeight(2.0f * 128, 2.0f * 128), 16.0f, 0.01f);
}

TEST_F(TrackLoad, LogOfAGoodOpenAndOfAFailedModelsStep)
{
    const std::string file = MakeTrack("Good.pak");
    ASSERT_EQ(Doc->OpenTrack(file), 0);
    const std::vector<std::string> expected = {"Loading track: Good.pak",
                                               "  Loading Terrain",
                                               "  Terrain done",
                                               "  Loading Models",
                                               "  Models done",
                                               "  Loading Activities",
                                               "  Activities done",
                                               "  Loading Particles",
                                               "  Particles done",
                                               "  Loading TOY file",
                                               "  TOY done",
                                               "  Loading Sky cube",
                                               "  Sky cube done",
                                               "  Loading Eco system",
                                               "  Eco system done",
                                               "  Loading MST file",
                                               "  MST done",
                                               "  Loading Spline",
                                               "  Spline done",
                                               "  Loading Detail texture",
                                               "  Detail texture done",
                                               "Track done"};
    std::vector<std::string> body;
    // rfind with position 0 is a prefix test, so every line starting with four spaces is dropped
    // and only the two top indent levels are compared.
    for (const std::string& l : LogBody())
        if (l.rfind("    ", 0) != 0) // the parts' own lines sit one group deeper
            body.push_back(l);
    EXPECT_EQ(body, expected);

    // A failed step: the later steps are skipped, the log lines around them are not.
    EditPackage(file,
                [](THovFolder& pak) { pak.DeleteByName("Data\\UserTracks\\Good\\Good.toy"); });
    // The .toy entry is gone, so reopening has to fail at the TOY step and return
    // TrackError::ToyFile.
    Doc->CloseTrack();
    EXPECT_EQ(Doc->OpenTrack(file), TrackError::ToyFile);
    EXPECT_FALSE(Doc->Loaded);
    // Even after the failure, the TOY step still logs its own "done", and the sky cube and detail
    // texture steps still run, as does the closing "Track done".
    for (const char* line : {"TOY done", "Loading Sky cube", "Sky cube done",
                             "Loading Detail texture", "Detail texture done", "Track done"})
        EXPECT_TRUE(Logged(line)) << line;
    // Only the eco system, MST and spline steps are skipped.
    for (const char* line : {"Loading Eco system", "Loading MST file", "Loading Spline"})
        EXPECT_FALSE(Logged(line)) << line;
}

TEST_F(TrackLoad, PackageEdgeCases)
{
    const std::string file = MakeTrack("Edge.pak");
    const std::string base = "Data\\UserTracks\\Edge\\Edge";
    QImage detail(8, 8, QImage::Format_RGB888);
    detail.fill(qRgb(90, 120, 60));
    // The edit drops the activity list, adds an unrelated material script and adds an 8x8 24-bit
    // detail image as a TGA.
    EditPackage(file,
                [&](THovFolder& pak)
                {
                    pak.DeleteByName(base + ".atylist");
                    Put(pak, "Data\\MST\\Env\\Other.mst", "x");
                    Put(pak, base + "_d.tga", TVellqTarga::Encode(detail, TVellqTarga::td24));
                });
    ASSERT_EQ(Doc->OpenTrack(file), 0);
    THovFolder& pak = *Doc->Package();
    // No activity list: a default one named after the track.
    ASSERT_NE(Doc->Activities(), nullptr);
    EXPECT_EQ(Doc->Activities()->Count(), 1);
    EXPECT_EQ(Doc->Activities()->DisplayName, Doc->Scene()->SceneName);
    // Every material script goes; the detail image becomes the game's texture file.
    EXPECT_LT(pak.FindEntry(".mst"), 0);
    EXPECT_LT(pak.IndexOfName(base + "_d.tga"), 0);
    const int dxt = pak.IndexOfName(base + "_d.dxt");
    ASSERT_GE(dxt, 0);
    const uint8_t* d = pak.EntryData(dxt);
    uint32_t head[6];
    // The texture header is read as six 32-bit words. An 8x8 image has four mip levels (8, 4, 2,
    // 1), and its width and height sit in head[4] and head[5].
    std::memcpy(head, d, sizeof head);
    EXPECT_EQ(head[0], 2u);
    EXPECT_EQ(head[1], 54u);
    EXPECT_EQ(head[3], 4u); // 8, 4, 2, 1
    EXPECT_EQ(head[4], 8u);
    EXPECT_EQ(head[5], 8u);
    uint32_t smallest[3];
    // The three words starting at byte 24 describe the 1x1 level. A 1x1 level still fills one
    // whole 4x4 DXT5 block, which takes 16 bytes.
    std::memcpy(smallest, d + 24, sizeof smallest);
    EXPECT_EQ(smallest[0], 1u);
    EXPECT_EQ(smallest[2], 16u); // one DXT5 block
    // Only in memory: the file on disk keeps its entries until the track is packed.
    EXPECT_GE(THovFolder::CreateFromFile(file, false)->IndexOfName(base + "_d.tga"), 0);
    // No spline entries: an empty spline box with nothing selected.
    EXPECT_TRUE(Doc->SplineNames.empty());
    // With no spline names, SplineSelected is -1 rather than 0.
    EXPECT_EQ(Doc->SplineSelected, -1);
    EXPECT_EQ(Doc->GetSplineCount(), 0);

    // The track is closed before the package is edited again, so the next OpenTrack reads the
    // added spline entries.
    Doc->CloseTrack();
    EditPackage(file,
                [&](THovFolder& pak)
                {
                    Put(pak, base + "Race.tdf", "x");
                    Put(pak, base + "AI.tdf", "x");
                });
    ASSERT_EQ(Doc->OpenTrack(file), 0);
    // The names are listed as EdgeAI then EdgeRace, even though the Race entry was put in first.
    EXPECT_EQ(Doc->SplineNames, (std::vector<std::string>{"EdgeAI", "EdgeRace"}));
    EXPECT_EQ(Doc->SplineSelected, 0);
    EXPECT_EQ(Doc->GetSplineCount(), 2);
}

TEST_F(TrackLoad, SplinesLoadByIndexAndAreOfferedForSavingWhenChanged)
{
    std::string error;
    ASSERT_TRUE(samples::WriteSampleTracks(Dir.Path(), error)) << error;
    const std::string file = Dir.File("tracks/kexTestSX.pak");
    ASSERT_EQ(Doc->OpenTrack(file), 0);
    TOstSpline* first = Doc->Spline();
    ASSERT_NE(first, nullptr);
    std::string path;
    Doc->GetSplinePath(0, path);
    // Index 0 maps to the full package path of the track's own .tdf.
    EXPECT_EQ(path, "Data\\UserTracks\\kexTestSX\\kexTestSX.tdf");
    // Beyond the last spline entry: false, the current spline stays.
    EXPECT_FALSE(Doc->LoadSpline(1));
    EXPECT_EQ(Doc->Spline(), first);

    // A changed spline is offered for saving before packing; Yes stores it.
    first->Node(3)->Speed = 42.0f;
    first->SetModified(true);
    // The single scripted answer of true is the Yes to the save question PackTrack asks.
    Box.Answers = {true};
    ASSERT_EQ(Doc->PackTrack(file), 0);
    ASSERT_FALSE(Box.Shown.empty());
    EXPECT_EQ(Box.Shown[0].Text,
              "The current Spline has been modified do you want to save it now?");
    EXPECT_EQ(Box.Shown[0].Caption, "Save Spline");
    Doc->CloseTrack();
    ASSERT_EQ(Doc->OpenTrack(file), 0);
    // Reopening reads back the node speed of 42 that was saved during packing, and the freshly
    // opened track is not marked modified.
    EXPECT_EQ(Doc->Spline()->Node(3)->Speed, 42.0f);
    EXPECT_FALSE(Doc->IsModified());
}

TEST_F(TrackLoad, EachLoadError)
{
    const std::string good = MakeTrack("Good.pak");
    const std::string base = "Data\\UserTracks\\Good\\Good";
    // Each case pairs a package edit with the error code OpenTrack must return for it.
    struct TCase
    {
        const char* What;
        std::function<void(THovFolder&)> Edit;
        int Result;
    };
    const std::vector<TCase> cases = {
        {"no scene", [&](THovFolder& p) { p.DeleteByName(base + ".scn"); },
         TrackError::ScnFileMissing},
        {"no terrain", [&](THovFolder& p) { p.DeleteByName(base + ".dx.trn"); },
         TrackError::TrnFile},
        {"damaged terrain", [&](THovFolder& p) { Put(p, base + ".dx.trn", "not a terrain"); },
         TrackError::TrnFile},
        {"no environment", [&](THovFolder& p) { p.DeleteByName(base + ".toy"); },
         TrackError::ToyFile},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        const std::string file = Dir.File(std::string(c.What) + ".pak");
        // Each case edits its own copy of the good package, so the edits do not pile up from one
        // case to the next.
        std::filesystem::copy_file(good, file);
        EditPackage(file, c.Edit);
        Doc->CloseTrack();
        EXPECT_EQ(Doc->OpenTrack(file), c.Result);
        EXPECT_FALSE(Doc->Loaded);
        std::string text;
        Doc->GetErrorText(c.Result, text);
        EXPECT_FALSE(text.empty());
        // A package without a scene is dropped; after a later failure it stays open.
        EXPECT_EQ(Doc->Package() == nullptr, c.Result == TrackError::ScnFileMissing);
    }
    // A file that is no package leaves no package behind.
    Dir.Write("junk.pak", std::string(100, '\xEE'));
    EXPECT_EQ(Doc->OpenTrack(Dir.File("junk.pak")), TrackError::PakFile);
    EXPECT_EQ(Doc->OpenTrack(Dir.File("missing.pak")), TrackError::PakFile);
    EXPECT_EQ(Doc->Package(), nullptr);
    // Without a scene there are no objects to read and no activity list to start.
    THOVTrackType bare(Services);
    EXPECT_EQ(bare.LoadSceneObjects(), TrackError::ScnFile);
    EXPECT_EQ(bare.LoadActivities(), TrackError::ActivityListMissing);
    // "x.pa" passes CanOpen but is neither kind of file: nothing loads, no error.
    EXPECT_TRUE(Doc->CanOpen("x.pa"));
    EXPECT_EQ(Doc->OpenTrack(Dir.File("x.pa")), 0);
    EXPECT_EQ(Doc->Package(), nullptr);
}

// This fixture adds Project, which writes Track.hovproject next to the packages that MakeTrack
// creates. Because every call uses the same file name, each call replaces the previous project.
class TrackProject : public TrackFixture
{
protected:
    // A project beside a package of a flat track at base 20 of 100 (height 0.2 of the range).
    std::string Project(const std::string& sky, float land, bool damaged = false)
    {
        TProjectWriter w;
        // The land is LandSize × LandSize copies of one value, so the whole project describes a
        // flat track.
        w.Sky(sky).Land(
            std::vector<float>(size_t(THOVProject::LandSize) * THOVProject::LandSize, land));
        // The damaged variant adds a name, twelve zero bytes and a trailing 255 after the normal
        // contents.
        if (damaged)
            w.Name("chovlevel").Zeros(12).Bytes.push_back(255);
        return Dir.Write("Track.hovproject", w.Bytes);
    }
};

TEST_F(TrackProject, MatchingProjectOpensItsPackage)
{
    MakeTrack("Track.pak");
    // This sky name has a directory and different capitals, yet it matches the same package that
    // "sky01.dx.cub" matches later. So only the file name counts, in any case.
    ASSERT_EQ(Doc->OpenTrack(Project("C:\\Sky\\Sky01.dx.cub", 0.2f)), 0);
    EXPECT_TRUE(Doc->Loaded);
    EXPECT_EQ(Doc->PackageIndex, -1); // a project's package is not mounted
    EXPECT_NE(Doc->Environment(), nullptr);
    EXPECT_TRUE(Logged("Project"));

    Doc->CloseTrack();
    // A different sky name is enough to make the project and the package differ.
    EXPECT_EQ(Doc->OpenTrack(Project("sky02.dx.cub", 0.2f)), TrackError::PakDiffers);
    EXPECT_TRUE(Logged("Project file doesn't match the PAK file"));
    Doc->CloseTrack();
    // A land level of 0.6 against the package's 0.2 is also a mismatch.
    EXPECT_EQ(Doc->OpenTrack(Project("sky01.dx.cub", 0.6f)), TrackError::PakDiffers);
    Doc->CloseTrack();
    // A damaged project fails on its own code and leaves nothing loaded.
    EXPECT_EQ(Doc->OpenTrack(Project("sky01.dx.cub", 0.2f, true)), TrackError::DamagedProject);
    EXPECT_FALSE(Doc->Loaded);
}

TEST_F(TrackProject, MissingPackageIsLocatedThroughTheDialog)
{
    const std::string project = Project("sky01.dx.cub", 0.2f);
    const std::string elsewhere = MakeTrack("Elsewhere.pak");
    Doc->UserTracksPath = Dir.File("UserTracks") + "/";
    TScriptedFileDialogs& dialogs = FileDialogs;
    // The first dialog answer is empty, so the first open gives up with NoMatchingPak. The second
    // open uses the next answer, the package in another folder.
    dialogs.Answers = {"", elsewhere};
    EXPECT_EQ(Doc->OpenTrack(project), TrackError::NoMatchingPak);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Text, "Can't find the PAK file: Track.pak try to locate it yourself.");
    EXPECT_EQ(Box.Shown[0].Caption, "PAK File missing");
    // Exactly one file request is made, starting in UserTracksPath.
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Title, "Locate PAK file");
    EXPECT_EQ(dialogs.Requests[0].Filter, "HOV Track file (*.pak)|*.pak");
    EXPECT_EQ(dialogs.Requests[0].InitialDir, Doc->UserTracksPath);

    EXPECT_EQ(Doc->OpenTrack(project), 0);
    // A package located through the dialog loads under its own name, "Elsewhere", not the
    // project's.
    EXPECT_EQ(Doc->TrackFileName, "Elsewhere");
}
} // namespace
