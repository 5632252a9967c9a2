// Draws the terrain's tile mapping: the window of tiles around the camera, each tile's
// geometry uploaded on its first draw and again after its version changed, tiles outside the
// camera's view left out.
#pragma once

#include "render/DX8Object.h"

#include <functional>
#include <memory>
#include <unordered_map>

class TDXCamera;
class TOstTileMapping;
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
        int Window = 0;   // tiles of the window that have geometry
        int Culled = 0;   // of those, outside the view
        int Drawn = 0;    // draw calls
        int Uploads = 0;  // geometry copies refreshed
        int Textures = 0; // textures made
    };
    const TStats& Stats() const { return FStats; }
    // Copies of geometry and textures held for the device.
    size_t CachedGeometry() const { return FGeometry.size(); }

    // Colour of tiles without a ground texture.
    TColorARGB UntexturedColor = 0xff7a8a5au;
    // The shadowed drawing: the window held at the grid's far edges instead of wrapping,
    // tiles wholly behind the camera left out, and ShadowTexture (when set) blended over
    // each tile by its alpha through the detail coordinates.
    bool Shadowed = false;
    std::shared_ptr<gfx::TGfxTexture> ShadowTexture;

private:
    struct TGeometryCopy;
    struct TTextureCopy;
    TGeometryCopy* CopyOf(const TTileGeometry& geometry);
    std::shared_ptr<gfx::TGfxTexture> TextureOf(gfx::TGfxDevice& device,
                                                const TOstTileMapping& mapping, int index);
    void Prune();

    TSource FSource;
    const TDXCamera* FCamera;
    std::unique_ptr<gfx::TGfxIndexBuffer> FIndices;
    std::unordered_map<uint64_t, std::unique_ptr<TGeometryCopy>> FGeometry;
    std::unordered_map<uint64_t, std::unique_ptr<TTextureCopy>> FTextures;
    gfx::TGfxDevice* FTextureDevice = nullptr;
    uint64_t FFrame = 0;
    TStats FStats;
};
