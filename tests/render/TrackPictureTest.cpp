// Pictures of the natural sample track drawn headless, compared with each other: the view's fog
// density thickens the track's fog, the detail texture shows on the ground, a material pass
// without fog is not fogged, and the effect previews show only in the live view when asked
// for, never in a picture of the track.
#include "model/DXGmodel.h"
#include "render/SceneView.h"
#include "render/TrackDrawing.h"
#include "render/TrackView.h"
#include "render/gfx/GLDevice.h"
#include "render/gfx/HeadlessContext.h"
#include "ride/KexParticleSystem.h"
#include "terrain/OstTerrain.h"

#include "SampleTrackFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace gfx;

namespace
{
constexpr uint32_t W = 320, H = 240;

// The sample track in a view of W x H drawn by OpenGL, set up as ze2 render sets it up.
struct TPictureTrack : TSampleTrack
{
    TPictureTrack()
    {
        if (!Opened || !Context.Create(W, H))
            return;
        Device = std::make_unique<TGLDevice>();
        Device->SetTargetSize(W, H);
        View.BackBufferWidth = W;
        View.BackBufferHeight = H;
        View.FarCutOff = 5000.0f;
        View.AttachDevice(Device.get());
        View.SetPanelSize(int(W), int(H));
        Drawing = &AssembleTrackView(View, Doc);
        Ready = true;
    }
    ~TPictureTrack()
    {
        // The drawing's device copies go while the device and its context are there.
        View.Renderables.clear();
        View.AttachDevice(nullptr);
    }
    QImage Frame()
    {
        EXPECT_TRUE(View.Frame(W, H));
        EXPECT_EQ(Device->LastError(), "");
        return Context.ReadPixels().convertToFormat(QImage::Format_RGB32);
    }
    // The ground height under (x, z) plus above.
    TVector3f Over(float x, float z, float above) const
    {
        return {x, Doc.Terrain()->GetHeight(x, z) + above, z};
    }

    THeadlessContext Context;
    std::unique_ptr<TGLDevice> Device;
    TSceneView View;
    TTrackDrawing* Drawing = nullptr;
    bool Ready = false;
};

// The mean over the rectangle of the largest channel difference of each pixel.
double MeanDifference(const QImage& a, const QImage& b, const QRect& area)
{
    double sum = 0.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
        {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return sum / double(area.width() * area.height());
}

// How far a pixel's colour lies from the colour c (largest channel difference).
int Distance(QRgb p, QRgb c)
{
    return std::max({std::abs(qRed(p) - qRed(c)), std::abs(qGreen(p) - qGreen(c)),
                     std::abs(qBlue(p) - qBlue(c))});
}

const QRect Whole(0, 0, int(W), int(H));
const QRect LowerHalf(0, int(H) / 2, int(W), int(H) / 2);
} // namespace

TEST(TrackPictures, TheFogDensityThickensTheTracksFog)
{
    TPictureTrack track;
    if (!track.Ready)
        GTEST_SKIP() << "no sample track or no headless context: " << track.Context.Error();
    const THOVScene& scene = *track.Doc.Scene();
    ASSERT_GT(scene.MaxFogDistance, scene.MinFogDistance); // the track's linear fog
    const QRgb fog = PlatformColorToARGB(scene.FogColor) | 0xff000000u;
    // Across the hills, the ground from near the camera out to the fog's end.
    track.View.PlaceCamera(track.Over(300.0f, 1152.0f, 40.0f), track.Over(900.0f, 1152.0f, 0.0f));

    track.View.FogDensity = 0.0f;
    const QImage none = track.Frame();
    track.View.FogDensity = 20.0f / 2000.0f; // the slider's end
    const QImage dense = track.Frame();
    EXPECT_GT(MeanDifference(none, dense, LowerHalf), 8.0);
    // Denser: the ground nearer the fog's colour.
    double before = 0.0, after = 0.0;
    for (int y = LowerHalf.top(); y <= LowerHalf.bottom(); ++y)
        for (int x = 0; x < int(W); ++x)
        {
            before += Distance(none.pixel(x, y), fog);
            after += Distance(dense.pixel(x, y), fog);
        }
    EXPECT_LT(after, before * 0.8);
    // Back at 0 the track's own fog again.
    track.View.FogDensity = 0.0f;
    EXPECT_LT(MeanDifference(none, track.Frame(), Whole), 0.5);
}

TEST(TrackPictures, TheDetailTextureShowsOnTheGround)
{
    TPictureTrack track;
    if (!track.Ready)
        GTEST_SKIP() << "no sample track or no headless context: " << track.Context.Error();
    ASSERT_NE(track.Doc.DetailTexture(), nullptr);
    // Close over the ground, looking down at it.
    track.View.PlaceCamera(track.Over(600.0f, 600.0f, 12.0f), track.Over(625.0f, 625.0f, 0.0f));
    const QImage detailed = track.Frame();
    EXPECT_TRUE(track.Drawing->Terrain().DetailDrawn());
    track.Doc.ReleaseDetailTexture();
    ASSERT_EQ(track.Doc.DetailTexture(), nullptr);
    const QImage plain = track.Frame();
    EXPECT_FALSE(track.Drawing->Terrain().DetailDrawn());
    EXPECT_GT(MeanDifference(detailed, plain, LowerHalf), 2.5);
}

TEST(TrackPictures, AMaterialPassWithoutFogIsNotFogged)
{
    TPictureTrack track;
    if (!track.Ready)
        GTEST_SKIP() << "no sample track or no headless context: " << track.Context.Error();
    const TSceneObject* bale = track.Find("haybale");
    ASSERT_NE(bale, nullptr);
    const auto* model = dynamic_cast<const TDXGmodel*>(bale->Model);
    ASSERT_NE(model, nullptr);
    // Thick fog of a colour no bale has, the bale well into it.
    THOVScene& scene = *track.Doc.Scene();
    scene.FogColor = MakePlatformColor(255, 0, 255);
    scene.MinFogDistance = 0.0f;
    scene.MaxFogDistance = 40.0f;
    const TVector3f at = bale->Position + MakeVector(0.0f, 0.6f, 0.0f); // its middle
    track.View.PlaceCamera(at + MakeVector(0.0f, 4.0f, -34.0f), at);
    int sx = 0, sy = 0;
    track.View.ProjectPoint(at, sx, sy);
    ASSERT_TRUE(sx > 0 && sy > 0 && sx < int(W) && sy < int(H));
    const auto setFog = [&](bool on)
    {
        for (const TDxgSubMesh& m : model->SubMeshes)
            for (int p = 0; m.Material && p < m.Material->PassCount(); ++p)
                m.Material->Pass(p)->FogEnable = on;
    };
    const QRgb magenta = qRgb(255, 0, 255);
    setFog(true);
    const QRgb fogged = track.Frame().pixel(sx, sy);
    setFog(false);
    const QRgb clear = track.Frame().pixel(sx, sy);
    EXPECT_LT(Distance(fogged, magenta), 90) << std::hex << fogged;
    EXPECT_GT(Distance(clear, magenta), 150) << std::hex << clear;
    setFog(true);
}

TEST(TrackPictures, TheEffectPreviewsShowOnlyInTheLiveViewWhenAskedFor)
{
    TPictureTrack track;
    if (!track.Ready)
        GTEST_SKIP() << "no sample track or no headless context: " << track.Context.Error();
    // Over a corner of the hills, away from the infield's dust emitter.
    track.View.PlaceCamera(track.Over(300.0f, 300.0f, 60.0f), track.Over(80.0f, 120.0f, 0.0f));
    // The previews' two squares at the bottom right.
    const QRect corner(int(W) - 256, int(H) - 128, 256, 128);

    EXPECT_FALSE(track.Drawing->ShowEffectPreviews);
    const QImage without = track.Frame();
    track.Drawing->ShowEffectPreviews = true;
    const QImage with = track.Frame();
    EXPECT_GT(MeanDifference(without, with, corner), 1.0);
    EXPECT_LT(MeanDifference(without, with, QRect(0, 0, int(W) - 256, int(H))), 0.5);

    // A picture of the track (snapshots, the section maps of the Terrain page and of ze2
    // render --map) has none, even with them asked for.
    QImage picture;
    ASSERT_TRUE(track.View.RenderToImage(picture));
    picture = picture.convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(MeanDifference(without, picture, corner), 0.5);
    QImage asked, none;
    ASSERT_TRUE(track.Drawing->RenderMapImage(asked, 0, 0.0f, 0.0f));
    // The same map from a particle system without previews to draw.
    TKexParticleSystem& particles = *track.Doc.ParticleSystem();
    ASSERT_TRUE(particles.DustPreview >= 0 || particles.GrassPreview >= 0);
    particles.DustPreview = particles.GrassPreview = -1;
    ASSERT_TRUE(track.Drawing->RenderMapImage(none, 0, 0.0f, 0.0f));
    EXPECT_TRUE(asked == none) << "the map shows the previews";
}
