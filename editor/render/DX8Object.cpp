/*
 * Holds a mesh as a vertex buffer and an index buffer, filled through callbacks, plus a list of
 * texture stages, and draws it on a TGfxDevice. CreateVertices and CreateIndices have to run
 * before rendering; otherwise the render calls return ErrInvalidCall. Each change to the vertices
 * also refreshes FPositions, a copy of the vertex positions. The render methods set the world or
 * view transform, draw once per stage through DrawStages and DrawStage, then reset it; a
 * ShadowTexture set by RenderShadowMapped also adds a blended stage to later draws.
 * TMultiPartObject renders a list of such objects.
 */
#include "render/DX8Object.h"

#include "platform/DebugOutput.h"
#include "platform/MessageBoxService.h"

#include <cstring>

using namespace gfx;

namespace
{
// A texture on a stage through coordinate set `set`, wrapped; colour = colorOp(texture, arg2),
// alpha from the texture.
void SetWrappedStage(TGfxDevice& device, int stage, const std::shared_ptr<TGfxTexture>& texture,
                     uint32_t set, uint32_t colorOp, uint32_t arg2)
{
    device.SetTexture(stage, texture);
    device.SetTextureStageState(stage, TStageState::TexCoordIndex, set);
    // The texture transform is switched off so coordinates pass through unchanged;
    // SetDetailTextureStage turns it back on afterwards.
    device.SetTextureStageState(stage, TStageState::TextureTransformFlags, 0);
    device.SetTextureStageState(stage, TStageState::AddressU, AddressWrap);
    device.SetTextureStageState(stage, TStageState::AddressV, AddressWrap);
    device.SetTextureStageState(stage, TStageState::ColorOp, colorOp);
    device.SetTextureStageState(stage, TStageState::ColorArg1, ArgTexture);
    device.SetTextureStageState(stage, TStageState::ColorArg2, arg2);
    device.SetTextureStageState(stage, TStageState::AlphaOp, OpSelectArg1);
    device.SetTextureStageState(stage, TStageState::AlphaArg1, ArgTexture);
}
} // namespace

void SetShadowTextureStage(TGfxDevice& device, int stage,
                           const std::shared_ptr<TGfxTexture>& texture)
{
    // The shadow texture is read through coordinate set 1 and blended over the result of the
    // earlier stages by its own alpha, without mipmaps.
    SetWrappedStage(device, stage, texture, 1, OpBlendTextureAlpha, ArgCurrent);
    device.SetTextureStageState(stage, TStageState::MagFilter, FilterLinear);
    device.SetTextureStageState(stage, TStageState::MinFilter, FilterLinear);
    device.SetTextureStageState(stage, TStageState::MipFilter, FilterNone);
}

void SetDetailTextureStage(TGfxDevice& device, int stage,
                           const std::shared_ptr<TGfxTexture>& texture, float tiling)
{
    // Modulate2X doubles the product, so a detail texel of 0.5 leaves the colour as it was, while
    // lighter texels brighten it and darker ones darken it.
    SetWrappedStage(device, stage, texture, 1, OpModulate2X, ArgCurrent);
    // A two-component texture transform scaled by tiling repeats the detail texture: with tiling
    // 8, coordinates 0 to 1 become 0 to 8, so the texture wraps eight times.
    device.SetTextureStageState(stage, TStageState::TextureTransformFlags, TTFCount2);
    device.SetTransform(TTransform(int(TTransform::Texture0) + stage),
                        MatrixScaling(tiling, tiling, 1.0f));
    device.SetTextureStageState(stage, TStageState::MagFilter, FilterLinear);
    device.SetTextureStageState(stage, TStageState::MinFilter, FilterLinear);
    device.SetTextureStageState(stage, TStageState::MipFilter, FilterLinear);
}

int TDX8Object::Fill(const TFillVertices& fill, uint8_t* base, uint32_t first, uint32_t count)
{
    const uint32_t stride = FVFStride(FFVF);
    uint32_t done = 0;
    // Each call gets the address of vertex first + done, that vertex's number and the room left,
    // and returns how many vertices it wrote; with count 100, it may write 60 and then 40.
    while (done < count)
    {
        // A callback that writes nothing, or more than it was given room for, would hang or
        // overrun the buffer: the fill fails instead.
        const uint32_t wrote =
            fill ? fill(base + size_t(first + done) * stride, first + done, count - done) : 0;
        if (wrote == 0 || wrote > count - done)
            return ErrInvalidCall;
        done += wrote;
    }
    return Ok;
}

void TDX8Object::CopyPositions()
{
    // Takes the first three floats of each vertex as its position, so the vertex format has to
    // start with the position; the values are read back from the buffer.
    const uint32_t stride = FVFStride(FFVF);
    FPositions.resize(FVertexCount);
    const uint8_t* data = FVertices->Data().data();
    for (uint32_t i = 0; i < FVertexCount; ++i)
        std::memcpy(&FPositions[i], data + size_t(i) * stride, sizeof(TVector3f));
}

int TDX8Object::CreateVertices(uint32_t count)
{
    if (FFVF == 0)
    {
        MessagesOr(Messages).ShowMessageBox("FVF is zero", "FVF Error", false, false);
        return ErrInvalidCall;
    }
    // Counts above 65536 are refused. A failed fill leaves the previous buffer, count and
    // positions as they were, since these are replaced only after the fill succeeds.
    if (FVFStride(FFVF) == 0 || count == 0 || count > 65536)
        return ErrInvalidCall;
    auto buffer = TGfxDevice::CreateVertexBuffer(count, FFVF);
    if (Fill(FillVertices, buffer->Lock(), 0, count) != Ok)
        return ErrInvalidCall;
    buffer->Unlock();
    FVertices = std::move(buffer);
    FVertexCount = count;
    CopyPositions();
    return Ok;
}

int TDX8Object::CreateIndices(uint32_t primitiveCount)
{
    // Computed in 64 bits so that a large primitive count cannot wrap before it is checked against
    // the limit of 16,777,216 indices.
    const uint64_t indices = uint64_t(primitiveCount) * IndicesPerPrimitive();
    if (primitiveCount == 0 || indices > (1u << 24) || !FillIndices)
        return ErrInvalidCall;
    auto buffer = TGfxDevice::CreateIndexBuffer(uint32_t(indices));
    FillIndices(buffer->Indices(), primitiveCount);
    FIndices = std::move(buffer);
    // FIndexCount holds the number of primitives, not indices, and Draw passes it on as the
    // primitive count.
    FIndexCount = primitiveCount;
    return Ok;
}

int TDX8Object::UpdateVertices(uint32_t count)
{
    if (!FVertices)
        return ErrInvalidCall;
    // Only existing vertices can be refilled: asking for 200 of 120 refills 120, and a count of
    // zero succeeds without doing anything.
    count = std::min(count, FVertexCount);
    if (count == 0)
        return Ok;
    if (Fill(UpdateVerticesCallback, FVertices->Lock(), 0, count) != Ok)
        return ErrInvalidCall;
    CopyPositions();
    return Ok;
}

int TDX8Object::AppendVertices(uint32_t count)
{
    // Without a buffer yet, appending is the same as creating.
    if (!FVertices)
        return CreateVertices(count);
    const uint64_t total = uint64_t(FVertexCount) + count;
    if (count == 0 || total > 65536)
        return ErrInvalidCall;
    // The new buffer holds the old and the new vertices: the old bytes are copied in front, and
    // the callback fills from index FVertexCount on. For example, 100 + 20 gives a 120-vertex
    // buffer that is filled from vertex 100.
    auto buffer = TGfxDevice::CreateVertexBuffer(uint32_t(total), FFVF);
    uint8_t* data = buffer->Lock();
    std::memcpy(data, FVertices->Data().data(), FVertices->Size());
    if (Fill(FillVertices, data, FVertexCount, count) != Ok)
        return ErrInvalidCall;
    FVertices = std::move(buffer);
    FVertexCount = uint32_t(total);
    CopyPositions();
    return Ok;
}

void TDX8Object::AddStage(std::shared_ptr<TGfxTexture> texture, uint32_t colorOp, uint32_t alphaOp)
{
    // New stages get the fixed texture factor shown and their own list position as the last field.
    FStages.push_back({std::move(texture), colorOp, alphaOp, {}, 0xff808080u, int(FStages.size())});
}

void TDX8Object::SetStage(size_t index, std::shared_ptr<TGfxTexture> texture, uint32_t colorOp,
                          uint32_t alphaOp)
{
    // Setting a stage past the end grows the list, with default stages in between.
    if (index >= FStages.size())
        FStages.resize(index + 1);
    FStages[index].Texture = std::move(texture);
    FStages[index].ColorOp = colorOp;
    FStages[index].AlphaOp = alphaOp;
}

int TDX8Object::DrawStage(TGfxDevice& device, const TTextureStage* stage)
{
    // A null stage draws with no texture and the default operations, and leaves the texture factor
    // as it was.
    device.SetTexture(0, stage ? stage->Texture : nullptr);
    device.SetTextureStageState(0, TStageState::ColorOp, stage ? stage->ColorOp : OpModulate);
    device.SetTextureStageState(0, TStageState::ColorArg1, ArgTexture);
    device.SetTextureStageState(0, TStageState::ColorArg2, ArgCurrent);
    device.SetTextureStageState(0, TStageState::AlphaOp, stage ? stage->AlphaOp : OpSelectArg1);
    device.SetTextureStageState(0, TStageState::AlphaArg1, ArgTexture);
    device.SetTextureStageState(0, TStageState::AlphaArg2, ArgCurrent);
    if (stage)
        device.SetRenderState(TRenderState::TextureFactor, stage->TextureFactor);
    if (ShadowTexture)
    {
        SetShadowTextureStage(device, 1, ShadowTexture);
        device.SetRenderState(TRenderState::SrcBlend, BlendSrcAlpha);
        device.SetRenderState(TRenderState::DestBlend, BlendInvSrcAlpha);
    }
    const int result = Draw(device);
    if (ShadowTexture)
        for (int i = 2; i < MaxStages; ++i)
            device.SetTextureStageState(i, TStageState::ColorOp, OpDisable);
    return result;
}

int TDX8Object::Draw(TGfxDevice& device)
{
    device.SetStreamSource(FVertices.get());
    device.SetIndices(FIndices.get());
    const int result =
        device.DrawIndexedPrimitive(PrimTriangleList, 0, FVertexCount, 0, FIndexCount);
    if (result != Ok)
        DrawFailed(result);
    return result;
}

void TDX8Object::DrawFailed(int result)
{
    // A draw that fails fails again every frame: the user hears of it once per mesh.
    if (FReported)
    {
        DebugOutput("Error: " + std::to_string(result) + " Direct3D Rendering error");
        return;
    }
    FReported = true;
    MessagesOr(Messages).ShowMessageBox("D3D Result not equal to zero", "D3DX8 Error", false,
                                        false);
    MessagesOr(Messages).ShowMessageBox("Direct3D Rendering error", "Error.", false, false);
}

int TDX8Object::DrawStages(TGfxDevice& device, const std::shared_ptr<TGfxTexture>* texture)
{
    if (!FVertices || !FIndices)
        return ErrInvalidCall;
    // BeforeDraw runs once per call, before all the stage passes.
    if (BeforeDraw)
        BeforeDraw(device);
    int result = Ok;
    const auto draw = [&](const TTextureStage* stage)
    {
        // With an override texture, each pass draws a copy of its stage holding that texture, so
        // FStages is left unchanged.
        if (!texture)
            return DrawStage(device, stage);
        TTextureStage replaced = stage ? *stage : TTextureStage{};
        replaced.Texture = *texture;
        return DrawStage(device, &replaced);
    };
    // Without stages the mesh is still drawn once. With several stages, each one is a full draw,
    // and the result is the last failing one, or Ok.
    if (FStages.empty())
        result = draw(nullptr);
    for (const TTextureStage& stage : FStages)
        if (const int r = draw(&stage); r != Ok)
            result = r;
    return result;
}

int TDX8Object::Render(TGfxDevice& device)
{
    if (!FVertices || !FIndices)
        return ErrInvalidCall;
    if (Transform)
        device.SetTransform(TTransform::World, *Transform);
    const int result = DrawStages(device, nullptr);
    // The world transform is reset to identity only when this call changed it.
    if (Transform)
        device.SetTransform(TTransform::World, TMatrix4f::Identity());
    return result;
}

int TDX8Object::RenderAt(TGfxDevice& device, const TVector3f& position)
{
    const TMatrix4f move = MatrixTranslation(position.x, position.y, position.z);
    // The object's own Transform, if any, is combined with the move to the position. The world
    // transform is reset to identity afterwards, even when the draw fails.
    device.SetTransform(TTransform::World, Transform ? MatrixMultiply(*Transform, move) : move);
    const int result = DrawStages(device, nullptr);
    device.SetTransform(TTransform::World, TMatrix4f::Identity());
    return result;
}

int TDX8Object::RenderScaled(TGfxDevice& device, const TVector3f& position, float scale,
                             std::shared_ptr<TGfxTexture> texture)
{
    // Scaling comes before translation, so the mesh is scaled about its own origin and then
    // placed.
    const TMatrix4f placed = MatrixMultiply(MatrixScaling(scale, scale, scale),
                                            MatrixTranslation(position.x, position.y, position.z));
    device.SetTransform(TTransform::World, Transform ? MatrixMultiply(*Transform, placed) : placed);
    const int result = DrawStages(device, &texture);
    device.SetTransform(TTransform::World, TMatrix4f::Identity());
    return result;
}

int TDX8Object::RenderPlain(TGfxDevice& device)
{
    if (!FVertices || !FIndices)
        return ErrInvalidCall;
    if (Transform)
        device.SetTransform(TTransform::World, *Transform);
    device.SetTexture(0, nullptr);
    // Every pixel gets the current fog colour through the texture factor, for both colour and
    // alpha.
    device.SetRenderState(TRenderState::TextureFactor, device.State().Get(TRenderState::FogColor));
    device.SetTextureStageState(0, TStageState::ColorOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::ColorArg1, ArgTFactor);
    device.SetTextureStageState(0, TStageState::AlphaOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::AlphaArg1, ArgTFactor);
    device.SetTextureStageState(1, TStageState::ColorOp, OpDisable);
    const int result = Draw(device);
    // Stage 0 is put back to texture-modulate, while stage 1 stays disabled.
    device.SetTextureStageState(0, TStageState::ColorOp, OpModulate);
    device.SetTextureStageState(0, TStageState::ColorArg1, ArgTexture);
    device.SetTextureStageState(0, TStageState::AlphaArg1, ArgTexture);
    if (Transform)
        device.SetTransform(TTransform::World, TMatrix4f::Identity());
    return result;
}

int TDX8Object::RenderFromLight(TGfxDevice& device, const TVector3f& lightPosition)
{
    // The camera view is saved by value and restored after the draw, so the light's view lasts
    // only for this render.
    const TMatrix4f view = device.State().Transforms[size_t(TTransform::View)];
    // Looks from the light position at the origin, with +y up.
    device.SetTransform(TTransform::View, MatrixLookAtLH(lightPosition, {0, 0, 0}, {0, 1, 0}));
    const int result = Render(device);
    device.SetTransform(TTransform::View, view);
    return result;
}

int TDX8Object::RenderShadowMapped(TGfxDevice& device, const TVector3f& position, float scale,
                                   std::shared_ptr<TGfxTexture> shadowTexture,
                                   const TShadowMapping& shadow)
{
    if (!FVertices || !FIndices)
        return ErrInvalidCall;
    // ShadowTexture stays set after this call, so later DrawStage calls add it as well.
    ShadowTexture = std::move(shadowTexture);
    device.SetTransform(TTransform::World,
                        MatrixMultiply(MatrixScaling(scale, scale, scale),
                                       MatrixTranslation(position.x, position.y, position.z)));
    // Camera space to the shadow map: back to world, into the light's clip space, then
    // from clip space to texture coordinates.
    TMatrix4f bias = TMatrix4f::Identity();
    // For a clip-space point (x, y, z, w) this gives u = 0.5x + 0.5w, v = -0.5y + 0.5w and q = w.
    // The projected divide then maps x = -w to u = 0 and x = w to u = 1, and flips y so that y = w
    // lands on the top row of the map.
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = -0.5f;
    bias.m[2][2] = 0.0f;
    bias.m[3][0] = 0.5f;
    bias.m[3][1] = 0.5f;
    bias.m[3][2] = 1.0f;
    bias.m[3][3] = 1.0f;
    TMatrix4f inverseView = TMatrix4f::Identity();
    // Texture coordinates are generated from camera-space positions, so the view is undone first
    // to get back to world space before the light's view and projection.
    MatrixInverse(inverseView, device.State().Transforms[size_t(TTransform::View)]);
    const TMatrix4f toMap = MatrixMultiply(
        MatrixMultiply(MatrixMultiply(inverseView, shadow.LightView), shadow.LightProjection),
        bias);
    const auto projected = [&](int stage)
    {
        device.SetTexture(stage, shadow.Map);
        device.SetTextureStageState(stage, TStageState::TexCoordIndex, TCICameraSpacePosition);
        device.SetTextureStageState(stage, TStageState::TextureTransformFlags,
                                    TTFCount3 | TTFProjected);
        device.SetTextureStageState(stage, TStageState::AddressU, AddressClamp);
        device.SetTextureStageState(stage, TStageState::AddressV, AddressClamp);
        device.SetTransform(TTransform(int(TTransform::Texture0) + stage), toMap);
        device.SetTextureStageState(stage, TStageState::ColorOp, OpSelectArg1);
        device.SetTextureStageState(stage, TStageState::ColorArg1, ArgTexture);
        device.SetTextureStageState(stage, TStageState::AlphaOp, OpSelectArg1);
        device.SetTextureStageState(stage, TStageState::AlphaArg1, ArgTexture);
    };
    const auto disableFrom = [&](int first)
    {
        for (int i = first; i < MaxStages; ++i)
        {
            device.SetTextureStageState(i, TStageState::ColorOp, OpDisable);
            device.SetTexture(i, nullptr);
        }
    };
    for (int i = 0; i < MaxStages; ++i)
    {
        device.SetTextureStageState(i, TStageState::MagFilter, FilterLinear);
        device.SetTextureStageState(i, TStageState::MinFilter, FilterLinear);
    }
    int result = Ok;
    // Draws one pass per stage, or one untextured pass when there are no stages.
    const size_t passes = std::max<size_t>(1, FStages.size());
    for (size_t k = 0; k < passes; ++k)
    {
        const std::shared_ptr<TGfxTexture> texture = FStages.empty() ? nullptr : FStages[k].Texture;
        device.SetRenderState(TRenderState::AlphaBlendEnable, 1);
        // SrcBlend One with DestBlend Zero replaces the frame buffer contents even though blending
        // is on.
        device.SetRenderState(TRenderState::SrcBlend, BlendOne);
        device.SetRenderState(TRenderState::DestBlend, BlendZero);
        int next = 0;
        if (!shadow.DualPass)
        {
            // In the single pass, stage 0 samples the shadow map and the object's texture then
            // modulates that result.
            projected(next++);
            SetWrappedStage(device, next++, texture, 0, OpModulate, ArgCurrent);
        }
        else
            SetWrappedStage(device, next++, texture, 0, OpModulate, ArgDiffuse);
        if (ShadowTexture)
            SetShadowTextureStage(device, next++, ShadowTexture);
        // Stages after the last one used are switched off, so no setup from an earlier draw takes
        // part.
        disableFrom(next);
        if (const int r = Draw(device); r != Ok)
            result = r;
        if (shadow.DualPass)
        {
            // The frame buffer multiplied by the shadow map's colour.
            device.SetRenderState(TRenderState::SrcBlend, BlendZero);
            device.SetRenderState(TRenderState::DestBlend, BlendSrcColor);
            device.SetRenderState(TRenderState::TextureFactor, shadow.ClearColor);
            projected(0);
            disableFrom(1);
            if (const int r = Draw(device); r != Ok)
                result = r;
        }
    }
    // Back to the plain drawing state.
    for (int i = 0; i < MaxStages; ++i)
    {
        // The projected stages changed coordinate sources and transform flags, so every stage is
        // reset to its own coordinate set with no transform.
        device.SetTextureStageState(i, TStageState::TexCoordIndex, uint32_t(i));
        device.SetTextureStageState(i, TStageState::TextureTransformFlags, 0);
    }
    disableFrom(1);
    device.SetTextureStageState(0, TStageState::ColorOp, OpModulate);
    device.SetTexture(0, nullptr);
    device.SetRenderState(TRenderState::AlphaBlendEnable, 0);
    device.SetTransform(TTransform::World, TMatrix4f::Identity());
    return result;
}

TDX8Object& TMultiPartObject::AddPart(std::unique_ptr<TDX8Object> part)
{
    // The object owns its parts; the returned reference names the part itself, not the vector
    // slot.
    FParts.push_back(std::move(part));
    return *FParts.back();
}

int TMultiPartObject::Render(TGfxDevice& device)
{
    int result = Ok;
    // Every part is drawn even after one fails, and the result is the last failure, or Ok.
    for (auto& part : FParts)
        if (const int r = part->Render(device); r != Ok)
            result = r;
    return result;
}
