// What the 3D view draws of the open track, pulled from the document every frame: the sky
// around the camera, the whole terrain, the scene's light and fog, the scene objects in view
// within the transparent list's cut-off (selected ones with the selection marker),
// transparent objects back to front after everything opaque, and in the spline mode the
// selected spline. Also the planar shadows of the scene objects and the overhead map image of
// one terrain section.
//
// The document's Render, RenderShadows, RenderShadowMap, RenderMapImage and PaintOverlay are
// these; the rendering layer owns them because the document knows no device.
#pragma once

#include "render/DX8Object.h"
#include "render/ModelDrawer.h"
#include "render/SkyObject.h"
#include "render/TerrainRenderer.h"

#include <QImage>

#include <memory>

class TAlphaTexRenderList;
struct TAlphaTexItem;
class THOVScene;
class THOVTrackType;
class TSceneView;
struct TTreeInstance;

class TTrackDrawing : public TRenderableObject
{
public:
    // The view and the document must outlive the drawing.
    TTrackDrawing(TSceneView& view, const THOVTrackType& document);
    ~TTrackDrawing() override;

    // One frame of the track (the document's Render).
    int Render(gfx::TGfxDevice& device) override;
    // Every scene object with a model that is not hidden (RenderFlags 2) and every tree with
    // a model (RenderFlags 4) within the cut-off, flattened onto the ground along the scene's
    // light, in a dark translucent colour. Billboards cast none.
    int RenderShadows(gfx::TGfxDevice& device);
    // The same for the casters of flags (2 objects, 4 trees) instead of the document's.
    int RenderShadows(gfx::TGfxDevice& device, int flags);
    // The view's shadow map pass: aims the map along the scene's sun, when its lighting casts
    // shadows, and draws into it every caster that can throw a shadow into the view: the
    // scene objects drawn, the trees (as their models) and, during a ride, the player.
    int RenderShadowMap(gfx::TGfxDevice& device);
    // The 960 x 960 overhead image of the section whose corner is (x0, z0): four quarters,
    // each seen straight down, stretched into its 480 x 480 square; flag 8 combines them
    // with AND. Without flags 2 and 4 each quarter is a frame of the view; with them it is
    // the shadows those casters throw (RenderShadows): black on white, nothing else drawn.
    // The camera is put back afterwards, also on failure. False when a quarter could not be
    // drawn.
    bool RenderMapImage(QImage& bitmap, int flags, float x0, float z0);
    // The selected spline in the spline mode (the document's PaintOverlay).
    int PaintOverlay(gfx::TGfxDevice& device);

    // Parts left out (ze2 render --no-sky, --no-objects).
    bool DrawSky = true;
    bool DrawObjects = true;
    // Without the scene's fog (the window's top-down view: from that height the fog would
    // hide the ground).
    bool FogOff = false;
    // Objects and trees farther than this are not drawn.
    float ObjectCutOff = 800.0f;
    // Repeats of the detail texture across a tile when the scene sets none.
    static constexpr float DefaultDetailTiling = 8.0f;
    // The particle system's two effect previews at the view's bottom right; only in frames
    // drawn for the screen, never in a picture (snapshots, map images).
    bool ShowEffectPreviews = false;

    // What the last frame drew, for tests and benchmarks.
    struct TStats
    {
        int Objects = 0;        // scene objects drawn at once
        int Transparent = 0;    // queued and drawn back to front
        int Culled = 0;         // out of view or too far
        int Particles = 0;      // live particles drawn
        int Trees = 0;          // trees drawn as their model
        int TreeBillboards = 0; // trees drawn as a billboard
        int TreeShadows = 0;    // tree shadows drawn by the last RenderShadows
        int ShadowCasters = 0;  // objects and trees drawn into the last shadow map
        bool Shadowed = false;  // the terrain took the shadow map's shadows
    };
    const TStats& Stats() const { return FStats; }
    TTerrainRenderer& Terrain() { return *FTerrain; }
    TSkyObject& Sky() { return *FSky; }
    TModelDrawer& Models() { return FModels; }

private:
    void ApplySceneLighting(gfx::TGfxDevice& device);
    // Where the scene's linear fog is whole, brought nearer by the view's fog density.
    float FogEnd(const THOVScene& scene) const;
    int DrawObject(gfx::TGfxDevice& device, int index);
    int DrawSelectionMarker(gfx::TGfxDevice& device, int index);
    // One live particle: its frame's quad facing the camera, sized and faded.
    int DrawParticle(gfx::TGfxDevice& device, int index);
    // One environment emitter: the next frame of its effect at its place.
    int DrawEmitter(gfx::TGfxDevice& device, int index);
    // The particle system's two effect previews, "Dust 1" and "GrassSpray", playing in two
    // 128-pixel squares at the view's bottom right.
    int DrawPreviews(gfx::TGfxDevice& device);
    // What a frame needs of each tree definition, gathered once per frame.
    struct TTreeKind
    {
        const TKexModel* Model = nullptr;
        TVector3f Centre{};  // of the model's bounds, in its own space
        float Radius = 0.0f; // of the model's bounds around Centre
        float Top = 0.0f;    // the model's height above its foot
        int Quad = -1;       // its quad in the eco-system's billboard, -1 without one
    };
    void GatherTreeKinds();
    // Queues the trees in view within the cut-off: models nearer than TreeModelDistance,
    // billboards beyond it.
    void QueueTrees(TAlphaTexRenderList& list, const TVector3f& eye);
    // Where trees turn from models into billboards: the nearer of the scene's 3D model
    // distance and its billboard distance (the list's cut-off when neither is set).
    float TreeModelDistance() const;
    int DrawTree(gfx::TGfxDevice& device, int index);
    // The tree billboards of items [first, end), in the items' order, drawn together.
    int DrawTreeBillboards(gfx::TGfxDevice& device, const std::vector<TAlphaTexItem>& items,
                           size_t first, size_t end);
    // The world matrix of a tree: its relative sizes, then its place.
    static TMatrix4f TreeWorld(const TTreeInstance& tree);

    TSceneView& FView;
    const THOVTrackType& FDocument;
    std::unique_ptr<TSkyObject> FSky;
    std::unique_ptr<TTerrainRenderer> FTerrain;
    TModelDrawer FModels;
    std::unique_ptr<gfx::TGfxVertexBuffer> FLineVertices;
    std::unique_ptr<gfx::TGfxIndexBuffer> FLineIndices;
    std::unique_ptr<gfx::TGfxIndexBuffer> FBoxEdges; // the twelve edges of a box
    TStats FStats;
    std::vector<TTreeKind> FTreeKinds; // by definition, for the frame being drawn
    std::vector<TModelDrawer::TBillboardPlacement> FBillboardPlacements; // reused
    std::vector<int> FEmitterFrames; // each emitter's frame counter
    int FPreviewFrames[2] = {-1, -1};
    bool FNoFog = false;
};
