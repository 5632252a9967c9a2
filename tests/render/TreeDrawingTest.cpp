// The eco-system's trees in the 3D view: near trees as their model, trees past the scene's 3D
// model distance or its billboard distance as a billboard (drawn farther first) unless seen
// from above, trees behind the camera or past the cut-off not at all, and the trees' planar
// shadows on request.
#include "archive/KexObjectManager.h"
#include "render/SceneView.h"
#include "render/TrackDrawing.h"
#include "render/TrackView.h"
#include "render/gfx/RecordingDevice.h"
#include "scene/HovEsbFile.h"
#include "terrain/OstTerrain.h"

#include "SampleTrackFixture.h"
#include "SampleTrees.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gfx;

namespace
{
// The natural sample track with the sample conifer and broadleaf, and four trees in a row
// through the middle: the camera looks along +x from just behind the first.
struct TTreeTrack : TSampleTrack
{
    TTreeTrack()
    {
        if (!Opened)
            return;
        // The sample track's own trees make way for this row.
        THovEsbFile& eco = Doc.MakeEcoSystem();
        eco.ClearTrees();
        eco.ClearDefs();
        eco.AddDef(samples::SampleTreeDef(0));
        eco.AddDef(samples::SampleTreeDef(1));
        const TOstTerrain& terrain = *Doc.Terrain();
        const float middle = float(terrain.SectionsX()) * terrain.SectionSize() / 2.0f;
        Eye = {middle - 20.0f, terrain.GetHeight(middle, middle) + 30.0f, middle};
        // Near, past the model distance set below, behind the camera, past the cut-off. The
        // last one names a definition past the count, which wraps round to the conifer.
        const float along[4] = {40.0f, 300.0f, -400.0f, 900.0f};
        const uint8_t kinds[4] = {0, 1, 0, 2};
        for (int k = 0; k < 4; ++k)
        {
            TTreeInstance t;
            t.Def = kinds[k];
            const float x = Eye.x + along[k];
            t.Position = {x, terrain.GetHeight(x, middle) - 0.2f, middle};
            t.SizeA = 1.1f;
            t.SizeB = 0.9f;
            eco.AddTree(t);
        }
    }
    TVector3f Eye{};
};

TVector3f Translation(const TMatrix4f& m)
{
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

// The first draw placed at the point, or -1.
int FirstDrawAt(const TRecordingDevice& device, const TVector3f& at)
{
    for (size_t k = 0; k < device.Draws.size(); ++k)
    {
        const TVector3f d =
            Translation(device.Draws[k].State.Transforms[size_t(TTransform::World)]) - at;
        if (VectorDot(d, d) < 1e-4f)
            return int(k);
    }
    return -1;
}
} // namespace

TEST(TreeDrawing, NearTreesAreModelsFartherOnesBillboardsAndUnseenOnesLeftOut)
{
    TTreeTrack track;
    ASSERT_TRUE(track.Opened);
    const THovEsbFile& eco = *track.Doc.EcoSystem();
    ASSERT_NE(eco.GetDef(0).Model, nullptr);
    ASSERT_NE(eco.GetDef(1).Model, nullptr);
    ASSERT_NE(eco.BillboardModel(), nullptr);

    TRecordingDevice device;
    TSceneView view;
    view.AttachDevice(&device);
    TTrackDrawing& drawing = AssembleTrackView(view, track.Doc);
    drawing.DrawSky = false;
    view.PlaceCamera(track.Eye, track.Eye + MakeVector(100.0f, -5.0f, 0.0f));

    // The nearer of the scene's 3D model distance and its billboard distance splits models
    // from billboards; with neither set every tree within the cut-off is a model.
    const struct
    {
        float ModelDistance, BillboardDistance;
        int Models, Billboards;
    } cases[] = {{150.0f, 1000.0f, 1, 1},
                 {1000.0f, 150.0f, 1, 1},
                 {0.0f, 150.0f, 1, 1},
                 {0.0f, 0.0f, 2, 0},
                 {1000.0f, 500.0f, 2, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ModelDistance << " " << c.BillboardDistance);
        track.Doc.Scene()->Tree3DModelDistance = c.ModelDistance;
        track.Doc.Scene()->TreeBillboardDistance = c.BillboardDistance;
        device.Draws.clear();
        ASSERT_TRUE(view.Frame(640, 480));
        EXPECT_EQ(drawing.Stats().Trees, c.Models);
        EXPECT_EQ(drawing.Stats().TreeBillboards, c.Billboards);
        EXPECT_GE(drawing.Stats().Culled, 2);
        // Farther first: the tree at 300 before the one at 40. Billboards are placed on the
        // processor and drawn together, with the world matrix left as it is.
        const int near = FirstDrawAt(device, eco.GetTree(0).Position);
        ASSERT_GE(near, 0);
        int far = FirstDrawAt(device, eco.GetTree(1).Position);
        if (c.Billboards)
        {
            ASSERT_EQ(far, -1);
            for (size_t k = 0; k < device.Draws.size() && far < 0; ++k)
            {
                const auto& draw = device.Draws[k];
                if (draw.Type == PrimTriangleList && draw.NumVertices == 4 &&
                    draw.State.Transforms[size_t(TTransform::World)] == TMatrix4f::Identity())
                    far = int(k);
            }
            ASSERT_GE(far, 0);
            EXPECT_EQ(device.Draws[size_t(far)].PrimCount, 2u);
            EXPECT_NE(device.Draws[size_t(far)].Textures[0], nullptr);
        }
        ASSERT_GE(far, 0);
        EXPECT_LT(far, near);
        EXPECT_EQ(FirstDrawAt(device, eco.GetTree(2).Position), -1);
        EXPECT_EQ(FirstDrawAt(device, eco.GetTree(3).Position), -1);
    }

    // Looking straight down, as the top-down view does, a billboard would be edge on: the
    // trees are their models whatever the distance.
    track.Doc.Scene()->Tree3DModelDistance = 150.0f;
    const TVector3f between =
        (eco.GetTree(0).Position + eco.GetTree(1).Position) * 0.5f + MakeVector(0, 350.0f, 0);
    view.Camera.SetAxes({0, -1, 0}, {0, 0, -1}, between);
    device.Draws.clear();
    ASSERT_TRUE(view.Frame(640, 480));
    EXPECT_EQ(drawing.Stats().TreeBillboards, 0);
    EXPECT_EQ(drawing.Stats().Trees, 2);
    EXPECT_GE(FirstDrawAt(device, eco.GetTree(1).Position), 0);
}

TEST(TreeDrawing, TreesCastFlatShadowsOnlyWhenAsked)
{
    TTreeTrack track;
    ASSERT_TRUE(track.Opened);
    TRecordingDevice device;
    TSceneView view;
    view.AttachDevice(&device);
    TTrackDrawing& drawing = AssembleTrackView(view, track.Doc);
    view.PlaceCamera(track.Eye, track.Eye + MakeVector(100.0f, -5.0f, 0.0f));
    ASSERT_TRUE(view.Frame(640, 480));

    for (const int flags : {0, 2, 4, 6})
    {
        SCOPED_TRACE(flags);
        track.Doc.RenderFlags = flags;
        device.Draws.clear();
        ASSERT_EQ(device.BeginScene(), 0);
        EXPECT_EQ(drawing.RenderShadows(device), 0);
        device.EndScene();
        // The two trees in view within the cut-off, models and billboards alike.
        EXPECT_EQ(drawing.Stats().TreeShadows, (flags & 4) ? 2 : 0);
        if (flags == 4)
        {
            ASSERT_FALSE(device.Draws.empty());
            for (const auto& draw : device.Draws)
            {
                const TMatrix4f& world = draw.State.Transforms[size_t(TTransform::World)];
                EXPECT_EQ(world.m[1][1], 0.0f); // flattened
                EXPECT_EQ(draw.State.Get(TRenderState::AlphaBlendEnable), 1u);
                EXPECT_EQ(draw.Textures[0], nullptr);
            }
        }
        if (flags == 0)
        {
            EXPECT_TRUE(device.Draws.empty());
        }
    }
}
