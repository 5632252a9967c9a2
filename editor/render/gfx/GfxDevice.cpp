/*
 * Holds the part of the device layer that needs no graphics API: vertex-format sizes,
 * float-to-bits conversion for render states, the default pipeline state, scene bracketing, draw
 * validation and the saved-state guard. The state setters only record values into the protected
 * FState, silently ignoring out-of-range states or stages instead of reporting an error.
 * ValidateDraw is the shared check a device can run before drawing; it needs an open scene and
 * both buffers bound. TSavedStates copies the whole state when made and, when destroyed, writes
 * back only the entries that differ, through the virtual setters.
 */
#include "render/gfx/GfxDevice.h"

#include "codec/DxtContainer.h"

#include <algorithm>
#include <cstring>

namespace gfx
{
uint32_t FVFTexCount(uint32_t fvf)
{
    // The count sits in bits 8 to 11: FVF_TEX2 (0x200) gives 2. Values up to 15 fit there;
    // FVFStride rejects any above 3.
    return (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
}

uint32_t FVFStride(uint32_t fvf)
{
    // The mask 0x00e covers bits 1 to 3, and only the exact pattern FVF_XYZ passes; any other
    // value in those bits gives 0.
    if ((fvf & 0x00e) != FVF_XYZ || FVFTexCount(fvf) > 3)
        return 0;
    uint32_t stride = 12;
    if (fvf & FVF_NORMAL)
        stride += 12;
    if (fvf & FVF_DIFFUSE)
        stride += 4;
    if (fvf & FVF_SPECULAR)
        stride += 4;
    // Example: FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1 gives 12 + 12 + 4 + 8 = 36 bytes.
    return stride + 8 * FVFTexCount(fvf);
}

uint32_t FloatBits(float f)
{
    uint32_t bits;
    // memcpy moves the bits without breaking aliasing rules, so float states such as FogStart fit
    // in the uint32 Render slots; BitsFloat gives back exactly the same float.
    std::memcpy(&bits, &f, 4);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

TPipelineState::TPipelineState()
{
    // Render is zero-initialised before this body runs, so every state not set here starts at 0:
    // off, black, or FogNone.
    auto set = [this](TRenderState s, uint32_t v) { Render[size_t(s)] = v; };
    set(TRenderState::ZEnable, 1);
    set(TRenderState::ZWriteEnable, 1);
    set(TRenderState::ZFunc, CmpLessEqual);
    set(TRenderState::SrcBlend, BlendOne);
    set(TRenderState::DestBlend, BlendZero);
    set(TRenderState::AlphaFunc, CmpAlways);
    set(TRenderState::FillMode, FillSolid);
    set(TRenderState::CullMode, CullCCW);
    set(TRenderState::ShadeMode, 2);
    set(TRenderState::Lighting, 1);
    set(TRenderState::Dither, 0);
    set(TRenderState::FogStart, FloatBits(0.0f));
    set(TRenderState::FogEnd, FloatBits(1.0f));
    set(TRenderState::FogDensity, FloatBits(1.0f));
    set(TRenderState::TextureFactor, 0xffffffffu);
    set(TRenderState::ShadowStrength, FloatBits(1.0f));
    // Stage 0 modulates its texture with the incoming colour and takes its alpha from the texture.
    // Later stages start disabled, so ActiveStages is 1 by default. Each stage reads the
    // coordinate set with its own number.
    for (int i = 0; i < MaxStages; ++i)
    {
        auto& s = Stage[size_t(i)];
        s[size_t(TStageState::ColorOp)] = i == 0 ? OpModulate : OpDisable;
        s[size_t(TStageState::ColorArg1)] = ArgTexture;
        s[size_t(TStageState::ColorArg2)] = ArgCurrent;
        s[size_t(TStageState::AlphaOp)] = i == 0 ? OpSelectArg1 : OpDisable;
        s[size_t(TStageState::AlphaArg1)] = ArgTexture;
        s[size_t(TStageState::AlphaArg2)] = ArgCurrent;
        s[size_t(TStageState::TexCoordIndex)] = uint32_t(i);
        s[size_t(TStageState::AddressU)] = AddressWrap;
        s[size_t(TStageState::AddressV)] = AddressWrap;
        s[size_t(TStageState::MagFilter)] = FilterPoint;
        s[size_t(TStageState::MinFilter)] = FilterPoint;
        s[size_t(TStageState::MipFilter)] = FilterNone;
        s[size_t(TStageState::TextureTransformFlags)] = 0;
    }
    for (auto& m : Transforms)
        m = TMatrix4f::Identity();
}

int TPipelineState::ActiveStages() const
{
    int n = 0;
    // Counting stops at the first disabled stage even when a later one is enabled. With stages 0
    // and 2 on and stage 1 off, the result is 1.
    while (n < MaxStages && Get(n, TStageState::ColorOp) != OpDisable)
        ++n;
    return n;
}

size_t TextureLevelBytes(TTextureFormat format, uint32_t width, uint32_t height)
{
    switch (format)
    {
    case TTextureFormat::ARGB8:
        return size_t(width) * height * 4;
    case TTextureFormat::DXT1:
        return DxtLevelBytes(TDxtKind::DXT1, width, height);
    case TTextureFormat::DXT3:
        return DxtLevelBytes(TDxtKind::DXT3, width, height);
    case TTextureFormat::DXT5:
        return DxtLevelBytes(TDxtKind::DXT5, width, height);
    }
    // A format value outside the four known ones gives 0, the same as an empty size.
    return 0;
}

std::unique_ptr<TGfxVertexBuffer> TGfxDevice::CreateVertexBuffer(uint32_t count, uint32_t fvf)
{
    // A vertex buffer made here always has a nonzero stride and size.
    if (count == 0 || FVFStride(fvf) == 0)
        return nullptr;
    return std::make_unique<TGfxVertexBuffer>(count, fvf);
}

std::unique_ptr<TGfxIndexBuffer> TGfxDevice::CreateIndexBuffer(uint32_t count)
{
    if (count == 0)
        return nullptr;
    return std::make_unique<TGfxIndexBuffer>(count);
}

void TGfxDevice::SetRenderState(TRenderState state, uint32_t value)
{
    if (state < TRenderState::Count)
        FState.Render[size_t(state)] = value;
}

void TGfxDevice::SetTextureStageState(int stage, TStageState state, uint32_t value)
{
    if (stage >= 0 && stage < MaxStages && state < TStageState::Count)
        FState.Stage[size_t(stage)][size_t(state)] = value;
}

void TGfxDevice::SetTransform(TTransform which, const TMatrix4f& m)
{
    if (which < TTransform::Count)
        FState.Transforms[size_t(which)] = m;
}

void TGfxDevice::SetLight(const TLight& light)
{
    FState.Light = light;
}

void TGfxDevice::LightEnable(bool enable)
{
    FState.LightEnabled = enable;
}

void TGfxDevice::SetMaterial(const TMaterial& material)
{
    FState.Material = material;
}

void TGfxDevice::SetViewport(const TViewport& viewport)
{
    FState.Viewport = viewport;
}

void TGfxDevice::SetTexture(int stage, std::shared_ptr<TGfxTexture> texture)
{
    // The device holds a shared reference, so a bound texture stays alive until it is replaced or
    // the device is destroyed.
    if (stage >= 0 && stage < MaxStages)
        FTextures[size_t(stage)] = std::move(texture);
}

TGfxTexture* TGfxDevice::Texture(int stage) const
{
    return stage >= 0 && stage < MaxStages ? FTextures[size_t(stage)].get() : nullptr;
}

void TGfxDevice::SetStreamSource(TGfxVertexBuffer* buffer)
{
    // A plain pointer that the device does not own: the buffer must outlive its binding.
    FStream = buffer;
}

void TGfxDevice::SetIndices(TGfxIndexBuffer* buffer)
{
    FIndices = buffer;
}

int TGfxDevice::BeginScene()
{
    // Scenes do not nest: BeginScene and EndScene must alternate, and a second call of either
    // returns an error.
    if (FInScene)
        return ErrInvalidCall;
    FInScene = true;
    return Ok;
}

int TGfxDevice::EndScene()
{
    if (!FInScene)
        return ErrInvalidCall;
    FInScene = false;
    return Ok;
}

int TGfxDevice::ValidateDraw(TPrimitive type, uint32_t minIndex, uint32_t numVertices,
                             uint32_t startIndex, uint32_t primCount, uint32_t& indexCount) const
{
    indexCount = 0;
    if (!FInScene || !FStream || !FIndices || primCount == 0)
        return ErrInvalidCall;
    // The count is worked out in 64 bits, so a primCount near the uint32 limit cannot wrap. Four
    // triangles as a list need 12 indices; as a strip or fan, 6.
    uint64_t count = 0;
    switch (type)
    {
    case PrimPointList:
        count = primCount;
        break;
    case PrimLineList:
        count = uint64_t(primCount) * 2;
        break;
    case PrimLineStrip:
        count = uint64_t(primCount) + 1;
        break;
    case PrimTriangleList:
        count = uint64_t(primCount) * 3;
        break;
    case PrimTriangleStrip:
    case PrimTriangleFan:
        count = uint64_t(primCount) + 2;
        break;
    default:
        return ErrInvalidCall;
    }
    // Example: startIndex 10 with 12 indices needs a buffer of at least 22.
    if (uint64_t(startIndex) + count > FIndices->IndexCount())
        return ErrInvalidCall;
    // The end is clamped to the stream, so an overlarge numVertices does not allow reads past it.
    // With minIndex 0, numVertices 100 and a 64-vertex stream, every index must be below 64.
    const uint64_t vertexEnd =
        std::min<uint64_t>(uint64_t(minIndex) + numVertices, FStream->VertexCount());
    // Every index must name a vertex that exists: the graphics API would read past the
    // buffer otherwise.
    const auto* indices = reinterpret_cast<const uint16_t*>(FIndices->Data().data());
    for (uint64_t i = startIndex; i < startIndex + count; ++i)
        if (indices[i] < minIndex || indices[i] >= vertexEnd)
            return ErrInvalidCall;
    // count is at most IndexCount, a uint32, so the cast cannot truncate.
    indexCount = uint32_t(count);
    return Ok;
}

// A stages value outside 0..MaxStages is clamped; the default of 0 restores no stage states at
// all.
TSavedStates::TSavedStates(TGfxDevice& device, int stages)
    : FDevice(device), FSaved(device.State()), FStages(std::clamp(stages, 0, MaxStages))
{
}

TSavedStates::~TSavedStates()
{
    const TPipelineState& now = FDevice.State();
    // Only differing entries are written back, each through the virtual setter, so a derived
    // device sees every change. Light, material, viewport and textures are not restored, but the
    // world transform always is.
    for (size_t s = 0; s < FSaved.Render.size(); ++s)
        if (now.Render[s] != FSaved.Render[s])
            FDevice.SetRenderState(TRenderState(s), FSaved.Render[s]);
    for (int stage = 0; stage < FStages; ++stage)
        for (size_t s = 0; s < FSaved.Stage[size_t(stage)].size(); ++s)
            if (now.Stage[size_t(stage)][s] != FSaved.Stage[size_t(stage)][s])
                FDevice.SetTextureStageState(stage, TStageState(s), FSaved.Stage[size_t(stage)][s]);
    FDevice.SetTransform(TTransform::World, FSaved.Transforms[size_t(TTransform::World)]);
}

} // namespace gfx
