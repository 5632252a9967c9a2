// The terrain's section edits: texture, zone and friction maps, shared storage, welding,
// copying and section files, and the mapping kept in step with them.
#include "terrain/OstTerrain.h"

#include "core/Streams.h"
#include "platform/MessageBoxService.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace
{
// Each test owns its own terrain, with its messages routed to a scripted box that records what is
// shown and answers from a list.
class OstTerrainEdit : public ::testing::Test
{
protected:
    OstTerrainEdit() { Ground.Messages = &Box; }
    uint8_t* Block(int row, int column, int tileRow, int tileColumn)
    {
        THovTRNfile* file = Ground.File();
        // TileIndexOf turns a section and tile position into a block index, so shared storage
        // returns the same block for several sections.
        return file->Tile(file->TileIndexOf(row, column, tileRow, tileColumn));
    }
    // Sets every height of the section's tile blocks.
    void FillSection(int row, int column, uint16_t value)
    {
        // 256 tile blocks of 289 height samples each, found by tile row t / 16 and column t % 16.
        for (int t = 0; t < 256; ++t)
        {
            uint8_t* tile = Block(row, column, t / 16, t % 16);
            for (int v = 0; v < 289; ++v)
                TileBlock::SetHeight(tile, v, value);
        }
    }
    uint16_t Height(int row, int column, int tileRow, int tileColumn, int vertex)
    {
        return TileBlock::Height(Block(row, column, tileRow, tileColumn), vertex);
    }
    const QImage& Texture(int row, int column, int entry)
    {
        const THovTRNfile* file = Ground.File();
        // Texture entries hold twice the texture index, so the entry is halved before lookup.
        return *file->Texture(int(file->SectionNode(row, column)->TextureEntry(entry) / 2));
    }
    // Red and green give the position within a 256-pixel square and blue which square, so no two
    // pixels of a 960 map match: (500, 700) gives red 244, green 188, blue 18.
    static QImage Pattern(int side)
    {
        QImage image(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, 16 * (x / 256) + (y / 256)));
        return image;
    }

    TOstTerrain Ground;
    TScriptedMsgBox Box;
};

int Rgb(const QImage& image, int x, int y)
{
    // The mask drops alpha, so images in different formats compare by colour only.
    return int(image.pixel(x, y) & 0xffffff);
}
} // namespace

TEST_F(OstTerrainEdit, DisplacementImportAsksBeforeEditingSharedTiles)
{
    QImage map(257, 257, QImage::Format_BGR888);
    map.fill(Qt::white);
    // A white pixel gives the stored height 255 * 256 = 65280, which over a range of 100 is about
    // 99.61.
    const float raised = 255 * 256 / 65535.0f * 100.0f;
    for (bool yes : {true, false})
    {
        SCOPED_TRACE(yes ? "Yes" : "No");
        // The terrain is rebuilt each pass so all four sections share their tiles again before the
        // question is asked.
        ASSERT_TRUE(Ground.CreateFlatTerrain(2, 0.0f, 100.0f, 1.0f));
        Box.Shown.clear();
        Box.Answers = {yes};
        ASSERT_TRUE(Ground.ImportDisplacementMap(0, 1, map));
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(Box.Shown[0].Caption, "Replace just this tile?");
        EXPECT_EQ(Box.Shown[0].Text,
                  "There is more than one tile using this geometry and texture,\r\ndo you want to "
                  "replace just this one tile?\r\n(Answer No to replace all tiles like this.)");
        EXPECT_TRUE(Box.Shown[0].Question);
        // Position (300, 100) lies in section column 1, row 0, the section edited.
        EXPECT_NEAR(Ground.GetHeight(300.0f, 100.0f), raised, 0.01f);
        // Yes gives the section its own tiles; No edits the tiles every section shows.
        EXPECT_EQ(Ground.SectionsSharing(0, 1), yes ? 0 : 3);
        // Position (100, 300) lies in section column 0, row 1, which only changes when the shared
        // tiles were edited.
        EXPECT_NEAR(Ground.GetHeight(100.0f, 300.0f), yes ? 0.0f : raised, 0.01f);
    }
}

TEST_F(OstTerrainEdit, DisplacementImportRefillsOnlyTheChangedTiles)
{
    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 0.0f, 100.0f, 1.0f));
    ASSERT_TRUE(Ground.MakeSectionUnique(1, 1));
    const TOstTileMapping& mapping = Ground.Mapping();
    std::vector<uint32_t> before;
    // The version of each tile's geometry is recorded (0 where there is none) to find which ones
    // are refilled.
    for (int i = 0; i < Ground.File()->TileCount(); ++i)
        before.push_back(mapping.GeometryOf(i) ? mapping.GeometryOf(i)->Version : 0);

    // One sample raised: vertex (0, 0) of tile (3, 5), shared by the three tiles before it.
    QImage map = Ground.DisplacementMapImage(1, 1);
    // The image is bottom row first, so vertex row 0 of tile row 3 is image row 256 - 48 = 208, at
    // column 16 * 5 = 80.
    map.setPixel(16 * 5, 256 - 16 * 3, qRgb(200, 200, 200));
    ASSERT_TRUE(Ground.ImportDisplacementMap(1, 1, map));
    EXPECT_TRUE(Box.Shown.empty());

    std::set<int> refilled;
    for (int i = 0; i < Ground.File()->TileCount(); ++i)
        if (mapping.GeometryOf(i) && mapping.GeometryOf(i)->Version != before[size_t(i)])
            refilled.insert(i);
    const std::set<int> changed = {
        Ground.File()->TileIndexOf(1, 1, 3, 5), Ground.File()->TileIndexOf(1, 1, 2, 5),
        Ground.File()->TileIndexOf(1, 1, 3, 4), Ground.File()->TileIndexOf(1, 1, 2, 4)};
    EXPECT_EQ(refilled, changed);
    const TTileGeometry* geometry = mapping.GeometryOf(Ground.File()->TileIndexOf(1, 1, 3, 5));
    // The geometry keeps the unscaled fraction 200 * 256 / 65535, while the placement corner
    // multiplies it by the range of 100.
    EXPECT_FLOAT_EQ(geometry->Vertices[0].Y, 200 * 256 / 65535.0f);
    // Placements run 32 per row over the 2 x 2 grid: section (1, 1) starts 16 rows and 16 columns
    // in, so its tile (3, 5) is (16 + 3) * 32 + 16 + 5.
    const TTilePlacement& placement = mapping.Placements()[(16 + 3) * 32 + 16 + 5];
    EXPECT_NEAR(placement.Corners[0], 200 * 256 / 65535.0f * 100.0f, 1e-3f);
}

TEST_F(OstTerrainEdit, TextureMapsAreSlicedWithAMirroredBorder)
{
    const QImage map960 = Pattern(960);
    // The 976 map made from it by hand: border pixel 7 - k is pixel 8 + k, and so on.
    QImage map976(976, 976, QImage::Format_RGB32);
    // For example x = 0 takes pixel 7, x = 8 takes pixel 0 and x = 975 takes pixel 952.
    const auto from = [](int x) { return x < 8 ? 7 - x : (x >= 968 ? 1927 - x : x - 8); };
    for (int y = 0; y < 976; ++y)
        for (int x = 0; x < 976; ++x)
            map976.setPixel(x, y, map960.pixel(from(x), from(y)));

    std::vector<std::vector<QImage>> results;
    for (const QImage* map : {&map960, static_cast<const QImage*>(&map976)})
    {
        ASSERT_TRUE(Ground.CreateFlatTerrain(2, 0.0f, 100.0f, 1.0f));
        ASSERT_TRUE(Ground.MakeSectionUnique(0, 0));
        std::vector<std::pair<std::string, int>> progress;
        Ground.OnProgress = [&](const std::string& text, int position)
        { progress.emplace_back(text, position); };
        ASSERT_TRUE(Ground.ImportTextureMap(0, 0, *map));
        Ground.OnProgress = nullptr;
        // One call on starting, one per texture block (16) and one for the rebuild.
        ASSERT_EQ(progress.size(), 18u);
        EXPECT_EQ(progress[0], std::make_pair(std::string("Slicing textures"), 5));
        EXPECT_EQ(progress[1].second, 11);
        EXPECT_EQ(progress[16].second, 100);
        EXPECT_EQ(progress[17], std::make_pair(std::string("Rebuilding the terrain"), 100));
        std::vector<QImage> textures;
        for (int k = 1; k <= 16; ++k)
            textures.push_back(Texture(0, 0, k));
        results.push_back(textures);

        // Block (1, 2) starts at (480, 240) of the 976 map; neighbours overlap by 16 pixels.
        const QImage& block = Texture(0, 0, 1 + 4 * 1 + 2);
        EXPECT_EQ(Rgb(block, 0, 0), Rgb(map960, 472, 232));
        // 480 + 255 = 735 = 720 + 15, so the last pixel of one block is pixel (15, 15) of the
        // block below and to the right.
        EXPECT_EQ(Rgb(block, 255, 255), Rgb(Texture(0, 0, 1 + 4 * 2 + 3), 15, 15));
        // The overview holds the whole map, scaled down, inside its border.
        const QImage& overview = Texture(0, 0, 0);
        // The overview's border is a different width for the two inputs, so its first and last map
        // pixels are at different places.
        const int first = map == &map976 ? 8 : 7, last = map == &map976 ? 247 : 249;
        EXPECT_EQ(qBlue(overview.pixel(first, first)), 0);        // the map's top-left corner
        EXPECT_EQ(qBlue(overview.pixel(last, last)), 16 * 3 + 3); // its bottom-right corner
        EXPECT_EQ(Rgb(overview, first - 1, first - 1), 0xc0c0c0);
        EXPECT_EQ(Rgb(overview, last + 1, last + 1), 0xc0c0c0);
        // The mapping shows the new textures.
        const int index = int(Ground.File()->SectionNode(0, 0)->TextureEntry(7) / 2);
        // The mapping's texture list is refreshed by the import, so its image equals the file's
        // new texture.
        EXPECT_EQ(Ground.Mapping().Textures()[size_t(index)].Image, block);
    }
    for (size_t k = 0; k < 16; ++k)
        EXPECT_EQ(results[0][k], results[1][k]) << "block " << k;
    // Texture block (0, 0) near its top-left corner: mirrored border, then the map.
    const QImage& first = results[0][0];
    EXPECT_EQ(Rgb(first, 8, 8), Rgb(map960, 0, 0));
    EXPECT_EQ(Rgb(first, 7, 8), Rgb(map960, 0, 0));
    EXPECT_EQ(Rgb(first, 0, 8), Rgb(map960, 7, 0));
    EXPECT_EQ(Rgb(first, 0, 0), Rgb(map960, 7, 7));

    // The exported map is the imported one upside down; exporting another section leaves
    // this one alone.
    const QImage exported = Ground.TextureMapImage(0, 0);
    EXPECT_EQ(exported.size(), QSize(960, 960));
    EXPECT_EQ(exported.convertToFormat(QImage::Format_RGB32), map960.mirrored(false, true));
    // Row 2 lies outside a 2 x 2 grid, so the image is null.
    EXPECT_TRUE(Ground.TextureMapImage(2, 0).isNull());
}

TEST_F(OstTerrainEdit, TextureMapOfAnotherSizeIsRefused)
{
    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 0.0f, 100.0f, 1.0f));
    const QImage before = Texture(0, 0, 1);
    for (const QImage& map : {Pattern(961), QImage(960, 976, QImage::Format_RGB32), QImage()})
    {
        Box.Shown.clear();
        EXPECT_FALSE(Ground.ImportTextureMap(0, 0, map));
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(Box.Shown[0].Text, "The track texture map must be 960x960 or 976x976");
        EXPECT_EQ(Box.Shown[0].Caption, "Texture map format error");
    }
    // Refused maps leave the section's textures unchanged.
    EXPECT_EQ(Texture(0, 0, 1), before);
    // Column 2 lies outside the grid, so even a 960 map is refused.
    EXPECT_FALSE(Ground.ImportTextureMap(0, 2, Pattern(960)));
}

TEST_F(OstTerrainEdit, FrictionMapsSetTheZonesAndZoneImagesShowThem)
{
    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 0.0f, 100.0f, 1.0f));
    ASSERT_TRUE(Ground.MakeSectionUnique(1, 0));
    QImage indexed(257, 257, QImage::Format_Indexed8);
    indexed.setColorCount(256);
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 257; ++x)
            indexed.setPixel(x, y, uint((x + 3 * y) % 256));
    ASSERT_TRUE(Ground.ImportFrictionMap(1, 0, indexed));
    EXPECT_TRUE(Box.Shown.empty());
    const auto zone = [&](int tr, int tc, int r, int c)
    { return Block(1, 0, tr, tc)[TileBlock::Zones + 17 * r + c]; };
    // Image row 16 tr + r, no flip; the low 4 bits of the pixel value.
    EXPECT_EQ(zone(2, 3, 4, 5), (16 * 3 + 5 + 3 * (16 * 2 + 4)) % 256 % 16);
    EXPECT_EQ(zone(15, 15, 16, 16), (256 + 3 * 256) % 256 % 16);

    // The zone image is drawn bottom row first, in the colours of the zone numbers mod 8.
    const QImage image = Ground.ZoneMapImage(1, 0);
    ASSERT_EQ(image.size(), QSize(257, 257));
    const int z = zone(2, 3, 4, 5);
    const QRgb colours[8] = {qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(246, 40, 0),
                             qRgb(18, 194, 0),  qRgb(238, 213, 0),   qRgb(127, 237, 239),
                             qRgb(3, 145, 218), qRgb(0, 51, 255)};
    // Row 16 * 2 + 4 = 36 is drawn at image row 256 - 36 = 220.
    EXPECT_EQ(image.pixel(16 * 3 + 5, 256 - (16 * 2 + 4)), colours[z % 8]);

    // A 24-bit map warns, is reduced to 16 colours and still applies: the zone image turned
    // the right way up brings back every zone mod 8.
    std::vector<uint8_t> expected;
    for (int t = 0; t < 256; ++t)
        for (int v = 0; v < 289; ++v)
            expected.push_back(uint8_t(zone(t / 16, t % 16, v / 17, v % 17) % 8));
    QImage blank(257, 257, QImage::Format_Indexed8);
    blank.setColorCount(256);
    // Clearing every zone to 0 first means the next import must put each zone back itself.
    blank.fill(0);
    ASSERT_TRUE(Ground.ImportFrictionMap(1, 0, blank));
    ASSERT_TRUE(Ground.ImportFrictionMap(1, 0, image.mirrored(false, true)));
    // The RGB zone image is not indexed, so the warning is shown once and the map is still
    // applied.
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Caption, "Friction map format problem.");
    EXPECT_EQ(Box.Shown[0].Text,
              "It's best to use 4bit or 8bit bitmap images for Friction maps, your map will be "
              "converted to 4bit and applied to the tile but it might have unwanted side effects");
    std::vector<uint8_t> zones;
    for (int t = 0; t < 256; ++t)
        for (int v = 0; v < 289; ++v)
            zones.push_back(zone(t / 16, t % 16, v / 17, v % 17));
    EXPECT_EQ(zones, expected);

    Box.Shown.clear();
    // A width of 256 is refused with a message.
    EXPECT_FALSE(Ground.ImportFrictionMap(1, 0, QImage(256, 257, QImage::Format_Indexed8)));
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Text, "The friction map must be 257x257 pixels.");
    EXPECT_FALSE(Ground.ImportFrictionMap(2, 0, blank));
    // A terrain with no file refuses the import.
    EXPECT_FALSE(TOstTerrain().ImportFrictionMap(0, 0, blank));
}

TEST_F(OstTerrainEdit, PreviewImagesOfTwoSectionsFollowLoadsAndEdits)
{
    TOstTerrain source;
    ASSERT_TRUE(source.CreateFlatTerrain(3, 0.0f, 100.0f, 1.0f));
    ASSERT_TRUE(source.MakeSectionUnique(1, 1));
    QImage map(257, 257, QImage::Format_BGR888);
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 257; ++x)
            map.setPixel(x, y, qRgb(x % 256, y % 256, y % 256));
    ASSERT_TRUE(source.ImportDisplacementMap(1, 1, map));
    TMemoryStream stream;
    // Section (1, 1) of a 3 x 3 source gets a gradient of heights, and the file is saved with
    // true-colour textures.
    source.File()->SaveToStream(stream, false);

    std::vector<std::string> steps;
    Ground.OnProgress = [&](const std::string& text, int position)
    {
        // Only calls with a negative position carry a step title.
        if (position < 0)
            steps.push_back(text);
    };
    ASSERT_TRUE(Ground.LoadFromMemory(stream.Memory(), size_t(stream.Size())));
    EXPECT_EQ(steps, (std::vector<std::string>{"Reading Displacement maps", "Reading Textures",
                                               "Reading Zone maps"}));
    // The cache holds two sections: entry 0 matches section (0, 0), shared by the others, entry 1
    // the unique section (1, 1), and entry 2 stays empty.
    EXPECT_EQ(Ground.CachedSection(), 1);
    EXPECT_EQ(Ground.CachedDisplacementMap(0), Ground.DisplacementMapImage(0, 0));
    EXPECT_EQ(Ground.CachedDisplacementMap(1), Ground.DisplacementMapImage(1, 1));
    EXPECT_EQ(Ground.CachedTextureMap(1), Ground.TextureMapImage(1, 1));
    EXPECT_TRUE(Ground.CachedDisplacementMap(2).isNull());
    const QImage grey = Ground.CachedDisplacementMap(1);
    Ground.SetHeightMapMode(true);
    // In height-map mode the preview is the imported map itself instead of the grey image shown
    // before.
    EXPECT_EQ(Ground.CachedDisplacementMap(1), map);
    EXPECT_NE(Ground.CachedDisplacementMap(1), grey);
    // An edit shows in the previews the next time they are asked for.
    QImage flat(257, 257, QImage::Format_BGR888);
    flat.fill(qRgb(40, 40, 40));
    ASSERT_TRUE(Ground.ImportDisplacementMap(1, 1, flat));
    EXPECT_EQ(Ground.CachedDisplacementMap(1), Ground.DisplacementMapImage(1, 1));
    EXPECT_NE(Ground.CachedDisplacementMap(1), map);
    // The mapping covers every tile block, texture and tile position.
    EXPECT_EQ(Ground.Mapping().GeometryCount(), Ground.File()->TileCount());
    EXPECT_EQ(Ground.Mapping().Textures().size(), size_t(Ground.File()->TextureCount()));
    // 3 sections of 16 tiles per side give 48 x 48 placements.
    EXPECT_EQ(Ground.Mapping().Placements().size(), 48u * 48u);
}

TEST_F(OstTerrainEdit, DeleteTileGeometryTellsWhenTilesWereMissing)
{
    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 0.0f, 100.0f, 1.0f));
    ASSERT_TRUE(Ground.MakeSectionUnique(1, 1));
    // The unique section's 256 tile blocks are deleted without a message.
    EXPECT_EQ(Ground.DeleteTileGeometry(1, 1), 256);
    EXPECT_TRUE(Box.Shown.empty());
    // Placement 20 * 32 + 20 is tile (4, 4) of section (1, 1), which no longer has geometry; the
    // first placement, in section (0, 0), keeps its own.
    EXPECT_EQ(Ground.Mapping().Placements()[20 * 32 + 20].Geometry, nullptr);
    EXPECT_NE(Ground.Mapping().Placements()[0].Geometry, nullptr);
    // A second delete finds nothing, returns 0 and says so.
    EXPECT_EQ(Ground.DeleteTileGeometry(1, 1), 0);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Text, "Not enough sections deleted: 0");
    EXPECT_EQ(Box.Shown[0].Caption, "Deleting Tile Geometry");
}

TEST_F(OstTerrainEdit, DisplacementSpacingAndCentre)
{
    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 25.0f, 100.0f, 2.0f));
    // The flat height of 0.25 of the range becomes 0.25 * 200 = 50 when the range is doubled.
    Ground.SetDisplacement(200.0f);
    EXPECT_FLOAT_EQ(Ground.HeightRange(), 200.0f);
    EXPECT_FLOAT_EQ(Ground.File()->HeightScale(), 100.0f);
    EXPECT_NEAR(Ground.GetHeight(700.0f, 300.0f), 50.0f, 0.01f);
    EXPECT_NEAR(Ground.Mapping().Placements()[0].Corners[3], 50.0f, 0.01f);
    // Zero, negative and NaN values are ignored by both setters, leaving the range at 200.
    for (float bad : {0.0f, -1.0f, NAN})
    {
        Ground.SetDisplacement(bad);
        Ground.SetTileSpacing(bad);
    }
    EXPECT_FLOAT_EQ(Ground.HeightRange(), 200.0f);
    Ground.SetTileSpacing(1e-10f); // finer than any terrain file may hold
    EXPECT_EQ(Ground.TileSpacing(), 2.0f);
    // Two sections of 256 samples at spacing 2 make 1024 units per side, so the centre is at 512;
    // its height is the flat 50.
    const TVector3f centre = Ground.CenterPoint();
    EXPECT_EQ(centre.x, 512.0f);
    EXPECT_EQ(centre.z, 512.0f);
    EXPECT_NEAR(centre.y, 50.0f, 0.01f);
    Ground.SetTileSpacing(4.0f);
    EXPECT_EQ(Ground.TileSpacing(), 4.0f);
    // The new spacing reaches both the file and the mapping.
    EXPECT_EQ(Ground.File()->TileSpacing(), 4.0f);
    EXPECT_EQ(Ground.Mapping().TileSpacing(), 4.0f);
}

TEST_F(OstTerrainEdit, WeldingTakesTheEdgesOfTheSectionsAround)
{
    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 0.0f, 100.0f, 1.0f));
    ASSERT_TRUE(Ground.MakeSectionUnique(0, 1));
    ASSERT_TRUE(Ground.MakeSectionUnique(1, 0));
    ASSERT_TRUE(Ground.MakeSectionUnique(1, 1));
    FillSection(0, 0, 1000);
    FillSection(1, 1, 3000);
    // Every outer sample of the section changes: 16 tiles of 17 along each side, the four
    // corner samples shared by two sides.
    EXPECT_EQ(Ground.WeldChanges(1, 0), 4 * 16 * 17 - 4);
    Ground.WeldSection(1, 0); // column 1, row 0
    EXPECT_EQ(Ground.WeldChanges(1, 0), 0);
    // Column 5 is outside the grid, so nothing would change.
    EXPECT_EQ(Ground.WeldChanges(5, 0), 0); // outside the grid
    // Left and right edges from section (0, 0) on both sides (the grid wraps) ...
    EXPECT_EQ(Height(0, 1, 5, 0, 17 * 3), 1000);
    EXPECT_EQ(Height(0, 1, 5, 15, 17 * 3 + 16), 1000);
    // ... first and last rows from section (1, 1) above and below; the rows come after the
    // left edge, so the corner takes the row's height.
    EXPECT_EQ(Height(0, 1, 0, 7, 4), 3000);
    EXPECT_EQ(Height(0, 1, 15, 7, 17 * 16 + 4), 3000);
    EXPECT_EQ(Height(0, 1, 0, 0, 0), 3000);
    // Tile row 1 starts below the top edge, so its vertex 0 lies on the left edge only and keeps
    // 1000.
    EXPECT_EQ(Height(0, 1, 1, 0, 0), 1000);
    // An inner sample of the section stays 0.
    EXPECT_EQ(Height(0, 1, 5, 5, 17 * 3 + 3), 0);
    const TTileGeometry* geometry =
        Ground.Mapping().GeometryOf(Ground.File()->TileIndexOf(0, 1, 5, 0));
    // The mapping is refreshed by the weld and holds the unscaled 1000 / 65535.
    EXPECT_FLOAT_EQ(geometry->Vertices[17 * 3].Y, 1000 / 65535.0f);
}

TEST_F(OstTerrainEdit, CopySectionSharesTheSourceAndDropsUnusedStorage)
{
    ASSERT_TRUE(Ground.CreateFlatTerrain(3, 0.0f, 100.0f, 1.0f));
    for (int s = 0; s < 3; ++s)
    {
        ASSERT_TRUE(Ground.MakeSectionUnique(s, s));
        // The three diagonal sections get storage of their own, filled with 1000, 2000 and 3000.
        FillSection(s, s, uint16_t(1000 * (s + 1)));
    }
    THovTRNfile* file = Ground.File();
    const int tiles = file->TileCount(), textures = file->TextureCount();
    const QImage last = Texture(2, 2, 5);

    // An invalid source, the section itself and a column past the grid are all refused.
    EXPECT_FALSE(Ground.CopySection({0, 0}, {-1, -1}));
    EXPECT_FALSE(Ground.CopySection({0, 0}, {0, 0}));
    EXPECT_FALSE(Ground.CopySection({0, 0}, {3, 0}));
    // The first pair is the target: section (0, 0) now shows the storage of (1, 1), and its own
    // 257 blocks and 17 textures are dropped.
    ASSERT_TRUE(Ground.CopySection({0, 0}, {1, 1}));
    EXPECT_EQ(file->TileCount(), tiles - 257);
    EXPECT_EQ(file->TextureCount(), textures - 17);
    EXPECT_EQ(Height(0, 0, 4, 4, 20), 2000);
    EXPECT_EQ(Height(2, 2, 4, 4, 20), 3000); // moved down, still itself
    EXPECT_EQ(Texture(2, 2, 5), last);
    EXPECT_EQ(Ground.SectionsSharing(0, 0), 1);
    EXPECT_EQ(Ground.Mapping().GeometryCount(), file->TileCount());
    // Copying again is refused because (0, 0) already shares that storage.
    EXPECT_FALSE(Ground.CopySection({0, 0}, {1, 1}));

    // Storage that other sections still show stays in the file.
    ASSERT_TRUE(Ground.CopySection({1, 0}, {2, 2}));
    EXPECT_EQ(file->TileCount(), tiles - 257);
    EXPECT_EQ(Height(0, 1, 4, 4, 20), 3000);
    EXPECT_EQ(Height(0, 2, 4, 4, 20), 0);
}

TEST_F(OstTerrainEdit, SectionFilesGoInAsNewStorageOrOverTheOld)
{
    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 0.0f, 100.0f, 1.0f));
    ASSERT_TRUE(Ground.MakeSectionUnique(1, 1));
    FillSection(1, 1, 9000);
    QImage red(256, 256, QImage::Format_ARGB32);
    red.fill(Qt::red);
    THovTRNfile* file = Ground.File();
    // Entry 3 of the unique section gets a red texture so the copy can be recognised.
    file->ReplaceTexture(int(file->SectionNode(1, 1)->TextureEntry(3) / 2), red);
    TMemoryStream stream;
    ASSERT_GT(file->ExportSection(1, 1, &stream), 0);
    THovTRNfile section;
    ASSERT_TRUE(section.LoadFromMemory(stream.Memory(), size_t(stream.Size())));

    const int tiles = file->TileCount(), textures = file->TextureCount();
    // Adding a section file appends its tile blocks and textures as storage for (0, 0) alone.
    ASSERT_TRUE(Ground.AddSectionFromFile(section, 0, 0));
    EXPECT_EQ(file->TileCount(), tiles + section.TileCount());
    EXPECT_EQ(file->TextureCount(), textures + section.TextureCount());
    EXPECT_EQ(Height(0, 0, 7, 7, 100), 9000);
    EXPECT_EQ(Ground.SectionsSharing(0, 0), 0);
    EXPECT_EQ(Height(0, 1, 7, 7, 100), 0);
    EXPECT_EQ(Texture(0, 0, 3), Texture(1, 1, 3));
    EXPECT_EQ(Ground.Mapping().GeometryCount(), file->TileCount());
    // Placement 7 * 32 + 7 is tile (7, 7) of section (0, 0) and now points at its new geometry.
    EXPECT_EQ(Ground.Mapping().Placements()[7 * 32 + 7].Geometry,
              Ground.Mapping().GeometryOf(file->TileIndexOf(0, 0, 7, 7)));

    // Over the old storage: nothing is appended, and sections sharing it change too.
    ASSERT_TRUE(Ground.OverwriteSectionFromFile(section, 0, 1));
    EXPECT_EQ(file->TileCount(), tiles + section.TileCount());
    EXPECT_EQ(Height(0, 1, 7, 7, 100), 9000);
    // Section (1, 0) shares the storage of (0, 1), so it takes the new heights and texture too.
    EXPECT_EQ(Height(1, 0, 7, 7, 100), 9000);
    EXPECT_EQ(Rgb(Texture(1, 0, 3), 0, 0), 0xff0000);
    EXPECT_EQ(Ground.Mapping().GeometryOf(file->TileIndexOf(0, 1, 7, 7))->Vertices[100].Y,
              9000 / 65535.0f);

    // Row 2 is outside the grid, and an empty file has nothing to write.
    EXPECT_FALSE(Ground.AddSectionFromFile(section, 2, 0));
    EXPECT_FALSE(Ground.OverwriteSectionFromFile(THovTRNfile(), 0, 0));
    // A file naming tile blocks it does not have is refused.
    THovTRNfile damaged;
    ASSERT_TRUE(damaged.LoadFromMemory(stream.Memory(), size_t(stream.Size())));
    // Index TileCount() is one past the last block of the file.
    damaged.Root()->Child(40)->SetTileIndex(uint16_t(damaged.TileCount()));
    EXPECT_FALSE(Ground.AddSectionFromFile(damaged, 1, 0));
    EXPECT_FALSE(Ground.OverwriteSectionFromFile(damaged, 1, 0));
    TOstTerrain single;
    ASSERT_TRUE(single.LoadFromMemory(stream.Memory(), size_t(stream.Size())));
    // A terrain loaded from a one-section file refuses to add a section at (0, 0).
    EXPECT_FALSE(single.AddSectionFromFile(section, 0, 0));
}

TEST_F(OstTerrainEdit, SetFileKeepsOrFreesThePreviousFile)
{
    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 10.0f, 100.0f, 1.0f));
    auto bigger = std::make_unique<THovTRNfile>();
    ASSERT_TRUE(bigger->CreateFlat(3, 20.0f, 100.0f, 1.0f));
    THovTRNfile* first = Ground.File();
    std::unique_ptr<THovTRNfile> previous =
        Ground.SetFile(std::move(bigger), TOstTerrain::sfTakeOverGrid);
    EXPECT_EQ(previous.get(), first);
    EXPECT_EQ(Ground.SectionsX(), 3);
    // (600, 600) lies in section (2, 2), which exists only in the 3 x 3 file, at base 20.
    EXPECT_NEAR(Ground.GetHeight(600.0f, 600.0f), 20.0f, 0.01f);
    EXPECT_EQ(Ground.Mapping().File(), Ground.File());

    // Without taking over the grid, a smaller file leaves the sections past it empty.
    EXPECT_EQ(Ground.SetFile(std::move(previous), TOstTerrain::sfFreePrevious), nullptr);
    EXPECT_EQ(Ground.SectionsX(), 3);
    EXPECT_NEAR(Ground.GetHeight(100.0f, 100.0f), 10.0f, 0.01f);
    // Section (2, 2) has no storage in the 2 x 2 file, so its height reads 0.
    EXPECT_EQ(Ground.GetHeight(600.0f, 600.0f), 0.0f);
    // A section without storage still gives a 257 x 257 displacement image.
    EXPECT_TRUE(Ground.DisplacementMapImage(2, 2).size() == QSize(257, 257));
}

TEST_F(OstTerrainEdit, VertexNormalIsShownPacked)
{
    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 10.0f, 100.0f, 1.0f));
    // A flat terrain, queried at sample (20, 37).
    Ground.ShowVertexNormal(20, 37);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Caption, "D1, D2 Vert normal comparison");
    EXPECT_EQ(Box.Shown[0].Text, "D2(x) $FFFE7FFF,\r\nD2(z) $FFFE7FFF,\r\nD1    $00000000");

    // A slope rising along X at 45 degrees (one height unit per sample).
    ASSERT_TRUE(Ground.MakeSectionUnique(0, 1));
    Ground.SetDisplacement(65535.0f); // one stored step is one unit
    for (int t = 0; t < 256; ++t)
        for (int v = 0; v < 289; ++v)
            TileBlock::SetHeight(Block(0, 1, t / 16, t % 16), v, uint16_t(16 * (t % 16) + v % 17));
    // Sample (296, 40) lies in section row 0, column 1, the slope.
    Ground.ShowVertexNormal(256 + 40, 40);
    ASSERT_EQ(Box.Shown.size(), 2u);
    // (-0.7071, 0.7071, 0): 32767 x 0.7071 = 23170.
    EXPECT_EQ(Box.Shown[1].Text, "D2(x) $DA81257D,\r\nD2(z) $DA817FFF,\r\nD1    $00000000");
}
