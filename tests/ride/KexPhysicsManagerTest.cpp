// The physics manager pulls the terrain and the scene: it rebuilds only what moved on since it
// last looked, and lets go of objects that are gone.
#include "ride/KexPhysicsManager.h"
#include "platform/KexLog.h"
#include "scene/HovScene.h"
#include "scene/SceneFixture.h"
#include "terrain/OstTerrain.h"

#include <gtest/gtest.h>

#include <algorithm>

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
