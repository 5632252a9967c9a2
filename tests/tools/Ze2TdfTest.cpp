/*
 * Tests ze2 tdf info and tdf resave on spline files. A fixture line gets a node appended while
 * node 1 is selected. The info report then shows scale 4.5 and three sections of 2, 3 and 2 nodes,
 * 7 in all. Files are read loose or from the first package entry with ".tdf" in its name. A
 * damaged file is refused unless --force is given, and a file without a scale is refused unless
 * --scale supplies one.
 */
#include "TestUtil.h"
#include "layout/OstSpline.h"
#include "layout/SplineFixture.h"
#include "platform/MessageBoxService.h"

#include <gtest/gtest.h>

using namespace splinefixture;

TEST(Ze2Tdf, InfoAndResave)
{
    TScriptedMsgBox box;
    TTempDir dir;
    TOstSpline spline;
    spline.Messages = &box;
    MakeLine(spline, 4);
    spline.SelectedNode = 1;
    spline.AppendNode(100.0f, 100.0f, 10.0f);
    const std::string tdf = dir.File("fork.tdf");
    // 4.5 is the scale written, which the report prints as 4.500000.
    ASSERT_TRUE(spline.SaveToFile(tdf, 4.5f));

    const std::string expected = "scale\t4.500000\nsections\t3\nnodes\t7\n"
                                 "section\t0\t2\nsection\t1\t3\nsection\t2\t2\n";
    TRunResult r = RunZe2({"tdf", "info", tdf});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);

    // In a package: the first entry with ".tdf" in its name.
    const std::string pak = dir.File("track.pak");
    ASSERT_EQ(
        RunZe2({"pak", "create", pak, "Data\\a.txt=" + tdf, "Data\\UserTracks\\t\\t.tdf=" + tdf})
            .ExitCode,
        0);
    r = RunZe2({"tdf", "info", pak});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);

    r = RunZe2({"tdf", "resave", pak, dir.File("out.tdf")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Resaving from the package reproduces the original file byte for byte.
    EXPECT_EQ(ReadFileText(dir.File("out.tdf")), ReadFileText(tdf));
}

TEST(Ze2Tdf, DamagedAndUnscaledFiles)
{
    TTempDir dir;
    TTdf cut;
    // Two nodes followed by a stray tag. info still prints what it read, with scale 1.000000, and
    // exits with 1.
    cut.Header().Int(5, 0).Node(0, 0).Node(0, 10).Tag(9);
    const std::string damaged = dir.Write("cut.tdf", cut.Bytes);
    TRunResult r = RunZe2({"tdf", "info", damaged});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, "scale\t1.000000\nsections\t1\nnodes\t2\nsection\t0\t2\n");
    EXPECT_NE(r.Err.find("cut short"), std::string::npos) << r.Err;
    // resave refuses the damaged file unless --force is given.
    EXPECT_EQ(RunZe2({"tdf", "resave", damaged, dir.File("a.tdf")}).ExitCode, 1);
    EXPECT_EQ(RunZe2({"tdf", "resave", damaged, dir.File("a.tdf"), "--force"}).ExitCode, 0);

    TTdf unscaled;
    // Built without Header(), so resave fails until --scale supplies a value; info then reads back
    // the 2 that was given.
    unscaled.Int(1, 1).Int(5, 0).Node(0, 0).Node(0, 10);
    const std::string noScale = dir.Write("noscale.tdf", unscaled.Bytes);
    r = RunZe2({"tdf", "resave", noScale, dir.File("b.tdf")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("Spline save error"), std::string::npos) << r.Err;
    r = RunZe2({"tdf", "resave", noScale, dir.File("b.tdf"), "--scale", "2"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(RunZe2({"tdf", "info", dir.File("b.tdf")}).Out,
              "scale\t2.000000\nsections\t1\nnodes\t2\nsection\t0\t2\n");

    EXPECT_EQ(RunZe2({"tdf", "info", dir.File("missing.tdf")}).ExitCode, 1);
    // A non-numeric scale is a usage error.
    EXPECT_EQ(RunZe2({"tdf", "resave", noScale, dir.File("c.tdf"), "--scale", "x"}).ExitCode, 2);
    const std::string pak = dir.File("empty.pak");
    ASSERT_EQ(RunZe2({"pak", "create", pak, "Data\\a.txt=" + noScale}).ExitCode, 0);
    r = RunZe2({"tdf", "info", pak});
    EXPECT_EQ(r.ExitCode, 1);
    // A package with no ".tdf" entry exits with 1.
    EXPECT_NE(r.Err.find("no spline file"), std::string::npos);
}
