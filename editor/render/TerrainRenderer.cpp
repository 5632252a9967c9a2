/*
 * Draws the terrain of a tile mapping around the camera from device-side copies cached by serial
 * and version. Each frame Render moves the mapping's window to the camera, then either draws the
 * tiles the mapping lists for the shadowed view, or draws every tile of the blocks the window
 * touches at full detail plus every other visible block as one 17 x 17 grid sampled at every
 * fourth tile vertex, with coarser index lists for distant blocks. CopyOf, BlockOf and TextureOf
 * rebuild a copy only when its source changed and stamp it with the frame number, and Prune frees
 * copies left unused for KeepFrames frames. Textures are dropped when the device changes.
 */
#include "render/TerrainRenderer.h"

#include "archive/KexGfxManager.h"
#include "core/DXCamera.h"
#include "render/TextureList.h"
#include "terrain/OstTileMapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace gfx;

namespace
{
// Position (world units from the tile's or block's corner), normal, ground and detail
// texture coordinates.
struct TLitVertex
{
    float X, Y, Z;
    float NX, NY, NZ;
    float U0, V0, U1, V1;
};
constexpr uint32_t LitFVF = FVF_XYZ | FVF_NORMAL | FVF_TEX2;
// Upload copies these vertices raw, so the struct must be exactly ten floats matching LitFVF.
static_assert(sizeof(TLitVertex) == 40);

// Copies not used for this many frames are freed.
constexpr uint64_t KeepFrames = 120;

// The normal of every vertex of a 17 x 17 grid of world positions, from the heights of its
// neighbours (one-sided at the grid's edges).
void FillNormals(std::array<TLitVertex, TTileGeometry::VertexCount>& v)
{
    // The grid is 17 x 17, indexed row * 17 + column.
    constexpr int N = 17;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
        {
            const TLitVertex& left = v[size_t(r * N + std::max(c - 1, 0))];
            const TLitVertex& right = v[size_t(r * N + std::min(c + 1, N - 1))];
            const TLitVertex& near = v[size_t(std::max(r - 1, 0) * N + c)];
            const TLitVertex& far = v[size_t(std::min(r + 1, N - 1) * N + c)];
            // A central difference over the two neighbours; at an edge the vertex itself stands in
            // for the missing neighbour, so column 0 uses columns 0 and 1.
            const float dx = right.X - left.X, dz = far.Z - near.Z;
            // Zero spacing gives a slope of 0 rather than a division by zero.
            const float sx = dx != 0.0f ? (right.Y - left.Y) / dx : 0.0f;
            const float sz = dz != 0.0f ? (far.Y - near.Y) / dz : 0.0f;
            // The normal of a height surface is (-slope x, 1, -slope z) normalised; a flat tile
            // gives (0, 1, 0).
            const TVector3f n = Vec3Normalize(MakeVector(-sx, 1.0f, -sz));
            TLitVertex& out = v[size_t(r * N + c)];
            out.NX = n.x;
            out.NY = n.y;
            out.NZ = n.z;
        }
}

// Grid position is scaled by the spacing and the stored height by the range, so x = 3 with spacing
// 2 lands at 6; the up normal is replaced by FillNormals.
TLitVertex Lit(const TTileVertex& t, float x, float z, float spacing, float range)
{
    return {x * spacing, t.Y * range, z * spacing, 0, 1, 0, t.U0, t.V0, t.U1, t.V1};
}

void Upload(TGfxVertexBuffer& buffer, const std::array<TLitVertex, TTileGeometry::VertexCount>& v)
{
    // Copies the whole array, so the buffer must hold VertexCount vertices of the lit layout.
    std::memcpy(buffer.Lock(), v.data(), sizeof(v));
    buffer.Unlock();
}
} // namespace

// The device copy of one tile geometry, keyed by its serial: the spacing, range and version it was
// built from, and its world height extent for culling.
struct TTerrainRenderer::TGeometryCopy
{
    std::unique_ptr<TGfxVertexBuffer> Vertices;
    uint32_t Version = 0;
    float Spacing = 0.0f, Range = 0.0f;
    float MinY = 0.0f, MaxY = 0.0f; // world heights
    uint64_t LastUsed = 0;
};

// One block of 4 x 4 tiles at every fourth sample: 17 x 17 vertices, the topology of a tile.
struct TTerrainRenderer::TBlockCopy
{
    std::unique_ptr<TGfxVertexBuffer> Vertices;
    // Serial and version of each of the block's 16 tiles at its last build; 0 for a placement
    // without geometry.
    std::array<uint64_t, BlockTiles * BlockTiles> Serials{};
    std::array<uint32_t, BlockTiles * BlockTiles> Versions{};
    float Spacing = 0.0f, Range = 0.0f;
    TVector3f Origin{};
    TVector3f Centre{};
    float Radius = 0.0f;
    // -1 until built; TextureOf turns an out-of-range index into no texture, drawn with the
    // untextured colour.
    int TextureIndex = -1;
    uint64_t LastUsed = 0;
};

struct TTerrainRenderer::TTextureCopy
{
    std::shared_ptr<TGfxTexture> Texture;
    uint32_t Version = 0;
    uint64_t LastUsed = 0;
};

TTerrainRenderer::TTerrainRenderer(TSource source, const TDXCamera* camera)
    : FSource(std::move(source)), FCamera(camera)
{
}

TTerrainRenderer::~TTerrainRenderer() = default;

TTerrainRenderer::TGeometryCopy* TTerrainRenderer::CopyOf(const TTileGeometry& geometry,
                                                          float spacing, float range)
{
    // A new serial inserts an empty slot, filled just below.
    auto& copy = FGeometry[geometry.Serial];
    if (!copy)
        copy = std::make_unique<TGeometryCopy>();
    // Rebuilt when the geometry was edited or the mapping's spacing or height range changed; the
    // buffer itself is made once and refilled.
    if (!copy->Vertices || copy->Version != geometry.Version || copy->Spacing != spacing ||
        copy->Range != range)
    {
        if (!copy->Vertices)
            copy->Vertices = TGfxDevice::CreateVertexBuffer(TTileGeometry::VertexCount, LitFVF);
        std::array<TLitVertex, TTileGeometry::VertexCount> v;
        // Starting at the opposite extremes lets the first vertex set both ends of the extent.
        copy->MinY = std::numeric_limits<float>::max();
        copy->MaxY = std::numeric_limits<float>::lowest();
        for (size_t i = 0; i < v.size(); ++i)
        {
            const TTileVertex& t = geometry.Vertices[i];
            v[i] = Lit(t, t.X, t.Z, spacing, range);
            copy->MinY = std::min(copy->MinY, v[i].Y);
            copy->MaxY = std::max(copy->MaxY, v[i].Y);
        }
        FillNormals(v);
        Upload(*copy->Vertices, v);
        copy->Version = geometry.Version;
        copy->Spacing = spacing;
        copy->Range = range;
        ++FStats.Uploads;
    }
    // The stamp Prune compares against, set even when nothing was rebuilt.
    copy->LastUsed = FFrame;
    return copy.get();
}

TTerrainRenderer::TBlockCopy* TTerrainRenderer::BlockOf(const TOstTileMapping& mapping,
                                                        int blockRow, int blockColumn)
{
    const int firstRow = blockRow * BlockTiles, firstColumn = blockColumn * BlockTiles;
    const int columns = mapping.GridColumns();
    const auto placementAt = [&](int tr, int tc) -> const TTilePlacement&
    { return mapping.Placements()[size_t((firstRow + tr) * columns + firstColumn + tc)]; };

    // Block row in the high 32 bits and column in the low 32, so every block has its own key.
    const uint64_t key = uint64_t(uint32_t(blockRow)) << 32 | uint32_t(blockColumn);
    auto& copy = FBlocks[key];
    if (!copy)
        copy = std::make_unique<TBlockCopy>();
    const float spacing = mapping.TileSpacing(), range = mapping.HeightRange();
    bool stale = !copy->Vertices || copy->Spacing != spacing || copy->Range != range;
    // The check stops at the first tile whose serial or version differs from the stored one.
    for (int i = 0; i < BlockTiles * BlockTiles && !stale; ++i)
    {
        const TTileGeometry* g = placementAt(i / BlockTiles, i % BlockTiles).Geometry;
        stale = (g ? g->Serial : 0) != copy->Serials[size_t(i)] ||
                (g ? g->Version : 0) != copy->Versions[size_t(i)];
    }
    if (stale)
    {
        if (!copy->Vertices)
            copy->Vertices = TGfxDevice::CreateVertexBuffer(TTileGeometry::VertexCount, LitFVF);
        for (int i = 0; i < BlockTiles * BlockTiles; ++i)
        {
            const TTileGeometry* g = placementAt(i / BlockTiles, i % BlockTiles).Geometry;
            copy->Serials[size_t(i)] = g ? g->Serial : 0;
            copy->Versions[size_t(i)] = g ? g->Version : 0;
        }
        // Vertex (R, C) of the block is vertex (4 (R - 4 tr), 4 (C - 4 tc)) of tile (tr, tc),
        // the last row and column of a tile standing for the first of the next.
        std::array<TLitVertex, TTileGeometry::VertexCount> v;
        float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
        for (int R = 0; R <= 16; ++R)
            for (int C = 0; C <= 16; ++C)
            {
                // The last vertex row belongs to the last tile: R = 16 gives tr = 3 and r = (16 -
                // 12) * 4 = 16, while R = 5 gives tr = 1 and r = 4.
                const int tr = std::min(R / BlockStep, BlockTiles - 1);
                const int tc = std::min(C / BlockStep, BlockTiles - 1);
                const int r = (R - tr * BlockStep) * BlockStep,
                          c = (C - tc * BlockStep) * BlockStep;
                const TTileGeometry* g = placementAt(tr, tc).Geometry;
                // A placement without geometry contributes a default vertex.
                const TTileVertex t = g ? g->Vertices[size_t(r * 17 + c)] : TTileVertex{};
                TLitVertex& out = v[size_t(R * 17 + C)];
                // Positions run over 0 to 64 grid units, so one 17 x 17 grid with the tile's
                // topology spans the four tiles.
                out = Lit(t, float(C * BlockStep), float(R * BlockStep), spacing, range);
                // The detail coordinates run on across the block's tiles, one per tile.
                out.U1 = float(C * BlockStep) / 16.0f;
                out.V1 = float(R * BlockStep) / 16.0f;
                low = std::min(low, out.Y);
                high = std::max(high, out.Y);
            }
        FillNormals(v);
        Upload(*copy->Vertices, v);
        const TTilePlacement& first = placementAt(0, 0);
        // The block sits at the world corner of its first tile; the vertices are relative to it.
        copy->Origin = MakeVector(first.OriginColumn * spacing, 0.0f, first.OriginRow * spacing);
        const float side = mapping.TileWorld() * BlockTiles;
        copy->Centre = copy->Origin + MakeVector(side / 2, (low + high) / 2, side / 2);
        const float halfHeight = (high - low) / 2;
        // Half the diagonal of the block's box, so the sphere reaches its corners: a side of 100
        // and a flat block give about 70.7.
        copy->Radius = std::sqrt(side * side / 2 + halfHeight * halfHeight);
        // The first tile's texture covers the whole block.
        copy->TextureIndex = first.TextureIndex;
        copy->Spacing = spacing;
        copy->Range = range;
        ++FStats.Uploads;
    }
    copy->LastUsed = FFrame;
    return copy.get();
}

std::shared_ptr<TGfxTexture> TTerrainRenderer::TextureOf(TGfxDevice& device,
                                                         const TOstTileMapping& mapping, int index)
{
    // Any out-of-range index, -1 included, yields no texture.
    if (index < 0 || index >= int(mapping.Textures().size()))
        return nullptr;
    const TTerrainTexture& source = mapping.Textures()[size_t(index)];
    // Keyed by the texture's serial, so tiles sharing a texture share one device copy.
    auto& copy = FTextures[source.Serial];
    if (!copy)
        copy = std::make_unique<TTextureCopy>();
    if (!copy->Texture || copy->Version != source.Version)
    {
        copy->Texture = TextureFromBitmap(device, 1, source.Image);
        copy->Version = source.Version;
        ++FStats.Textures;
    }
    copy->LastUsed = FFrame;
    return copy->Texture;
}

int TTerrainRenderer::SetDetailStage(TGfxDevice& device, int stage)
{
    // Without a detail texture or a free stage the stage number comes back unchanged, so the
    // caller's next stage stays where it was.
    if (!DetailTexture || stage >= MaxStages)
        return stage;
    // Rebuilt when the detail texture was replaced or was dropped for a new device; when the load
    // fails, FDetail stays null and the load is tried again next frame.
    if (!FDetail || FDetailSerial != DetailTexture->Serial)
    {
        std::string error;
        FDetail = MipmappedTextureFromKexTexture(device, *DetailTexture, error);
        FDetailSerial = DetailTexture->Serial;
        ++FStats.Textures;
    }
    if (!FDetail)
        return stage;
    // Non-finite tiling falls back to 1, and the rest is held to 1 through 256, so 0.5 becomes 1
    // and 1000 becomes 256.
    const float tiling =
        std::isfinite(DetailTiling) ? std::clamp(DetailTiling, 1.0f, 256.0f) : 1.0f;
    SetDetailTextureStage(device, stage, FDetail, tiling);
    FDetailDrawn = true;
    return stage + 1;
}

void TTerrainRenderer::Prune()
{
    // A copy last used at frame 10 survives through frame 130 and is freed at frame 131.
    const auto old = [this](const auto& entry)
    { return entry.second->LastUsed + KeepFrames < FFrame; };
    std::erase_if(FGeometry, old);
    std::erase_if(FBlocks, old);
    std::erase_if(FTextures, old);
}

int TTerrainRenderer::DrawWindow(TGfxDevice& device, TOstTileMapping& mapping,
                                 const std::vector<TDrawnTile>& tiles)
{
    int result = Ok;
    const float side = mapping.TileWorld();
    for (const TDrawnTile& tile : tiles)
    {
        const TTilePlacement& placement = mapping.Placements()[size_t(tile.Placement)];
        // Placements without geometry are skipped and not counted.
        if (!placement.Geometry)
            continue;
        ++FStats.Window;
        // The copy is fetched before culling so its height extent is current and it stays stamped,
        // and so kept, while near the window.
        TGeometryCopy* copy =
            CopyOf(*placement.Geometry, mapping.TileSpacing(), mapping.HeightRange());
        if (FCamera)
        {
            // A sphere around the tile's box, built as in BlockOf from the copy's height extent.
            const TVector3f centre =
                tile.Translation + MakeVector(side / 2, (copy->MinY + copy->MaxY) / 2, side / 2);
            const float halfHeight = (copy->MaxY - copy->MinY) / 2;
            const float radius = std::sqrt(side * side / 2 + halfHeight * halfHeight);
            if (!FCamera->IsSphereVisible(centre, radius))
            {
                ++FStats.Culled;
                continue;
            }
        }
        auto texture = TextureOf(device, mapping, placement.TextureIndex);
        device.SetTexture(0, texture);
        device.SetTextureStageState(0, TStageState::ColorOp, OpModulate);
        device.SetTextureStageState(0, TStageState::ColorArg1, texture ? ArgTexture : ArgTFactor);
        // Tile vertices are relative to the tile's corner; the world matrix places them.
        device.SetTransform(
            TTransform::World,
            MatrixTranslation(tile.Translation.x, tile.Translation.y, tile.Translation.z));
        device.SetStreamSource(copy->Vertices.get());
        // Uses the full index buffer Render set before drawing.
        if (const int r = device.DrawIndexedPrimitive(
                PrimTriangleList, 0, TTileGeometry::VertexCount, 0, TTileGeometry::TriangleCount);
            r != Ok)
            result = r;
        else
            ++FStats.Drawn;
    }
    return result;
}

int TTerrainRenderer::Render(TGfxDevice& device)
{
    // Statistics describe this frame only.
    FStats = {};
    FDetailDrawn = false;
    // Advanced before any copy is stamped, so this frame's copies carry the new number.
    ++FFrame;
    // Textures belong to the device that made them.
    if (FTextureDevice != &device)
    {
        // Vertex and index buffers are kept; only the textures are dropped.
        FTextures.clear();
        FDetail.reset();
        FTextureDevice = &device;
    }
    TOstTileMapping* mapping = FSource ? FSource() : nullptr;
    // With nothing to draw the frame also skips Prune.
    if (!mapping || mapping->Placements().empty())
        return Ok;
    // The index lists never change, so they are made once.
    if (!FIndices)
    {
        const auto& indices = TTileGeometry::Indices();
        FIndices = TGfxDevice::CreateIndexBuffer(uint32_t(indices.size()));
        std::memcpy(FIndices->Indices(), indices.data(), indices.size() * 2);
        FIndices->Unlock();
        // Triangles over every k-th vertex of the 17 x 17 grid, split as the full grid is.
        for (int level = 0; level < 2; ++level)
        {
            // k = 2 gives 8 x 8 cells and k = 4 gives 4 x 4, a quarter and a sixteenth of the full
            // grid's triangles.
            const int k = level == 0 ? 2 : 4, cells = 16 / k;
            auto& buffer = FCoarseIndices[size_t(level)];
            buffer = TGfxDevice::CreateIndexBuffer(uint32_t(cells * cells * 6));
            uint16_t* out = buffer->Indices();
            for (int r = 0; r < cells; ++r)
                for (int c = 0; c < cells; ++c)
                {
                    // a is a cell's near-left corner, b the next across, d the next row and e
                    // diagonal: r = 0, c = 1, k = 2 gives a = 2, b = 4, d = 36, e = 38, drawn as
                    // triangles (b, a, d) and (d, e, b).
                    const auto a = uint16_t(r * k * 17 + c * k);
                    const auto b = uint16_t(a + k), d = uint16_t(a + k * 17),
                               e = uint16_t(a + k * 17 + k);
                    for (const uint16_t i : {b, a, d, d, e, b})
                        *out++ = i;
                }
            buffer->Unlock();
        }
    }
    if (FCamera)
    {
        const TVector3f eye = FCamera->GetPosition();
        // Sets which tiles the window covers, read back through WindowRow and WindowColumn below.
        mapping->SetWindow(eye.x, eye.z);
    }

    device.SetIndices(FIndices.get());
    // Lit by the frame's light when it has one; the texture modulates the lit colour (white
    // unlit), the untextured colour stands in for a missing texture.
    device.SetTextureStageState(0, TStageState::ColorArg2, ArgDiffuse);
    device.SetTextureStageState(0, TStageState::AlphaOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::AlphaArg1, ArgDiffuse);
    device.SetTextureStageState(1, TStageState::ColorOp, OpDisable);
    device.SetTextureStageState(0, TStageState::MagFilter, FilterLinear);
    device.SetTextureStageState(0, TStageState::MinFilter, FilterLinear);
    device.SetRenderState(TRenderState::TextureFactor, UntexturedColor);

    int result = Ok;
    // The detail over the ground's texture, then (in the shadowed drawing) the shadows.
    int nextStage = SetDetailStage(device, 1);
    // The shadowed drawing needs the camera for the tile list, so without one the block drawing is
    // used.
    if (Shadowed && FCamera)
    {
        if (ShadowTexture && nextStage < MaxStages)
            SetShadowTextureStage(device, nextStage++, ShadowTexture);
        // Disabling the first unused stage ends the stage chain so a stage left from earlier
        // drawing is not applied.
        if (nextStage < MaxStages)
            device.SetTextureStageState(nextStage, TStageState::ColorOp, OpDisable);
        result = DrawWindow(device, *mapping,
                            mapping->ShadowedTiles(FCamera->GetPosition(), FCamera->GetLook()));
    }
    else
    {
        if (nextStage < MaxStages)
            device.SetTextureStageState(nextStage, TStageState::ColorOp, OpDisable);
        // The blocks the window touches, inside the grid (never wrapped), at full detail.
        const int rows = mapping->GridTiles(), columns = mapping->GridColumns();
        const int blockRows = rows / BlockTiles, blockColumns = columns / BlockTiles;
        // Rounds down for negative tiles as well: -1 and -4 give block -1, -5 gives -2, 5 gives 1.
        const auto blockOf = [](int tile)
        { return tile >= 0 ? tile / BlockTiles : -1 - (-1 - tile) / BlockTiles; };
        const int fullRow0 = blockOf(mapping->WindowRow());
        const int fullRow1 = blockOf(mapping->WindowRow() + TOstTileMapping::WindowTiles - 1);
        const int fullColumn0 = blockOf(mapping->WindowColumn());
        const int fullColumn1 = blockOf(mapping->WindowColumn() + TOstTileMapping::WindowTiles - 1);
        std::vector<TDrawnTile> full;
        // Clamped to the grid, so a window partly outside it draws only the blocks inside.
        for (int br = std::max(fullRow0, 0); br <= std::min(fullRow1, blockRows - 1); ++br)
            for (int bc = std::max(fullColumn0, 0); bc <= std::min(fullColumn1, blockColumns - 1);
                 ++bc)
                for (int i = 0; i < BlockTiles * BlockTiles; ++i)
                {
                    const int row = br * BlockTiles + i / BlockTiles;
                    const int column = bc * BlockTiles + i % BlockTiles;
                    const TTilePlacement& p = mapping->Placements()[size_t(row * columns + column)];
                    TDrawnTile tile;
                    tile.Placement = row * columns + column;
                    // Placed at the tile's own world corner from its placement.
                    tile.Translation = MakeVector(p.OriginColumn * mapping->TileSpacing(), 0.0f,
                                                  p.OriginRow * mapping->TileSpacing());
                    full.push_back(tile);
                }
        result = DrawWindow(device, *mapping, full);

        // Every other block, in view, at every fourth sample.
        for (int br = 0; br < blockRows; ++br)
            for (int bc = 0; bc < blockColumns; ++bc)
            {
                // Compared with the unclamped range, so every block drawn in full above is skipped
                // here.
                if (br >= fullRow0 && br <= fullRow1 && bc >= fullColumn0 && bc <= fullColumn1)
                    continue;
                // Fetched before culling so a block out of view stays stamped and is not rebuilt
                // when it comes back.
                TBlockCopy* block = BlockOf(*mapping, br, bc);
                if (FCamera && !FCamera->IsSphereVisible(block->Centre, block->Radius))
                {
                    ++FStats.FarCulled;
                    continue;
                }
                ++FStats.Far;
                auto texture = TextureOf(device, *mapping, block->TextureIndex);
                device.SetTexture(0, texture);
                device.SetTextureStageState(0, TStageState::ColorOp, OpModulate);
                device.SetTextureStageState(0, TStageState::ColorArg1,
                                            texture ? ArgTexture : ArgTFactor);
                device.SetTransform(TTransform::World,
                                    MatrixTranslation(block->Origin.x, 0.0f, block->Origin.z));
                device.SetStreamSource(block->Vertices.get());
                // Farther blocks take every second or fourth of the block's vertices.
                float distance = 0.0f;
                if (FCamera)
                {
                    const TVector3f to = block->Centre - FCamera->GetPosition();
                    // Distance to the sphere's surface, negative with the camera inside, which
                    // gives full detail.
                    distance = std::sqrt(VectorDot(to, to)) - block->Radius;
                }
                const float side = mapping->TileWorld() * BlockTiles;
                // Thresholds are in block sides: with FarDetail 2 and a side of 100, a block whose
                // surface is more than 200 away takes level 1.
                const int level = distance > FarthestDetail * side ? 2
                                  : distance > FarDetail * side    ? 1
                                                                   : 0;
                device.SetIndices(level == 0 ? FIndices.get()
                                             : FCoarseIndices[size_t(level - 1)].get());
                // Each level quarters the triangles, matching the cells of the coarse index lists.
                const uint32_t triangles = TTileGeometry::TriangleCount >> (2 * level);
                if (const int r = device.DrawIndexedPrimitive(
                        PrimTriangleList, 0, TTileGeometry::VertexCount, 0, triangles);
                    r != Ok)
                    result = r;
                else
                    ++FStats.Drawn;
            }
        // The full index buffer is put back after the coarse ones.
        device.SetIndices(FIndices.get());
    }
    device.SetTexture(0, nullptr);
    // Clears every stage the frame may have used, at least stage 1, and puts back each stage's own
    // coordinate index, no texture transform and an identity texture matrix.
    for (int stage = 1; stage < std::max(nextStage, 2) && stage < MaxStages; ++stage)
    {
        device.SetTexture(stage, nullptr);
        device.SetTextureStageState(stage, TStageState::ColorOp, OpDisable);
        device.SetTextureStageState(stage, TStageState::TexCoordIndex, uint32_t(stage));
        device.SetTextureStageState(stage, TStageState::TextureTransformFlags, 0);
        device.SetTransform(TTransform(int(TTransform::Texture0) + stage), TMatrix4f::Identity());
    }
    // Stage 0 goes back to modulating its texture with the current colour for the objects drawn
    // next.
    device.SetTextureStageState(0, TStageState::ColorOp, OpModulate);
    device.SetTextureStageState(0, TStageState::ColorArg1, ArgTexture);
    device.SetTextureStageState(0, TStageState::ColorArg2, ArgCurrent);
    device.SetStreamSource(nullptr);
    device.SetTransform(TTransform::World, TMatrix4f::Identity());
    // Runs after drawing, so every copy used this frame has already been stamped.
    Prune();
    return result;
}
