/*
 * Uploads the sky's vertices, indices and per-quad textures to the device only when the sky
 * changes, then draws them quad by quad. Render asks the source for the sky every frame and
 * rebuilds the cached buffers and textures when the sky pointer, its version, its vertex count or
 * the device differ from the last build. It then switches off depth, light, fog, blending and
 * culling, and draws two triangles per quad with the quad's texture or the untextured colour.
 */
#include "render/SkyObject.h"

#include "model/HovSky.h"
#include "render/TextureList.h"

#include <cstring>

using namespace gfx;

namespace
{
constexpr uint32_t SkyFVF = FVF_XYZ | FVF_TEX1;
// The vertex buffer is filled by a raw copy of the sky's vertices, so TSkyVertex must be exactly
// the 20 bytes of three position floats and two texture coordinates.
static_assert(sizeof(TSkyVertex) == 20);
} // namespace

TSkyObject::TSkyObject(TSource source) : FSource(std::move(source)) {}
TSkyObject::~TSkyObject() = default;

int TSkyObject::Render(TGfxDevice& device)
{
    // Reset first so that an early return reports zero draw calls for this frame.
    FDrawCalls = 0;
    // A sky that read no file has nothing to show: the clear colour stands for it.
    THovSky* sky = FSource ? FSource() : nullptr;
    if (!sky || !sky->Loaded || sky->Vertices().empty() || sky->Indices().empty())
        return Ok;
    // Geometry and textures again when the sky changed (loaded, rebuilt, another sky) or the
    // device is another one.
    if (sky != FSky || sky->Version() != FVersion || FTextureDevice != &device ||
        FVertexCount != sky->Vertices().size())
    {
        const auto& vertices = sky->Vertices();
        const auto& indices = sky->Indices();
        // New buffers replace the old ones rather than being refilled, so a changed vertex or
        // index count always gets buffers of the right size.
        FVertices = TGfxDevice::CreateVertexBuffer(uint32_t(vertices.size()), SkyFVF);
        std::memcpy(FVertices->Lock(), vertices.data(), vertices.size() * sizeof(TSkyVertex));
        FVertices->Unlock();
        FIndices = TGfxDevice::CreateIndexBuffer(uint32_t(indices.size()));
        // Indices are 16-bit, hence two bytes each.
        std::memcpy(FIndices->Indices(), indices.data(), indices.size() * 2);
        FIndices->Unlock();
        // One slot per quad; a quad whose picture is null keeps a null texture and is drawn with
        // the untextured colour.
        FTextures.assign(size_t(sky->QuadCount()), nullptr);
        for (int q = 0; q < sky->QuadCount(); ++q)
            if (!sky->Texture(q).isNull())
                FTextures[size_t(q)] = TextureFromBitmap(device, 1, sky->Texture(q));
        FSky = sky;
        FVersion = sky->Version();
        FVertexCount = vertices.size();
        FTextureDevice = &device;
    }

    // Everything after the sky draws with the frame's own states.
    const TSavedStates saved(device, 2);
    device.SetRenderState(TRenderState::ZEnable, 0);
    device.SetRenderState(TRenderState::ZWriteEnable, 0);
    device.SetRenderState(TRenderState::Lighting, 0);
    device.SetRenderState(TRenderState::FogEnable, 0);
    device.SetRenderState(TRenderState::AlphaBlendEnable, 0);
    device.SetRenderState(TRenderState::AlphaTestEnable, 0);
    device.SetRenderState(TRenderState::CullMode, CullNone);
    // Untextured quads select this factor as their colour in stage 0.
    device.SetRenderState(TRenderState::TextureFactor, UntexturedColor);
    device.SetTextureStageState(0, TStageState::AddressU, AddressClamp);
    device.SetTextureStageState(0, TStageState::AddressV, AddressClamp);
    device.SetTextureStageState(0, TStageState::MagFilter, FilterLinear);
    device.SetTextureStageState(0, TStageState::MinFilter, FilterLinear);
    device.SetTextureStageState(0, TStageState::AlphaOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::AlphaArg1, ArgDiffuse);
    // Only stage 0 is used; disabling stage 1 stops a stage left on by earlier drawing from
    // affecting the sky.
    device.SetTextureStageState(1, TStageState::ColorOp, OpDisable);
    device.SetTransform(TTransform::World, sky->World());
    device.SetStreamSource(FVertices.get());
    device.SetIndices(FIndices.get());
    int result = Ok;
    // Six indices per quad; the count is bounded by both the quad count and the index list, so a
    // short index list is never read past, and FTextures (sized by QuadCount) is never indexed
    // past its end.
    const int quads = std::min<int>(sky->QuadCount(), int(sky->Indices().size() / 6));
    for (int q = 0; q < quads; ++q)
    {
        const auto& texture = FTextures[size_t(q)];
        device.SetTexture(0, texture);
        device.SetTextureStageState(0, TStageState::ColorOp, OpSelectArg1);
        device.SetTextureStageState(0, TStageState::ColorArg1, texture ? ArgTexture : ArgTFactor);
        // Two triangles from index q * 6, so quad 3 starts at index 18. A failed draw keeps its
        // code as the result while the remaining quads still draw.
        if (const int r = device.DrawIndexedPrimitive(PrimTriangleList, 0, uint32_t(FVertexCount),
                                                      uint32_t(q * 6), 2);
            r != Ok)
            result = r;
        else
            ++FDrawCalls;
    }
    // Unbinds the texture and the sky's buffers so later objects do not draw with them by
    // accident.
    device.SetTexture(0, nullptr);
    device.SetStreamSource(nullptr);
    device.SetIndices(nullptr);
    return result;
}
