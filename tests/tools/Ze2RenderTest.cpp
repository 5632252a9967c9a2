#include "TestUtil.h"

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
