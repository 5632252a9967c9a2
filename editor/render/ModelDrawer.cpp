/*
 * Draws the editor's models (DXG models, custom models and billboards) on the graphics device. It
 * keeps device copies of each model's vertex and index data, keyed by the model's Serial, and one
 * device texture per Serial of each texture. Draw picks the path by the model's dynamic type. DXG
 * and custom models go through CopyOf and then DrawSubMeshes, which applies each material pass to
 * its own texture stage, draws a triangle strip and resets the stages. Billboards are drawn quad
 * by quad, or gathered into batches of quads already placed in world space. FFlat is set only
 * around the flat calls and skips the material passes. EndFrame is called once a frame: it
 * advances FFrame, against which every copy stamps LastUsed, and frees copies unused for longer
 * than KeepFrames.
 */
#include "render/ModelDrawer.h"

#include "archive/KexGfxManager.h"
#include "model/DXGmodel.h"
#include "model/KexCustomModel.h"
#include "render/TextureList.h"

#include <algorithm>
#include <cstring>

using namespace gfx;

namespace
{
// Position, normal and one texture coordinate pair: the layout of TDxgVertex.
constexpr uint32_t ModelFVF = FVF_XYZ | FVF_NORMAL | FVF_TEX1;

// Copies not used for this many frames are freed.
constexpr uint64_t KeepFrames = 120;

// The material's codes as the device knows them. Blend factors past the device's own (the
// saturated and "both" factors) fall back to the nearest it has; anisotropic and cubic
// filters draw linear; border addressing clamps, mirror-once mirrors.
uint32_t BlendOf(uint32_t code, bool source)
{
    // Codes inside the device's range are taken as they stand, so the material's numbering matches
    // the device's up to BlendInvDestColor.
    if (code >= BlendZero && code <= BlendInvDestColor)
        return code;
    switch (code)
    {
    case 11: // source alpha, saturated
        return BlendSrcAlpha;
    case 12: // both source alpha
        // A pass with 12 as both source and destination ends up with the usual SrcAlpha /
        // InvSrcAlpha pair.
        return source ? BlendSrcAlpha : BlendInvSrcAlpha;
    case 13: // both inverse source alpha
        return source ? BlendInvSrcAlpha : BlendSrcAlpha;
    default:
        // Any other code gives One as source and Zero as destination, which leaves the drawn
        // colour as it is.
        return source ? BlendOne : BlendZero;
    }
}
uint32_t FilterOf(uint32_t code)
{
    // Any code above 1 draws linear, so a code of 3 is linear too.
    return code == 0 ? FilterNone : code == 1 ? FilterPoint : FilterLinear;
}
uint32_t AddressOf(uint32_t code)
{
    switch (code)
    {
    case 2:
    case 5:
        return AddressMirror;
    case 3:
    case 4:
        return AddressClamp;
    default:
        // Codes 0, 1 and any unknown code wrap.
        return AddressWrap;
    }
}
uint32_t CmpOf(uint32_t code)
{
    // An unknown comparison becomes Always, so the alpha test lets every pixel through.
    return code >= CmpNever && code <= CmpAlways ? code : CmpAlways;
}
uint32_t CullOf(uint32_t code)
{
    // An unknown cull mode becomes none, so both sides are drawn.
    return code >= CullNone && code <= CullCCW ? code : CullNone;
}
} // namespace

// A model's data in device buffers. Version is compared with the model's own version to know when
// to copy again, and LastUsed holds the frame of last use, for EndFrame.
struct TModelDrawer::TMeshCopy
{
    struct TPart
    {
        std::unique_ptr<TGfxVertexBuffer> Vertices;
        std::unique_ptr<TGfxIndexBuffer> Indices;
    };
    std::vector<TPart> Parts; // one per sub-mesh; empty buffers for sub-meshes not drawn
    uint64_t Version = 0;
    uint64_t LastUsed = 0;
};

TModelDrawer::TModelDrawer() = default;
TModelDrawer::~TModelDrawer() = default;

bool TModelDrawer::HasTransparency(const TKexModel& model)
{
    if (const auto* dxg = dynamic_cast<const TDXGmodel*>(&model))
        return dxg->HasAlphaBlend;
    if (const auto* custom = dynamic_cast<const TKexCustomModel*>(&model))
        return custom->HasAlphaBlend();
    if (const auto* billboard = dynamic_cast<const TKexBillboard*>(&model))
        return billboard->Material && billboard->Material->HasAlphaBlend();
    // A billboard without a material, and any other model type, count as opaque.
    return false;
}

TModelDrawer::TMeshCopy& TModelDrawer::CopyOf(uint64_t serial, uint64_t version,
                                              const std::vector<TDxgVertex>& vertices,
                                              const std::vector<uint16_t>& indices,
                                              const std::vector<TDxgSubMesh>& subMeshes)
{
    // The map entry is made on first use. It is shared with DrawBillboardQuads under the same
    // Serial.
    auto& copy = FMeshes[serial];
    if (!copy)
        copy = std::make_unique<TMeshCopy>();
    // A change of sub-mesh count or of version rebuilds every part, not only the changed ones.
    if (copy->Parts.size() != subMeshes.size() || copy->Version != version)
    {
        copy->Parts.clear();
        copy->Parts.resize(subMeshes.size());
        for (size_t i = 0; i < subMeshes.size(); ++i)
        {
            const TDxgSubMesh& m = subMeshes[i];
            // Only whole strips over vertices the model has are copied.
            if (m.VertexCount == 0 || m.IndexCount < 3 ||
                size_t(m.VertexBase) + m.VertexCount > vertices.size() ||
                size_t(m.IndexBase) + m.IndexCount > indices.size())
                continue;
            TMeshCopy::TPart& part = copy->Parts[i];
            part.Vertices = TGfxDevice::CreateVertexBuffer(m.VertexCount, ModelFVF);
            // A straight byte copy: TDxgVertex has the layout ModelFVF describes.
            std::memcpy(part.Vertices->Lock(), vertices.data() + m.VertexBase,
                        size_t(m.VertexCount) * sizeof(TDxgVertex));
            part.Vertices->Unlock();
            part.Indices = TGfxDevice::CreateIndexBuffer(m.IndexCount);
            uint16_t* out = part.Indices->Indices();
            for (uint32_t k = 0; k < m.IndexCount; ++k)
                out[k] = std::min<uint16_t>(indices[m.IndexBase + k], uint16_t(m.VertexCount - 1));
            part.Indices->Unlock();
        }
        copy->Version = version;
    }
    // Stamped on reuse as well, so a model drawn every frame is never freed.
    copy->LastUsed = FFrame;
    return *copy;
}

std::shared_ptr<TGfxTexture> TModelDrawer::TextureOf(TGfxDevice& device, const TKexTexture* texture)
{
    if (!texture)
        return nullptr;
    // Textures belong to the device that made them, so a call with another device drops them all.
    if (FTextureDevice != &device)
    {
        FTextures.clear();
        FTextureDevice = &device;
    }
    TTextureCopy& copy = FTextures[texture->Serial];
    if (!copy.Texture)
    {
        std::string error;
        // A conversion that yields no texture leaves the entry empty, and it is tried again on the
        // next call.
        copy.Texture = TextureFromKexTexture(device, *texture, error);
    }
    copy.LastUsed = FFrame;
    return copy.Texture;
}

void TModelDrawer::ApplyPass(TGfxDevice& device, const TShaderPass& pass, int stage,
                             bool customModel, bool frameFog)
{
    // frameFog is the frame's setting read before any pass, so fog needs both the frame and the
    // pass.
    device.SetRenderState(TRenderState::FogEnable, frameFog && pass.FogEnable);
    device.SetRenderState(TRenderState::ZEnable, pass.ZEnable);
    device.SetRenderState(TRenderState::ZWriteEnable, pass.ZWriteEnable);
    device.SetRenderState(TRenderState::AlphaFunc, CmpOf(pass.AlphaFunc));
    device.SetRenderState(TRenderState::AlphaBlendEnable, pass.AlphaBlendEnable);
    device.SetRenderState(TRenderState::AlphaTestEnable, pass.AlphaTestEnable);
    // The reference is held to 0-255: -5 becomes 0 and 300 becomes 255.
    device.SetRenderState(TRenderState::AlphaRef, uint32_t(std::clamp(pass.AlphaRef, 0, 255)));
    device.SetRenderState(TRenderState::SrcBlend, BlendOf(pass.SrcBlend, true));
    device.SetRenderState(TRenderState::DestBlend, BlendOf(pass.DestBlend, false));
    device.SetRenderState(TRenderState::CullMode, CullOf(pass.Cull));
    device.SetTextureStageState(stage, TStageState::MagFilter, FilterOf(pass.MagFilter));
    device.SetTextureStageState(stage, TStageState::MinFilter, FilterOf(pass.MinFilter));
    device.SetTextureStageState(stage, TStageState::MipFilter, FilterOf(pass.MipFilter));
    device.SetTextureStageState(stage, TStageState::AddressU, AddressOf(pass.AddressU));
    device.SetTextureStageState(stage, TStageState::AddressV, AddressOf(pass.AddressV));
    device.SetTextureStageState(stage, TStageState::TextureTransformFlags, pass.TexTransformFlags);
    device.SetTextureStageState(stage, TStageState::ColorOp, OpModulate);
    device.SetTextureStageState(stage, TStageState::ColorArg1, ArgTexture);
    // Stage 0 of a DXG model multiplies the texture by the vertex colour. Custom models and later
    // stages multiply by the result so far.
    device.SetTextureStageState(stage, TStageState::ColorArg2,
                                customModel || stage > 0 ? ArgCurrent : ArgDiffuse);
    device.SetTextureStageState(stage, TStageState::AlphaOp, OpSelectArg1);
    // The alpha comes from the texture when the pass has one, otherwise from the vertex colour.
    device.SetTextureStageState(stage, TStageState::AlphaArg1,
                                pass.Texture ? ArgTexture : ArgDiffuse);
    device.SetTextureStageState(stage, TStageState::AlphaArg2, ArgCurrent);
}

// Puts the used stages back to a single modulating stage 0 with the others disabled and no
// textures. At least stage 0 is reset, even with no passes. The white TextureFactor undoes the
// fade of DrawBillboardQuads.
void TModelDrawer::ResetStages(TGfxDevice& device, int usedStages)
{
    for (int s = 0; s < std::max(usedStages, 1) && s < MaxStages; ++s)
    {
        device.SetTextureStageState(s, TStageState::TexCoordIndex, uint32_t(s));
        device.SetTextureStageState(s, TStageState::ColorOp, s == 0 ? OpModulate : OpDisable);
        device.SetTextureStageState(s, TStageState::AlphaOp, s == 0 ? OpSelectArg1 : OpDisable);
        device.SetTextureStageState(s, TStageState::ColorArg1, ArgTexture);
        device.SetTextureStageState(s, TStageState::ColorArg2, ArgCurrent);
        device.SetTextureStageState(s, TStageState::AlphaArg1, ArgDiffuse);
        device.SetTextureStageState(s, TStageState::AlphaArg2, ArgCurrent);
        device.SetTextureStageState(s, TStageState::TextureTransformFlags, 0);
        device.SetTexture(s, nullptr);
    }
    device.SetRenderState(TRenderState::TextureFactor, 0xffffffffu);
}

int TModelDrawer::DrawSubMeshes(TGfxDevice& device, TMeshCopy& copy,
                                const std::vector<TDxgSubMesh>& subMeshes, bool customModel)
{
    // The passes change the frame's render states; what comes after the model draws with
    // the states it had before.
    const TSavedStates saved(device);
    // Read before any ApplyPass, which changes FogEnable. A later read would see the previous
    // pass's setting instead of the frame's.
    const bool fog = device.State().Get(TRenderState::FogEnable) != 0;
    int result = Ok;
    for (size_t i = 0; i < subMeshes.size() && i < copy.Parts.size(); ++i)
    {
        const TDxgSubMesh& m = subMeshes[i];
        TMeshCopy::TPart& part = copy.Parts[i];
        if (!m.Material || !part.Vertices || !part.Indices)
            continue;
        if (FFlat)
        {
            device.SetStreamSource(part.Vertices.get());
            device.SetIndices(part.Indices.get());
            // A strip of n indices holds n - 2 triangles, e.g. 5 indices draw 3. CopyOf keeps only
            // parts with at least 3.
            if (device.DrawIndexedPrimitive(PrimTriangleStrip, 0, m.VertexCount, 0,
                                            m.IndexCount - 2) == Ok)
                ++FDrawCalls;
            continue;
        }
        // The passes fill the device's stages; it has as many as it has.
        const int passes = std::min(m.Material->PassCount(), MaxStages);
        for (int p = 0; p < passes; ++p)
        {
            const TShaderPass& pass = *m.Material->Pass(p);
            ApplyPass(device, pass, p, customModel, fog);
            device.SetTexture(p, TextureOf(device, pass.Texture));
        }
        if (passes < MaxStages)
            device.SetTextureStageState(passes, TStageState::ColorOp, OpDisable);
        device.SetStreamSource(part.Vertices.get());
        device.SetIndices(part.Indices.get());
        const int r =
            device.DrawIndexedPrimitive(PrimTriangleStrip, 0, m.VertexCount, 0, m.IndexCount - 2);
        if (r != Ok)
            result = r;
        else
            ++FDrawCalls;
        // Reset after each sub-mesh, so one with fewer passes does not keep the textures of the
        // one before.
        ResetStages(device, passes);
    }
    // No copy's buffer stays bound after the call, which matters once EndFrame frees copies.
    device.SetStreamSource(nullptr);
    device.SetIndices(nullptr);
    return result;
}

int TModelDrawer::DrawDxg(TGfxDevice& device, const TDXGmodel& model, const TMatrix4f& world)
{
    device.SetTransform(TTransform::World, world);
    TMeshCopy& copy =
        CopyOf(model.Serial, model.VertexVersion, model.Vertices, model.Indices, model.SubMeshes);
    return DrawSubMeshes(device, copy, model.SubMeshes, false);
}

int TModelDrawer::DrawCustom(TGfxDevice& device, const TKexCustomModel& model,
                             const TMatrix4f& world)
{
    device.SetTransform(TTransform::World, world);
    // A custom model's meshes change only by adding: its sizes are its version.
    const uint64_t version = uint64_t(model.Vertices.size()) << 32 | model.Indices.size();
    TMeshCopy& copy = CopyOf(model.Serial, version, model.Vertices, model.Indices, model.SubMeshes);
    return DrawSubMeshes(device, copy, model.SubMeshes, true);
}

int TModelDrawer::DrawBillboard(TGfxDevice& device, const TKexBillboard& model,
                                const TMatrix4f& world)
{
    // All quads, turned about y only, with no fade.
    return DrawBillboardQuads(device, model, 0, model.QuadCount(), world, false, -1);
}

int TModelDrawer::DrawBillboardQuads(TGfxDevice& device, const TKexBillboard& model, int first,
                                     int count, const TMatrix4f& world, bool fullyFacing, int alpha)
{
    // A range outside the model's quads draws nothing and still returns Ok.
    if (!model.Material || model.Vertices.empty() || first < 0 || count < 1 ||
        first + count > model.QuadCount())
        return Ok;
    // The quads stand in their own x-y plane: turn them about y to face the camera, or turn
    // them to lie in the view's plane.
    TMatrix4f view = device.State().Transforms[size_t(TTransform::View)];
    TMatrix4f facing = TMatrix4f::Identity();
    if (fullyFacing)
    {
        // The view's rotation transposed: the quad's x, y and z become the camera's.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                facing.m[r][c] = view.m[c][r];
    }
    else
    {
        float fx = 1.0f, fz = 0.0f;
        // VerticalFacing leaves fx = 1 and fz = 0 when it cannot find a direction.
        VerticalFacing(device, fx, fz);
        // A turn about the y axis by the angle whose cosine is fx and sine is fz.
        facing.m[0][0] = fx;
        facing.m[0][2] = fz;
        facing.m[2][0] = -fz;
        facing.m[2][2] = fx;
    }
    // facing comes first, so the quads turn in their own space before the model's world transform
    // moves them.
    device.SetTransform(TTransform::World, MatrixMultiply(facing, world));
    const auto vertexCount = uint32_t(model.Vertices.size());
    const auto indexCount = uint32_t(model.Indices.size());
    auto& copy = FMeshes[model.Serial];
    if (!copy)
        copy = std::make_unique<TMeshCopy>();
    // The billboard is copied once. Later changes to its vertices are not copied while the entry
    // holds one part.
    if (copy->Parts.size() != 1)
    {
        copy->Parts.resize(1);
        copy->Parts[0].Vertices = TGfxDevice::CreateVertexBuffer(vertexCount, ModelFVF);
        std::memcpy(copy->Parts[0].Vertices->Lock(), model.Vertices.data(),
                    model.Vertices.size() * sizeof(TDxgVertex));
        copy->Parts[0].Vertices->Unlock();
        copy->Parts[0].Indices = TGfxDevice::CreateIndexBuffer(indexCount);
        std::memcpy(copy->Parts[0].Indices->Indices(), model.Indices.data(),
                    model.Indices.size() * 2);
        copy->Parts[0].Indices->Unlock();
    }
    copy->LastUsed = FFrame;
    const TSavedStates saved(device);
    const bool fog = device.State().Get(TRenderState::FogEnable) != 0;
    const int passes = std::min(model.Material->PassCount(), MaxStages);
    for (int p = 0; p < passes; ++p)
    {
        ApplyPass(device, *model.Material->Pass(p), p, true, fog);
        device.SetTexture(p, TextureOf(device, model.Material->Pass(p)->Texture));
    }
    // A negative alpha means no fade.
    if (alpha >= 0 && passes > 0)
    {
        // Faded: the texture's alpha scaled by the given one, blended over what is behind.
        device.SetRenderState(TRenderState::TextureFactor, uint32_t(std::min(alpha, 255)) << 24);
        device.SetRenderState(TRenderState::AlphaBlendEnable, 1);
        device.SetRenderState(TRenderState::SrcBlend, BlendSrcAlpha);
        device.SetRenderState(TRenderState::DestBlend, BlendInvSrcAlpha);
        device.SetRenderState(TRenderState::ZWriteEnable, 0);
        device.SetTextureStageState(0, TStageState::AlphaOp, OpModulate);
        device.SetTextureStageState(0, TStageState::AlphaArg1, ArgTexture);
        device.SetTextureStageState(0, TStageState::AlphaArg2, ArgTFactor);
    }
    device.SetStreamSource(copy->Parts[0].Vertices.get());
    device.SetIndices(copy->Parts[0].Indices.get());
    const int r =
        device.DrawIndexedPrimitive(PrimTriangleList, uint32_t(first) * 4, uint32_t(count) * 4,
                                    uint32_t(first) * 6, uint32_t(count) * 2);
    if (r == Ok)
        ++FDrawCalls;
    ResetStages(device, passes);
    device.SetStreamSource(nullptr);
    device.SetIndices(nullptr);
    return r;
}

// For a view matrix in the device's row-vector form, column 0 is the camera's right axis. Its
// horizontal part (x, z), scaled to length 1, gives the turn about y that makes a quad face the
// camera. A right axis with no horizontal part leaves fx and fz as passed in.
void TModelDrawer::VerticalFacing(const TGfxDevice& device, float& fx, float& fz)
{
    const TMatrix4f& view = device.State().Transforms[size_t(TTransform::View)];
    const float cx = view.m[0][0], cz = view.m[2][0];
    if (const float length = std::sqrt(cx * cx + cz * cz); length > 0.0f)
    {
        fx = cx / length;
        fz = cz / length;
    }
}

int TModelDrawer::DrawBillboardBatch(TGfxDevice& device, const TKexBillboard& model,
                                     const std::vector<TBillboardPlacement>& placements, int& drawn)
{
    drawn = 0;
    if (!model.Material || placements.empty())
        return Ok;
    // The smallest of the three counts, so no placement reads past the billboard's vertices or
    // indices.
    const size_t quads =
        std::min({size_t(model.QuadCount()), model.Indices.size() / 6, model.Vertices.size() / 4});
    float fx = 1.0f, fz = 0.0f;
    VerticalFacing(device, fx, fz);
    const TSavedStates saved(device);
    const bool fog = device.State().Get(TRenderState::FogEnable) != 0;
    // Flat drawing uses one stage and no pass states, but still binds its texture.
    const int passes = std::min(model.Material->PassCount(), FFlat ? 1 : MaxStages);
    for (int p = 0; p < passes; ++p)
    {
        if (!FFlat)
            ApplyPass(device, *model.Material->Pass(p), p, true, fog);
        device.SetTexture(p, TextureOf(device, model.Material->Pass(p)->Texture));
    }
    // The vertices are put in world space here, so the device draws them with an identity world.
    device.SetTransform(TTransform::World, TMatrix4f::Identity());

    int result = Ok;
    const auto flush = [&]
    {
        if (FBatchVertices.empty())
            return;
        // Each flush makes new buffers. They are kept in FBatchVertexBuffers and
        // FBatchIndexBuffers until EndFrame releases them.
        auto vertices = TGfxDevice::CreateVertexBuffer(uint32_t(FBatchVertices.size()), ModelFVF);
        std::memcpy(vertices->Lock(), FBatchVertices.data(),
                    FBatchVertices.size() * sizeof(TDxgVertex));
        vertices->Unlock();
        auto indices = TGfxDevice::CreateIndexBuffer(uint32_t(FBatchIndices.size()));
        std::memcpy(indices->Indices(), FBatchIndices.data(), FBatchIndices.size() * 2);
        indices->Unlock();
        device.SetStreamSource(vertices.get());
        device.SetIndices(indices.get());
        if (const int r =
                device.DrawIndexedPrimitive(PrimTriangleList, 0, uint32_t(FBatchVertices.size()), 0,
                                            uint32_t(FBatchIndices.size() / 3));
            r != Ok)
            result = r;
        else
            ++FDrawCalls;
        FBatchVertexBuffers.push_back(std::move(vertices));
        FBatchIndexBuffers.push_back(std::move(indices));
        FBatchVertices.clear();
        FBatchIndices.clear();
    };
    for (const TBillboardPlacement& at : placements)
    {
        // Placements naming a quad the billboard does not have are skipped and not counted in
        // drawn.
        if (at.Quad < 0 || size_t(at.Quad) >= quads)
            continue;
        // Flushes before the batch outgrows MaxQuadVertices, so base, a 16-bit index, never passes
        // that count.
        if (FBatchVertices.size() + 4 > TKexBillboard::MaxQuadVertices)
            flush();
        const auto base = uint16_t(FBatchVertices.size());
        const size_t from = size_t(at.Quad) * 4;
        for (size_t v = 0; v < 4; ++v)
        {
            TDxgVertex out = model.Vertices[from + v];
            const TVector3f p = out.Position, n = out.Normal;
            // Scaled by Width across and Height up, turned about y, then moved to the placement.
            // With fx = 0, fz = 1, Width 2 and a placement at the origin, corner (1, y, 0) goes to
            // (0, y·Height, 2).
            out.Position = {(p.x * fx - p.z * fz) * at.Width + at.Position.x,
                            p.y * at.Height + at.Position.y,
                            (p.x * fz + p.z * fx) * at.Width + at.Position.z};
            // Normals are turned the same way but not scaled.
            out.Normal = {n.x * fx - n.z * fz, n.y, n.x * fz + n.z * fx};
            FBatchVertices.push_back(out);
        }
        // The quad's two triangles as the billboard has them, on this batch's corners.
        for (size_t i = 0; i < 6; ++i)
        {
            // The billboard's indices point into all of its vertices. Taking away the quad's first
            // vertex gives the corner 0-3: for quad 2, index 9 is corner 1. Anything out of range,
            // including an index below the quad, which wraps as an unsigned value, lands on corner
            // 3.
            const size_t corner = size_t(model.Indices[size_t(at.Quad) * 6 + i]) - from;
            FBatchIndices.push_back(uint16_t(base + std::min<size_t>(corner, 3)));
        }
        ++drawn;
    }
    // Draws whatever the last flush left.
    flush();
    ResetStages(device, passes);
    device.SetStreamSource(nullptr);
    device.SetIndices(nullptr);
    return result;
}

int TModelDrawer::Draw(TGfxDevice& device, const TKexModel& model, const TMatrix4f& world)
{
    if (const auto* dxg = dynamic_cast<const TDXGmodel*>(&model))
        return DrawDxg(device, *dxg, world);
    if (const auto* custom = dynamic_cast<const TKexCustomModel*>(&model))
        return DrawCustom(device, *custom, world);
    if (const auto* billboard = dynamic_cast<const TKexBillboard*>(&model))
        return DrawBillboard(device, *billboard, world);
    // Any other model type draws nothing and returns Ok.
    return Ok;
}

int TModelDrawer::DrawFlat(TGfxDevice& device, const TKexModel& model, const TMatrix4f& world)
{
    // Billboards have no flat drawing here. Batches go through DrawFlatBillboardBatch.
    if (dynamic_cast<const TKexBillboard*>(&model))
        return Ok;
    // FFlat holds only for this call, so later draws apply their materials again.
    FFlat = true;
    const int r = Draw(device, model, world);
    FFlat = false;
    return r;
}

int TModelDrawer::DrawFlatBillboardBatch(TGfxDevice& device, const TKexBillboard& model,
                                         const std::vector<TBillboardPlacement>& placements,
                                         int& drawn)
{
    // FFlat makes DrawBillboardBatch use one stage and skip ApplyPass.
    FFlat = true;
    const int r = DrawBillboardBatch(device, model, placements, drawn);
    FFlat = false;
    return r;
}

void TModelDrawer::EndFrame()
{
    ++FFrame;
    // FDrawCalls counts one frame only.
    FDrawCalls = 0;
    FBatchVertexBuffers.clear();
    FBatchIndexBuffers.clear();
    // A copy last used in frame 10 lasts until FFrame reaches 131, when 10 + 120 < 131.
    std::erase_if(FMeshes,
                  [this](const auto& e) { return e.second->LastUsed + KeepFrames < FFrame; });
    std::erase_if(FTextures,
                  [this](const auto& e) { return e.second.LastUsed + KeepFrames < FFrame; });
}
