/*
 * Builds and holds what the renderer draws for a terrain file: per-tile-block vertex geometry,
 * 32-bit copies of the ground textures, and a placement record for each tile position. FillSection
 * ties them together by pointing each placement at the geometry of its tile block, choosing its
 * texture from the section node and caching its four world corner heights. Geometry and textures
 * carry a version that each refill raises, plus a serial from a shared counter, so a renderer can
 * tell when to upload again. The file must be set and the grid sized with SetGrid before sections
 * are filled, and DrawnTiles and ShadowedTiles then read a 21 x 21 window that SetWindow
 * positions.
 */
#include "terrain/OstTileMapping.h"

#include "terrain/HovTRNfile.h"

#include <algorithm>
#include <atomic>
#include <cmath>

uint64_t NextRenderSerial()
{
    // Starts at 1 and the post-increment returns the old value, so 0 is never handed out; the
    // atomic keeps serials distinct across threads.
    static std::atomic<uint64_t> next{1};
    return next++;
}

namespace
{
int WrapInto(int value, int count)
{
    // Adding count before the second modulo wraps negatives, e.g. value -1 with count 16 gives 15;
    // a count of 0 or less gives 0.
    return count > 0 ? ((value % count) + count) % count : 0;
}

// Ground texture coordinate of vertex n (0..16) of a tile at place p (0..3) of its block.
float GroundCoordinate(int n, int p, bool placed)
{
    // Unplaced tiles map their 17 vertices into a quarter of the texture: n = 16 gives 0.25 x 0.94
    // + 0.03 = 0.265.
    if (!placed)
        return (float(n) / 64.0f) * 0.94f + 0.03f;
    // Placed tiles add their quarter p / 4, so n = 0, p = 0 gives 0.0274509 and n = 16, p = 3
    // gives about 0.9686.
    return (float(n) / 64.0f + float(p) / 4.0f) * 0.9411764705f + 0.0274509f;
}
} // namespace

const std::array<uint16_t, 3 * TTileGeometry::TriangleCount>& TTileGeometry::Indices()
{
    // Built once on first call; each of the 256 cells gives two triangles, 1536 indices in all.
    static const auto indices = []
    {
        std::array<uint16_t, 3 * TriangleCount> list{};
        size_t at = 0;
        for (int j = 0; j < 16; ++j)
            for (int k = 0; k < 16; ++k)
            {
                const int a = 17 * j + k;
                // For cell a = 0 this emits (1, 0, 17) and (17, 18, 1), splitting the cell from
                // (0, 1) to (1, 0).
                for (int v : {a + 1, a, a + 17, a + 17, a + 18, a + 1})
                    list[at++] = uint16_t(v);
            }
        return list;
    }();
    return indices;
}

TOstTileMapping::TOstTileMapping() = default;
TOstTileMapping::~TOstTileMapping() = default;

void TOstTileMapping::FillVertices(TTileGeometry& geometry, const uint8_t* block)
{
    for (int r = 0; r <= 16; ++r)
        for (int c = 0; c <= 16; ++c)
        {
            TTileVertex& v = geometry.Vertices[size_t(17 * r + c)];
            v.X = float(c);
            // Heights are normalised to 0..1 so the draw scale HeightRange gives world height; a
            // null block gives a flat tile.
            v.Y = block ? float(TileBlock::Height(block, 17 * r + c)) / 65535.0f : 0.0f;
            v.Z = float(r);
            v.U0 = GroundCoordinate(c, geometry.TextureColumn, geometry.Placed);
            v.V0 = GroundCoordinate(r, geometry.TextureRow, geometry.Placed);
            v.U1 = float(c) / 16.0f;
            v.V1 = float(r) / 16.0f;
        }
    // Raising the version is what makes the renderer upload the refilled vertices.
    ++geometry.Version;
}

TTileGeometry* TOstTileMapping::AddTileGeometry(int tileIndex)
{
    const uint8_t* block = FFile ? FFile->Tile(tileIndex) : nullptr;
    if (!block)
        return nullptr;
    // Geometry is stored at the slot of its tile index, so the vector grows with null slots in
    // between and a later call for the same index replaces the earlier object.
    if (int(FGeometry.size()) <= tileIndex)
        FGeometry.resize(size_t(tileIndex) + 1);
    auto geometry = std::make_unique<TTileGeometry>();
    geometry->TileIndex = tileIndex;
    FillVertices(*geometry, block);
    FGeometry[size_t(tileIndex)] = std::move(geometry);
    return FGeometry[size_t(tileIndex)].get();
}

void TOstTileMapping::UpdateTileGeometry(TTileGeometry& geometry)
{
    FillVertices(geometry, FFile ? FFile->Tile(geometry.TileIndex) : nullptr);
}

TTileGeometry* TOstTileMapping::GeometryOf(int tileIndex) const
{
    if (tileIndex < 0 || tileIndex >= int(FGeometry.size()))
        return nullptr;
    return FGeometry[size_t(tileIndex)].get();
}

bool TOstTileMapping::DeleteTileGeometry(int tileIndex)
{
    TTileGeometry* geometry = GeometryOf(tileIndex);
    if (!geometry)
        return false;
    // Placements are cleared before the object is freed so none keeps pointing at it.
    for (TTilePlacement& placement : FPlacements)
        if (placement.Geometry == geometry)
            placement.Geometry = nullptr;
    FGeometry[size_t(tileIndex)].reset();
    return true;
}

int TOstTileMapping::GeometryCount() const
{
    int count = 0;
    for (const auto& geometry : FGeometry)
        count += geometry ? 1 : 0;
    return count;
}

bool TOstTileMapping::AddTexture(int index)
{
    const QImage* image = FFile ? FFile->Texture(index) : nullptr;
    if (!image)
        return false;
    TTerrainTexture texture;
    texture.Image = image->convertToFormat(QImage::Format_ARGB32);
    // Starts at 1 so a texture differs from a default one at version 0; its mapping index is its
    // position in FTextures, not the file index given.
    texture.Version = 1;
    FTextures.push_back(std::move(texture));
    return true;
}

bool TOstTileMapping::ReplaceTexture(int index, const QImage& bitmap)
{
    if (index < 0 || index >= int(FTextures.size()) || bitmap.isNull())
        return false;
    TTerrainTexture& texture = FTextures[size_t(index)];
    texture.Image = bitmap.convertToFormat(QImage::Format_ARGB32);
    ++texture.Version;
    return true;
}

bool TOstTileMapping::ReloadTexture(int index)
{
    const QImage* image = FFile ? FFile->Texture(index) : nullptr;
    return image && ReplaceTexture(index, *image);
}

void TOstTileMapping::SetGrid(int sectionsY, int sectionsX)
{
    // Each section is 16 x 16 tiles; negative counts give an empty grid, and every placement is
    // reset.
    FGridRows = 16 * std::max(sectionsY, 0);
    FGridColumns = 16 * std::max(sectionsX, 0);
    FPlacements.assign(size_t(FGridRows) * size_t(FGridColumns), TTilePlacement{});
}

int TOstTileMapping::WrapRow(int row) const
{
    return WrapInto(row, FGridRows);
}

int TOstTileMapping::WrapColumn(int column) const
{
    return WrapInto(column, FGridColumns);
}

TTilePlacement* TOstTileMapping::Placement(int tileRow, int tileColumn)
{
    if (FPlacements.empty())
        return nullptr;
    return &FPlacements[size_t(WrapRow(tileRow)) * size_t(FGridColumns) +
                        size_t(WrapColumn(tileColumn))];
}

void TOstTileMapping::SetTexturePosition(int row, int column, TTileGeometry& geometry)
{
    // Only U0 and V0 depend on the place, so the detail coordinates and heights stay as they are.
    geometry.TextureRow = WrapInto(row, 4);
    geometry.TextureColumn = WrapInto(column, 4);
    geometry.Placed = true;
    for (int r = 0; r <= 16; ++r)
        for (int c = 0; c <= 16; ++c)
        {
            TTileVertex& v = geometry.Vertices[size_t(17 * r + c)];
            v.U0 = GroundCoordinate(c, geometry.TextureColumn, true);
            v.V0 = GroundCoordinate(r, geometry.TextureRow, true);
        }
    ++geometry.Version;
}

void TOstTileMapping::FillSection(int row, int column)
{
    // Checks the section against the grid as sized by SetGrid; Placement below wraps, so these
    // bounds keep a section from landing on another.
    if (!FFile || row < 0 || column < 0 || 16 * row >= FGridRows || 16 * column >= FGridColumns)
        return;
    const TTrnNode* section = FFile->SectionNode(row, column);
    for (int tr = 0; tr < 16; ++tr)
        for (int tc = 0; tc < 16; ++tc)
        {
            TTilePlacement& placement = *Placement(16 * row + tr, 16 * column + tc);
            placement = TTilePlacement{};
            // Origins are in samples, 16 per tile: section column 1, tile column 2 gives tile 18
            // and origin 288.
            placement.OriginColumn = float(16 * (16 * column + tc));
            placement.OriginRow = float(16 * (16 * row + tr));
            const int tileIndex = FFile->TileIndexOf(row, column, tr, tc);
            placement.Geometry = GeometryOf(tileIndex);
            TTileGeometry* geometry = placement.Geometry;
            // Repositioning only on a change avoids raising the geometry's version on every
            // refill; a block shown at several places keeps the last place's coordinates.
            if (geometry && (!geometry->Placed || geometry->TextureRow != tr % 4 ||
                             geometry->TextureColumn != tc % 4))
                SetTexturePosition(tr, tc, *geometry);
            if (section)
            {
                // One texture entry per 4 x 4 block of tiles from entry 1 on: tr = 5, tc = 9 reads
                // entry 1 + 4 + 2 = 7; the entry halved is the texture index, and indices the
                // mapping lacks give -1.
                const uint32_t entry = section->TextureEntry(1 + 4 * (tr / 4) + tc / 4);
                const int texture = entry == TTrnNode::NoTexture ? -1 : int(entry / 2);
                placement.TextureIndex = texture < int(FTextures.size()) ? texture : -1;
            }
            placement.Corners = Corners(FFile->Tile(tileIndex));
        }
}

std::array<float, 4> TOstTileMapping::Corners(const uint8_t* block) const
{
    std::array<float, 4> corners{};
    if (!block)
        return corners;
    int k = 0;
    // Vertex indices 0, 272, 16 and 288 are (0, 0), (16, 0), (0, 16) and (16, 16) as (row,
    // column); a raw 65535 becomes FHeightRange.
    for (int vertex : {0, 17 * 16, 16, 17 * 16 + 16})
        corners[size_t(k++)] = float(TileBlock::Height(block, vertex)) / 65535.0f * FHeightRange;
    return corners;
}

void TOstTileMapping::RefreshCorners()
{
    if (!FFile)
        return;
    for (TTilePlacement& placement : FPlacements)
        if (placement.Geometry)
            placement.Corners = Corners(FFile->Tile(placement.Geometry->TileIndex));
}

void TOstTileMapping::SetHeightRange(float range)
{
    const float old = FHeightRange;
    // Set before any refill so FillSection's Corners already use the new range.
    FHeightRange = range;
    // Old 100 and new 150 scale every corner by 1.5; an old range of 0 gives no ratio, so the
    // sections are filled again instead.
    if (old != 0.0f && std::isfinite(range / old))
    {
        for (TTilePlacement& placement : FPlacements)
            for (float& corner : placement.Corners)
                corner *= range / old;
        return;
    }
    // Nothing to scale from: take the corners from the file again.
    for (int row = 0; 16 * row < FGridRows; ++row)
        for (int column = 0; 16 * column < FGridColumns; ++column)
            FillSection(row, column);
}

void TOstTileMapping::SetWindow(float x, float z)
{
    const float world = TileWorld();
    const auto tile = [world](float w)
    {
        // Truncation goes toward zero, so x = -10 with a 32-unit tile gives tile 0, not -1; with
        // 32 and x = 100 the window column is 3 - 10 = -7.
        const double t = std::trunc(double(w) / double(world));
        // Clamping keeps the int conversion defined for huge values; NaN or infinite gives 0.
        return std::isfinite(t) ? int(std::clamp(t, -1.0e6, 1.0e6)) : 0;
    };
    FWindowRow = tile(z) - 10;
    FWindowColumn = tile(x) - 10;
}

TDrawnTile TOstTileMapping::Drawn(int row, int column) const
{
    TDrawnTile tile;
    // The row and column must already lie inside the grid; callers wrap or hold them first.
    tile.Placement = row * FGridColumns + column;
    const TTilePlacement& placement = FPlacements[size_t(tile.Placement)];
    // Only the origin is scaled here; height stays 0 since the draw scale applies HeightRange.
    tile.Translation =
        MakeVector(placement.OriginColumn * FTileSpacing, 0.0f, placement.OriginRow * FTileSpacing);
    return tile;
}

std::vector<TDrawnTile> TOstTileMapping::DrawnTiles() const
{
    std::vector<TDrawnTile> tiles;
    if (FPlacements.empty())
        return tiles;
    tiles.reserve(WindowTiles * WindowTiles);
    for (int i = 0; i < WindowTiles; ++i)
        for (int j = 0; j < WindowTiles; ++j)
            tiles.push_back(Drawn(WrapRow(FWindowRow + i), WrapColumn(FWindowColumn + j)));
    return tiles;
}

std::vector<TDrawnTile> TOstTileMapping::ShadowedTiles(const TVector3f& camera,
                                                       const TVector3f& viewDirection) const
{
    std::vector<TDrawnTile> tiles;
    if (FPlacements.empty())
        return tiles;
    const auto hold = [](int value, int count)
    { return value < 0 ? WrapInto(value, count) : std::min(value, count - 1); };
    const float side = TileWorld();
    for (int i = 0; i < WindowTiles; ++i)
        for (int j = 0; j < WindowTiles; ++j)
        {
            const TDrawnTile tile =
                Drawn(hold(FWindowRow + i, FGridRows), hold(FWindowColumn + j, FGridColumns));
            const TTilePlacement& placement = FPlacements[size_t(tile.Placement)];
            bool inFront = false;
            for (int k = 0; k < 4 && !inFront; ++k)
            {
                // Corners (0, 0), (16, 0), (0, 16), (16, 16) as (row, column).
                const float dz = (k & 1) ? side : 0.0f, dx = (k & 2) ? side : 0.0f;
                const TVector3f corner =
                    tile.Translation + MakeVector(dx, placement.Corners[size_t(k)], dz);
                const TVector3f to = corner - camera;
                const float length = std::sqrt(VectorDot(to, to));
                // A corner counts only when it lies strictly ahead of the view direction; one
                // exactly at the camera has no direction and does not count.
                inFront = length > 0.0f && VectorDot(viewDirection, to * (1.0f / length)) > 0.0f;
            }
            if (inFront)
                tiles.push_back(tile);
        }
    return tiles;
}

void TOstTileMapping::Clear()
{
    FGeometry.clear();
    FTextures.clear();
    FPlacements.clear();
    // With the placements empty Placement returns null and the draw lists come back empty until
    // SetGrid runs again.
    FGridRows = FGridColumns = 0;
}
