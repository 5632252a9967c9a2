#include "TestUtil.h"
#include "core/Streams.h"
#include "model/HovSky.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF;

// A record whose two triangles cover the whole picture in one colour.
TSkyTextureRecord Flat(uint32_t colour)
{
    TSkyTextureRecord r;
    r.Points = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
    r.Colours.assign(4, colour);
    return r;
}

std::vector<TSkyTextureRecord> FlatRecords(int count)
{
    std::vector<TSkyTextureRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(Flat(uint32_t(0x010203 * (i + 1))));
    return records;
}

uint32_t Rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

std::vector<int> TexturedQuads(const THovSky& sky)
{
    std::vector<int> quads;
    for (int q = 0; q < sky.QuadCount(); ++q)
        if (!sky.Texture(q).isNull())
            quads.push_back(q);
    return quads;
}

void Load(THovSky& sky, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(Succeeded(sky.LoadFromMemory(bytes.data(), bytes.size())));
}

void ExpectVertex(const TSkyVertex& v, float x, float y, float z, float u, float tv)
{
    EXPECT_EQ(v.Position, (TVector3f{x, y, z}));
    EXPECT_FLOAT_EQ(v.U, u);
    EXPECT_FLOAT_EQ(v.V, tv);
}

constexpr float Lo = 0.008f, Hi = 0.992f;
} // namespace

TEST(HovSky, FullBoxGeometry)
{
    THovSky sky;
    ASSERT_EQ(sky.QuadCount(), 80);
    ASSERT_EQ(sky.Vertices().size(), 320u);
    ASSERT_EQ(sky.Indices().size(), 480u);
    EXPECT_EQ(sky.FaceState, 0);
    const auto& v = sky.Vertices();

    // Quad 0: the side at z = +1600, top row, first column (x from -1600 upwards).
    ExpectVertex(v[0], -1600, 1000, 1600, Lo, Hi);
    ExpectVertex(v[1], -800, 1000, 1600, Hi, Hi);
    ExpectVertex(v[2], -1600, 1800, 1600, Lo, Lo);
    ExpectVertex(v[3], -800, 1800, 1600, Hi, Lo);
    // Quad 15: the same side's bottom row reaches down to -1400.
    ExpectVertex(v[4 * 15], 800, -1400, 1600, Lo, Hi);
    // Quad 16: the side at x = -1600, z from -1600 upwards.
    ExpectVertex(v[4 * 16], -1600, 1000, -1600, Lo, Hi);
    ExpectVertex(v[4 * 16 + 1], -1600, 1000, -800, Hi, Hi);
    // Quad 32: the side at z = -1600, x from +1600 downwards.
    ExpectVertex(v[4 * 32], 1600, 1000, -1600, Lo, Hi);
    ExpectVertex(v[4 * 32 + 3], 800, 1800, -1600, Hi, Lo);
    // Quad 53: the side at x = +1600 (z from +1600 downwards), second row, second column.
    ExpectVertex(v[4 * 53], 1600, 200, 800, Lo, Hi);
    ExpectVertex(v[4 * 53 + 1], 1600, 200, 0, Hi, Hi);
    ExpectVertex(v[4 * 53 + 2], 1600, 1000, 800, Lo, Lo);
    ExpectVertex(v[4 * 53 + 3], 1600, 1000, 0, Hi, Lo);
    // Quad 70: the top, second row (z from -800), third column (x from 0).
    ExpectVertex(v[4 * 70], 800, 1800, -800, Hi, Lo);
    ExpectVertex(v[4 * 70 + 1], 0, 1800, -800, Lo, Lo);
    ExpectVertex(v[4 * 70 + 2], 800, 1800, 0, Hi, Hi);
    ExpectVertex(v[4 * 70 + 3], 0, 1800, 0, Lo, Hi);

    const std::vector<uint16_t> quad5(sky.Indices().begin() + 30, sky.Indices().begin() + 36);
    EXPECT_EQ(quad5, (std::vector<uint16_t>{22, 21, 20, 23, 21, 22}));

    // Every triangle faces into the box (one winding for the whole box).
    const auto& idx = sky.Indices();
    for (size_t t = 0; t < idx.size(); t += 3)
    {
        const TVector3f a = v[idx[t]].Position, b = v[idx[t + 1]].Position,
                        c = v[idx[t + 2]].Position;
        const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
        const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        const float inward = -(n[0] * a.x + n[1] * (a.y - 200) + n[2] * a.z);
        EXPECT_GT(inward, 0) << "triangle " << t / 3;
    }
}

TEST(HovSky, HalfBoxAndRebuild)
{
    THovSky sky;
    Load(sky, WriteSkyFile(FlatRecords(80)));
    const uint64_t version = sky.Version();
    sky.SetFullBox(false);
    EXPECT_GT(sky.Version(), version);
    ASSERT_EQ(sky.QuadCount(), 48);
    ASSERT_EQ(sky.Vertices().size(), 192u);
    ASSERT_EQ(sky.Indices().size(), 288u);
    ExpectVertex(sky.Vertices()[0], -1600, 1000, 1600, Lo, Hi);
    ExpectVertex(sky.Vertices()[4 * 7], 800, 200, 1600, Lo, Hi);     // last quad of the first side
    ExpectVertex(sky.Vertices()[4 * 32], -800, 1800, -1600, Hi, Lo); // the top follows the sides
    EXPECT_EQ(sky.Indices().back(), 4 * 47 + 2);
    EXPECT_EQ(TexturedQuads(sky).size(), 48u);

    // Loading the half box reads 48 records only.
    Load(sky, WriteSkyFile(FlatRecords(80)));
    EXPECT_EQ(TexturedQuads(sky).size(), 48u);

    sky.Rebuild();
    EXPECT_TRUE(sky.FullBox);
    EXPECT_EQ(sky.QuadCount(), 80);
    EXPECT_EQ(sky.Vertices().size(), 320u);
    EXPECT_TRUE(TexturedQuads(sky).empty());
}

TEST(HovSky, RecordsTextureQuadsInOrder)
{
    THovSky sky;
    EXPECT_FALSE(sky.Loaded);
    const std::vector<TSkyTextureRecord> records = FlatRecords(90); // more than the box has
    Load(sky, WriteSkyFile(records));
    EXPECT_TRUE(sky.Loaded);
    ASSERT_EQ(TexturedQuads(sky).size(), 80u);
    for (int q = 0; q < 80; ++q)
    {
        ASSERT_EQ(sky.Texture(q).size(), QSize(128, 128));
        EXPECT_EQ(sky.Texture(q).format(), QImage::Format_RGB32);
        EXPECT_EQ(Rgb(sky.Texture(q), 127, 127), records[size_t(q)].Colours[0]) << q;
        EXPECT_EQ(sky.PointCount(q), 4u);
    }
    EXPECT_TRUE(sky.Texture(80).isNull());

    // Loading again replaces every texture.
    const uint64_t version = sky.Version();
    Load(sky, WriteSkyFile(FlatRecords(3)));
    EXPECT_GT(sky.Version(), version);
    EXPECT_EQ(TexturedQuads(sky), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sky.PointCount(3), 0u);
}

TEST(HovSky, WrittenRecordsReadBackAsTheirPictures)
{
    TSkyTextureRecord fan;
    fan.Points = {{3, 7}, {120, 10}, {60, 125}, {128, 128}, {0, 90}};
    fan.Colours = {0x123456, 0xFF8000, 0x00FFFF, 0x808080, 0xAB00CD};
    TSkyTextureRecord line;
    line.Points = {{5, 5}, {9, 9}};
    line.Colours = {Red, Green};
    THovSky sky;
    Load(sky, WriteSkyFile({fan, line, Flat(Blue)}));
    EXPECT_EQ(sky.Texture(0), THovSky::Rasterise(fan));
    EXPECT_EQ(sky.Texture(1), THovSky::Rasterise(line));
    EXPECT_EQ(sky.Texture(2), THovSky::Rasterise(Flat(Blue)));
}

TEST(HovSky, ShortStripsGiveBlackTextures)
{
    // A record of fewer than three vertices draws nothing; one of fewer than two still
    // stores two colours, so the record after it reads from the right place.
    for (const size_t n : {0u, 1u, 2u})
    {
        TSkyTextureRecord strip;
        strip.Points.assign(n, {10, 10});
        strip.Colours.assign(n, Red);
        THovSky sky;
        Load(sky, WriteSkyFile({strip, Flat(Green)}));
        ASSERT_EQ(TexturedQuads(sky), (std::vector<int>{0, 1})) << n;
        const QImage black = sky.Texture(0);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                ASSERT_EQ(Rgb(black, x, y), 0u) << n;
        EXPECT_EQ(Rgb(sky.Texture(1), 64, 64), Green);
    }
}

TEST(HovSky, WrongHeaderValuesSkipOnlyTheRecordHeader)
{
    std::vector<uint8_t> good = WriteSkyFile({Flat(Red)});
    const std::vector<uint8_t> record(good.begin() + THovSky::HeaderSize, good.end());
    for (const size_t at : {4u, 14u})
    {
        std::vector<uint8_t> bytes = good;
        std::vector<uint8_t> wrong(record.begin(), record.begin() + 16);
        wrong[at] ^= 1;
        bytes.insert(bytes.end(), wrong.begin(), wrong.end());
        bytes.insert(bytes.end(), record.begin(), record.end());
        THovSky sky;
        Load(sky, bytes);
        EXPECT_EQ(TexturedQuads(sky), (std::vector<int>{0, 2})) << at;
    }
}

TEST(HovSky, DamagedFilesKeepWhatCameBefore)
{
    const std::vector<uint8_t> bytes = WriteSkyFile(FlatRecords(3));
    const size_t recordSize = (bytes.size() - THovSky::HeaderSize) / 3;
    THovSky sky;
    for (size_t cut = 0; cut <= bytes.size(); ++cut)
    {
        const TResult read = sky.LoadFromMemory(bytes.data(), cut);
        if (cut < size_t(THovSky::HeaderSize))
        {
            EXPECT_FALSE(read) << cut;
            continue;
        }
        ASSERT_TRUE(Succeeded(read)) << cut;
        std::vector<int> expected;
        for (size_t q = 0; q < (cut - THovSky::HeaderSize) / recordSize; ++q)
            expected.push_back(int(q));
        EXPECT_EQ(TexturedQuads(sky), expected) << cut;
    }
    // A file shorter than its header changes nothing.
    EXPECT_EQ(TexturedQuads(sky).size(), 3u);
    const uint64_t version = sky.Version();
    EXPECT_FALSE(sky.LoadFromMemory(bytes.data(), 91));
    EXPECT_EQ(TexturedQuads(sky).size(), 3u);
    EXPECT_EQ(sky.Version(), version);
    EXPECT_NE(sky.LoadFromMemory(nullptr, 0).Text().find("shorter than its header"),
              std::string::npos);

    // A vertex count far beyond the bytes present, and one whose byte count overflows 32 bits.
    for (const uint32_t n : {1000u, 0x40000000u, 0xFFFFFFFFu})
    {
        std::vector<uint8_t> hostile = WriteSkyFile({Flat(Red), Flat(Green)});
        const size_t count = THovSky::HeaderSize + recordSize + 16 + 14;
        std::memcpy(hostile.data() + count, &n, 4);
        Load(sky, hostile);
        EXPECT_EQ(TexturedQuads(sky), (std::vector<int>{0})) << n;
    }
}

TEST(HovSky, LoadFromStreamReadsTheRestOfTheStream)
{
    std::vector<uint8_t> bytes = {1, 2, 3};
    const std::vector<uint8_t> file = WriteSkyFile(FlatRecords(2));
    bytes.insert(bytes.end(), file.begin(), file.end());
    TMemoryStream stream(bytes);
    stream.SetPosition(3);
    THovSky sky;
    ASSERT_TRUE(Succeeded(sky.LoadFromStream(stream)));
    EXPECT_EQ(TexturedQuads(sky).size(), 2u);
    TMemoryStream shortStream(std::vector<uint8_t>(91));
    EXPECT_FALSE(sky.LoadFromStream(shortStream));
}

TEST(HovSky, ColourRule)
{
    // One triangle: C = vertex 0, B = vertex 1, A = vertex 2.
    TSkyTextureRecord r;
    r.Points = {{0, 0}, {8, 0}, {0, 8}};
    r.Colours = {0xAA000000u | Blue, Green, Red}; // the fourth byte is not a colour
    const QImage image = THovSky::Rasterise(r);
    ASSERT_EQ(image.size(), QSize(128, 128));
    EXPECT_EQ(Rgb(image, 0, 0), Blue);
    EXPECT_EQ(Rgb(image, 8, 0), Green);
    EXPECT_EQ(Rgb(image, 0, 8), Red);
    // On the edge B-C, halfway: the edge blend, each channel rounded (127.5 -> 128).
    EXPECT_EQ(Rgb(image, 4, 0), 0x008080u);
    // On the edge C-A: Q is C, so halfway from red towards blue.
    EXPECT_EQ(Rgb(image, 0, 4), 0x800080u);
    // Inside: the line from A through (2, 2) meets B-C at (2.67, 0), rounded to (3, 0);
    // Q's colour is (0, 96, 159) and P lies 0.74 of the way from A towards Q.
    EXPECT_EQ(Rgb(image, 2, 2), 0x424776u);
    // On the edge A-B: Q is B, halfway from red towards green.
    EXPECT_EQ(Rgb(image, 4, 4), 0x808000u);
    EXPECT_EQ(Rgb(image, 5, 5), 0u); // outside
    EXPECT_EQ(image.pixel(0, 0) >> 24, 0xFFu);

    // A triangle with two equal vertices is skipped.
    TSkyTextureRecord skipped;
    skipped.Points = {{1, 1}, {1, 1}, {50, 60}};
    skipped.Colours = {Red, Red, Red};
    EXPECT_EQ(Rgb(THovSky::Rasterise(skipped), 10, 10), 0u);
    // Corners beyond the picture are clipped (and its last row and column dropped).
    TSkyTextureRecord wide;
    wide.Points = {{100, 0}, {255, 0}, {100, 255}};
    wide.Colours = {Green, Green, Green};
    const QImage clipped = THovSky::Rasterise(wide);
    EXPECT_EQ(Rgb(clipped, 10, 10), 0u);
    EXPECT_EQ(Rgb(clipped, 127, 127), Green);
    EXPECT_EQ(Rgb(clipped, 100, 20), Green);
}

TEST(HovSky, CentreFollowsTheCameraAcrossOnly)
{
    THovSky sky;
    sky.SetCentre({10, 20, 30});
    EXPECT_EQ(sky.Centre(), (TVector3f{0, 0, 0})); // not loaded yet
    Load(sky, WriteSkyFile({}));
    sky.SetCentre({10, 20, 30});
    EXPECT_EQ(sky.Centre(), (TVector3f{10, 0, 30}));
    EXPECT_EQ(sky.World(), MatrixTranslation(10, 0, 30));
}

TEST(HovSky, ReportsProgressPerSlot)
{
    std::vector<std::pair<std::string, int>> reports;
    THovSky sky;
    sky.OnProgress = [&](const std::string& text, int percent)
    { reports.emplace_back(text, percent); };
    Load(sky, WriteSkyFile(FlatRecords(3)));
    // The slot after the last record is announced before the end of the data is seen.
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, int>>{{"Loading Sky Texture: 0", 0},
                                                                 {"Loading Sky Texture: 1", 1},
                                                                 {"Loading Sky Texture: 2", 2},
                                                                 {"Loading Sky Texture: 3", 3}}));
    reports.clear();
    Load(sky, WriteSkyFile(FlatRecords(80)));
    ASSERT_EQ(reports.size(), 80u);
    EXPECT_EQ(reports[40], (std::pair<std::string, int>{"Loading Sky Texture: 40", 50}));
    EXPECT_EQ(reports.back(), (std::pair<std::string, int>{"Loading Sky Texture: 79", 98}));
}
