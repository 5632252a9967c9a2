// The terrain drawn through the scene view: the full-detail window and the reduced-detail
// blocks beyond it, uploads on change, culling, lighting, and real pixels from a headless
// context.
#include "render/TerrainRenderer.h"
#include "render/SceneView.h"
#include "render/gfx/GLDevice.h"
#include "render/gfx/HeadlessContext.h"
#include "render/gfx/RecordingDevice.h"
#include "terrain/OstTerrain.h"

#include <gtest/gtest.h>

#include <set>

using namespace gfx;

namespace
{
constexpr TColorARGB Sky = 0xff3050a0u;

struct TTerrainScene
{
    explicit TTerrainScene(int sections)
    {
        EXPECT_TRUE(Ground.CreateFlatTerrain(sections, 10.0f, 100.0f, 4.0f));
        auto renderer =
            std::make_unique<TTerrainRenderer>([this] { return &Ground.Mapping(); }, &View.Camera);
        Terrain = renderer.get();
        View.Color = Sky;
        View.UseLights = false;
        View.AddRenderable(std::move(renderer));
    }
    // Looking across the terrain from its middle, slightly down.
    void LookAcross()
    {
        const float middle = Ground.SectionSize() * float(Ground.SectionsX()) / 2;
        View.PlaceCamera({middle, 60.0f, middle}, {middle, 40.0f, middle + 200.0f});
    }

    TOstTerrain Ground;
    TSceneView View;
    TTerrainRenderer* Terrain = nullptr;
};
} // namespace

TEST(TerrainRenderer, DrawsTheWindowCulledAndUploadsOnlyWhatChanged)
{
    TRecordingDevice device;
    TTerrainScene scene(2);
    scene.View.AttachDevice(&device);
    scene.LookAcross();
    ASSERT_TRUE(scene.View.Frame(640, 480));
    const TTerrainRenderer::TStats first = scene.Terrain->Stats();
    // The camera's tile is 16 of 32: the window (tiles 6 to 26) touches blocks 1 to 6 of 8,
    // drawn whole at full detail; the other 28 blocks are reduced-detail blocks.
    EXPECT_EQ(first.Window, 24 * 24);
    EXPECT_EQ(first.Far + first.FarCulled, 64 - 36);
    // Looking one way, most of the window lies outside the view.
    EXPECT_GT(first.Culled, 100);
    EXPECT_GT(first.FarCulled, 0);
    EXPECT_EQ(first.Drawn, first.Window - first.Culled + first.Far);
    EXPECT_EQ(int(device.Draws.size()), first.Drawn);
    // Every block and every tile geometry of the window (a flat terrain shares them) is
    // copied once: their heights bound them for culling.
    EXPECT_GT(first.Uploads, first.Far + first.FarCulled);
    EXPECT_LE(first.Uploads, first.Window + first.Far + first.FarCulled);
    // One call per tile or block: tiles and near blocks whole, blocks past 3 block sides at
    // every second vertex of their grid, past 6 at every fourth.
    int whole = 0, coarse = 0;
    for (const auto& draw : device.Draws)
    {
        EXPECT_TRUE(draw.PrimCount == 512u || draw.PrimCount == 128u || draw.PrimCount == 32u)
            << draw.PrimCount;
        whole += draw.PrimCount == 512u;
        coarse += draw.PrimCount < 512u;
        EXPECT_EQ(draw.FVF, FVF_XYZ | FVF_NORMAL | FVF_TEX2);
        EXPECT_NE(draw.Textures[0], nullptr);
    }
    EXPECT_GE(whole, first.Window - first.Culled);
    EXPECT_GT(coarse, 0);

    // Nothing changed: nothing is uploaded again.
    ASSERT_TRUE(scene.View.Frame(640, 480));
    EXPECT_EQ(scene.Terrain->Stats().Uploads, 0);
    EXPECT_EQ(scene.Terrain->Stats().Textures, 0);

    // A refilled tile goes up again.
    TOstTileMapping& mapping = scene.Ground.Mapping();
    const auto window = mapping.DrawnTiles();
    TTileGeometry* seen = nullptr;
    for (const auto& tile : window)
    {
        TTileGeometry* g = mapping.Placements()[size_t(tile.Placement)].Geometry;
        const TVector3f centre = tile.Translation + MakeVector(32, 0, 32);
        if (g && scene.View.Camera.IsSphereVisible(centre, 1.0f))
        {
            seen = g;
            break;
        }
    }
    ASSERT_NE(seen, nullptr);
    mapping.UpdateTileGeometry(*seen);
    ASSERT_TRUE(scene.View.Frame(640, 480));
    // The geometry's own copy, and the reduced-detail blocks that show it (a flat terrain
    // shares one geometry between many tiles), nothing else.
    EXPECT_GE(scene.Terrain->Stats().Uploads, 1);
    EXPECT_LE(scene.Terrain->Stats().Uploads,
              1 + scene.Terrain->Stats().Far + scene.Terrain->Stats().FarCulled);

    // Turned round, the tiles behind are drawn and the ones ahead culled.
    scene.View.TurnCamera(3.14159f, 0.0f);
    device.Draws.clear();
    ASSERT_TRUE(scene.View.Frame(640, 480));
    EXPECT_GT(scene.Terrain->Stats().Drawn, 0);
    EXPECT_GT(scene.Terrain->Stats().Culled, 100);
}

TEST(TerrainRenderer, TheWholeTerrainIsDrawnOnceFromAnywhere)
{
    struct TCase
    {
        const char* What;
        TVector3f Eye, Target;
        int Window; // full-detail tiles
    };
    // A 3 x 3 terrain is 3072 units across (48 tiles of 64).
    const TCase cases[] = {
        {"above the middle, seeing all", {1536, 6000, 1536}, {1536, 0, 1537}, 24 * 24},
        // The window reaches 10 tiles on from the camera's: rows 0 to 7 are in it.
        {"outside an edge, looking in", {1536, 400, -300}, {1536, 0, 1536}, 8 * 24},
        {"just inside a corner", {8, 200, 8}, {1000, 0, 1000}, 12 * 12},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        TRecordingDevice device;
        TTerrainScene scene(3);
        scene.View.FarCutOff = 10000.0f;
        scene.View.AttachDevice(&device);
        scene.View.PlaceCamera(c.Eye, c.Target);
        ASSERT_TRUE(scene.View.Frame(640, 480));
        const TTerrainRenderer::TStats stats = scene.Terrain->Stats();
        EXPECT_EQ(stats.Window, c.Window);
        // Every tile of the grid is counted once, at full or reduced detail.
        EXPECT_EQ(stats.Window + 16 * (stats.Far + stats.FarCulled), 48 * 48);
        // Nothing is drawn outside the terrain, and no place is drawn twice.
        std::set<std::pair<float, float>> places;
        for (const auto& draw : device.Draws)
        {
            const TMatrix4f& world = draw.State.Transforms[size_t(TTransform::World)];
            EXPECT_GE(world.m[3][0], 0.0f);
            EXPECT_LT(world.m[3][0], 3072.0f);
            EXPECT_GE(world.m[3][2], 0.0f);
            EXPECT_LT(world.m[3][2], 3072.0f);
            EXPECT_TRUE(places.insert({world.m[3][0], world.m[3][2]}).second);
        }
    }
}

TEST(TerrainRenderer, OffscreenFrameShowsGroundBelowTheHorizonAndSkyAbove)
{
    constexpr uint32_t W = 160, H = 120;
    THeadlessContext context;
    ASSERT_TRUE(context.Create(W, H)) << context.Error();
    {
        TGLDevice device;
        device.SetTargetSize(W, H);
        TTerrainScene scene(2);
        scene.View.BackBufferWidth = W;
        scene.View.BackBufferHeight = H;
        scene.View.AttachDevice(&device);
        scene.View.SetPanelSize(W, H);
        scene.LookAcross();
        ASSERT_TRUE(scene.View.Frame(W, H));
        EXPECT_EQ(device.LastError(), "");
        const QImage image = context.ReadPixels();
        const auto isSky = [&](int x, int y)
        {
            const QRgb p = image.pixel(x, y);
            return std::abs(qRed(p) - 0x30) <= 2 && std::abs(qGreen(p) - 0x50) <= 2 &&
                   std::abs(qBlue(p) - 0xa0) <= 2;
        };
        // The point the camera looks at is ground; the top rows are sky.
        int sx = 0, sy = 0;
        scene.View.ProjectPoint(scene.View.CameraTarget(), sx, sy);
        ASSERT_TRUE(sx >= 0 && sx < int(W) && sy >= 0 && sy < int(H));
        EXPECT_FALSE(isSky(sx, sy));
        EXPECT_FALSE(isSky(W / 2, H - 1));
        EXPECT_TRUE(isSky(W / 2, 1));
        EXPECT_TRUE(isSky(5, 1));
        // Picking the looked-at pixel at the target's height finds the target again.
        TVector3f world;
        ASSERT_TRUE(scene.View.PickOnPlane(sx, sy, world, scene.View.CameraTarget().y));
        EXPECT_NEAR(world.z, scene.View.CameraTarget().z, 5.0f);
    }
}

TEST(TerrainRenderer, TheShadowedWindowLeavesOutTilesBehindAndBlendsTheShadowTexture)
{
    TRecordingDevice device;
    TTerrainScene scene(2);
    scene.View.AttachDevice(&device);
    // Near the grid's far edge, looking further on along +z: the window does not wrap round
    // past the edge, and the tiles behind the camera are left out.
    scene.View.PlaceCamera({1024, 60, 1900}, {1024, 40, 2100});
    scene.Terrain->Shadowed = true;
    scene.Terrain->ShadowTexture = device.CreateTexture(4, 4, 1, TTextureFormat::ARGB8);
    ASSERT_TRUE(scene.View.Frame(640, 480));
    const TTerrainRenderer::TStats shadowed = scene.Terrain->Stats();
    // Rows 29 to 31 of the 32, and the window's rows past the edge held at row 31: 11 rows.
    EXPECT_EQ(shadowed.Window, 21 * 11);
    ASSERT_FALSE(device.Draws.empty());
    for (const auto& draw : device.Draws)
    {
        EXPECT_EQ(draw.Textures[1], scene.Terrain->ShadowTexture.get());
        EXPECT_EQ(draw.State.Get(1, TStageState::ColorOp), uint32_t(OpBlendTextureAlpha));
        EXPECT_EQ(draw.State.Get(1, TStageState::TexCoordIndex), 1u);
        // Only the grid's last rows are left, none wrapped round to its start.
        const TMatrix4f& world = draw.State.Transforms[size_t(TTransform::World)];
        EXPECT_GE(world.m[3][2], 1800.0f);
    }
    EXPECT_EQ(device.State().Get(1, TStageState::ColorOp), uint32_t(OpDisable));

    // The plain drawing shows the whole grid: the window's blocks (rows 16 to 31, columns 4
    // to 27) at full detail, the rest at reduced detail.
    scene.Terrain->Shadowed = false;
    device.Draws.clear();
    ASSERT_TRUE(scene.View.Frame(640, 480));
    EXPECT_EQ(scene.Terrain->Stats().Window, 16 * 24);
}
