// Draws the terrain's tile mapping, the whole of it: the blocks of 4 x 4 tiles that the window
// around the camera touches at full detail, every other block in view (up to the far plane)
// as one mesh of every fourth sample, and of every eighth or sixteenth when it lies farther
// than FarDetail or FarthestDetail blocks from the camera. Geometry goes to the device on its first
// draw and again after its version changed; blocks and tiles outside the camera's view are left
// out. The ground is lit by the frame's light through normals worked out from the heights.
#pragma once

#include "render/DX8Object.h"

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TDXCamera;
class TKexTexture;
class TOstTileMapping;
struct TDrawnTile;
struct TTileGeometry;

class TTerrainRenderer : public TRenderableObject
{
public:
    // The mapping to draw, asked for every frame (null: nothing to draw).
    using TSource = std::function<TOstTileMapping*()>;

    TTerrainRenderer(TSource source, const TDXCamera* camera);
    ~TTerrainRenderer() override;

    int Render(gfx::TGfxDevice& device) override;

    // What the last frame did, for tests and benchmarks.
    struct TStats
    {
        int Window = 0;    // full-detail tiles that have geometry
        int Culled = 0;    // of those, outside the view
        int Far = 0;       // reduced-detail blocks in view and drawn
        int FarCulled = 0; // reduced-detail blocks outside the view
        int Drawn = 0;     // draw calls
        int Uploads = 0;   // geometry copies refreshed (tiles and blocks)
        int Textures = 0;  // textures made
    };
    // Tiles per side of a reduced-detail block, and the sample step inside it.
    static constexpr int BlockTiles = 4;
    static constexpr int BlockStep = 4;
    // Distances, in block sides, past which blocks drop to every eighth and every sixteenth
    // sample.
    float FarDetail = 3.0f;
    float FarthestDetail = 6.0f;
    const TStats& Stats() const { return FStats; }
    // Copies of geometry and textures held for the device.
    size_t CachedGeometry() const { return FGeometry.size(); }
    size_t CachedBlocks() const { return FBlocks.size(); }

    // Colour of tiles without a ground texture.
    TColorARGB UntexturedColor = 0xff7a8a5au;
    // The detail texture, drawn over the ground on a stage of its own: the ground's colour
    // times twice the detail's (mid-grey leaves the ground as it is), repeated DetailTiling
    // times across each tile. Null: none.
    const TKexTexture* DetailTexture = nullptr;
    float DetailTiling = 8.0f;
    // The last frame drew the detail texture.
    bool DetailDrawn() const { return FDetailDrawn; }
    // The shadowed drawing: the window held at the grid's far edges instead of wrapping,
    // tiles wholly behind the camera left out, and ShadowTexture (when set) blended over
    // each tile by its alpha through the detail coordinates.
    bool Shadowed = false;
    std::shared_ptr<gfx::TGfxTexture> ShadowTexture;

private:
    struct TGeometryCopy;
    struct TBlockCopy;
    struct TTextureCopy;
    TGeometryCopy* CopyOf(const TTileGeometry& geometry, float spacing, float range);
    TBlockCopy* BlockOf(const TOstTileMapping& mapping, int blockRow, int blockColumn);
    int DrawWindow(gfx::TGfxDevice& device, TOstTileMapping& mapping,
                   const std::vector<TDrawnTile>& tiles);
    std::shared_ptr<gfx::TGfxTexture> TextureOf(gfx::TGfxDevice& device,
                                                const TOstTileMapping& mapping, int index);
    // Puts the detail texture on the stage when there is one; the next free stage.
    int SetDetailStage(gfx::TGfxDevice& device, int stage);
    void Prune();

    TSource FSource;
    const TDXCamera* FCamera;
    std::unique_ptr<gfx::TGfxIndexBuffer> FIndices;
    // Every second and every fourth vertex of a block's grid, for blocks farther away.
    std::array<std::unique_ptr<gfx::TGfxIndexBuffer>, 2> FCoarseIndices;
    std::unordered_map<uint64_t, std::unique_ptr<TGeometryCopy>> FGeometry;
    std::unordered_map<uint64_t, std::unique_ptr<TBlockCopy>> FBlocks; // by block position
    std::unordered_map<uint64_t, std::unique_ptr<TTextureCopy>> FTextures;
    gfx::TGfxDevice* FTextureDevice = nullptr;
    std::shared_ptr<gfx::TGfxTexture> FDetail; // the device's copy of the detail texture
    uint64_t FDetailSerial = 0;                // of the texture it was made from
    bool FDetailDrawn = false;
    uint64_t FFrame = 0;
    TStats FStats;
};
