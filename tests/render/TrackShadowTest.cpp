// The shadows the scene's sun throws from objects and trees, as pictures: in the view through
// the shadow map (the ground behind a caster darker than with shadows off or without the
// caster, the rest of the picture as it was) and in the overhead shadow image the Terrain page
// bakes into tiles (black behind the casters, white everywhere else). Both follow the sun.
#include "render/SceneView.h"
#include "render/TrackDrawing.h"
#include "render/TrackView.h"
#include "render/gfx/GLDevice.h"
#include "render/gfx/HeadlessContext.h"
#include "ride/KexParticleSystem.h"
#include "scene/HovEsbFile.h"
#include "scene/HovToyFile.h"
#include "terrain/OstTerrain.h"

#include "SampleTrackFixture.h"
#include "SampleTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace gfx;

namespace
{
// The natural sample track with a single caster left: the infield banner, four times its size
// and turned to face the sun so that its cloth throws a broad shadow, or (without it and every
// other object) one conifer on open ground beside it. The pictures keep still: the effect previews
// and the dust emitter, which play from frame to frame, are left out.
struct TOneCaster : TSampleTrack
{
    explicit TOneCaster(bool tree)
    {
        if (!Opened)
            return;
        THOVScene& scene = *Doc.Scene();
        TSceneObject* banner = nullptr;
        for (int i = 0; i < scene.ObjectCount() && !banner; ++i)
            if (scene.Object(i)->Name == "banner")
                banner = scene.Object(i);
        if (!banner || !Doc.ParticleSystem() || !Doc.Environment())
            return;
        Doc.ParticleSystem()->DustPreview = Doc.ParticleSystem()->GrassPreview = -1;
        for (int i = 0; i < Doc.Environment()->EmitterCount(); ++i)
            Doc.Environment()->Emitter(i)->EffectIndex = -1;
        Sun = scene.SunPosition - scene.SunTarget;
        Foot = banner->Position;
        for (int i = 0; i < scene.ObjectCount(); ++i)
            scene.Object(i)->Hide = tree || scene.Object(i) != banner;
        const TVector3f away = Away();
        const float scale = tree ? 1.0f : 4.0f;
        banner->World = MatrixMultiply(MatrixMultiply(MatrixScaling(scale, scale, scale),
                                                      MatrixRotationY(std::atan2(away.x, away.z))),
                                       MatrixTranslation(Foot.x, Foot.y, Foot.z));
        THovEsbFile& eco = Doc.MakeEcoSystem();
        eco.ClearTrees();
        eco.ClearDefs();
        eco.AddDef(samples::SampleTreeDef(0));
        TVector3f min, max;
        banner->Model->GetBounds(min, max);
        if (tree)
        {
            Foot.x -= 40.0f;
            Foot.y = Doc.Terrain()->GetHeight(Foot.x, Foot.z);
            TTreeInstance t;
            t.Position = Foot;
            t.SizeA = t.SizeB = 1.0f;
            eco.AddTree(t);
            eco.GetDef(0).Model->GetBounds(min, max);
        }
        Height = max.y * scale;
        // Round the foot, however the caster is turned; and towards the sun from it (the
        // banner's cloth faces the sun).
        Radius = std::hypot(std::max(-min.x, max.x), std::max(-min.z, max.z)) * scale;
        Depth = tree ? Radius : std::max(-min.z, max.z) * scale;
        Ready = true;
    }
    // Where the shadows fall from the caster's foot: along the ground away from the sun.
    TVector3f Away() const { return Vec3Normalize(MakeVector(-Sun.x, 0.0f, -Sun.z)); }
    // How far behind its foot the caster's shadow reaches.
    float Length() const { return Height * std::hypot(Sun.x, Sun.z) / Sun.y; }
    // The sun moved round to the other side of the sky, as high as before.
    void TurnSun()
    {
        Sun = MakeVector(-Sun.x, Sun.y, -Sun.z);
        Doc.Scene()->SunPosition = Doc.Scene()->SunTarget + Sun;
    }

    TVector3f Foot{};
    float Height = 0.0f, Radius = 0.0f, Depth = 0.0f;
    TVector3f Sun{};
    bool Ready = false;
};

// The pixels for which test holds, and their middle.
struct TPixels
{
    std::vector<QPoint> At;
    double X = 0.0, Y = 0.0;
};
TPixels Where(const QSize& size, const std::function<bool(int, int)>& test)
{
    TPixels p;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (test(x, y))
            {
                p.At.emplace_back(x, y);
                p.X += x;
                p.Y += y;
            }
    if (!p.At.empty())
    {
        p.X /= double(p.At.size());
        p.Y /= double(p.At.size());
    }
    return p;
}

int Lightness(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).lightness();
}

// The picture point of a world point, and the picture direction of a world direction on the
// ground there.
struct TPictureFrame
{
    std::function<QPointF(const TVector3f&)> Project;
    QPointF Point(const TVector3f& p) const { return Project(p); }
    QPointF Along(const TVector3f& from, const TVector3f& direction) const
    {
        const QPointF d = Project(from + direction * 10.0f) - Project(from);
        return d / std::hypot(d.x(), d.y());
    }
    // Pixels of that many world units on the ground at from.
    double Pixels(const TVector3f& from, float units) const
    {
        const QPointF d = Project(from + MakeVector(units, 0.0f, 0.0f)) - Project(from);
        return std::hypot(d.x(), d.y());
    }
};

double Dot(const QPointF& a, const QPointF& b)
{
    return a.x() * b.x() + a.y() * b.y();
}

// Every point lies within reach pixels of the caster at foot, none farther towards the sun
// than the caster's own front (depth pixels), and on the whole they lie behind it.
void ExpectBehind(const TPixels& shadow, const QPointF& foot, const QPointF& away, double depth,
                  double reach)
{
    ASSERT_FALSE(shadow.At.empty());
    int wrongSide = 0, tooFar = 0;
    for (const QPoint& p : shadow.At)
    {
        const QPointF d = QPointF(p) - foot;
        wrongSide += Dot(d, away) < -depth;
        tooFar += std::hypot(d.x(), d.y()) > reach;
    }
    EXPECT_EQ(wrongSide, 0);
    EXPECT_EQ(tooFar, 0);
    EXPECT_GT(Dot(QPointF(shadow.X, shadow.Y) - foot, away), 1.0);
}

struct TShadowView
{
    explicit TShadowView(TOneCaster& track)
    {
        ready = context.Create(320, 240);
        if (!ready)
            return;
        device = std::make_unique<TGLDevice>();
        device->SetTargetSize(320, 240);
        view.BackBufferWidth = 320;
        view.BackBufferHeight = 240;
        view.FarCutOff = 5000.0f;
        view.AttachDevice(device.get());
        view.SetPanelSize(320, 240);
        drawing = &AssembleTrackView(view, track.Doc);
        drawing->DrawSky = false;
        view.OnRenderShadowMap = [this](gfx::TGfxDevice& d) { drawing->RenderShadowMap(d); };
        ready = view.CreateShadowMap(TSceneView::ShadowMapSize, 0.0f);
    }
    QImage Picture(bool shadows)
    {
        view.ShadowsOn = shadows;
        QImage image;
        EXPECT_TRUE(view.RenderToImage(image)) << device->LastError();
        return image;
    }
    ~TShadowView() { view.Renderables.clear(); }

    THeadlessContext context;
    bool ready = false;
    std::unique_ptr<TGLDevice> device;
    TSceneView view;
    TTrackDrawing* drawing = nullptr;
};
} // namespace

TEST(TrackShadows, CastersDarkenTheGroundBehindThemAwayFromTheSunAndNothingElse)
{
    for (const bool tree : {false, true})
    {
        SCOPED_TRACE(tree ? "tree" : "object");
        TOneCaster track(tree);
        ASSERT_TRUE(track.Ready);
        TShadowView shadows(track);
        ASSERT_TRUE(shadows.ready) << shadows.context.Error();
        TSceneView& view = shadows.view;
        // Straight down onto the caster from high enough to see its whole shadow.
        view.PlaceCameraAxes(track.Foot + MakeVector(0.0f, 60.0f, 0.0f), {0, -1, 0}, {0, 0, -1});
        const TPictureFrame frame{[&view](const TVector3f& p)
                                  {
                                      int x = 0, y = 0;
                                      view.ProjectPoint(p, x, y);
                                      return QPointF(x, y);
                                  }};
        const QPointF foot = frame.Point(track.Foot);
        const double depth = frame.Pixels(track.Foot, track.Depth + 1.0f);
        const double reach = frame.Pixels(track.Foot, track.Length() + track.Radius + 2.0f);

        const QImage plain = shadows.Picture(false);
        EXPECT_FALSE(shadows.drawing->Stats().Shadowed);
        const QImage shaded = shadows.Picture(true);
        EXPECT_TRUE(shadows.drawing->Stats().Shadowed);
        // One pass draws the one caster there is into the map.
        EXPECT_EQ(shadows.drawing->Stats().ShadowCasters, 1);
        const auto darker = [&](const QImage& a, const QImage& b)
        {
            return Where(a.size(),
                         [&](int x, int y) { return Lightness(a, x, y) + 6 < Lightness(b, x, y); });
        };
        const TPixels shadow = darker(shaded, plain);
        ASSERT_GT(shadow.At.size(), 40u);
        ExpectBehind(shadow, foot, frame.Along(track.Foot, track.Away()), depth, reach);
        // Nothing gets lighter, and open ground keeps its colour to the last bit.
        EXPECT_TRUE(darker(plain, shaded).At.empty());
        EXPECT_EQ(shaded.pixel(2, 2), plain.pixel(2, 2));
        EXPECT_EQ(shaded.pixel(317, 237), plain.pixel(317, 237));

        // The same ground without the caster is lighter.
        const QPoint in = shadow.At[shadow.At.size() / 2];
        for (int i = 0; i < track.Doc.Scene()->ObjectCount(); ++i)
            track.Doc.Scene()->Object(i)->Hide = true;
        track.Doc.MakeEcoSystem().ClearTrees();
        const QImage without = shadows.Picture(true);
        EXPECT_GT(Lightness(without, in.x(), in.y()), Lightness(shaded, in.x(), in.y()) + 6);
        EXPECT_EQ(without.pixel(in), plain.pixel(in));
    }
}

TEST(TrackShadows, TheShadowFollowsTheSun)
{
    TOneCaster track(true);
    ASSERT_TRUE(track.Ready);
    TShadowView shadows(track);
    ASSERT_TRUE(shadows.ready) << shadows.context.Error();
    TSceneView& view = shadows.view;
    view.PlaceCameraAxes(track.Foot + MakeVector(0.0f, 60.0f, 0.0f), {0, -1, 0}, {0, 0, -1});
    int fx = 0, fy = 0;
    view.ProjectPoint(track.Foot, fx, fy);
    const QPointF foot(fx, fy);
    // The shadow against the picture without shadows under the same sun (which lights the
    // ground as well).
    const auto shadowNow = [&]
    {
        const QImage plain = shadows.Picture(false);
        const QImage shaded = shadows.Picture(true);
        return Where(plain.size(), [&](int x, int y)
                     { return Lightness(shaded, x, y) + 6 < Lightness(plain, x, y); });
    };
    const TPixels before = shadowNow();
    ASSERT_GT(before.At.size(), 40u);
    track.TurnSun();
    const TPixels after = shadowNow();
    ASSERT_GT(after.At.size(), 40u);
    // To the other side of the caster; the ground the shadow left is lit again.
    const QPointF was = QPointF(before.X, before.Y) - foot, now = QPointF(after.X, after.Y) - foot;
    EXPECT_LT(Dot(was, now), 0.0);
    int still = 0;
    for (const QPoint& p : before.At)
        still += std::find(after.At.begin(), after.At.end(), p) != after.At.end();
    EXPECT_LT(still, int(before.At.size()) / 4);

    // A sun on the horizon throws shadows longer than any map holds: none are drawn.
    track.Doc.Scene()->SunPosition = track.Doc.Scene()->SunTarget + MakeVector(100.0f, 0.0f, 0.0f);
    EXPECT_TRUE(shadowNow().At.empty());
    EXPECT_FALSE(shadows.drawing->Stats().Shadowed);
    // Nor does a sun whose lighting casts none.
    track.Doc.Scene()->SunPosition = track.Doc.Scene()->SunTarget + track.Sun;
    track.Doc.Scene()->CastsShadows = false;
    EXPECT_TRUE(shadowNow().At.empty());
    EXPECT_FALSE(shadows.drawing->Stats().Shadowed);
}

TEST(TrackShadows, TheBakedShadowImageIsBlackOnlyBehindTheCastersAndFollowsTheSun)
{
    for (const bool tree : {false, true})
    {
        SCOPED_TRACE(tree ? "tree" : "object");
        TOneCaster track(tree);
        ASSERT_TRUE(track.Ready);
        TShadowView shadows(track);
        ASSERT_TRUE(shadows.ready) << shadows.context.Error();
        // The section's worth of ground round the caster.
        const float w = track.Doc.Terrain()->SectionSize();
        const float x0 = track.Foot.x - w / 2.0f, z0 = track.Foot.z - w / 2.0f;
        // The overhead image looks down with +x to the left and +z down.
        const TPictureFrame frame{[&](const TVector3f& p) {
            return QPointF((x0 + w - p.x) / w * 960.0f, (p.z - z0) / w * 960.0f);
        }};
        const QPointF foot = frame.Point(track.Foot);
        const double depth = frame.Pixels(track.Foot, track.Depth + 1.0f);
        const double reach = frame.Pixels(track.Foot, track.Length() + track.Radius + 2.0f);
        const int flags = tree ? 4 : 2;

        QImage map;
        ASSERT_TRUE(shadows.drawing->RenderMapImage(map, flags, x0, z0));
        ASSERT_EQ(map.size(), QSize(960, 960));
        const TPixels black = Where(map.size(), [&](int x, int y)
                                    { return map.pixelColor(x, y) == QColor(Qt::black); });
        // Black and white only: black behind the caster, white over all the open ground.
        const TPixels white = Where(map.size(), [&](int x, int y)
                                    { return map.pixelColor(x, y) == QColor(Qt::white); });
        EXPECT_EQ(black.At.size() + white.At.size(), size_t(960 * 960));
        EXPECT_GT(black.At.size(), 50u);
        EXPECT_LT(black.At.size(), size_t(960 * 960 / 100));
        ExpectBehind(black, foot, frame.Along(track.Foot, track.Away()), depth, reach);
        // The other caster kind casts nothing into this image.
        QImage other;
        ASSERT_TRUE(shadows.drawing->RenderMapImage(other, 6 - flags, x0, z0));
        EXPECT_TRUE(Where(other.size(),
                          [&](int x, int y) { return other.pixelColor(x, y) != QColor(Qt::white); })
                        .At.empty());

        track.TurnSun();
        ASSERT_TRUE(shadows.drawing->RenderMapImage(map, flags, x0, z0));
        const TPixels turned = Where(map.size(), [&](int x, int y)
                                     { return map.pixelColor(x, y) == QColor(Qt::black); });
        ExpectBehind(turned, foot, frame.Along(track.Foot, track.Away()), depth, reach);
    }
}
