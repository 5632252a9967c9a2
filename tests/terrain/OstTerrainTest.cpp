/*
 * Exercises TOstTerrain through its public queries and edits: height and normal lookups, flat
 * terrain creation and reset, displacement map import and export, per-section unsharing and
 * section normal rebuilds. A fixture builds a 2 x 2 flat terrain and gives three of its sections
 * their own tile storage. Tests can then write raw 16-bit heights straight into tile blocks
 * through THovTRNfile and read them back through the terrain's world-space queries. Messages go to
 * a TScriptedMsgBox, whose Shown list lets tests check exact texts and captions. Sections are
 * dumped as byte images to prove that an edit touched only its target section.
 */
#include "terrain/OstTerrain.h"

#include "core/Streams.h"
#include "platform/MessageBoxService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace
{
// World distance between neighbouring samples; with 256 sample steps per section, a section spans
// 512 units.
constexpr float Spacing = 2.0f;
// World height of the largest stored value 65535; stored heights scale linearly from 0 up to this.
constexpr float Range = 100.0f;

// A 2 x 2 flat terrain whose sections were all given storage of their own, so samples can be
// set one section at a time.
class OstTerrainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any terrain call, so messages raised by the calls are recorded in Box for the
        // tests to check.
        Ground.Messages = &Box;
        ASSERT_TRUE(Ground.CreateFlatTerrain(2, 0.0f, Range, Spacing));
        // Section (0, 0) keeps the storage made by CreateFlatTerrain.
        ASSERT_TRUE(Ground.MakeSectionUnique(0, 1));
        ASSERT_TRUE(Ground.MakeSectionUnique(1, 0));
        ASSERT_TRUE(Ground.MakeSectionUnique(1, 1));
    }

    // Writes a stored height into every tile that holds sample (u, v).
    void SetSample(int u, int v, uint16_t value)
    {
        THovTRNfile* file = Ground.File();
        // du and dv pick either the tile holding the sample at local index 0..15, or the previous
        // tile, where a sample on a tile border is also the last vertex, local index 16.
        for (int du = 0; du <= 1; ++du)
            for (int dv = 0; dv <= 1; ++dv)
            {
                const int su = u - du, sv = v - dv;
                if (su < 0 || sv < 0)
                    continue;
                // The previous tile holds the sample only when u (or v) is a multiple of 16; e.g.
                // u = 16 goes to tile 1 at local column 0 and to tile 0 at local column 16.
                if ((du && su % 16 != 15) || (dv && sv % 16 != 15))
                    continue;
                const int tu = su / 16, tv = sv / 16;
                if (du && (u % 256 == 0))
                    continue; // the sample belongs to the next section only
                if (dv && (v % 256 == 0))
                    continue;
                // TileIndexOf takes the section row and column, then the tile row and column
                // inside it; v selects rows and u selects columns.
                const int index = file->TileIndexOf(tv / 16, tu / 16, tv % 16, tu % 16);
                ASSERT_GE(index, 0);
                // Vertices are stored 17 per row with v as the row, so local (u, v) sits at 17 * v
                // + u.
                TileBlock::SetHeight(file->Tile(index), 17 * (v - 16 * tv) + (u - 16 * tu), value);
            }
    }
    // Converts a stored height to world units the way the terrain scales it; e.g. 655 gives about
    // 0.9995.
    static float World(uint16_t value) { return float(value) / 65535.0f * Range; }

    // Joins the 256 tile blocks of a section in tile-row-major order, giving bytes to compare
    // before and after an edit.
    std::vector<uint8_t> Section(int row, int column)
    {
        std::vector<uint8_t> bytes;
        for (int t = 0; t < 256; ++t)
        {
            const int index = Ground.File()->TileIndexOf(row, column, t / 16, t % 16);
            const uint8_t* tile = Ground.File()->Tile(index);
            bytes.insert(bytes.end(), tile, tile + TileBlock::Size);
        }
        return bytes;
    }

    TOstTerrain Ground;
    TScriptedMsgBox Box;
};
} // namespace

TEST(OstTerrain, EmptyTerrainAnswersZeroAndUp)
{
    TOstTerrain ground;
    EXPECT_FALSE(ground.HasHeights());
    // With no heights loaded, height queries answer 0 and normals point straight up.
    EXPECT_EQ(ground.GetHeight(10.0f, 10.0f), 0.0f);
    TVector3f n;
    ground.GetNormal(1.0f, 1.0f, n);
    EXPECT_EQ(n, MakeVector(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(ground.DisplacementMapImage(0, 0).isNull());
    const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight arbitrary bytes are not a terrain: the load fails with a non-empty message and leaves
    // the terrain empty.
    const TResult read = ground.LoadFromMemory(junk, sizeof junk);
    EXPECT_FALSE(read);
    EXPECT_FALSE(read.Text().empty());
    EXPECT_FALSE(ground.HasHeights());
}

TEST(OstTerrain, FlatTerrainTakesOverTheFileAndResets)
{
    TOstTerrain ground;
    ASSERT_TRUE(ground.CreateFlatTerrain(3, 25.0f, 100.0f, 4.0f));
    EXPECT_EQ(ground.SectionsX(), 3);
    EXPECT_EQ(ground.SectionsY(), 3);
    EXPECT_FLOAT_EQ(ground.TileSpacing(), 4.0f);
    // 256 sample steps at spacing 4 give 1024 per section.
    EXPECT_FLOAT_EQ(ground.SectionSize(), 1024.0f);
    EXPECT_FLOAT_EQ(ground.HeightRange(), 100.0f);
    EXPECT_NEAR(ground.GetHeight(1234.5f, 2000.25f), 25.0f, 0.01f);
    EXPECT_TRUE(ground.Modified());
    // Sections of a flat terrain share their tile blocks.
    EXPECT_EQ(ground.SectionsSharing(1, 1), 8);
    // Reset drops the heights and clears the modified flag that creation set.
    ground.Reset();
    EXPECT_FALSE(ground.HasHeights());
    EXPECT_FALSE(ground.Modified());
    // A zero height range is refused.
    EXPECT_FALSE(ground.CreateFlatTerrain(3, 25.0f, 0.0f, 4.0f));
}

TEST_F(OstTerrainTest, HeightsInterpolateOverTheCellTriangles)
{
    // Samples around tile, section and terrain borders.
    const int us[] = {0, 1, 2, 15, 16, 17, 255, 256, 257, 510, 511};
    // Values start at 1000 and step by 977, wrapping modulo 65536; samples not listed in us stay
    // at the flat height 0.
    uint16_t value = 1000;
    for (int u : us)
        for (int v : us)
        {
            SetSample(u, v, value);
            value = uint16_t(value + 977);
        }
    // SampleHeight gives the world height of one stored sample, the reference for the interpolated
    // queries.
    const auto H = [&](int u, int v) { return Ground.SampleHeight(u, v); };
    for (int u : us)
        for (int v : us)
        {
            SCOPED_TRACE(std::to_string(u) + "," + std::to_string(v));
            // A sample position answers that sample.
            EXPECT_NEAR(Ground.GetHeight(u * Spacing, v * Spacing), H(u, v), 1e-3f);
            // Sample 511 is the last row or column, so no cell lies beyond it.
            if (u == 511 || v == 511)
                continue;
            // The cell centre is the mean of the two samples on the split diagonal.
            EXPECT_NEAR(Ground.GetHeight((u + 0.5f) * Spacing, (v + 0.5f) * Spacing),
                        (H(u, v + 1) + H(u + 1, v)) / 2, 1e-3f);
            // Inside the first triangle: from (u, v) towards (u + 1, v) and (u, v + 1).
            const float expected =
                H(u, v) + (H(u + 1, v) - H(u, v)) * 0.25f + (H(u, v + 1) - H(u, v)) * 0.5f;
            // The fractions 0.25 and 0.5 add to less than one, so the point lies in the triangle
            // holding (u, v).
            EXPECT_NEAR(Ground.GetHeight((u + 0.25f) * Spacing, (v + 0.5f) * Spacing), expected,
                        1e-3f);
            // Inside the second one: from (u + 1, v + 1).
            const float second = H(u + 1, v + 1) + (H(u, v + 1) - H(u + 1, v + 1)) * 0.25f +
                                 (H(u + 1, v) - H(u + 1, v + 1)) * 0.25f;
            // Here the fractions add to 1.5, so the triangle holding (u + 1, v + 1) applies,
            // weighting each other corner by 1 - 0.75 = 0.25.
            EXPECT_NEAR(Ground.GetHeight((u + 0.75f) * Spacing, (v + 0.75f) * Spacing), second,
                        1e-3f);
        }
    // Between columns 1 and 2 of row 0.
    EXPECT_NEAR(Ground.GetHeight(1.5f * Spacing, 0.0f), (H(1, 0) + H(2, 0)) / 2, 1e-3f);
    // Outside the terrain: the clamped edge.
    EXPECT_NEAR(Ground.GetHeight(-50.0f, -50.0f), H(0, 0), 1e-3f);
    // Positions are clamped to the sample grid, and a NaN coordinate lands on the low edge.
    EXPECT_NEAR(Ground.GetHeight(1e9f, 1e9f), H(511, 511), 1e-3f);
    EXPECT_NEAR(Ground.GetHeight(NAN, 0.0f), H(0, 0), 1e-3f);
    // The first value written, 1000 at (0, 0), shows that SampleHeight reports world units.
    EXPECT_NEAR(World(1000), H(0, 0), 1e-3f);
}

TEST_F(OstTerrainTest, NormalsOfASlope)
{
    // Height rising along X by one stored step of 655 per sample across section (0, 0).
    for (int u = 0; u <= 256; ++u)
        for (int v = 0; v <= 40; ++v)
            SetSample(u, v, uint16_t(655 * (u % 100)));
    // Each sample step rises World(655) over a run of Spacing along X, so the normal is (-rise,
    // Spacing, 0) normalised; u % 100 keeps the slope unbroken near u = 10.
    const float rise = World(655);
    TVector3f n;
    for (float f : {0.2f, 0.8f})
    {
        // f = 0.2 and f = 0.8 probe the first and second triangle of cell (10, 10); on a plane
        // both give one normal.
        Ground.GetNormal((10 + f) * Spacing, (10 + f) * Spacing, n);
        const float length = std::sqrt(rise * rise + Spacing * Spacing);
        EXPECT_NEAR(n.x, -rise / length, 1e-4f);
        EXPECT_NEAR(n.y, Spacing / length, 1e-4f);
        EXPECT_NEAR(n.z, 0.0f, 1e-4f);
    }
}

TEST_F(OstTerrainTest, DisplacementImagesRoundTripAndStayInTheirSection)
{
    // The fixed seed keeps the random images reproducible.
    std::mt19937 random(7);
    for (bool sixteen : {false, true})
    {
        SCOPED_TRACE(sixteen ? "16-bit" : "grey");
        Ground.SetHeightMapMode(sixteen);
        QImage map(257, 257, QImage::Format_BGR888);
        for (int y = 0; y < 257; ++y)
            for (int x = 0; x < 257; ++x)
            {
                const int high = int(random() % 256), low = int(random() % 256);
                // In 16-bit mode red carries the high byte and green the low byte; grey maps
                // repeat one byte in every channel.
                map.setPixel(x, y, sixteen ? qRgb(high, low, low) : qRgb(high, high, high));
            }
        const auto before00 = Section(0, 0), before01 = Section(0, 1), before11 = Section(1, 1);
        ASSERT_TRUE(Ground.ImportDisplacementMap(1, 0, map));
        // Export returns the imported image exactly in both modes, and sections (0, 0), (0, 1) and
        // (1, 1) stay byte-identical.
        EXPECT_EQ(Ground.DisplacementMapImage(1, 0), map);
        EXPECT_EQ(Section(0, 0), before00);
        EXPECT_EQ(Section(0, 1), before01);
        EXPECT_EQ(Section(1, 1), before11);
        // Image row 256 is the section's first sample row.
        const int stored = TileBlock::Height(
            Ground.File()->Tile(Ground.File()->TileIndexOf(1, 0, 0, 0)), 17 * 0 + 3);
        const QRgb p = map.pixel(3, 256);
        // Grey mode stores red * 256 and drops any low byte; 16-bit mode stores red * 256 + green.
        EXPECT_EQ(stored, sixteen ? qRed(p) * 256 + qGreen(p) : qRed(p) * 256);
    }
    // Neither import raised a message.
    EXPECT_TRUE(Box.Shown.empty());
}

TEST_F(OstTerrainTest, ImportRebuildsTheSectionsNormals)
{
    QImage map(257, 257, QImage::Format_BGR888);
    // Brightness rises with x, so heights climb along X up to column 199.
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 257; ++x)
            map.setPixel(x, y, qRgb(x % 200, x % 200, x % 200));
    ASSERT_TRUE(Ground.ImportDisplacementMap(0, 0, map));
    const uint8_t* tile = Ground.File()->Tile(Ground.File()->TileIndexOf(0, 0, 4, 4));
    // Normals are three signed bytes per vertex; this is the X component of vertex (8, 8) of tile
    // (4, 4), sample column 72, inside the ramp.
    const int8_t nx = int8_t(tile[TileBlock::Normals + 3 * (17 * 8 + 8)]);
    EXPECT_LT(nx, -10); // tilted away from the rise along X
    EXPECT_TRUE(Ground.Modified());
}

TEST_F(OstTerrainTest, DisplacementImportRefusesBadMaps)
{
    const auto before = Section(0, 0);
    struct TCase
    {
        QImage Map;
        const char* Text;
    };
    QImage grey8(257, 257, QImage::Format_Indexed8);
    grey8.setColorCount(256);
    grey8.fill(0);
    // Three maps fail the pixel format check (32-bit with alpha, 8-bit indexed, null) and one
    // fails the size check; each must show exactly one message.
    const TCase cases[] = {
        {QImage(257, 257, QImage::Format_ARGB32), "The displacement map is not a 24bit TGA file."},
        {grey8, "The displacement map is not a 24bit TGA file."},
        {QImage(), "The displacement map is not a 24bit TGA file."},
        {QImage(256, 257, QImage::Format_BGR888), "The displacement map must be 257x257 pixels."},
    };
    for (const TCase& c : cases)
    {
        Box.Shown.clear();
        EXPECT_FALSE(Ground.ImportDisplacementMap(0, 0, c.Map));
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(Box.Shown[0].Text, c.Text);
        EXPECT_EQ(Box.Shown[0].Caption, "Import displacement error");
    }
    QImage good(257, 257, QImage::Format_BGR888);
    good.fill(Qt::white);
    // Row 2 lies outside the 2 x 2 terrain, so even a valid map is refused; section (0, 0) stays
    // unchanged through every failure.
    EXPECT_FALSE(Ground.ImportDisplacementMap(2, 0, good));
    EXPECT_EQ(Section(0, 0), before);

    // A terrain with no file reports that nothing is loaded.
    TOstTerrain empty;
    empty.Messages = &Box;
    Box.Shown.clear();
    EXPECT_FALSE(empty.ImportDisplacementMap(0, 0, good));
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Text, "There is no TRN loaded to import the displacement map into.");
}

TEST(OstTerrain, MakeSectionUniqueLeavesTheOthersSharing)
{
    TOstTerrain ground;
    ASSERT_TRUE(ground.CreateFlatTerrain(3, 40.0f, 100.0f, 1.0f));
    THovTRNfile* file = ground.File();
    const int tiles = file->TileCount(), textures = file->TextureCount();
    // Row 3 and column -1 lie outside the 3 x 3 grid.
    EXPECT_FALSE(ground.MakeSectionUnique(3, 0));
    EXPECT_FALSE(ground.MakeSectionUnique(0, -1));
    ASSERT_TRUE(ground.MakeSectionUnique(1, 2));
    // Unsharing appends 257 tile blocks and 17 textures, leaving existing indices in place.
    EXPECT_EQ(file->TileCount(), tiles + 257);
    EXPECT_EQ(file->TextureCount(), textures + 17);
    EXPECT_EQ(ground.SectionsSharing(1, 2), 0);
    // The other eight sections still share one storage, so each counts seven others.
    EXPECT_EQ(ground.SectionsSharing(0, 0), 7);
    for (int t = 0; t < 256; ++t)
    {
        // New tiles lie past the old count, while untouched sections keep pointing at the same
        // blocks.
        EXPECT_GE(file->TileIndexOf(1, 2, t / 16, t % 16), tiles);
        EXPECT_EQ(file->TileIndexOf(0, 0, t / 16, t % 16), file->TileIndexOf(2, 2, t / 16, t % 16));
    }
    // The section keeps what it showed, and its textures are distinct from each other.
    EXPECT_NEAR(ground.GetHeight(2.5f * 256 + 3.0f, 1.5f * 256), 40.0f, 0.01f);
    // Each of the 17 texture entries of the section node, halved, must index one of the new
    // textures, and no two entries may repeat.
    const TTrnNode* node = file->SectionNode(1, 2);
    std::set<uint32_t> entries;
    for (int k = 0; k < 17; ++k)
    {
        EXPECT_GE(node->TextureEntry(k) / 2, uint32_t(textures));
        EXPECT_LT(node->TextureEntry(k) / 2, uint32_t(textures + 17));
        entries.insert(node->TextureEntry(k));
    }
    EXPECT_EQ(entries.size(), 17u);
    // Edits of the unique section leave the shared storage alone.
    QImage map(257, 257, QImage::Format_BGR888);
    map.fill(Qt::white);
    TScriptedMsgBox box;
    ground.Messages = &box;
    ASSERT_TRUE(ground.ImportDisplacementMap(1, 2, map));
    // White stores 255 * 256 = 65280 here, about 99.61 in world units, while shared section (0, 0)
    // still reads 40.
    EXPECT_NEAR(ground.GetHeight(2.5f * 256, 1.5f * 256), 255 * 256 / 65535.0f * 100.0f, 0.01f);
    EXPECT_NEAR(ground.GetHeight(0.5f * 256, 0.5f * 256), 40.0f, 0.01f);
}

TEST(OstTerrain, RebuildTakesTheTilesAboveTheFirstRowFromTheLastSectionRow)
{
    TOstTerrain ground;
    ASSERT_TRUE(ground.CreateFlatTerrain(3, 0.0f, 100.0f, 1.0f));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // Every section except (0, 0) gets its own storage, so edits of (2, 0) leave (0, 0)'s
            // blocks alone.
            if (r || c)
            {
                ASSERT_TRUE(ground.MakeSectionUnique(r, c));
            }
        }
    THovTRNfile* file = ground.File();
    // Raise tile row 15 of section (2, 0): the tiles of row 0 of section (0, 0) then see a
    // slope at their first vertex row.
    for (int tc = 0; tc < 16; ++tc)
    {
        uint8_t* tile = file->Tile(file->TileIndexOf(2, 0, 15, tc));
        // 17 * 16 = 272 heights fill vertex rows 0 to 15 of each tile.
        for (int v = 0; v < 17 * 16; ++v)
            TileBlock::SetHeight(tile, v, 30000);
    }
    // Rebuilding recomputes the section's normals, taking the heights above its first row from
    // section (2, 0).
    ground.RebuildSection(0, 0);
    const uint8_t* tile = file->Tile(file->TileIndexOf(0, 0, 0, 5));
    // Offset 3 * 8 + 2 is the Z component of vertex 8 in the first vertex row; the raised rows
    // tilt it, while tile row 8 sees flat ground and keeps 0.
    EXPECT_NE(int8_t(tile[TileBlock::Normals + 3 * 8 + 2]), 0);
    const uint8_t* inner = file->Tile(file->TileIndexOf(0, 0, 8, 5));
    EXPECT_EQ(int8_t(inner[TileBlock::Normals + 3 * 8 + 2]), 0);
}
