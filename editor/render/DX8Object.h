// A renderable mesh: vertex and 16-bit index data produced by its owner's callbacks (terrain
// tiles, models, the sky), a list of texture stages and an optional model transform. The
// data is built in memory without a device and uploaded when first drawn.
#pragma once

#include "render/gfx/GfxDevice.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TMessageBoxService;

class TRenderableObject
{
public:
    virtual ~TRenderableObject() = default;
    virtual int Render(gfx::TGfxDevice& device) = 0;
};

// One texture stage of a mesh.
struct TTextureStage
{
    std::shared_ptr<gfx::TGfxTexture> Texture;
    uint32_t ColorOp = gfx::OpModulate;
    uint32_t AlphaOp = gfx::OpSelectArg1;
    std::string Name; // lower-cased
    TColorARGB TextureFactor = 0xff808080u;
    int StageIndex = 0;
};

// Puts a shadow texture (tyre tracks, baked shadows) on a stage: blended over the current
// colour by its own alpha, through texture coordinate set 1, linear filters and no mip levels.
void SetShadowTextureStage(gfx::TGfxDevice& device, int stage,
                           const std::shared_ptr<gfx::TGfxTexture>& texture);
// Puts a detail texture on a stage: the current colour times twice the texture's (mid-grey
// leaves it as it is), through texture coordinate set 1 scaled by tiling, linear filters
// between its mip levels.
void SetDetailTextureStage(gfx::TGfxDevice& device, int stage,
                           const std::shared_ptr<gfx::TGfxTexture>& texture, float tiling);

// What the shadow-mapped drawing needs of the view: the panel's shadow map and the light it
// was rendered from.
struct TShadowMapping
{
    std::shared_ptr<gfx::TGfxTexture> Map;
    TMatrix4f LightView = TMatrix4f::Identity();
    TMatrix4f LightProjection = TMatrix4f::Identity();
    // World position to the map's (u, v, depth), for the device's shadow comparison.
    TMatrix4f ToMap = TMatrix4f::Identity();
    // This frame's map holds the casters as the light sees them: what lies behind them from
    // the light is in their shadow.
    bool Drawn = false;
    bool DualPass = false;
    TColorARGB ClearColor = 0xffffffffu;
};

class TDX8Object : public TRenderableObject
{
public:
    // Writes up to count vertices of the object's format at dest, starting at vertex first;
    // returns how many it wrote.
    using TFillVertices = std::function<uint32_t(uint8_t* dest, uint32_t first, uint32_t count)>;
    // Writes primitiveCount x IndicesPerPrimitive indices.
    using TFillIndices = std::function<void(uint16_t* dest, uint32_t primitiveCount)>;
    using TBeforeDraw = std::function<void(gfx::TGfxDevice&)>;

    explicit TDX8Object(uint32_t fvf) : FFVF(fvf) {}

    // Where a format of zero and a failing draw are reported; without one, stderr.
    TMessageBoxService* Messages = nullptr;

    // 0 on success, gfx::ErrInvalidCall for a format that cannot be drawn, a count that
    // does not fit 16-bit indices, or a callback that stops short.
    int CreateVertices(uint32_t count);
    int CreateIndices(uint32_t primitiveCount);
    int UpdateVertices(uint32_t count);
    int AppendVertices(uint32_t count);

    void AddStage(std::shared_ptr<gfx::TGfxTexture> texture, uint32_t colorOp, uint32_t alphaOp);
    void SetStage(size_t index, std::shared_ptr<gfx::TGfxTexture> texture, uint32_t colorOp,
                  uint32_t alphaOp);
    const std::vector<TTextureStage>& Stages() const { return FStages; }

    // Draws every stage (once without a texture when there are none).
    int Render(gfx::TGfxDevice& device) override;
    // The same moved to position; the world transform is identity afterwards.
    int RenderAt(gfx::TGfxDevice& device, const TVector3f& position);
    // World = Transform x scaling x translation, texture in stage 0 for every stage.
    int RenderScaled(gfx::TGfxDevice& device, const TVector3f& position, float scale,
                     std::shared_ptr<gfx::TGfxTexture> texture);
    // One pass in the fog colour, untextured (far objects seen through the fog).
    int RenderPlain(gfx::TGfxDevice& device);
    // Drawn as seen from the light (looking at the origin), the view put back afterwards.
    int RenderFromLight(gfx::TGfxDevice& device, const TVector3f& lightPosition);
    // Drawn with the shadow map projected onto the mesh (Transform not applied). shadowTexture
    // becomes the mesh's ShadowTexture.
    int RenderShadowMapped(gfx::TGfxDevice& device, const TVector3f& position, float scale,
                           std::shared_ptr<gfx::TGfxTexture> shadowTexture,
                           const TShadowMapping& shadow);
    virtual uint32_t IndicesPerPrimitive() const { return 3; }

    uint32_t FVF() const { return FFVF; }
    uint32_t VertexCount() const { return FVertexCount; }
    uint32_t IndexCount() const { return FIndexCount; } // primitives in the index buffer
    const std::vector<TVector3f>& Positions() const { return FPositions; }

    std::optional<TMatrix4f> Transform;
    TFillVertices FillVertices;
    TFillVertices UpdateVerticesCallback;
    TFillIndices FillIndices;
    TBeforeDraw BeforeDraw;
    std::shared_ptr<gfx::TGfxTexture> ShadowTexture;

private:
    int Fill(const TFillVertices& fill, uint8_t* base, uint32_t first, uint32_t count);
    void CopyPositions();
    int DrawStage(gfx::TGfxDevice& device, const TTextureStage* stage);
    int DrawStages(gfx::TGfxDevice& device, const std::shared_ptr<gfx::TGfxTexture>* texture);
    int Draw(gfx::TGfxDevice& device);
    // A failed draw: the boxes the first time, the debug output after that.
    void DrawFailed(int result);
    bool FReported = false;

    uint32_t FFVF;
    std::unique_ptr<gfx::TGfxVertexBuffer> FVertices;
    std::unique_ptr<gfx::TGfxIndexBuffer> FIndices;
    uint32_t FVertexCount = 0;
    uint32_t FIndexCount = 0;
    std::vector<TVector3f> FPositions;
    std::vector<TTextureStage> FStages;
};

class TMultiPartObject : public TRenderableObject
{
public:
    TDX8Object& AddPart(std::unique_ptr<TDX8Object> part);
    void ClearParts() { FParts.clear(); }
    size_t PartCount() const { return FParts.size(); }
    int Render(gfx::TGfxDevice& device) override;

private:
    std::vector<std::unique_ptr<TDX8Object>> FParts;
};
