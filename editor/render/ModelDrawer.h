// Draws the model layer's models through the device: DXG models, models assembled in code
// and billboards. Each model's vertices and indices are copied to the device on first draw
// (again when a skinned model's vertices change) and each material texture once; copies not
// used for a while are freed. Every pass of a sub-mesh's material sets its render and stage
// states, then the sub-mesh is drawn as one triangle strip.
#pragma once

#include "core/MatrixMaths.h"
#include "render/gfx/GfxDevice.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class TDXGmodel;
class TDXMmaterial;
class TKexBillboard;
class TKexCustomModel;
class TKexModel;
class TKexTexture;
struct TDxgSubMesh;
struct TDxgVertex;
struct TShaderPass;

class TModelDrawer
{
public:
    TModelDrawer();
    ~TModelDrawer();
    TModelDrawer(const TModelDrawer&) = delete;
    TModelDrawer& operator=(const TModelDrawer&) = delete;

    // Draws a model of any of the three kinds at world; 0 or a device failure. A model
    // that is none of them (a file not understood) draws nothing.
    int Draw(gfx::TGfxDevice& device, const TKexModel& model, const TMatrix4f& world);
    int DrawDxg(gfx::TGfxDevice& device, const TDXGmodel& model, const TMatrix4f& world);
    int DrawCustom(gfx::TGfxDevice& device, const TKexCustomModel& model, const TMatrix4f& world);
    // The billboard's quads turned to face the camera about the vertical axis.
    int DrawBillboard(gfx::TGfxDevice& device, const TKexBillboard& model, const TMatrix4f& world);
    // count quads from first, facing the camera about the vertical or (fullyFacing) wholly;
    // with alpha 0..255 the texture's alpha is scaled by it and blended. Quads outside the
    // billboard draw nothing.
    int DrawBillboardQuads(gfx::TGfxDevice& device, const TKexBillboard& model, int first,
                           int count, const TMatrix4f& world, bool fullyFacing, int alpha);

    // One quad of a billboard placed in the world: its x and z scaled by Width, its y by
    // Height, its foot at Position.
    struct TBillboardPlacement
    {
        int Quad = 0;
        TVector3f Position{};
        float Width = 1.0f, Height = 1.0f;
    };
    // Many placed quads of one billboard, each turned about the vertical to face the camera,
    // built on the processor and drawn in as few calls as 16-bit indices allow, in the
    // order given. Quads outside the billboard are left out. 0 or a device failure; drawn
    // counts the quads drawn.
    int DrawBillboardBatch(gfx::TGfxDevice& device, const TKexBillboard& model,
                           const std::vector<TBillboardPlacement>& placements, int& drawn);

    // The model's geometry alone, with the device's states as they are (planar shadows).
    int DrawFlat(gfx::TGfxDevice& device, const TKexModel& model, const TMatrix4f& world);
    // A billboard batch with the device's states as they are and only the billboard's
    // texture on stage 0 (the shadow map: each quad turned to the light, its transparent
    // texels left out by the shadow shader).
    int DrawFlatBillboardBatch(gfx::TGfxDevice& device, const TKexBillboard& model,
                               const std::vector<TBillboardPlacement>& placements, int& drawn);

    // True when the model has a pass that blends (it goes with the transparent items).
    static bool HasTransparency(const TKexModel& model);

    // The pass states on the device, as the drawing sets them (for tests and the preview).
    // The pass is fogged when the frame has fog (frameFog) and the pass asks for it; like the
    // other render states of a pass, the last pass of a material decides.
    static void ApplyPass(gfx::TGfxDevice& device, const TShaderPass& pass, int stage,
                          bool customModel, bool frameFog);
    // Stages back to plain drawing after a sub-mesh.
    static void ResetStages(gfx::TGfxDevice& device, int usedStages);

    // Frees copies not drawn during the last frames; call once per frame.
    void EndFrame();
    size_t CachedMeshes() const { return FMeshes.size(); }
    // Draw calls of the last frame, for tests and benchmarks.
    int DrawCalls() const { return FDrawCalls; }

private:
    struct TMeshCopy;
    TMeshCopy& CopyOf(uint64_t serial, uint64_t version, const std::vector<TDxgVertex>& vertices,
                      const std::vector<uint16_t>& indices,
                      const std::vector<TDxgSubMesh>& subMeshes);
    std::shared_ptr<gfx::TGfxTexture> TextureOf(gfx::TGfxDevice& device,
                                                const TKexTexture* texture);
    int DrawSubMeshes(gfx::TGfxDevice& device, TMeshCopy& copy,
                      const std::vector<TDxgSubMesh>& subMeshes, bool customModel);

    // The camera's x axis flattened onto the ground, (fx, fz): a quad turned about the
    // vertical by it faces the camera.
    static void VerticalFacing(const gfx::TGfxDevice& device, float& fx, float& fz);

    struct TTextureCopy
    {
        std::shared_ptr<gfx::TGfxTexture> Texture;
        uint64_t LastUsed = 0;
    };
    std::unordered_map<uint64_t, std::unique_ptr<TMeshCopy>> FMeshes; // by model serial
    std::unordered_map<uint64_t, TTextureCopy> FTextures;             // by texture serial
    gfx::TGfxDevice* FTextureDevice = nullptr;
    // The batch being built, and this frame's batches on the device (freed by EndFrame).
    std::vector<TDxgVertex> FBatchVertices;
    std::vector<uint16_t> FBatchIndices;
    std::vector<std::unique_ptr<gfx::TGfxVertexBuffer>> FBatchVertexBuffers;
    std::vector<std::unique_ptr<gfx::TGfxIndexBuffer>> FBatchIndexBuffers;
    uint64_t FFrame = 0;
    int FDrawCalls = 0;
    bool FFlat = false;
};
