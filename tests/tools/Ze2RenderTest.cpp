#include "TestUtil.h"
#include "core/StrUtils.h"

#include <QImage>
#include <gtest/gtest.h>

TEST(Ze2Render, RendersATrackToPngOffscreen)
{
    TTempDir dir;
    const std::string trn = dir.File("flat.trn");
    ASSERT_EQ(
        RunZe2({"trn", "flat", trn, "--tiles", "2", "--base", "10", "--max", "100", "--grid", "4"})
            .ExitCode,
        0);
    const std::string png = dir.File("view.png");
    TRunResult r = RunZe2({"render", trn, png, "--size", "200x100"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, png + "\t200\t100\n");
    QImage image(QString::fromStdString(png));
    ASSERT_EQ(image.size(), QSize(200, 100));
    // Looking down at the home position from behind: ground in the middle (the whole
    // terrain reaches past the top of the view), not the clear colour of an empty view.
    const QRgb clear = qRgb(0x3a, 0x4e, 0x68);
    EXPECT_NE(image.pixel(100, 60), clear);

    // A camera of our own, looking straight up: sky only.
    r = RunZe2(
        {"render", trn, png, "--size", "64x48", "--camera", "256,50,256,256,5000,256.5", "--wire"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    image.load(QString::fromStdString(png));
    EXPECT_EQ(image.pixel(32, 24), clear);
    EXPECT_EQ(image.pixel(1, 1), clear);

    for (const auto& bad :
         std::vector<std::vector<std::string>>{{"render", trn, png, "--size", "0x10"},
                                               {"render", trn, png, "--size", "wide"},
                                               {"render", trn, png, "--camera", "1,2,3"},
                                               {"render", trn}})
        EXPECT_EQ(RunZe2(bad).ExitCode, 2) << bad.back();
    r = RunZe2({"render", dir.File("absent.trn"), png});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_FALSE(r.Err.empty());
}

TEST(Ze2Render, ARideFrameShowsTheVehicleFromBehindWithTheDial)
{
    TTempDir dir;
    const std::string track = ExtractFilePath(ZE2_BINARY) + "tracks/kexTestSX.pak";
    const std::string still = dir.File("still.png"), ride = dir.File("ride.png");
    TRunResult r = RunZe2({"render", track, still, "--size", "320x240"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    r = RunZe2(
        {"render", track, ride, "--size", "320x240", "--ride-seconds", "1", "--throttle", "0.5"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out.substr(r.Out.rfind('\n', r.Out.size() - 2) + 1), ride + "\t320\t240\n");
    QImage image(QString::fromStdString(ride));
    ASSERT_EQ(image.size(), QSize(320, 240));
    // The dial's light rim in the lower left corner, its dark face inside.
    const QColor rim = image.pixelColor(3, 240 - 64);
    EXPECT_GT(rim.lightness(), 170);
    EXPECT_LT(image.pixelColor(40, 240 - 30).lightness(), 60);
    // The camera follows the vehicle: the middle of the frame is not what the editor's own
    // view shows there.
    const QImage before(QString::fromStdString(still));
    int differing = 0;
    for (int y = 90; y < 170; ++y)
        for (int x = 120; x < 200; ++x)
            differing += image.pixel(x, y) != before.pixel(x, y);
    EXPECT_GT(differing, 1000);

    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"render", track, ride, "--ride-seconds", "0"},
             {"render", track, ride, "--ride-seconds", "2", "--throttle", "3"},
             {"render", track, ride, "--ride-seconds", "2", "--map", "0,0"}})
        EXPECT_EQ(RunZe2(bad).ExitCode, 2) << bad[4];
}

TEST(Ze2Render, WithShadowsTheTreesAndObjectsDarkenTheGroundBehindThem)
{
    // In a grove of the natural sample track, the sun low in the west: the shadows fall east.
    TTempDir dir;
    const std::string track = ExtractFilePath(ZE2_BINARY) + "tracks/kexTestNat.pak";
    const std::string plain = dir.File("plain.png"), shaded = dir.File("shaded.png");
    const std::vector<std::string> view = {
        "render", track, plain, "--size", "480x270", "--camera", "1480,75,640,1560,30,720"};
    TRunResult r = RunZe2(view);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<std::string> withShadows = view;
    withShadows[2] = shaded;
    withShadows.push_back("--shadows");
    r = RunZe2(withShadows);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, shaded + "\t480\t270\n");
    const QImage a(QString::fromStdString(plain)), b(QString::fromStdString(shaded));
    ASSERT_EQ(a.size(), b.size());
    // Much ground darker; what changes the other way is only what moves from run to run.
    int darker = 0, lighter = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
        {
            const int d = QColor(a.pixel(x, y)).lightness() - QColor(b.pixel(x, y)).lightness();
            darker += d > 10;
            lighter += d < -10;
        }
    EXPECT_GT(darker, 4000);
    EXPECT_LT(lighter, darker / 4);
}
