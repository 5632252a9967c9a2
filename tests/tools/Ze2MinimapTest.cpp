/*
 * Checks the ze2 tdf minimap command end to end. A two-tile track package is created through the
 * tool, and two spline entries are added beside its scene file. The command is then run against
 * that package, and each run prints the PNG path, width and height, separated by tabs. The written
 * image is loaded with Qt to check its size and a few sample pixels. A spline that cannot be drawn
 * or found exits with 1, and malformed arguments exit with 2.
 */
#include "TestUtil.h"
#include "archive/HovFolder.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "layout/OstSpline.h"
#include "layout/SplineFixture.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace splinefixture;

TEST(Ze2Minimap, WritesTheMapOfTheCurrentOrNamedSpline)
{
    TTempDir dir;
    const std::string track = dir.File("Map.pak");
    ASSERT_EQ(RunZe2({"track", "new", track, "--tiles", "2"}).ExitCode, 0);
    {
        // "Line" (four nodes along z) and "Empty" (one section, no nodes) beside the scene.
        auto pak = THovFolder::CreateFromFile(track, false);
        ASSERT_NE(pak, nullptr);
        // The splines go into the folder of the first entry found for ".scn", so they sit beside
        // the scene.
        const std::string folder = ExtractFilePath(pak->EntryName(pak->FindEntry(".scn")));
        TOstSpline line;
        MakeLine(line, 4);
        TMemoryStream a(Save(line, 1.0f));
        pak->AddOrReplace(folder + "Line.tdf", &a);
        TTdf empty;
        empty.Header().Int(5, 0).Int(6, 0);
        TMemoryStream b(empty.Bytes);
        pak->AddOrReplace(folder + "Zempty.tdf", &b);
        // The package is written back over the same path before ze2 reads it.
        pak->SaveAs(track);
    }

    const std::string png = dir.File("map.png");
    // With no --size the image comes out 128 pixels square.
    TRunResult r = RunZe2({"tdf", "minimap", track, png});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, png + "\t128\t128\n");
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(128, 128));
    // Line: x -10..10 in a square of 390 from -195; its road is grey in the middle column.
    EXPECT_EQ(image.pixel(64, 64), 0x80808080u);
    // A corner far from the line is left fully transparent (zero).
    EXPECT_EQ(image.pixel(5, 5), 0u);

    r = RunZe2({"tdf", "minimap", track, png, "--size", "256", "--spline", "Line"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, png + "\t256\t256\n");

    // Zempty's only section holds no nodes, so there is nothing to draw: exit 1, with a message
    // saying so.
    r = RunZe2({"tdf", "minimap", track, png, "--spline", "Zempty"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("no nodes"), std::string::npos) << r.Err;
    r = RunZe2({"tdf", "minimap", track, png, "--spline", "Absent"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_FALSE(r.Err.empty());

    // A missing output path, a size of 200 and a non-numeric size are all usage errors, exit 2.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"tdf", "minimap", track},
                                                {"tdf", "minimap", track, png, "--size", "200"},
                                                {"tdf", "minimap", track, png, "--size", "big"}})
        EXPECT_EQ(RunZe2(bad).ExitCode, 2) << bad.back();
}
