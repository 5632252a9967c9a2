#include "terrain/OstTerrain.h"

#include "core/Streams.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The tile block of tile (tileRow, tileColumn) of the whole terrain.
uint8_t* TileAt(TOstTerrain& ground, int tileRow, int tileColumn)
{
    THovTRNfile* file = ground.File();
    return file->Tile(
        file->TileIndexOf(tileRow / 16, tileColumn / 16, tileRow % 16, tileColumn % 16));
}
} // namespace

TEST(OstTileMapping, TileGeometryFollowsTheHeightsAndTheTextureBlock)
{
    TOstTerrain ground;
    ASSERT_TRUE(ground.CreateFlatTerrain(2, 0.0f, 100.0f, 2.0f));
    ASSERT_TRUE(ground.MakeSectionUnique(1, 1));
    uint8_t* block = TileAt(ground, 16 + 6, 16 + 7);
    TileBlock::SetHeight(block, 17 * 2 + 3, 65535);
    TOstTileMapping& mapping = ground.Mapping();
    const int index = ground.File()->TileIndexOf(1, 1, 6, 7);
    TTileGeometry* geometry = mapping.GeometryOf(index);
    ASSERT_NE(geometry, nullptr);
    mapping.UpdateTileGeometry(*geometry);

    const TTileVertex& v = geometry->Vertices[17 * 2 + 3];
    EXPECT_EQ(v.X, 3.0f);
    EXPECT_EQ(v.Z, 2.0f);
    EXPECT_FLOAT_EQ(v.Y, 1.0f);
    EXPECT_EQ(geometry->Vertices[0].Y, 0.0f);
    EXPECT_FLOAT_EQ(v.U1, 3.0f / 16.0f);
    EXPECT_FLOAT_EQ(v.V1, 2.0f / 16.0f);
    // Tile row 6, column 7: place (2, 3) in its block of 4 x 4 tiles.
    const TTileVertex& last = geometry->Vertices[288];
    EXPECT_NEAR(last.U0, (16.0f / 64 + 3.0f / 4) * 0.9411764705f + 0.0274509f, 1e-6);
    EXPECT_NEAR(last.V0, (16.0f / 64 + 2.0f / 4) * 0.9411764705f + 0.0274509f, 1e-6);
    EXPECT_NEAR(geometry->Vertices[0].U0, 0.75f * 0.9411764705f + 0.0274509f, 1e-6);

    // A geometry not placed yet uses the first place of the block.
    TOstTileMapping fresh;
    fresh.SetFile(ground.File());
    TTileGeometry* unplaced = fresh.AddTileGeometry(index);
    ASSERT_NE(unplaced, nullptr);
    EXPECT_NEAR(unplaced->Vertices[16].U0, 0.25f * 0.94f + 0.03f, 1e-6);
    EXPECT_EQ(fresh.AddTileGeometry(ground.File()->TileCount()), nullptr);

    // Every cell split from (a + 1) to (a + 17), the diagonal the height query uses.
    const auto& indices = TTileGeometry::Indices();
    ASSERT_EQ(indices.size(), 1536u);
    const int a = 17 * 15 + 15, at = 6 * (16 * 15 + 15);
    const std::vector<uint16_t> cell(indices.begin() + at, indices.begin() + at + 6);
    EXPECT_EQ(cell, (std::vector<uint16_t>{uint16_t(a + 1), uint16_t(a), uint16_t(a + 17),
                                           uint16_t(a + 17), uint16_t(a + 18), uint16_t(a + 1)}));
}

TEST(OstTileMapping, PlacementsNameTheTileTheTextureAndTheCorners)
{
    TOstTerrain ground;
    ASSERT_TRUE(ground.CreateFlatTerrain(2, 0.0f, 100.0f, 2.0f));
    ASSERT_TRUE(ground.MakeSectionUnique(0, 1));
    uint8_t* block = TileAt(ground, 5, 16 + 9);
    TileBlock::SetHeight(block, 17 * 16, 65535); // vertex (16, 0)
    TileBlock::SetHeight(block, 16, 32768);      // vertex (0, 16)
    ground.Mapping().RefreshCorners();

    const TOstTileMapping& mapping = ground.Mapping();
    EXPECT_EQ(mapping.GridTiles(), 32);
    ASSERT_EQ(mapping.Placements().size(), 32u * 32u);
    const TTilePlacement& p = mapping.Placements()[5 * 32 + 16 + 9];
    EXPECT_EQ(p.OriginColumn, 16.0f * 25);
    EXPECT_EQ(p.OriginRow, 16.0f * 5);
    EXPECT_EQ(p.Geometry, mapping.GeometryOf(ground.File()->TileIndexOf(0, 1, 5, 9)));
    EXPECT_EQ(p.Corners[0], 0.0f);
    EXPECT_FLOAT_EQ(p.Corners[1], 100.0f);
    EXPECT_NEAR(p.Corners[2], 50.0f, 0.01f);
    // Tile (5, 9) lies in texture block (1, 2): entry 1 + 4 + 2.
    EXPECT_EQ(p.TextureIndex, int(ground.File()->SectionNode(0, 1)->TextureEntry(7) / 2));
    EXPECT_EQ(mapping.Textures().size(), size_t(ground.File()->TextureCount()));

    ground.SetDisplacement(50.0f);
    EXPECT_FLOAT_EQ(mapping.Placements()[5 * 32 + 16 + 9].Corners[1], 50.0f);
}

TEST(OstTileMapping, WindowWrapsAroundAOneSectionTerrain)
{
    // A one-section terrain, made by exporting one section of a larger one.
    TOstTerrain source;
    ASSERT_TRUE(source.CreateFlatTerrain(2, 10.0f, 100.0f, 1.0f));
    TMemoryStream stream;
    ASSERT_GT(source.File()->ExportSection(0, 0, &stream), 0);
    TOstTerrain ground;
    ASSERT_TRUE(ground.LoadFromMemory(stream.Memory(), size_t(stream.Size())));
    ASSERT_EQ(ground.SectionsX(), 1);

    TOstTileMapping& mapping = ground.Mapping();
    EXPECT_EQ(mapping.GridTiles(), 16);
    mapping.SetWindow(3.5f * 16.0f, 0.5f * 16.0f);
    EXPECT_EQ(mapping.WindowRow(), -10);
    EXPECT_EQ(mapping.WindowColumn(), -7);
    const std::vector<TDrawnTile> tiles = mapping.DrawnTiles();
    ASSERT_EQ(tiles.size(), 21u * 21u);
    // The first drawn tile is tile (6, 9) (rows and columns wrap), placed at its own origin.
    EXPECT_EQ(tiles[0].Placement, 6 * 16 + 9);
    EXPECT_EQ(tiles[0].Translation, MakeVector(9 * 16.0f, 0.0f, 6 * 16.0f));
    std::map<int, int> shown;
    for (const TDrawnTile& tile : tiles)
        ++shown[tile.Placement];
    EXPECT_EQ(shown.size(), 256u);
    EXPECT_EQ(shown[6 * 16 + 9], 4); // rows 6 and 22, columns 9 and 25 of the window
}

TEST(OstTileMapping, ShadowedPassHoldsTheEdgeAndSkipsTilesBehindTheCamera)
{
    TOstTerrain ground;
    ASSERT_TRUE(ground.CreateFlatTerrain(2, 0.0f, 100.0f, 1.0f));
    TOstTileMapping& mapping = ground.Mapping();
    // Camera over tile row 28, column 16 of the 32 x 32 grid, looking along +Z: the window's
    // rows 18 to 38 run past the grid's last row 31.
    const TVector3f camera = MakeVector(16.5f * 16, 5.0f, 28.5f * 16);
    mapping.SetWindow(camera.x, camera.z);
    EXPECT_EQ(mapping.WindowRow(), 18);
    const auto tiles = mapping.ShadowedTiles(camera, MakeVector(0.0f, 0.0f, 1.0f));
    std::map<float, int> rows;
    for (const TDrawnTile& tile : tiles)
        ++rows[mapping.Placements()[size_t(tile.Placement)].OriginRow];
    // Rows 18 to 27 lie behind the camera; row 28 holds it and reaches in front; rows 32 to
    // 38 are held at row 31 instead of wrapping to rows 0 to 6.
    const std::map<float, int> expected = {
        {28 * 16.0f, 21}, {29 * 16.0f, 21}, {30 * 16.0f, 21}, {31 * 16.0f, 8 * 21}};
    EXPECT_EQ(rows, expected);
    // Drawn normally, the same window wraps instead.
    std::map<float, int> wrapped;
    for (const TDrawnTile& tile : mapping.DrawnTiles())
        ++wrapped[mapping.Placements()[size_t(tile.Placement)].OriginRow];
    EXPECT_EQ(wrapped.size(), 21u);
    EXPECT_EQ(wrapped.count(0.0f), 1u);
}
