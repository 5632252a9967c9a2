#include "render/TrackDrawing.h"

#include "model/DXGmodel.h"
#include "model/KexCustomModel.h"
#include "ride/KexParticleSystem.h"
#include "ride/KexPlayer.h"

#include "archive/KexObjectManager.h"
#include "layout/OstSpline.h"
#include "model/HovSky.h"
#include "render/SceneView.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "scene/HovToyFile.h"
#include "terrain/OstTerrain.h"
#include "track/AlphaTexRenderList.h"
#include "track/HovTrackType.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace gfx;

namespace
{
// A coloured point for lines.
struct TLineVertex
{
    float X, Y, Z;
    uint32_t Colour; // ARGB
};
constexpr uint32_t LineFVF = FVF_XYZ | FVF_DIFFUSE;
static_assert(sizeof(TLineVertex) == 16);

// The world matrix an object is drawn with: its own, or for an object that follows the
// camera, turned about the vertical to face it.
TMatrix4f ObjectWorld(const TSceneObject& o, const TVector3f& eye)
{
    if (!o.FollowCamera)
        return o.World;
    const float yaw = std::atan2(eye.x - o.Position.x, eye.z - o.Position.z);
    return MatrixMultiply(MatrixRotationY(yaw),
                          MatrixTranslation(o.Position.x, o.Position.y, o.Position.z));
}
} // namespace

TTrackDrawing::TTrackDrawing(TSceneView& view, const THOVTrackType& document)
    : FView(view), FDocument(document),
      FSky(std::make_unique<TSkyObject>([&document] { return document.Sky(); })),
      FTerrain(std::make_unique<TTerrainRenderer>(
          [&document]() -> TOstTileMapping*
          {
              TOstTerrain* terrain = document.Terrain();
              return terrain && terrain->HasHeights() ? &terrain->Mapping() : nullptr;
          },
          &view.Camera))
{
}

TTrackDrawing::~TTrackDrawing() = default;

void TTrackDrawing::ApplySceneLighting(gfx::TGfxDevice& device)
{
    const THOVScene* scene = FDocument.Scene();
    if (!scene)
        return;
    // The sun: from its position towards its target, in its colour, over the ambient.
    if (FView.UseLights && !(scene->SunPosition == scene->SunTarget))
    {
        FView.Lighting.SetPosition(scene->SunPosition);
        FView.Lighting.SetTarget(scene->SunTarget);
        if (scene->SunColor != 0)
            FView.Lighting.SetDiffuse(scene->SunColor);
        if (scene->AmbientColor != 0)
            FView.Lighting.SetAmbient(scene->AmbientColor);
        FView.Lighting.Apply(device);
    }
    // Fog between the scene's distances, in its colour.
    if (FNoFog || FogOff)
        device.SetRenderState(TRenderState::FogEnable, 0);
    else if (scene->MaxFogDistance > scene->MinFogDistance && scene->MaxFogDistance > 0.0f)
    {
        device.SetRenderState(TRenderState::FogEnable, 1);
        device.SetRenderState(TRenderState::FogColor, PlatformColorToARGB(scene->FogColor));
        device.SetRenderState(TRenderState::FogMode, FogLinear);
        device.SetRenderStateF(TRenderState::FogStart, scene->MinFogDistance);
        device.SetRenderStateF(TRenderState::FogEnd, FogEnd(*scene));
        device.SetRenderState(TRenderState::RangeFogEnable, 1);
    }
}

float TTrackDrawing::FogEnd(const THOVScene& scene) const
{
    // The linear fog thickens by as much per unit of distance as the density says: its
    // rate, 1 / (end - start), grows by the density, and the fog is whole that much sooner.
    const float range = scene.MaxFogDistance - scene.MinFogDistance;
    const float density = FView.FogDensity;
    if (!(density > 0.0f) || !std::isfinite(density) || !(range > 0.0f))
        return scene.MaxFogDistance;
    return scene.MinFogDistance + range / (1.0f + density * range);
}

int TTrackDrawing::DrawObject(gfx::TGfxDevice& device, int index)
{
    const THOVScene* scene = FDocument.Scene();
    const TSceneObject* o = scene ? scene->Object(index) : nullptr;
    if (!o || !o->Model)
        return Ok;
    return FModels.Draw(device, *o->Model, ObjectWorld(*o, FView.Camera.GetPosition()));
}

int TTrackDrawing::DrawSelectionMarker(gfx::TGfxDevice& device, int index)
{
    const THOVScene* scene = FDocument.Scene();
    const TSceneObject* o = scene ? scene->Object(index) : nullptr;
    if (!o || !o->Model)
        return Ok;
    TVector3f min, max;
    o->Model->GetBounds(min, max);
    // The box's twelve edges in the selection colour, faded by SelectionAlpha.
    const uint32_t colour = uint32_t(FDocument.SelectionAlpha) << 24 | 0x00ffd020u;
    FLineVertices = gfx::TGfxDevice::CreateVertexBuffer(8, LineFVF);
    auto* v = reinterpret_cast<TLineVertex*>(FLineVertices->Lock());
    for (int k = 0; k < 8; ++k)
        v[k] = {(k & 1) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 4) ? max.z : min.z, colour};
    FLineVertices->Unlock();
    static constexpr uint16_t Edges[24] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 3,
                                           4, 6, 5, 7, 0, 4, 1, 5, 2, 6, 3, 7};
    if (!FBoxEdges)
    {
        FBoxEdges = gfx::TGfxDevice::CreateIndexBuffer(24);
        std::memcpy(FBoxEdges->Indices(), Edges, sizeof Edges);
        FBoxEdges->Unlock();
    }

    const TSavedStates saved(device, 1);
    device.SetRenderState(TRenderState::Lighting, 0);
    device.SetRenderState(TRenderState::AlphaBlendEnable, 1);
    device.SetRenderState(TRenderState::SrcBlend, BlendSrcAlpha);
    device.SetRenderState(TRenderState::DestBlend, BlendInvSrcAlpha);
    device.SetTextureStageState(0, TStageState::ColorOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::ColorArg1, ArgDiffuse);
    device.SetTextureStageState(0, TStageState::AlphaOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::AlphaArg1, ArgDiffuse);
    device.SetTexture(0, nullptr);
    device.SetTransform(TTransform::World, ObjectWorld(*o, FView.Camera.GetPosition()));
    device.SetStreamSource(FLineVertices.get());
    device.SetIndices(FBoxEdges.get());
    const int r = device.DrawIndexedPrimitive(PrimLineList, 0, 8, 0, 12);
    device.SetStreamSource(nullptr);
    device.SetIndices(nullptr);
    return r;
}

int TTrackDrawing::Render(gfx::TGfxDevice& device)
{
    // The shadow map pass came before the frame.
    const int casters = FStats.ShadowCasters;
    FStats = {};
    FStats.ShadowCasters = casters;
    const TVector3f eye = FView.Camera.GetPosition();
    int result = Ok;
    if (DrawSky)
        if (THovSky* sky = FDocument.Sky())
        {
            sky->SetCentre(eye);
            result = FSky->Render(device);
        }
    // The scene's sun and fog light the terrain and the models alike.
    ApplySceneLighting(device);
    // The track's detail texture over the ground, as often across a tile as the scene says.
    FTerrain->DetailTexture = FDocument.DetailTexture();
    const THOVScene* scene = FDocument.Scene();
    FTerrain->DetailTiling =
        scene && scene->DetailMultiplier > 0 ? float(scene->DetailMultiplier) : DefaultDetailTiling;
    // The ground takes the shadows of the casters the map holds, as deep as the scene says.
    const TShadowMapping shadow = FView.Shadow();
    FStats.Shadowed = shadow.Drawn && scene;
    if (FStats.Shadowed)
    {
        device.SetShadowMap(shadow.Map);
        device.SetTransform(TTransform::Shadow, shadow.ToMap);
        device.SetRenderState(TRenderState::ShadowEnable, 1);
        device.SetRenderStateF(TRenderState::ShadowStrength,
                               std::clamp(scene->ShadowIntensity, 0.0f, 1.0f));
    }
    if (const int r = FTerrain->Render(device); r != Ok)
        result = r;
    if (FStats.Shadowed)
    {
        device.SetRenderState(TRenderState::ShadowEnable, 0);
        device.SetShadowMap(nullptr);
    }

    TAlphaTexRenderList ownList;
    TAlphaTexRenderList& list = FDocument.AlphaList() ? *FDocument.AlphaList() : ownList;
    list.Clear();
    list.CutOff = ObjectCutOff;
    if (DrawObjects && scene)
    {
        for (int i = 0; i < scene->ObjectCount(); ++i)
        {
            const TSceneObject* o = scene->Object(i);
            if (!o->Model || o->Hide)
                continue;
            TVector3f min, max;
            o->Model->GetBounds(min, max);
            const TVector3f centre = Vec3TransformCoord((min + max) * 0.5f, o->World);
            const TVector3f half = (max - min) * 0.5f;
            const float radius = std::sqrt(VectorDot(half, half));
            const TVector3f to = centre - eye;
            const float distance = std::sqrt(VectorDot(to, to));
            if (distance - radius > ObjectCutOff || !FView.Camera.IsSphereVisible(centre, radius))
            {
                ++FStats.Culled;
                continue;
            }
            if (TModelDrawer::HasTransparency(*o->Model))
                list.Add(std::max(distance, 0.0f), TAlphaItemKind::SceneObject, i);
            else
            {
                if (const int r = DrawObject(device, i); r != Ok)
                    result = r;
                ++FStats.Objects;
            }
            // A ride shows the track as the game would: no selection box.
            if (o->Selected && !FDocument.RideStarted())
                DrawSelectionMarker(device, i);
        }
    }
    QueueTrees(list, eye);
    // During a ride the player draws itself: the rider, the vehicle and its sub-assemblies,
    // posed and skinned, at the player's pose.
    if (TKexPlayer* player = FDocument.RideStarted() ? FDocument.Player() : nullptr)
    {
        player->PoseModels();
        for (TDxgSubModel* model : player->DrawnModels())
            if (const int r = FModels.Draw(device, *model, player->Pose); r != Ok)
                result = r;
    }
    // The environment's emitters with an effect, and the live particles, go among the
    // transparent items.
    const TKexParticleSystem* particles = FDocument.ParticleSystem();
    const THovToyFile* environment = FDocument.Environment();
    if (particles && environment)
    {
        FEmitterFrames.resize(size_t(environment->EmitterCount()), -1);
        for (int i = 0; i < environment->EmitterCount(); ++i)
        {
            const TToyEmitter* e = environment->Emitter(i);
            if (e && particles->Effect(e->EffectIndex) &&
                FView.Camera.IsSphereVisible(e->Position, std::max(e->Radius, 4.0f)))
                list.Add(e->Position, eye, TAlphaItemKind::Emitter, i);
        }
        for (int i = 0; i < particles->ParticleCount(); ++i)
            list.Add(particles->GetParticle(i).Position, eye, TAlphaItemKind::ParticleEffect, i);
    }
    // Transparent items far to near, after everything opaque.
    list.Sort();
    FStats.Particles = 0;
    const std::vector<TAlphaTexItem>& items = list.Items();
    for (size_t k = 0; k < items.size(); ++k)
    {
        const TAlphaTexItem& item = items[k];
        int r = Ok;
        switch (item.Kind)
        {
        case TAlphaItemKind::SceneObject:
            r = DrawObject(device, item.Index);
            ++FStats.Transparent;
            break;
        case TAlphaItemKind::TreeBillboard:
        {
            // Billboards next to each other in the order go in one call.
            size_t end = k + 1;
            while (end < items.size() && items[end].Kind == TAlphaItemKind::TreeBillboard)
                ++end;
            r = DrawTreeBillboards(device, items, k, end);
            k = end - 1;
            break;
        }
        case TAlphaItemKind::TreeModel:
            r = DrawTree(device, item.Index);
            ++FStats.Trees;
            break;
        case TAlphaItemKind::Emitter:
            r = DrawEmitter(device, item.Index);
            break;
        case TAlphaItemKind::ParticleEffect:
            r = DrawParticle(device, item.Index);
            ++FStats.Particles;
            break;
        default:
            break;
        }
        if (r != Ok)
            result = r;
    }
    // The previews are a help of the live view alone: never in a picture of the track.
    if (ShowEffectPreviews && !FView.DrawingToImage())
        if (const int r = DrawPreviews(device); r != Ok)
            result = r;
    PaintOverlay(device);
    device.SetTransform(TTransform::World, TMatrix4f::Identity());
    FModels.EndFrame();
    return result;
}

float TTrackDrawing::TreeModelDistance() const
{
    // Models within the 3D model distance, billboards beyond the billboard distance: where
    // the two differ, a tree beyond either is a billboard, so that no ring of trees is left
    // out or drawn twice. A distance of 0 is not set.
    const THOVScene* scene = FDocument.Scene();
    float distance = TAlphaTexRenderList::DefaultCutOff;
    if (scene && scene->Tree3DModelDistance > 0.0f)
        distance = std::min(distance, scene->Tree3DModelDistance);
    if (scene && scene->TreeBillboardDistance > 0.0f)
        distance = std::min(distance, scene->TreeBillboardDistance);
    return distance;
}

TMatrix4f TTrackDrawing::TreeWorld(const TTreeInstance& tree)
{
    return MatrixMultiply(MatrixScaling(tree.SizeB, tree.SizeA, tree.SizeB),
                          MatrixTranslation(tree.Position.x, tree.Position.y, tree.Position.z));
}

void TTrackDrawing::GatherTreeKinds()
{
    FTreeKinds.clear();
    const THovEsbFile* eco = FDocument.EcoSystem();
    if (!eco)
        return;
    // The billboard holds one quad for each definition with a model, in definition order.
    int quad = 0;
    FTreeKinds.resize(size_t(eco->DefCount()));
    for (int d = 0; d < eco->DefCount(); ++d)
    {
        TTreeKind& kind = FTreeKinds[size_t(d)];
        kind.Model = eco->GetDef(d).Model;
        if (!kind.Model)
            continue;
        TVector3f min, max;
        kind.Model->GetBounds(min, max);
        kind.Centre = (min + max) * 0.5f;
        const TVector3f half = (max - min) * 0.5f;
        kind.Radius = std::sqrt(VectorDot(half, half));
        kind.Top = std::max(max.y, 0.0f);
        kind.Quad = quad < eco->BillboardQuadCount() ? quad : -1;
        ++quad;
    }
}

void TTrackDrawing::QueueTrees(TAlphaTexRenderList& list, const TVector3f& eye)
{
    GatherTreeKinds();
    const THovEsbFile* eco = FDocument.EcoSystem();
    if (!DrawObjects || !eco || FTreeKinds.empty())
        return;
    // A billboard turns about the vertical only: seen from above (the top-down view where
    // trees are planted) it is edge on, a sliver. From there every tree is its model.
    const bool fromAbove = FView.Camera.GetLook().y < -0.7f;
    const float modelDistance = fromAbove ? ObjectCutOff : TreeModelDistance();
    const TKexBillboard* billboard = eco->BillboardModel();
    const size_t kinds = FTreeKinds.size();
    const std::vector<TTreeInstance>& trees = eco->Trees();
    // Tens of thousands of trees: the distance (squared, against the cut-off widened by the
    // tree's size) first, the view only for those near enough, and only what is seen is
    // queued.
    for (int i = 0; i < int(trees.size()); ++i)
    {
        const TTreeInstance& tree = trees[size_t(i)];
        const TTreeKind& kind = FTreeKinds[tree.Def % kinds];
        if (!kind.Model)
            continue;
        const float scale = std::max(std::fabs(tree.SizeA), std::fabs(tree.SizeB));
        const float radius = kind.Radius * scale;
        const TVector3f centre{tree.Position.x + kind.Centre.x * tree.SizeB,
                               tree.Position.y + kind.Centre.y * tree.SizeA,
                               tree.Position.z + kind.Centre.z * tree.SizeB};
        const TVector3f to = centre - eye;
        const float squared = VectorDot(to, to);
        const float reach = ObjectCutOff + radius;
        // Written so that a damaged tree (not a number anywhere) is left out.
        if (!(squared <= reach * reach) || !(radius < ObjectCutOff) ||
            !FView.Camera.IsSphereVisible(centre, radius))
        {
            ++FStats.Culled;
            continue;
        }
        const float distance = std::sqrt(squared);
        if (distance <= modelDistance)
            list.Add(distance, TAlphaItemKind::TreeModel, i);
        else if (billboard && kind.Quad >= 0)
            list.Add(distance, TAlphaItemKind::TreeBillboard, i);
    }
}

int TTrackDrawing::DrawTree(gfx::TGfxDevice& device, int index)
{
    const THovEsbFile* eco = FDocument.EcoSystem();
    if (!eco || FTreeKinds.empty() || index < 0 || index >= eco->TreeCount())
        return Ok;
    const TTreeInstance& tree = eco->Trees()[size_t(index)];
    const TTreeKind& kind = FTreeKinds[tree.Def % FTreeKinds.size()];
    return kind.Model ? FModels.Draw(device, *kind.Model, TreeWorld(tree)) : Ok;
}

int TTrackDrawing::DrawTreeBillboards(gfx::TGfxDevice& device,
                                      const std::vector<TAlphaTexItem>& items, size_t first,
                                      size_t end)
{
    const THovEsbFile* eco = FDocument.EcoSystem();
    const TKexBillboard* model = eco ? eco->BillboardModel() : nullptr;
    if (!model || FTreeKinds.empty())
        return Ok;
    const std::vector<TTreeInstance>& trees = eco->Trees();
    FBillboardPlacements.clear();
    for (size_t k = first; k < end; ++k)
    {
        const int index = items[k].Index;
        if (index < 0 || size_t(index) >= trees.size())
            continue;
        const TTreeInstance& tree = trees[size_t(index)];
        FBillboardPlacements.push_back(
            {FTreeKinds[tree.Def % FTreeKinds.size()].Quad, tree.Position, tree.SizeB, tree.SizeA});
    }
    int drawn = 0;
    const int r = FModels.DrawBillboardBatch(device, *model, FBillboardPlacements, drawn);
    FStats.TreeBillboards += drawn;
    return r;
}

int TTrackDrawing::DrawParticle(gfx::TGfxDevice& device, int index)
{
    const TKexParticleSystem* particles = FDocument.ParticleSystem();
    const TParticle p = particles ? particles->GetParticle(index) : TParticle{};
    if (!p.Effect || !p.Effect->Billboard)
        return Ok;
    // Faded by its alpha, the texture's own colour kept.
    const bool fades = p.Effect->Flags & TParticleEffect::FlagFade;
    const int alpha = fades ? std::max(0, int(std::lround(p.Alpha * 255.0f))) : -1;
    const TMatrix4f world =
        MatrixMultiply(MatrixScaling(p.Size.x, p.Size.y, p.Size.z),
                       MatrixTranslation(p.Position.x, p.Position.y, p.Position.z));
    return FModels.DrawBillboardQuads(device, *p.Effect->Billboard, p.Frame, 1, world, true, alpha);
}

int TTrackDrawing::DrawEmitter(gfx::TGfxDevice& device, int index)
{
    const TKexParticleSystem* particles = FDocument.ParticleSystem();
    const THovToyFile* environment = FDocument.Environment();
    const TToyEmitter* e = environment ? environment->Emitter(index) : nullptr;
    const TParticleEffect* effect = e && particles ? particles->Effect(e->EffectIndex) : nullptr;
    if (!effect || !effect->Billboard || size_t(index) >= FEmitterFrames.size())
        return Ok;
    // Each emitter plays its effect's frames, one a frame drawn, sized by its radius.
    int& frame = FEmitterFrames[size_t(index)];
    if (frame < effect->FirstFrame || frame >= effect->FirstFrame + effect->FrameCount)
        frame = effect->FirstFrame;
    const float size = std::max(e->Radius, 1.0f) * 2.0f;
    const TMatrix4f world =
        MatrixMultiply(MatrixScaling(size, size, size),
                       MatrixTranslation(e->Position.x, e->Position.y, e->Position.z));
    const int r = FModels.DrawBillboardQuads(device, *effect->Billboard, frame, 1, world, true, -1);
    frame = effect->NextFrame(frame);
    return r;
}

int TTrackDrawing::DrawPreviews(gfx::TGfxDevice& device)
{
    const TKexParticleSystem* particles = FDocument.ParticleSystem();
    if (!particles)
        return Ok;
    // In the view's pixels: each preview's square has its top left at (width - 256,
    // height - 128) and (width - 128, height - 128). The previews are drawn flat on the
    // picture, over the scene, with the pixel grid as the projection.
    constexpr float Cell = 128.0f, Margin = 8.0f;
    const float w = float(std::max(1, FView.PanelWidth()));
    const float h = float(std::max(1, FView.PanelHeight()));
    const auto& transforms = device.State().Transforms;
    const TMatrix4f view = transforms[size_t(TTransform::View)];
    const TMatrix4f projection = transforms[size_t(TTransform::Projection)];
    const uint32_t zEnable = device.State().Get(TRenderState::ZEnable);
    const uint32_t fog = device.State().Get(TRenderState::FogEnable);
    device.SetTransform(TTransform::View, TMatrix4f::Identity());
    device.SetTransform(TTransform::Projection, MatrixOrthoLH(w, h, -1.0f, 1.0f));
    device.SetRenderState(TRenderState::ZEnable, 0);
    // Flat on the picture: no distance to fog them by.
    device.SetRenderState(TRenderState::FogEnable, 0);
    int result = Ok;
    const int effects[2] = {particles->DustPreview, particles->GrassPreview};
    for (int k = 0; k < 2; ++k)
    {
        const TParticleEffect* effect = particles->Effect(effects[k]);
        if (!effect || !effect->Billboard)
            continue;
        int& frame = FPreviewFrames[k];
        if (frame < effect->FirstFrame || frame >= effect->FirstFrame + effect->FrameCount)
            frame = effect->FirstFrame;
        // The quad stands on its bottom middle: put that at the square's bottom middle.
        const float left = w - 256.0f + Cell * float(k), top = h - Cell;
        const float x = left + Cell / 2.0f - w / 2.0f, y = h / 2.0f - (top + Cell - Margin);
        const float size = Cell - 2.0f * Margin;
        const TMatrix4f world =
            MatrixMultiply(MatrixScaling(size, size, 1.0f), MatrixTranslation(x, y, 0.0f));
        if (const int r =
                FModels.DrawBillboardQuads(device, *effect->Billboard, frame, 1, world, true, -1);
            r != Ok)
            result = r;
        frame = effect->NextFrame(frame);
    }
    device.SetRenderState(TRenderState::ZEnable, zEnable);
    device.SetRenderState(TRenderState::FogEnable, fog);
    device.SetTransform(TTransform::View, view);
    device.SetTransform(TTransform::Projection, projection);
    return result;
}

int TTrackDrawing::RenderShadows(gfx::TGfxDevice& device)
{
    return RenderShadows(device, FDocument.RenderFlags);
}

int TTrackDrawing::RenderShadows(gfx::TGfxDevice& device, int flags)
{
    FStats.TreeShadows = 0;
    const THOVScene* scene = FDocument.Scene();
    if (!scene || !(flags & 6))
        return Ok;
    const TVector3f light = scene->SunPosition - scene->SunTarget;
    if (!(std::fabs(light.y) > 1e-6f))
        return Ok;
    // Flattens onto y = 0 along the light: (x, y, z) -> (x - y lx / ly, 0, z - y lz / ly).
    TMatrix4f flatten = TMatrix4f::Identity();
    flatten.m[1][0] = -light.x / light.y;
    flatten.m[1][1] = 0.0f;
    flatten.m[1][2] = -light.z / light.y;
    const TOstTerrain* terrain = FDocument.Terrain();
    const TSavedStates saved(device, 1);
    device.SetRenderState(TRenderState::Lighting, 0);
    // Flattening turns faces over: both sides of every one.
    device.SetRenderState(TRenderState::CullMode, CullNone);
    device.SetRenderState(TRenderState::ZWriteEnable, 0);
    device.SetRenderState(TRenderState::AlphaBlendEnable, 1);
    device.SetRenderState(TRenderState::SrcBlend, BlendSrcAlpha);
    device.SetRenderState(TRenderState::DestBlend, BlendInvSrcAlpha);
    device.SetRenderState(TRenderState::TextureFactor, 0x60000000u);
    device.SetTextureStageState(0, TStageState::ColorOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::ColorArg1, ArgTFactor);
    device.SetTextureStageState(0, TStageState::AlphaOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::AlphaArg1, ArgTFactor);
    device.SetTexture(0, nullptr);
    int result = Ok;
    // Flattened at its place, onto the ground under it (a plane at height 0 would lie under
    // any terrain above it and never show), a little above it.
    const auto flat = [&](const TKexModel& model, TMatrix4f world, const TVector3f& at)
    {
        const float ground =
            terrain && terrain->HasHeights() ? terrain->GetHeight(at.x, at.z) : 0.0f;
        world.m[3][1] -= ground;
        TMatrix4f shadow = MatrixMultiply(world, flatten);
        shadow = MatrixMultiply(shadow, MatrixTranslation(0.0f, ground + 0.05f, 0.0f));
        if (const int r = FModels.DrawFlat(device, model, shadow); r != Ok)
            result = r;
    };
    const THovEsbFile* eco = FDocument.EcoSystem();
    if (eco && (flags & 4))
        GatherTreeKinds();
    if (eco && (flags & 4) && !FTreeKinds.empty())
    {
        const TVector3f eye = FView.Camera.GetPosition();
        const size_t kinds = FTreeKinds.size();
        for (const TTreeInstance& tree : eco->Trees())
        {
            const TTreeKind& kind = FTreeKinds[tree.Def % kinds];
            if (!kind.Model)
                continue;
            // The shadow runs from the foot along the light as far as the tree casts
            // it: a sphere round the tree and its shadow decides whether it is seen.
            const float top = kind.Top * std::fabs(tree.SizeA);
            const TVector3f reach{-light.x / light.y * top, 0.0f, -light.z / light.y * top};
            const float radius =
                std::sqrt(VectorDot(reach, reach)) * 0.5f +
                kind.Radius * std::max(std::fabs(tree.SizeA), std::fabs(tree.SizeB));
            const TVector3f centre = tree.Position + reach * 0.5f;
            const TVector3f to = centre - eye;
            const float limit = ObjectCutOff + radius;
            if (!(VectorDot(to, to) <= limit * limit) ||
                !FView.Camera.IsSphereVisible(centre, radius))
                continue;
            flat(*kind.Model, TreeWorld(tree), tree.Position);
            ++FStats.TreeShadows;
        }
    }
    for (int i = 0; (flags & 2) && i < scene->ObjectCount(); ++i)
    {
        const TSceneObject* o = scene->Object(i);
        if (!o->Model || o->Hide)
            continue;
        flat(*o->Model, o->World, o->Position);
    }
    return result;
}

int TTrackDrawing::RenderShadowMap(gfx::TGfxDevice& device)
{
    FStats.ShadowCasters = 0;
    const THOVScene* scene = FDocument.Scene();
    if (!scene || !scene->CastsShadows || scene->SunPosition == scene->SunTarget)
        return Ok;
    const TVector3f eye = FView.Camera.GetPosition();
    // Every caster as a sphere round it, and the highest point any of them reaches.
    struct TCaster
    {
        const TKexModel* Model;
        TMatrix4f World;
        TVector3f Centre;
        float Radius;
        int Tree; // its index among the trees, -1 for an object
    };
    std::vector<TCaster> casters;
    float top = -1e30f;
    const auto add = [&](const TKexModel& model, const TMatrix4f& world, const TVector3f& centre,
                         float radius, int tree)
    {
        // Written so that a damaged one (not a number anywhere) is left out.
        if (!(radius >= 0.0f && radius < ObjectCutOff) || !std::isfinite(centre.y))
            return;
        casters.push_back({&model, world, centre, radius, tree});
        top = std::max(top, centre.y + radius);
    };
    if (DrawObjects)
    {
        for (int i = 0; i < scene->ObjectCount(); ++i)
        {
            const TSceneObject* o = scene->Object(i);
            if (!o->Model || o->Hide)
                continue;
            const TMatrix4f world = ObjectWorld(*o, eye);
            TVector3f min, max;
            o->Model->GetBounds(min, max);
            const TVector3f half = (max - min) * 0.5f;
            // As large as the world matrix makes it along its longest axis.
            float scale = 0.0f;
            for (int r = 0; r < 3; ++r)
                scale =
                    std::max(scale, world.m[r][0] * world.m[r][0] + world.m[r][1] * world.m[r][1] +
                                        world.m[r][2] * world.m[r][2]);
            add(*o->Model, world, Vec3TransformCoord((min + max) * 0.5f, world),
                std::sqrt(VectorDot(half, half) * scale), -1);
        }
    }
    GatherTreeKinds();
    const THovEsbFile* eco = DrawObjects ? FDocument.EcoSystem() : nullptr;
    if (eco && !FTreeKinds.empty())
        for (int i = 0; i < eco->TreeCount(); ++i)
        {
            const TTreeInstance& tree = eco->Trees()[size_t(i)];
            const TTreeKind& kind = FTreeKinds[tree.Def % FTreeKinds.size()];
            if (!kind.Model)
                continue;
            const float scale = std::max(std::fabs(tree.SizeA), std::fabs(tree.SizeB));
            const TVector3f centre{tree.Position.x + kind.Centre.x * tree.SizeB,
                                   tree.Position.y + kind.Centre.y * tree.SizeA,
                                   tree.Position.z + kind.Centre.z * tree.SizeB};
            // A tree's world matrix is made when it is drawn as its model.
            add(*kind.Model, TMatrix4f::Identity(), centre, kind.Radius * scale, i);
        }
    TKexPlayer* player = FDocument.RideStarted() ? FDocument.Player() : nullptr;
    if (player)
    {
        const TVector3f at{player->Pose.m[3][0], player->Pose.m[3][1], player->Pose.m[3][2]};
        top = std::max(top, at.y + 10.0f);
    }
    // The shadows fall on the ground, between its lowest and highest points.
    const TOstTerrain* terrain = FDocument.Terrain();
    const float high = terrain && terrain->HasHeights() ? terrain->HeightRange() : 0.0f;
    if (!FView.AimShadowMap(scene->SunPosition - scene->SunTarget, 0.0f, high, std::max(top, high)))
        return Ok;

    // Geometry alone, both sides of every face (a banner's cloth casts whichever way it
    // faces the sun), and the texture of stage 0 for the shadow shader to leave out what is
    // transparent in it.
    const TSavedStates saved(device, 1);
    device.SetRenderState(TRenderState::Lighting, 0);
    device.SetRenderState(TRenderState::FogEnable, 0);
    device.SetRenderState(TRenderState::CullMode, CullNone);
    device.SetRenderState(TRenderState::ZEnable, 1);
    device.SetRenderState(TRenderState::ZWriteEnable, 1);
    device.SetRenderState(TRenderState::AlphaBlendEnable, 0);
    device.SetRenderState(TRenderState::AlphaTestEnable, 0);
    device.SetTexture(0, nullptr);
    device.SetTextureStageState(0, TStageState::ColorOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::ColorArg1, ArgTexture);
    device.SetTextureStageState(0, TStageState::AlphaOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::AlphaArg1, ArgTexture);
    int result = Ok;
    // Trees cast the shadow of their billboard turned to the sun (their outline from there),
    // all in a few calls; those without a billboard, and the objects, their model's.
    const TKexBillboard* billboard = eco ? eco->BillboardModel() : nullptr;
    FBillboardPlacements.clear();
    for (const TCaster& c : casters)
    {
        if (!FView.ShadowCasterInMap(c.Centre, c.Radius))
            continue;
        ++FStats.ShadowCasters;
        if (c.Tree >= 0 && billboard)
        {
            const TTreeInstance& tree = eco->Trees()[size_t(c.Tree)];
            if (const int quad = FTreeKinds[tree.Def % FTreeKinds.size()].Quad; quad >= 0)
            {
                FBillboardPlacements.push_back({quad, tree.Position, tree.SizeB, tree.SizeA});
                continue;
            }
        }
        const TMatrix4f world = c.Tree >= 0 ? TreeWorld(eco->Trees()[size_t(c.Tree)]) : c.World;
        if (const int r = FModels.DrawFlat(device, *c.Model, world); r != Ok)
            result = r;
    }
    int drawn = 0;
    if (billboard && !FBillboardPlacements.empty())
        if (const int r =
                FModels.DrawFlatBillboardBatch(device, *billboard, FBillboardPlacements, drawn);
            r != Ok)
            result = r;
    if (player)
    {
        player->PoseModels();
        for (TDxgSubModel* model : player->DrawnModels())
            if (const int r = FModels.DrawFlat(device, *model, player->Pose); r != Ok)
                result = r;
    }
    return result;
}

bool TTrackDrawing::RenderMapImage(QImage& bitmap, int flags, float x0, float z0)
{
    // The AND copy adds to the picture already there (extra shadows over the ones made
    // before); anything else starts from an empty picture.
    const bool add = (flags & 8) && bitmap.width() == 960 && bitmap.height() == 960;
    if (add)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    else
    {
        bitmap = QImage(960, 960, QImage::Format_RGB32);
        bitmap.fill((flags & 8) ? Qt::white : Qt::black);
    }
    const TOstTerrain* terrain = FDocument.Terrain();
    const float w = terrain ? terrain->TileSpacing() * 256.0f : 256.0f;
    // Each quarter is drawn straight down and without perspective, so that everything shows
    // where it stands on the ground, however high the ground (shadows baked from the image
    // fall where the casters throw them). The camera stands above the highest ground and
    // what stands on it, high enough that its view holds the whole quarter there: nothing
    // in the quarter is left out as unseen.
    const float top = terrain && terrain->HasHeights() ? terrain->HeightRange() + 100.0f : 100.0f;
    const float height = w / 4.0f / std::tan(FView.Camera.FieldOfView() / 2.0f) + top;

    // The camera and the frame size as they were, put back on every way out. The quarters
    // are drawn square, without fog: a map shows the ground as it is. A shadow image shows
    // the shadows of the casters flags names.
    struct TRestore
    {
        TSceneView& View;
        TVector3f Position, Look, Up;
        unsigned Width, Height;
        float Aspect;
        bool& NoFog;
        std::function<void(gfx::TGfxDevice&)> Shadows;
        ~TRestore()
        {
            View.Camera.SetAxes(Look, Up, Position);
            View.Camera.SetAspect(Aspect);
            View.BackBufferWidth = Width;
            View.BackBufferHeight = Height;
            View.OnRenderShadow = std::move(Shadows);
            View.OrthographicWidth = 0.0f;
            NoFog = false;
        }
    } restore{FView,
              FView.Camera.GetPosition(),
              FView.Camera.GetLook(),
              FView.Camera.GetUp(),
              FView.BackBufferWidth,
              FView.BackBufferHeight,
              FView.Camera.Aspect(),
              FNoFog,
              FView.OnRenderShadow};
    FView.BackBufferWidth = FView.BackBufferHeight = 480;
    FView.Camera.SetAspect(1.0f);
    FView.OrthographicWidth = w / 2.0f;
    FNoFog = true;
    if (flags & 6)
        FView.OnRenderShadow = [this, flags](gfx::TGfxDevice& device)
        { RenderShadows(device, flags); };

    QPainter painter(&bitmap);
    if (flags & 8)
        painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    bool ok = true;
    for (int q = 0; q < 4 && ok; ++q)
    {
        const float x = x0 + w * (float(q & 1) / 2.0f + 0.25f);
        const float z = z0 + w * (float(q / 2) / 2.0f + 0.25f);
        FView.Camera.SetAxes({0, -1, 0}, {0, 0, -1}, {x, height, z});
        QImage quarter;
        ok = (flags & 6) ? FView.RenderShadowImage(quarter) : FView.RenderToImage(quarter);
        if (ok)
            painter.drawImage(QRect(480 * (1 - (q & 1)), 480 * (q / 2), 480, 480), quarter);
    }
    painter.end();
    bitmap = bitmap.convertToFormat(QImage::Format_RGB888);
    return ok;
}

int TTrackDrawing::PaintOverlay(gfx::TGfxDevice& device)
{
    const TOstSpline* spline = FDocument.Spline();
    if (FDocument.Mode() != TrackMode::Splines || !spline || FDocument.Riding ||
        spline->NodeCount() < 1)
        return Ok;
    // The centre line in yellow, the edges in white, the selected point's cross-piece red;
    // each section drawn on its own.
    const int n = spline->NodeCount();
    std::vector<TLineVertex> vertices;
    std::vector<uint16_t> indices;
    vertices.reserve(size_t(n) * 3);
    for (int i = 0; i < n && vertices.size() + 3 <= 65535; ++i)
    {
        const TSplineNode& node = *spline->Node(i);
        const uint32_t cross = i == spline->SelectedNode ? 0xffff3030u : 0xffc0c0c0u;
        const auto base = uint16_t(vertices.size());
        vertices.push_back({node.Left.x, node.Left.y + 0.5f, node.Left.z, 0xffffffffu});
        vertices.push_back({node.Center.x, node.Center.y + 0.5f, node.Center.z, 0xffffe040u});
        vertices.push_back({node.Right.x, node.Right.y + 0.5f, node.Right.z, 0xffffffffu});
        // Across the track at this point.
        indices.insert(indices.end(),
                       {base, uint16_t(base + 1), uint16_t(base + 1), uint16_t(base + 2)});
        vertices[base].Colour = vertices[base + 2].Colour = cross;
        if (i + 1 < n && spline->Node(i + 1)->SectionIndex == node.SectionIndex)
            for (uint16_t k = 0; k < 3; ++k)
                indices.insert(indices.end(), {uint16_t(base + k), uint16_t(base + 3 + k)});
    }
    // Links to a point past the vertices written (a spline too long for one buffer) go.
    for (size_t k = 0; k + 1 < indices.size();)
        if (indices[k] >= vertices.size() || indices[k + 1] >= vertices.size())
            indices.erase(indices.begin() + std::ptrdiff_t(k),
                          indices.begin() + std::ptrdiff_t(k) + 2);
        else
            k += 2;
    if (indices.empty())
        return Ok;
    FLineVertices = gfx::TGfxDevice::CreateVertexBuffer(uint32_t(vertices.size()), LineFVF);
    std::memcpy(FLineVertices->Lock(), vertices.data(), vertices.size() * sizeof(TLineVertex));
    FLineVertices->Unlock();
    FLineIndices = gfx::TGfxDevice::CreateIndexBuffer(uint32_t(indices.size()));
    std::memcpy(FLineIndices->Indices(), indices.data(), indices.size() * 2);
    FLineIndices->Unlock();

    const TSavedStates saved(device, 1);
    device.SetRenderState(TRenderState::Lighting, 0);
    device.SetRenderState(TRenderState::FogEnable, 0);
    device.SetTextureStageState(0, TStageState::ColorOp, OpSelectArg1);
    device.SetTextureStageState(0, TStageState::ColorArg1, ArgDiffuse);
    device.SetTexture(0, nullptr);
    device.SetTransform(TTransform::World, TMatrix4f::Identity());
    device.SetStreamSource(FLineVertices.get());
    device.SetIndices(FLineIndices.get());
    const int r = device.DrawIndexedPrimitive(PrimLineList, 0, uint32_t(vertices.size()), 0,
                                              uint32_t(indices.size() / 2));
    device.SetStreamSource(nullptr);
    device.SetIndices(nullptr);
    return r;
}
