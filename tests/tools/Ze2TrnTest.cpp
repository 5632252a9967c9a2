/*
 * Runs the ze2 tool's trn and tga commands and checks their exact output and the files they write.
 * The trn test makes a flat terrain file, compares the info report field by field, then wraps the
 * file in a package behind another entry so that resave has to find it by name, and loads the
 * result back with THovTRNfile. The tga test writes a known PNG, converts it to TGA and back in
 * grey-index mode and default mode, and checks pixel values worked out from the input. In both
 * tests, files that will not parse give exit code 1 with a message on stderr, and bad options give
 * exit code 2.
 */
#include "TestUtil.h"
#include "archive/HovFolder.h"
#include "terrain/HovTRNfile.h"

#include <QImage>
#include <gtest/gtest.h>

TEST(Ze2Trn, FlatInfoAndResave)
{
    TTempDir dir;
    const std::string flat = dir.File("flat.trn");
    TRunResult r = RunZe2({"trn", "flat", flat, "--tiles", "3", "--base", "10", "--max", "100",
                           "--grid", "4", "--8bit"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    r = RunZe2({"trn", "info", flat});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The whole stdout is compared, one tab-separated key and value per line, so any added or
    // reordered field fails the test.
    EXPECT_EQ(r.Out, "variant\tLOD\nsections\t3x3\ntiles\t258\ntextures\t17\n"
                     "spacing\t4.000000\nheightscale\t25.000000\n");

    // Inside a package: the first entry whose name contains ".trn".
    {
        // The block ends the package object's life after SaveAs, before the tool opens the same
        // file.
        auto pak = THovFolder::CreateEmpty(dir.File("t.pak"));
        // The one-byte text entry comes first, so picking entry 0 would not find the terrain.
        TMemoryStream text(std::vector<uint8_t>{'x'});
        pak->AddEntry("Data\\UserTracks\\T\\T.txt", &text);
        pak->AddFile("Data\\UserTracks\\T\\T.trn", flat);
        pak->SaveAs(dir.File("t.pak"));
    }
    r = RunZe2({"trn", "resave", dir.File("t.pak"), dir.File("out.trn")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    THovTRNfile out;
    ASSERT_TRUE(out.LoadFromFile(dir.File("out.trn")));
    EXPECT_EQ(out.TextureCount(), 17);
    // A texture of the flat terrain comes through the resave with its pixel value.
    EXPECT_EQ(out.Texture(3)->pixel(0, 0), qRgb(192, 192, 192));

    // The length argument keeps all 11 bytes, including the embedded NUL and the bytes after it.
    dir.Write("bad.trn", std::string("LOD\0garbage", 11));
    r = RunZe2({"trn", "info", dir.File("bad.trn")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("cannot use the terrain file"), std::string::npos);
    // Only --tiles is too little for flat, and base 0, max 0, grid 1 is also refused; both are
    // usage errors.
    EXPECT_EQ(RunZe2({"trn", "flat", flat, "--tiles", "3"}).ExitCode, 2);
    EXPECT_EQ(
        RunZe2({"trn", "flat", flat, "--tiles", "3", "--base", "0", "--max", "0", "--grid", "1"})
            .ExitCode,
        2);
}

TEST(Ze2Tga, PngRoundTrip)
{
    TTempDir dir;
    // Red is x*60, green y*100 and blue 9, so pixel (3,2) is (180,200,9) and pixel (1,2) is
    // (60,200,9).
    QImage image(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(x * 60, y * 100, 9));
    ASSERT_TRUE(image.save(QString::fromStdString(dir.File("in.png"))));
    TRunResult r =
        RunZe2({"tga", "frompng", dir.File("in.png"), dir.File("a.tga"), "--depth", "2"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // In the TGA header, byte 16 is the pixel depth, so depth 2 is written as 24 bits a pixel.
    EXPECT_EQ(ReadFileText(dir.File("a.tga"))[16], 24);
    r = RunZe2({"tga", "topng", dir.File("a.tga"), dir.File("out.png"), "--mode", "1"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Mode 1 gives grey indices shown through the fixed colour cube palette.
    QImage grey(QString::fromStdString(dir.File("out.png")));
    ASSERT_EQ(grey.format(), QImage::Format_Indexed8);
    // For (180,200,9): 32*180 + 64*200 + 12*9 = 18668, and integer division by 108 gives 172.
    EXPECT_EQ(grey.pixelIndex(3, 2), (32 * 180 + 64 * 200 + 12 * 9) / 108);
    EXPECT_EQ(grey.color(grey.pixelIndex(3, 2)), qRgb(188, 124, 60)); // index 172: j 5, k 3, l 0
    r = RunZe2({"tga", "topng", dir.File("a.tga"), dir.File("out.png")});
    ASSERT_EQ(r.ExitCode, 0);
    // The default mode gives back true colour, so pixel (1,2) comes back as its original
    // (60,200,9).
    EXPECT_EQ(QImage(QString::fromStdString(dir.File("out.png"))).pixel(1, 2), image.pixel(1, 2));

    dir.Write("bad.tga", std::string(30, '\7'));
    // Thirty bytes of one repeated value are rejected with exit code 1.
    r = RunZe2({"tga", "topng", dir.File("bad.tga"), dir.File("x.png")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("Invalid TGA file!"), std::string::npos);
    // Mode 5 is refused as a usage error before any output is written.
    EXPECT_EQ(
        RunZe2({"tga", "topng", dir.File("a.tga"), dir.File("x.png"), "--mode", "5"}).ExitCode, 2);
}
