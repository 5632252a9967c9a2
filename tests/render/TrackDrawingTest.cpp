// The track as the 3D view draws it: the sample track's sky, terrain and objects, transparent
// objects after the opaque ones, objects beyond the cut-off left out, and the overhead map
// image's four quarters with the camera put back even when drawing fails.
#include "render/TrackDrawing.h"
#include "archive/KexObjectManager.h"
#include "core/Paths.h"
#include "model/HovSky.h"
#include "platform/MessageBoxService.h"
#include "render/SceneView.h"
#include "render/TrackView.h"
#include "render/gfx/GLDevice.h"
#include "render/gfx/HeadlessContext.h"
#include "render/gfx/RecordingDevice.h"
#include "scene/HovScene.h"
#include "terrain/OstTerrain.h"
#include "track/CustomTrackType.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include "SampleTrackFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace gfx;

TEST(TrackDrawing, TheSampleTrackDrawsSkyTerrainAndObjectsWithTheBannerLast)
{
    TSampleTrack track;
    ASSERT_TRUE(track.Opened);
    ASSERT_NE(track.Doc.Sky(), nullptr);
    EXPECT_TRUE(track.Doc.Sky()->Loaded);
    const TSceneObject* banner = track.Find("banner");
    ASSERT_NE(banner, nullptr);
    // Every object has the bounds of its model.
    for (int i = 0; i < track.Doc.Scene()->ObjectCount(); ++i)
    {
        const TSceneObject* o = track.Doc.Scene()->Object(i);
        ASSERT_NE(o->Model, nullptr) << o->Name;
        TVector3f min, max;
        o->Model->GetBounds(min, max);
        EXPECT_GT(max.y - min.y, 0.5f) << o->Name;
    }

    TRecordingDevice device;
    TSceneView view;
    view.AttachDevice(&device);
    TTrackDrawing& drawing = AssembleTrackView(view, track.Doc);
    // In front of the banner, the hay bales and tyres nearby in view too.
    const TVector3f at = banner->Position;
    view.PlaceCamera(at + MakeVector(-60.0f, 25.0f, -45.0f), at);
    ASSERT_TRUE(view.Frame(640, 480));
    const TTrackDrawing::TStats stats = drawing.Stats();
    EXPECT_GE(stats.Transparent, 2); // this banner and another within the cut-off
    EXPECT_GT(stats.Objects, 0);
    EXPECT_GT(stats.Culled, 10); // far round the track, or behind
    EXPECT_EQ(drawing.Sky().DrawCalls(), 80);

    // The sky first, without depth; the banner's cloth is the last thing drawn, blended (the
    // effect previews, flat on the picture, only when asked for).
    ASSERT_FALSE(device.Draws.empty());
    EXPECT_EQ(device.Draws.front().State.Get(TRenderState::ZEnable), 0u);
    EXPECT_EQ(device.Draws.front().FVF, FVF_XYZ | FVF_TEX1);
    const auto flat = [](const TRecordingDevice::TDraw& draw)
    { return draw.State.Transforms[size_t(TTransform::View)] == TMatrix4f::Identity(); };
    EXPECT_EQ(std::count_if(device.Draws.begin(), device.Draws.end(), flat), 0);
    const auto& last = device.Draws.back();
    EXPECT_EQ(last.Type, PrimTriangleStrip);
    EXPECT_EQ(last.State.Get(TRenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(last.State.Get(TRenderState::SrcBlend), uint32_t(BlendSrcAlpha));
    EXPECT_EQ(last.State.Get(TRenderState::ZWriteEnable), 0u);
    EXPECT_NE(last.Textures[0], nullptr);
    // The blended cloths far to near: the nearest, this banner's, last.
    std::vector<float> distances;
    const TVector3f eye = view.Camera.GetPosition();
    for (const auto& draw : device.Draws)
        if (draw.Type == PrimTriangleStrip && draw.State.Get(TRenderState::AlphaBlendEnable))
        {
            const TMatrix4f& w = draw.State.Transforms[size_t(TTransform::World)];
            const TVector3f to = MakeVector(w.m[3][0], w.m[3][1], w.m[3][2]) - eye;
            distances.push_back(std::sqrt(VectorDot(to, to)));
        }
    ASSERT_EQ(int(distances.size()), stats.Transparent);
    EXPECT_TRUE(std::is_sorted(distances.rbegin(), distances.rend()));
    const TMatrix4f& lastWorld = last.State.Transforms[size_t(TTransform::World)];
    EXPECT_EQ(MakeVector(lastWorld.m[3][0], lastWorld.m[3][1], lastWorld.m[3][2]), at);
    // After the models the frame's states are back.
    EXPECT_EQ(device.State().Get(TRenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(device.State().Get(TRenderState::ZWriteEnable), 1u);

    // Asked for, the previews follow everything, unfogged.
    drawing.ShowEffectPreviews = true;
    device.Draws.clear();
    ASSERT_TRUE(view.Frame(640, 480));
    ASSERT_FALSE(device.Draws.empty());
    EXPECT_TRUE(flat(device.Draws.back()));
    EXPECT_EQ(device.Draws.back().State.Get(TRenderState::FogEnable), 0u);
    drawing.ShowEffectPreviews = false;

    // Left out on request.
    drawing.DrawSky = false;
    drawing.DrawObjects = false;
    device.Draws.clear();
    ASSERT_TRUE(view.Frame(640, 480));
    EXPECT_EQ(drawing.Stats().Objects + drawing.Stats().Transparent, 0);
    ASSERT_FALSE(device.Draws.empty());
    for (const auto& draw : device.Draws)
    {
        EXPECT_NE(draw.Type, PrimTriangleStrip); // no model
        EXPECT_NE(draw.FVF, FVF_XYZ | FVF_TEX1); // no sky
    }
}

TEST(TrackDrawing, TheMapImageIsFourQuartersSeenStraightDownAndTheCameraIsPutBack)
{
    TSampleTrack track;
    ASSERT_TRUE(track.Opened);
    const TVector3f eye{100, 50, 200}, target{300, 20, 400};

    // A device that cannot draw off screen: no image, the camera as it was.
    {
        TRecordingDevice device;
        TSceneView view;
        view.AttachDevice(&device);
        TTrackDrawing& drawing = AssembleTrackView(view, track.Doc);
        view.PlaceCamera(eye, target);
        const TVector3f look = view.Camera.GetLook(), up = view.Camera.GetUp();
        QImage map;
        EXPECT_FALSE(drawing.RenderMapImage(map, 0, 0.0f, 0.0f));
        EXPECT_EQ(view.Camera.GetPosition(), eye);
        EXPECT_EQ(view.Camera.GetLook(), look);
        EXPECT_EQ(view.Camera.GetUp(), up);
        EXPECT_EQ(view.BackBufferWidth, 640u);
    }

    THeadlessContext context;
    ASSERT_TRUE(context.Create(320, 240)) << context.Error();
    TGLDevice device;
    device.SetTargetSize(320, 240);
    TSceneView view;
    view.BackBufferWidth = 320;
    view.BackBufferHeight = 240;
    view.FarCutOff = 5000.0f;
    view.AttachDevice(&device);
    TTrackDrawing& drawing = AssembleTrackView(view, track.Doc);
    view.PlaceCamera(eye, target);
    std::vector<TVector3f> seenFrom;
    view.OnAfterRender = [&] { seenFrom.push_back(view.Camera.GetPosition()); };
    // Section (1, 0): its corner at x = w, z = 0, w = 256 samples of 4.5.
    const float w = 256.0f * 4.5f;
    QImage map;
    ASSERT_TRUE(drawing.RenderMapImage(map, 0, w, 0.0f));
    EXPECT_EQ(map.size(), QSize(960, 960));
    EXPECT_EQ(map.format(), QImage::Format_RGB888);
    ASSERT_EQ(seenFrom.size(), 4u);
    // Above the highest ground, high enough for its view to hold the whole quarter there.
    const float height =
        w / 4.0f / std::tan(view.Camera.FieldOfView() / 2.0f) + track.Doc.Terrain()->HeightRange();
    for (int q = 0; q < 4; ++q)
    {
        SCOPED_TRACE(q);
        EXPECT_NEAR(seenFrom[size_t(q)].x, w + w * (float(q & 1) / 2.0f + 0.25f), 0.01f);
        EXPECT_NEAR(seenFrom[size_t(q)].z, w * (float(q / 2) / 2.0f + 0.25f), 0.01f);
        EXPECT_GE(seenFrom[size_t(q)].y, height);
        // Every quarter shows ground, not the clear colour.
        const QColor c = map.pixelColor(480 * (1 - (q & 1)) + 240, 480 * (q / 2) + 240);
        EXPECT_GT(c.green(), c.blue()) << c.name().toStdString();
    }
    EXPECT_EQ(view.Camera.GetPosition(), eye);
    EXPECT_EQ(view.BackBufferWidth, 320u);

    // The AND copy (extra shadows) adds to the picture there: what was dark stays dark, the
    // rest takes the new picture.
    QImage extra(960, 960, QImage::Format_RGB888);
    extra.fill(Qt::white);
    extra.setPixelColor(100, 100, Qt::black);
    ASSERT_TRUE(drawing.RenderMapImage(extra, 8, w, 0.0f));
    EXPECT_EQ(extra.pixelColor(100, 100), QColor(Qt::black));
    EXPECT_EQ(extra.pixelColor(720, 240), map.pixelColor(720, 240));
}
