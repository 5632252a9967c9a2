/*
 * Builds an activity list in memory, saves it with its activity file, and runs the ze2 tool's aty
 * info and toy info subcommands on loose files and on packages made with THovFolder.
 * WriteActivities is the shared setup, and each test compares the tool's tab-separated stdout,
 * stderr and exit code. Exit 0 is success, 1 is a missing or unusable input, and 2 is a missing
 * argument.
 */
#include "TestUtil.h"
#include "archive/HovFolder.h"
#include "core/Streams.h"
#include "layout/HovAtyList.h"
#include "scene/HovToyFile.h"

#include <gtest/gtest.h>

namespace
{
// A list of a supercross on main.tdf (with its activity file) and a free ride.
void WriteActivities(const TTempDir& dir, const std::string& folder)
{
    THOVAtyList list;
    // Any notification that offers a Choices list gets the single entry "gate01". Notifications
    // without a list are left alone, which is why the pointer is checked.
    list.OnNotify = [](int, TAtyNotification& arg)
    {
        if (arg.Choices)
            arg.Choices->push_back("gate01");
    };
    list.NewList("Hills");
    // AddActivity returns an index and Activity turns it into a reference. The expected output
    // shows this supercross at index 1, after the free ride at index 0 that the new list already
    // holds.
    TActivity& race = *list.Activity(list.AddActivity(ActivityType::Supercross));
    race.ActivityName = "Main Event";
    race.Spline = "main.tdf";
    race.AtyFile = "Hills_1.aty";
    race.VehicleSpacing = 3;
    TMemoryStream listFile;
    list.SaveList(listFile, "Hills");
    std::unique_ptr<TMemoryStream> aty;
    // Index 1 is the supercross, so its activity file is what lands in aty.
    list.SaveAtyFile(1, aty);
    dir.Write(folder + "Hills.atylist", listFile.Bytes());
    // The list names "Hills_1.aty" but the file is written as "hills_1.ATY", so the tool must
    // match the name without regard to case.
    dir.Write(folder + "hills_1.ATY", aty->Bytes());
}
} // namespace

TEST(Ze2Activity, AtyInfoReadsAListBesideItsFilesOrInAPackage)
{
    TTempDir dir;
    WriteActivities(dir, "loose/");
    // The free ride has no spline, so its line ends in an empty field after the last tab.
    const std::string expected = "activities\t2\n"
                                 "activity\t0\tfree ride\tfree ride\t\n"
                                 "activity\t1\tsupercross\tMain Event\tmain.tdf\n";
    TRunResult r = RunZe2({"aty", "info", dir.File("loose/Hills.atylist")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);
    EXPECT_EQ(r.Err, "");

    {
        // The scope destroys the package object before the tool opens t.pak. The same two files
        // are stored under Data\UserTracks\Hills, and the output must match the loose run.
        auto pak = THovFolder::CreateEmpty(dir.File("t.pak"));
        pak->AddFile("Data\\UserTracks\\Hills\\Hills.atylist", dir.File("loose/Hills.atylist"));
        pak->AddFile("Data\\UserTracks\\Hills\\hills_1.aty", dir.File("loose/hills_1.ATY"));
        pak->SaveAs(dir.File("t.pak"));
    }
    r = RunZe2({"aty", "info", dir.File("t.pak")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);

    // A missing activity file is reported; the list is still shown.
    dir.Write("partial/Hills.atylist", ReadFileText(dir.File("loose/Hills.atylist")));
    r = RunZe2({"aty", "info", dir.File("partial/Hills.atylist")});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, expected);
    EXPECT_NE(r.Err.find("activity file not found: Hills_1.aty"), std::string::npos);

    // A path that does not exist gives 1, while no path at all is a usage error, giving 2.
    EXPECT_EQ(RunZe2({"aty", "info", dir.File("nothing.atylist")}).ExitCode, 1);
    EXPECT_EQ(RunZe2({"aty", "info"}).ExitCode, 2);
    {
        // A package whose only entry is a text file is refused with exit 1 and "no activity list".
        auto pak = THovFolder::CreateEmpty(dir.File("empty.pak"));
        TMemoryStream text(std::vector<uint8_t>{'x'});
        pak->AddEntry("Data\\x.txt", &text);
        pak->SaveAs(dir.File("empty.pak"));
    }
    r = RunZe2({"aty", "info", dir.File("empty.pak")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("no activity list"), std::string::npos);
}

TEST(Ze2Activity, ToyInfoCountsZonesEmittersAndCollections)
{
    TTempDir dir;
    // One default emitter and three physics collections are added. The saved toy reports 16 zones
    // even though none are added here.
    THovToyFile toy;
    toy.AddEmitter({});
    toy.AddPhysicsCollection("rock", "rock_big");
    toy.AddPhysicsCollection("fence", "fence");
    toy.AddPhysicsCollection("tree", "tree");
    std::unique_ptr<TMemoryStream> out;
    toy.SaveToStream(out, {}, {});
    dir.Write("Hills.toy", out->Bytes());
    const std::string expected = "zones\t16\nemitters\t1\npco\t3\n";
    TRunResult r = RunZe2({"toy", "info", dir.File("Hills.toy")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);

    {
        auto pak = THovFolder::CreateEmpty(dir.File("t.pak"));
        pak->AddFile("Data\\UserTracks\\Hills\\Hills.toy", dir.File("Hills.toy"));
        pak->SaveAs(dir.File("t.pak"));
    }
    r = RunZe2({"toy", "info", dir.File("t.pak")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);
    EXPECT_EQ(RunZe2({"toy", "info", dir.File("missing.toy")}).ExitCode, 1);
}
