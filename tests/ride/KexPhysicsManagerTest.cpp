// The physics manager pulls the terrain and the scene: it rebuilds only what moved on since it
// last looked, and lets go of objects that are gone.
#include "ride/KexPhysicsManager.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "ride/ColFile.h"
#include "scene/HovScene.h"
#include "scene/SceneFixture.h"
#include "terrain/HovTRNfile.h"
#include "terrain/OstTerrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
class PhysicsPull : public ::testing::Test
{
protected:
    PhysicsPull()
    {
        Res.Mount({{"fence.dxg", "m"}, {"rock.dxg", "m"}});
        Res.Attach(Scene);
        Ground.CreateFlatTerrain(2, 25.0f, 100.0f, 1.0f);
        Scene.TerrainModel = &Ground;
        Scene.NewScene("Test", "Test", 1.0f, 2, "sky01");
        Log.SetLogMask(0xFFFFFFFFu);
    }
    void Add(const char* name, const TVector3f& at)
    {
        int folder = -1, entry = -1;
        ASSERT_TRUE(Res.Find(name, folder, entry));
        ASSERT_TRUE(Scene.AddObject(folder, entry, at, 0, 1.0f));
    }
    // Bodies made so far: the bridge refuses them for now, which the log tells per object.
    long Made(const std::string& name) const
    {
        return std::count_if(Log.LogLines.begin(), Log.LogLines.end(),
                             [&](const std::string& line)
                             { return line.find("Collision " + name + " ") != std::string::npos; });
    }

    scenefixture::TSceneResources Res;
    TOstTerrain Ground;
    THOVScene Scene;
    TKexLog Log;
    TKexPhysicsManager Physics{&Log};
};
} // namespace

TEST_F(PhysicsPull, TheTerrainIsRebuiltOnlyWhenItChanged)
{
    Physics.SyncTerrain(Ground);
    Physics.SyncTerrain(Ground);
    EXPECT_EQ(Physics.TerrainBuilds(), 1);
    Ground.SetDisplacement(50.0f);
    Physics.SyncTerrain(Ground);
    Physics.SyncTerrain(Ground);
    EXPECT_EQ(Physics.TerrainBuilds(), 2);
}

TEST_F(PhysicsPull, SceneObjectsAreBuiltWhenAddedOrChangedAndReleasedWhenGone)
{
    Add("fence.dxg", {100, 0, 100});
    Add("rock.dxg", {200, 0, 200});
    Physics.SyncScene(Scene);
    EXPECT_EQ(Physics.SceneBodies(), 2);
    EXPECT_EQ(Made("fence"), 1);
    EXPECT_EQ(Made("rock"), 1);

    // Nothing changed: nothing is built again.
    Physics.SyncScene(Scene);
    EXPECT_EQ(Made("fence"), 1);

    // The rock is selected (the last added); moving it rebuilds its body alone.
    Scene.MoveSelected({5, 0, 0}, 0);
    Physics.SyncScene(Scene);
    EXPECT_EQ(Made("fence"), 1);
    EXPECT_EQ(Made("rock"), 2);

    // An object without collision, and an object deleted, have no body.
    TPropertyRow off;
    off.DataType = dtBool;
    off.BoolValue = false;
    ASSERT_TRUE(Scene.SetObjectValue(THOVScene::orHasCollision, off));
    Physics.SyncScene(Scene);
    EXPECT_EQ(Physics.SceneBodies(), 1);
    Scene.DeleteObject(0, false);
    Physics.SyncScene(Scene);
    EXPECT_EQ(Physics.SceneBodies(), 0);
}

TEST_F(PhysicsPull, ACollisionFileIsLoadedOnceForEveryObjectThatUsesIt)
{
    TColMesh box;
    box.Vertices = {{-1, 0, -1}, {1, 0, -1}, {-1, 2, -1}, {1, 2, -1},
                    {-1, 0, 1},  {1, 0, 1},  {-1, 2, 1},  {1, 2, 1}};
    box.Indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 4, 2, 4, 6, 2,
                   1, 3, 5, 3, 7, 5, 2, 6, 3, 6, 7, 3, 0, 1, 4, 1, 5, 4};
    const std::vector<uint8_t> bytes = colfile::Write(box);
    Res.Mount({{"rock.col", std::string(bytes.begin(), bytes.end())}, {"bad.col", "COX"}});
    Physics.Resources = &Res.Res;
    ASSERT_TRUE(Physics.Available());

    Add("rock.dxg", {100, 0, 100});
    Add("rock.dxg", {150, 0, 100});
    Physics.SyncScene(Scene);
    const TSceneObject& a = *Scene.Object(0);
    const TSceneObject& b = *Scene.Object(1);
    ASSERT_NE(Physics.ActorOf(a.Id), nullptr);
    ASSERT_NE(Physics.ActorOf(b.Id), nullptr);
    EXPECT_EQ(Made("rock"), 2);
    EXPECT_EQ(Physics.Count(), 1); // one mesh item for both
    const KexMeshHandle mesh = Physics.LoadCollisionMesh("rock.col", 5);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(Physics.MeshReferences(mesh), 3);
    EXPECT_FALSE(Physics.MeshIsConvex(mesh));
    const TVector3f centre = Physics.MeshCentre(mesh);
    EXPECT_FLOAT_EQ(centre.y, 1.0f);
    Physics.ReleaseCollisionMesh(mesh);
    // The bodies' records hold the objects' poses.
    ASSERT_NE(Physics.RecordOf(b.Id), nullptr);
    EXPECT_FLOAT_EQ(Physics.RecordOf(b.Id)->Pose.t.x, b.Position.x);

    // One object gone keeps the mesh for the other; the last one releases it.
    Scene.DeleteObject(1, false);
    Physics.SyncScene(Scene);
    EXPECT_EQ(Physics.MeshReferences(mesh), 1);
    Physics.ReleaseSceneObjects();
    EXPECT_EQ(Physics.Count(), 0);
    EXPECT_EQ(Physics.MeshReferences(mesh), 0);

    // A damaged file loads nothing, says why, and the object falls back to its box.
    EXPECT_EQ(Physics.LoadCollisionMesh("bad.col", 5), nullptr);
    EXPECT_EQ(Physics.Count(), 0);
    EXPECT_EQ(Physics.LoadCollisionMesh("missing.col", 5), nullptr);
}

TEST_F(PhysicsPull, ThePhysicsTerrainHoldsTheTerrainModelsHeights)
{
    // Heights that differ along both axes and between the two rows of sections: sample
    // (u, v) of section row 1 lies higher than the same sample of row 0.
    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 25.0f, 100.0f, 2.0f));
    ASSERT_TRUE(Ground.MakeSectionUnique(1, 0));
    ASSERT_TRUE(Ground.MakeSectionUnique(1, 1));
    THovTRNfile& file = *Ground.File();
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            for (int a = 0; a < 16; ++a)
                for (int b = 0; b < 16; ++b)
                {
                    uint8_t* tile = file.Tile(file.TileIndexOf(row, column, a, b));
                    for (int i = 0; i < 17; ++i)
                        for (int j = 0; j < 17; ++j)
                        {
                            const int u = 16 * b + j, v = 16 * a + i;
                            TileBlock::SetHeight(tile, 17 * i + j,
                                                 uint16_t(1000 + 97 * u + 41 * v + 9000 * row));
                        }
                }
    ASSERT_TRUE(Physics.RebuildPhysicsTerrain(Ground));
    const KexTerrainDescription& d = Physics.TerrainDescription();
    // Sections (0, 0) and (0, 1) still share their tiles: three height fields for four
    // sections, numbered in grid order.
    EXPECT_EQ(d.HeightFieldCount, 3);
    EXPECT_EQ(d.GridSize, 2);
    EXPECT_EQ(d.TileIndex[0], 0);
    EXPECT_EQ(d.TileIndex[1], 0);
    EXPECT_EQ(d.TileIndex[10], 1);
    EXPECT_EQ(d.TileIndex[11], 2);
    EXPECT_FLOAT_EQ(d.Thickness, -32.808399f);

    const std::vector<uint8_t>& samples = Physics.TerrainSamples();
    const float step = d.Spacing * d.HeightFactor / 65536.0f;
    for (int v = 0; v < 512; v += 7)
        for (int u = 0; u < 512; u += 5)
        {
            const int r = v / 256, c = u / 256, slot = r * 10 + c;
            const int field = d.TileIndex[slot];
            ASSERT_GE(field, 0);
            int16_t value;
            std::memcpy(&value,
                        samples.data() + size_t(field) * KEX_HEIGHTFIELD_BYTES +
                            (size_t(u % 256) * 257 + size_t(v % 256)) * 4,
                        2);
            // The tile's place: x from the column, z from the row.
            EXPECT_FLOAT_EQ(d.TilePosition[slot].x, c * 256 * d.Spacing);
            EXPECT_FLOAT_EQ(d.TilePosition[slot].z, r * 256 * d.Spacing);
            const float physics = value * step + d.TilePosition[slot].y;
            EXPECT_NEAR(physics, Ground.SampleHeight(u, v), 0.01f) << u << "," << v;
        }

    // Through the bridge: a body dropped anywhere comes to rest on the model's ground.
    TKexPhysicsBody crate;
    crate.Shape = TKexBodyShape::BBox;
    crate.HalfExtents = {0.5f, 0.5f, 0.5f};
    crate.Dynamic = true;
    crate.Mass = 5;
    const TVector3f at{700, 0, 300};
    crate.World = TMatrix4f::Identity();
    crate.World.m[3][0] = at.x;
    crate.World.m[3][1] = Ground.GetHeight(at.x, at.z) + 3;
    crate.World.m[3][2] = at.z;
    const KexActorHandle actor = Physics.CreateSceneObject(crate);
    ASSERT_NE(actor, nullptr);
    for (int i = 0; i < 180; ++i)
        ASSERT_TRUE(Physics.Step(1.0f / 60.0f));
    const PhysXObjectSharedData* rest = Physics.RecordOfBody(actor);
    ASSERT_NE(rest, nullptr);
    EXPECT_NEAR(rest->Pose.t.y, Ground.GetHeight(rest->Pose.t.x, rest->Pose.t.z) + 0.5f, 0.1f);
    Physics.RemoveObject(actor);

    // Without heights the bridge's terrain is cleared.
    TOstTerrain none;
    EXPECT_TRUE(Physics.RebuildPhysicsTerrain(none));
    EXPECT_FALSE(Physics.HasPhysicsTerrain());
}

TEST(KexPhysicsManager, StartsTheBridgeOnceAndTimesTheFrames)
{
    TKexPhysicsManager physics;
    ASSERT_TRUE(physics.Available());
    const KexSceneProperties& p = physics.SceneProperties();
    EXPECT_FLOAT_EQ(p.Scale, 0.3048f);
    EXPECT_FLOAT_EQ(p.Gravity, 32.0f);
    EXPECT_FLOAT_EQ(p.Bounce, -2.0f);
    EXPECT_FLOAT_EQ(p.MaxAngularVelocity, 3.0f);
    // A second manager while the first runs the bridge stays out of it.
    {
        TKexPhysicsManager second;
        EXPECT_FALSE(second.Available());
        EXPECT_FALSE(second.Step(0.01f));
    }
    EXPECT_TRUE(physics.Step(0.01f));

    uint32_t now = 5000;
    physics.Clock = [&] { return now; };
    physics.SetLastTick(0);
    EXPECT_EQ(physics.ElapsedSeconds(), 0.0f);
    now += 40;
    EXPECT_FLOAT_EQ(physics.ElapsedSeconds(), 0.04f);
    now += 1000;
    EXPECT_FLOAT_EQ(physics.ElapsedSeconds(), 1.0f);
    physics.SetLastTick(0);
    EXPECT_EQ(physics.ElapsedSeconds(), 0.0f);

    // Pose and matrix: inverse of each other for a proper rotation.
    TMatrix4f m = MatrixRotationY(0.7f);
    m.m[3][0] = 3;
    m.m[3][1] = -2;
    m.m[3][2] = 9;
    const TMatrix4f back = PoseToMatrix(MatrixToPose(m));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(back.m[r][c], m.m[r][c], 1e-6f) << r << "," << c;
    EXPECT_FLOAT_EQ(MatrixToPose(m).M[0][2], m.m[2][0]);
}

TEST_F(PhysicsPull, SectionsBeyondTheBridgesHeightFieldsAreReportedAndLeftWithoutGround)
{
    TScriptedMsgBox box;
    Physics.Messages = &box;
    ASSERT_TRUE(Ground.CreateFlatTerrain(5, 25.0f, 100.0f, 1.0f));
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
        {
            if (r || c)
            {
                ASSERT_TRUE(Ground.MakeSectionUnique(r, c));
            }
        }
    ASSERT_TRUE(Physics.RebuildPhysicsTerrain(Ground));
    const KexTerrainDescription& d = Physics.TerrainDescription();
    EXPECT_EQ(d.HeightFieldCount, 16);
    ASSERT_EQ(box.Shown.size(), 9u);
    EXPECT_EQ(box.Shown[0].Text, "Alert: Physics terrain index exceeds max. [16]");
    EXPECT_EQ(box.Shown[0].Caption, "Create Terrain Error");
    // Grid order runs down the columns first: the last column's last nine sections are out.
    int holes = 0;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            holes += d.TileIndex[r * 10 + c] < 0;
    EXPECT_EQ(holes, 9);
    EXPECT_LT(d.TileIndex[4 * 10 + 4], 0);
    EXPECT_EQ(d.TileIndex[0], 0);
}
