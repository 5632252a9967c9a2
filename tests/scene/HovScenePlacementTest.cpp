// Placing, selecting, moving, rotating, deleting and snapping scene objects on a small
// terrain, and the property rows of the scene and its objects.
#include "SceneFixture.h"
#include "platform/MessageBoxService.h"
#include "scene/HovScene.h"
#include "scene/ModelLib.h"
#include "terrain/OstTerrain.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
// Tests placing, selecting, moving, rotating, deleting and replacing objects on a small flat
// terrain, and the property rows that show and edit the scene and its objects. The fixture mounts
// three box models, attaches them and the terrain to the scene, and only then calls NewScene; Add
// places a model and returns the index of the new object. The expected positions follow from the
// box models standing 2 below their origin, so an object put on ground at height 25 stands at 27.
// Later tests mount more models, attach a message box or a model library as they need them.
void ExpectVector(const TVector3f& v, float x, float y, float z)
{
    // The tolerance is looser than in the file tests because these values come from rotations and
    // products of matrices.
    EXPECT_NEAR(v.x, x, 1e-3f);
    EXPECT_NEAR(v.y, y, 1e-3f);
    EXPECT_NEAR(v.z, z, 1e-3f);
}

// A 2 x 2 section flat terrain at height 25 and three mounted models (boxes standing 2 below
// their origin).
class ScenePlacement : public ::testing::Test
{
protected:
    ScenePlacement()
    {
        // The models are mounted before Attach, and the terrain is set before NewScene, so the
        // scene starts with its terrain.
        Res.Mount({{"fence.dxg", "m"}, {"banner.dxg", "m"}, {"rock.dxg", "m"}});
        Res.Attach(Scene);
        Ground.CreateFlatTerrain(2, 25.0f, 100.0f, 1.0f);
        Scene.TerrainModel = &Ground;
        Scene.NewScene("Test", "Test", 1.0f, 2, "sky01");
    }
    int Add(const char* name, const TVector3f& at, int flags = 0, float spacing = 1.0f)
    {
        int folder = -1, entry = -1;
        EXPECT_TRUE(Res.Find(name, folder, entry)) << name;
        EXPECT_TRUE(Scene.AddObject(folder, entry, at, flags, spacing)) << name;
        // The index assumes a new object is appended last; after a failed add it names the
        // previous last object.
        return Scene.ObjectCount() - 1;
    }
    std::vector<bool> Selection() const
    {
        std::vector<bool> s;
        for (int i = 0; i < Scene.ObjectCount(); ++i)
            s.push_back(Scene.Object(i)->Selected);
        return s;
    }

    scenefixture::TSceneResources Res;
    TOstTerrain Ground;
    THOVScene Scene;
};

TPropertyRow FloatRow(float v)
{
    TPropertyRow r;
    r.DataType = TDataType::dtExtended;
    r.FloatValue = v;
    return r;
}
} // namespace

// The mixed-case name checks that the object name is lower-cased.
TEST_F(ScenePlacement, AddedObjectStandsOnThePointAndIsTheOnlySelection)
{
    Add("fence.dxg", {10, 25, 10});
    const int i = Add("Banner.dxg", {20, 25, 30});
    const TSceneObject& o = *Scene.Object(i);
    EXPECT_EQ(o.Name, "banner");
    // The height 27 is the requested 25 plus the 2 the box stands below its origin.
    ExpectVector(o.Position, 20, 27, 30);
    ExpectVector(o.Look, 0, 0, 1);
    ExpectVector(o.Up, 0, 1, 0);
    EXPECT_TRUE(o.HasCol);
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(Scene.Modified());
    // The box is handed over for collision when there is no collision file.
    EXPECT_EQ(o.PhysicsBody.Shape, TKexBodyShape::BBox);
    // A y half-extent of 2 matches the lift of 2 above; x and z give the widths used by the
    // spacing in the next test.
    ExpectVector(o.PhysicsBody.HalfExtents, 1, 2, 3);

    // A model that cannot be made adds nothing.
    EXPECT_FALSE(Scene.AddObject(0, 999, {}, 0, 1.0f));
    EXPECT_EQ(Scene.ObjectCount(), 2);
}

TEST_F(ScenePlacement, PlacedRelativeToThePreviousObject)
{
    Add("fence.dxg", {100, 25, 100});
    // Facing the previous fence and spaced out by twice its depth, on the terrain.
    const int i =
        Add("fence.dxg", {100, 25, 150},
            THOVScene::pfFaceAnchor | THOVScene::pfSpaceOut | THOVScene::pfAlignToTerrain, 1.0f);
    const TSceneObject& o = *Scene.Object(i);
    ExpectVector(o.Look, 0, 0, -1);
    // Spaced from the anchor at z 100 toward the requested point: 100 + 2 x depth 6 x spacing 1 =
    // 112, with y lifted to 27 on the terrain.
    ExpectVector(o.Position, 100, 27, 112);
    ExpectVector(o.Up, 0, 1, 0);
    // Sideways: look across the line, spaced by the width.
    const int j =
        Add("fence.dxg", {100, 25, 50},
            THOVScene::pfFaceAnchor | THOVScene::pfSpaceOut | THOVScene::pfSideways, 2.0f);
    // The anchor now is the second fence at z 112, and the sideways flag turns the look across the
    // line.
    ExpectVector(Scene.Object(j)->Look, -1, 0, 0);
    // Spaced by twice the width times the spacing: 2 x 2 x 2 = 8 below 112.
    ExpectVector(Scene.Object(j)->Position, 100, 27, 112 - 8);
}

TEST_F(ScenePlacement, SelectToggleAndSameModel)
{
    Add("fence.dxg", {0, 0, 0});
    Add("rock.dxg", {0, 0, 0});
    Add("fence.dxg", {0, 0, 0});
    Add("banner.dxg", {0, 0, 0});
    // Without the toggle, Select replaces the whole selection with the one object.
    EXPECT_TRUE(Scene.Select(0, false, false));
    EXPECT_EQ(Selection(), (std::vector<bool>{true, false, false, false}));
    EXPECT_FALSE(Scene.HasMultipleSelection());
    EXPECT_TRUE(Scene.Select(3, true, false));
    EXPECT_EQ(Selection(), (std::vector<bool>{true, false, false, true}));
    EXPECT_TRUE(Scene.HasMultipleSelection());
    EXPECT_EQ(Scene.LastSelected(), 3);
    // Toggling an object already selected takes it out again.
    EXPECT_TRUE(Scene.Select(3, true, false));
    EXPECT_EQ(Selection(), (std::vector<bool>{true, false, false, false}));
    // Selecting by model takes both fences, 0 and 2, and leaves the rock and banner out.
    EXPECT_TRUE(Scene.Select(2, false, true));
    EXPECT_EQ(Selection(), (std::vector<bool>{true, false, true, false}));
    // An index of -1 selects nothing, returns false and clears the last selection.
    EXPECT_FALSE(Scene.Select(-1, false, false));
    EXPECT_EQ(Scene.LastSelected(), -1);
    // The search ignores case and returns -1 when no object has the name.
    EXPECT_EQ(Scene.FindObject("ROCK"), 1);
    EXPECT_EQ(Scene.FindObject("tree"), -1);
}

TEST_F(ScenePlacement, MoveSnapAndDrop)
{
    Add("fence.dxg", {10, 25, 10});
    Add("rock.dxg", {50, 25, 10});
    Scene.Select(1, false, false);
    Scene.MoveSelected({5, 40, -5}, 0);
    // A move adds the offset as it is, with no snapping to the terrain: (50, 27, 10) + (5, 40,
    // -5).
    ExpectVector(Scene.Object(1)->Position, 55, 67, 5);
    ExpectVector(Scene.Object(0)->Position, 10, 27, 10);
    EXPECT_FLOAT_EQ(Scene.Object(1)->World.m[3][1], 67);

    // No height change with a flag set: onto the terrain; flag 2 looks across the line to
    // the object before it.
    Scene.MoveSelected({0, 0, 0}, THOVScene::pfAlignToTerrain | THOVScene::pfFaceAnchor);
    ExpectVector(Scene.Object(1)->Position, 55, 25, 5);
    ExpectVector(Scene.Object(1)->Up, 0, 1, 0);
    const TVector3f look = Scene.Object(1)->Look;
    // The line from the fence at (10, 10) to the rock at (55, 5) runs (45, -5), and a zero dot
    // product with it means the look is perpendicular.
    EXPECT_NEAR(look.x * -45 + look.z * 5, 0, 1e-3f); // perpendicular to the line

    // Dropping stands the model on the ground.
    Scene.DropSelectedToTerrain();
    // A drop lifts the origin to 27 so the box stands on the ground.
    ExpectVector(Scene.Object(1)->Position, 55, 27, 5);

    // The joystick nudge is the same move.
    EXPECT_EQ(Scene.NudgeSelection({1, 0, 0}, 0, 1.0f), 0);
    ExpectVector(Scene.Object(1)->Position, 56, 27, 5);
}

TEST_F(ScenePlacement, RotateAndSetTheSelectionTransform)
{
    Add("fence.dxg", {10, 25, 10});
    Scene.RotateSelected({0, float(M_PI) / 2, 0}, 0);
    // A quarter turn about y turns the look from (0, 0, 1) to (1, 0, 0) and keeps the position.
    ExpectVector(Scene.Object(0)->Look, 1, 0, 0);
    ExpectVector(Scene.Object(0)->Up, 0, 1, 0);
    ExpectVector(Scene.Object(0)->Position, 10, 27, 10);
    Scene.ObjectOrient = true;
    Scene.RotateSelected({0, float(M_PI) / 2, 0}, 0);
    // With ObjectOrient on, the next quarter turn carries on from (1, 0, 0) to (0, 0, -1).
    ExpectVector(Scene.Object(0)->Look, 0, 0, -1);

    // Mode 1 sets the look from the vector, and (0, 0, 2) comes out as unit length.
    EXPECT_EQ(Scene.SetSelectionTransform({0, 0, 2}, 1), 0);
    ExpectVector(Scene.Object(0)->Look, 0, 0, 1);
    // Mode 2 sets the up vector in the same way, (0, 3, 0) becoming (0, 1, 0).
    EXPECT_EQ(Scene.SetSelectionTransform({0, 3, 0}, 2), 0);
    ExpectVector(Scene.Object(0)->Up, 0, 1, 0);
}

TEST_F(ScenePlacement, DeleteKeepsASelectionNearby)
{
    for (int i = 0; i < 5; ++i)
        Add("rock.dxg", {float(i), 0, 0});
    // Two objects follow the deleted one: the next is selected.
    Scene.Select(1, false, false);
    EXPECT_TRUE(Scene.DeleteObject(1, true));
    // The rock that was at index 2 has moved down to 1 and is now selected; x values left: 0, 2,
    // 3, 4.
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false, false}));
    // One follows: the one before.
    Scene.Select(2, false, false);
    EXPECT_TRUE(Scene.DeleteObject(2, true));
    // The rock at x 3 goes; with only x 4 after it, the one before at index 1 is selected; x
    // values left: 0, 2, 4.
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false}));
    // An index past the end deletes nothing and returns false.
    EXPECT_FALSE(Scene.DeleteObject(7, true));

    // The toggle adds index 0 to the selected index 1, so both go and only the rock at x 4 is
    // left.
    Scene.Select(0, true, false);
    Scene.DeleteSelected();
    EXPECT_EQ(Scene.ObjectCount(), 1);
    EXPECT_FLOAT_EQ(Scene.Object(0)->Position.x, 4);
    // The model is shared by every rock; the last one frees it.
    EXPECT_EQ(Res.Objects.RefCount(Scene.Object(0)->Model), 1);
    Scene.Select(0, false, false);
    Scene.DeleteSelected();
    EXPECT_EQ(Res.Objects.Count(), 0);
}

TEST_F(ScenePlacement, ReplaceTheModelOfTheSelection)
{
    Add("rock.dxg", {0, 0, 0});
    int folder = -1, entry = -1;
    ASSERT_TRUE(Res.Find("banner.dxg", folder, entry));
    // Replacing renames the object after the new model and frees the rock model, so one model is
    // loaded.
    EXPECT_TRUE(Scene.ReplaceSelectedModel(folder, entry));
    EXPECT_EQ(Scene.Object(0)->Name, "banner");
    EXPECT_EQ(Res.Objects.ModelName(Scene.Object(0)->Model), "banner.dxg");
    EXPECT_EQ(Res.Objects.Count(), 1);
}

TEST_F(ScenePlacement, ObjectRowsShowAndEditEverySelectedObject)
{
    TModelLib lib;
    lib.LoadFromText("Props\n\t|rock|rock|x|_undef_|Big rock\n");
    Scene.ModelLib = &lib;
    Add("rock.dxg", {1, 25, 2});
    Add("rock.dxg", {3, 25, 4});
    Scene.Select(0, true, false);

    TPropertyRows rows;
    // Row tags are the base plus the object row number, which keeps them apart from the setting
    // rows.
    const int base = 0x100000;
    Scene.ShowObject(rows, base, 1);
    ASSERT_NE(rows.FindRow("Name"), nullptr);
    // The Name row shows the library's display name, not the object name.
    EXPECT_EQ(rows.FindRow("Name")->Text, "Big rock");
    for (const auto& [caption, tag] :
         std::vector<std::pair<std::string, int>>{{"Type", 20},
                                                  {"Hide", 10},
                                                  {"Alpha Fade", 11},
                                                  {"Has Collision", 12},
                                                  {"Invisible", 13},
                                                  {"Shadow Receiving", 14},
                                                  {"Dynamic Lighting", 15},
                                                  {"Max Pitch", 21},
                                                  {"Min Pitch", 22},
                                                  {"Player to face", 23},
                                                  {"Render loop 1", 24},
                                                  {"Render loop 2", 25},
                                                  {"Max Velocity", 26},
                                                  {"Max Tilt", 27}})
    {
        ASSERT_NE(rows.FindRow(caption), nullptr) << caption;
        EXPECT_EQ(rows.FindRow(caption)->Tag, base + tag) << caption;
    }
    EXPECT_EQ(rows.FindRow("Z")->Tag, base + 3);
    // 4 is the z of object 1, not of object 0.
    EXPECT_FLOAT_EQ(rows.FindRow("Z")->FloatValue, 4);

    // Editing the Position row's z moves both selected objects and rebuilds their matrices.
    EXPECT_TRUE(Scene.SetObjectValue(3, FloatRow(99)));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FLOAT_EQ(Scene.Object(i)->Position.z, 99);
        EXPECT_FLOAT_EQ(Scene.Object(i)->World.m[3][2], 99);
    }
    TPropertyRow type;
    type.DataType = TDataType::dtCombo;
    type.Text = "CameraFollowing";
    EXPECT_TRUE(Scene.SetObjectValue(THOVScene::orType, type));
    // Setting the type to CameraFollowing also turns FollowCamera on.
    EXPECT_TRUE(Scene.Object(0)->FollowCamera);
    TPropertyRow flag;
    flag.DataType = TDataType::dtBool;
    flag.BoolValue = false;
    EXPECT_TRUE(Scene.SetObjectValue(THOVScene::orHasCollision, flag));
    EXPECT_FALSE(Scene.Object(1)->HasCol);
    // A tag that names no row returns false.
    EXPECT_FALSE(Scene.SetObjectValue(99, flag));
}

TEST_F(ScenePlacement, SettingRowsAndNotifications)
{
    TPropertyRows rows;
    Scene.ShowSettings(rows, 0x10000);
    for (const char* heading : {"General", "Lighting", "Fog"})
        ASSERT_NE(rows.FindRow(heading), nullptr) << heading;
    EXPECT_EQ(rows.FindRow("Track name")->Text, "Test");
    EXPECT_EQ(rows.FindRow("Detail Multiplier")->Tag, 0x10000 + 21);
    EXPECT_EQ(rows.FindRow("Detail Multiplier")->IntMax, 32);
    EXPECT_EQ(rows.FindRow("Terrain Border")->Tag, 0x10000 + 22);
    EXPECT_EQ(rows.FindRow("Max. Fog Distance")->Tag, 0x10000 + 55);
    // The rows of a vector are children of a row captioned with its name; Parent is that row's
    // index.
    const TPropertyRow* sunTargetX = rows.FindRow(0x10000 + 37);
    ASSERT_NE(sunTargetX, nullptr);
    EXPECT_EQ(rows.Rows[size_t(sunTargetX->Parent)].Caption, "Sun Target");

    std::vector<int> codes;
    Scene.OnNotify = [&](int code, intptr_t) { codes.push_back(code); };
    TPropertyRow text;
    text.DataType = TDataType::dtCombo;
    text.Text = "sparks.tga";
    EXPECT_TRUE(Scene.SetSetting(THOVScene::srParticleTexture, text));
    EXPECT_EQ(Scene.ParticleTextureMapName, "sparks.tga");
    // Changing the particle texture sends the ParticlesChanged notification.
    EXPECT_EQ(codes, std::vector<int>{THOVScene::ParticlesChanged});
    // Adding 2 to the vector's row tag picks its z component.
    EXPECT_TRUE(Scene.SetSetting(THOVScene::srSunTarget + 2, FloatRow(7)));
    EXPECT_FLOAT_EQ(Scene.SunTarget.z, 7);
    // An unknown tag returns false and changes no setting.
    EXPECT_FALSE(Scene.SetSetting(99, text));
}

TEST_F(ScenePlacement, FileNamesFollowTheTrackName)
{
    Scene.SetCubeFile("sunset.dx.cub");
    // The ".dx" part is removed; "dx.cub" has no ".dx" in it and stays as it is.
    EXPECT_EQ(Scene.CubeFile, "sunset.cub");
    Scene.SetCubeFile("dx.cub");
    EXPECT_EQ(Scene.CubeFile, "dx.cub");
    Scene.EcoSystemFile = "Test.esb";
    // The old name is matched without regard to case, and the cube file does not hold it, so it is
    // unchanged.
    Scene.ReplaceTrackName("test", "Dunes");
    EXPECT_EQ(Scene.TerrainFile, "Dunes.ps2.trn");
    EXPECT_EQ(Scene.EcoSystemFile, "Dunes.esb");
    EXPECT_EQ(Scene.CubeFile, "dx.cub");
    // An empty name leaves every file name as it was.
    Scene.RenameFiles("");
    EXPECT_EQ(Scene.TerrainFile, "Dunes.ps2.trn");
    Scene.RenameFiles("Hills");
    EXPECT_EQ(Scene.TerrainFile, "Hills.ps2.trn");
    EXPECT_EQ(Scene.EcoSystemFile, "Hills.esb");
    // Renaming also sets the eco shadow file, with the .ess extension.
    EXPECT_EQ(Scene.EcoShadowFile, "Hills.ess");
}

TEST_F(ScenePlacement, SavingTakesTheTerrainsSizeAndCentre)
{
    // Save overwrites these values with those of the attached 2-section terrain at scale 1.
    Scene.SetTerrainSize(7, 9, 3.0f);
    TMemoryStream m;
    Scene.Save(m, false, nullptr, nullptr);
    EXPECT_EQ(Scene.TerrainWidth, 2);
    EXPECT_EQ(Scene.TerrainBreadth, 2);
    EXPECT_FLOAT_EQ(Scene.TerrainWidthScale, 1.0f);
    // 256 is 2 sections x 1 x 128, as for 2304 in the file tests.
    ExpectVector(Scene.StartPosition, 256, 0, 256);
}

TEST_F(ScenePlacement, DropGateMovesOntoTheStartGate)
{
    TScriptedMsgBox box;
    Scene.Messages = &box;
    Res.Mount({{"qorvasxdropgate.dxg", "m"}});
    Add("rock.dxg", {0, 25, 0});
    Add("qorvasxdropgate.dxg", {0, 25, 0});
    TMatrix4f frame = MatrixRotationY(float(M_PI) / 2);
    frame.m[3][0] = 300;
    frame.m[3][1] = 999;
    frame.m[3][2] = 40;

    // An empty name shows no message, and neither does a matching name with no frame.
    Scene.PlaceDropGate("", {1, 0, 0}, 0, &frame);
    Scene.PlaceDropGate("QorvaSXDropGate.slt", {1, 0, 0}, 0, nullptr);
    EXPECT_TRUE(box.Shown.empty());
    // "gate99" names no object in the scene; "rock" names one that is not a drop gate; each shows
    // a message.
    Scene.PlaceDropGate("gate99", {1, 0, 0}, 0, &frame);
    Scene.PlaceDropGate("rock", {1, 0, 0}, 0, &frame);
    ASSERT_EQ(box.Shown.size(), 2u);
    EXPECT_EQ(box.Shown[0].Text, "The model set as a dropgate is not in the SCN file.");
    EXPECT_EQ(box.Shown[1].Text, "The model selected as the dropgate is not a dropgate.");
    EXPECT_EQ(box.Shown[1].Caption, "Activity configuration error.");

    Scene.PlaceDropGate("QorvaSXDropGate.slt", {1, 0, 0}, 0, &frame);
    ASSERT_EQ(box.Shown.size(), 3u);
    EXPECT_EQ(box.Shown[2].Caption, "Dropgate position set.");
    const TSceneObject& gate = *Scene.Object(1);
    // x and z come from the frame, while y is the ground height 25 plus 0.1, not the frame's 999.
    ExpectVector(gate.Position, 300, 25.1f, 40);
    ExpectVector(gate.Look, 1, 0, 0);
    ExpectVector(gate.Up, 0, 1, 0);
}

TEST_F(ScenePlacement, CollisionFileChosenFromLibraryThenName)
{
    Res.Mount({{"shed01.dxg", "m"},
               {"shed01f.col", "c"},
               {"hut.dxg", "m"},
               {"hut_c.col", "c"},
               {"hut.col", "c"}});
    TModelLib lib;
    lib.LoadFromText("Props\n\t|hut|hut_c,hut_d|x|_undef_|Hut\n");
    Scene.ModelLib = &lib;
    EXPECT_EQ(Scene.Object(Add("shed01.dxg", {}))->PhysicsBody.CollisionFile, "shed01f.col");
    EXPECT_EQ(Scene.Object(Add("hut.dxg", {}))->PhysicsBody.CollisionFile, "hut_c.col");
    // The library list is tried first and then the model name, so hut takes hut_c.col ahead of
    // hut.col, and a rock with neither gets no file.
    EXPECT_EQ(Scene.Object(Add("rock.dxg", {}))->PhysicsBody.CollisionFile, "");
    // Without collision nothing is handed over.
    const int free = Add("rock.dxg", {}, THOVScene::pfNoCollision);
    EXPECT_EQ(Scene.Object(free)->PhysicsBody.CollisionFile, "");
}

TEST_F(ScenePlacement, ForeignModelsAreNotDeletedAndPhysicsMovesAreTakenBack)
{
    scenefixture::TBoxModel foreign;
    TSceneObject o;
    o.Name = "stray";
    o.Model = &foreign;
    const int i = Scene.AppendObject(o);
    // A model the scene did not load is not deleted, and the object stays.
    EXPECT_FALSE(Scene.DeleteObject(i, false));
    EXPECT_EQ(Scene.ObjectCount(), 1);
    // With the model cleared, the object can be deleted at the end of the test.
    Scene.Object(i)->Model = nullptr;

    TSceneObject& moved = *Scene.Object(i);
    moved.PhysicsBody.World =
        MatrixMultiply(MatrixRotationY(float(M_PI) / 2), MatrixTranslation(5, 6, 7));
    moved.MovedByPhysics = true;
    // The physics world matrix is copied back into position and look, and the moved flag is
    // cleared.
    Scene.SyncPhysicsMoved();
    EXPECT_FALSE(moved.MovedByPhysics);
    ExpectVector(moved.Position, 5, 6, 7);
    ExpectVector(moved.Look, 1, 0, 0);
    EXPECT_TRUE(Scene.DeleteObject(i, false));
}
