// The scene file: settings and objects written and read back, defaults, the two object
// formats, damaged input, camera flashes, stadiums and the collision objects.
#include "SceneFixture.h"
#include "archive/KexIniFile.h"
#include "core/Streams.h"
#include "layout/HovAtyList.h"
#include "platform/MessageBoxService.h"
#include "scene/HovScene.h"
#include "scene/HovStadiumFile.h"
#include "scene/HovToyFile.h"
#include "scene/ModelLib.h"
#include "scene/SceneLinks.h"

#include <gtest/gtest.h>

namespace
{
// Checks that a scene written to text and read back keeps its settings and objects, and how
// reading copes with missing, unknown and damaged keys, the two object formats, camera flashes,
// stadiums and collision output. Each test builds a scene in memory, writes it with SaveText or
// Save into a memory stream, and reads it with Load, which hands the same text to the settings
// reader and to the objects reader. Mounted resources, a model library and a scripted message box
// are attached before loading when a test needs models or answers to questions. The saved text is
// then checked section by section through the INI helpers.
std::string SaveText(THOVScene& scene, TSceneEnvironmentLink* env = nullptr,
                     bool restoreFlashes = false)
{
    TMemoryStream m;
    // The last argument is the activity list, which these helpers never pass; the environment link
    // is passed only when a test wants physics collections recorded.
    scene.Save(m, restoreFlashes, env, nullptr);
    return std::string(m.Bytes().begin(), m.Bytes().end());
}

TMemoryStream Stream(const std::string& text)
{
    return TMemoryStream(std::vector<uint8_t>(text.begin(), text.end()));
}

void Load(THOVScene& scene, const std::string& text)
{
    // Each reader gets its own stream over the same text, so neither depends on where the other
    // left the read position.
    TMemoryStream header = Stream(text);
    TMemoryStream objects = Stream(text);
    // A failed ASSERT inside this helper returns only from the helper, so the calling test goes on
    // with a partly loaded scene and reports its own failures after this one.
    ASSERT_TRUE(scene.LoadSettings(header));
    ASSERT_TRUE(scene.LoadObjects(objects));
}

TKexIniFile Ini(const std::string& text)
{
    TKexIniFile ini;
    TMemoryStream m = Stream(text);
    ini.LoadFromStream(m);
    return ini;
}

// The lines of a section, in file order.
std::vector<std::string> SectionLines(const std::string& text, const std::string& section)
{
    const TKexIniFile ini = Ini(text);
    std::vector<std::string> lines;
    // When the section is absent a negative index ends the loop at once, giving an empty list.
    const int body = ini.SectionBodyIndex(section);
    for (int i = body; i >= 0 && i < int(ini.Lines.size()); ++i)
    {
        // A line opening with '[' is the next section header, which ends this section's body.
        if (!ini.Lines[size_t(i)].empty() && ini.Lines[size_t(i)][0] == '[')
            break;
        // Blank lines are left out, so the expected lists in the tests hold only keys.
        if (!ini.Lines[size_t(i)].empty())
            lines.push_back(ini.Lines[size_t(i)]);
    }
    return lines;
}

void ExpectVector(const TVector3f& v, float x, float y, float z)
{
    // The 1e-4 tolerance lets values that went through six-decimal text compare equal.
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

// Records each environment call as a string, "clear" or "collection/object", so a test can compare
// both which collections were added and in what order.
class TRecordingEnvironment : public TSceneEnvironmentLink
{
public:
    void ClearPhysicsCollections() override { Calls.push_back("clear"); }
    void AddPhysicsCollection(const std::string& name, const std::string& objectName) override
    {
        Calls.push_back(name + "/" + objectName);
    }
    std::vector<std::string> Calls;
};
} // namespace

TEST(SceneFile, NewSceneDefaults)
{
    THOVScene scene;
    // The arguments are the track name, the base of the file names, the terrain scale, the section
    // count and the cube file; the single count gives both width and breadth and the single scale
    // both scales.
    scene.NewScene("New Track", "NewTrack", 4.5f, 4, "sky01.cub");
    EXPECT_EQ(scene.SceneName, "New Track");
    // 2304 is 4 sections x 4.5 x 128; the same product gives the 256 of the 2-section, scale-1
    // terrain in the placement tests.
    ExpectVector(scene.StartPosition, 2304, 0, 2304);
    ExpectVector(scene.StartDirection, 0, 0, 1);
    ExpectVector(scene.EcoAmbientScale, 1, 1, 1);
    ExpectVector(scene.EcoDiffuseScale, 1, 1, 1);
    EXPECT_FLOAT_EQ(scene.ShrubberyDistLimit, 400.0f);
    EXPECT_FLOAT_EQ(scene.TransmittedLight, 0);
    ExpectVector(scene.Wind, 0, 0, 0);
    // The terrain file name comes from the second argument of NewScene, not from the display name.
    EXPECT_EQ(scene.TerrainFile, "NewTrack.ps2.trn");
    EXPECT_EQ(scene.EcoSystemFile, "");
    EXPECT_EQ(scene.CubeFile, "sky01.cub");
    EXPECT_EQ(scene.ParticleTextureMapName, "sx03Particles.tga");
    EXPECT_EQ(scene.TerrainWidth, 4);
    EXPECT_EQ(scene.TerrainBreadth, 4);
    EXPECT_FLOAT_EQ(scene.TerrainBorderWidth, 0);
    EXPECT_FLOAT_EQ(scene.TerrainWidthScale, 4.5f);
    EXPECT_FLOAT_EQ(scene.TerrainBreadthScale, 4.5f);
    EXPECT_FLOAT_EQ(scene.MinDivisionSize, 96.0f);
    EXPECT_FLOAT_EQ(scene.TreeBillboardDistance, 300.0f);
    EXPECT_FLOAT_EQ(scene.Tree3DModelDistance, 200.0f);
    EXPECT_EQ(scene.DetailMultiplier, 8);
    EXPECT_EQ(scene.FogColor, MakePlatformColor(128, 128, 128));
    EXPECT_FLOAT_EQ(scene.FogVisibility, 1.0f);
    EXPECT_FLOAT_EQ(scene.FogHaziness, 0.8f);
    EXPECT_FLOAT_EQ(scene.MinFogDistance, 125.0f);
    EXPECT_FLOAT_EQ(scene.MaxFogDistance, 675.0f);
    EXPECT_EQ(scene.AmbientColor, MakePlatformColor(127, 127, 127));
    EXPECT_EQ(scene.SunColor, MakePlatformColor(204, 204, 204));
    ExpectVector(scene.SunPosition, 0, 448.0f, 450.8f);
    ExpectVector(scene.SunTarget, 444.5f, 0, 444.5f);
    EXPECT_EQ(scene.ShadowColor, MakePlatformColor(25, 25, 25));
    EXPECT_FLOAT_EQ(scene.ShadowIntensity, 0.75f);
    EXPECT_TRUE(scene.CastsShadows);
    EXPECT_TRUE(scene.EmitsLight);
    EXPECT_EQ(scene.ObjectCount(), 0);
    // A scene fresh from NewScene counts as unmodified; only later edits such as AppendObject set
    // the flag.
    EXPECT_FALSE(scene.Modified());
}

TEST(SceneFile, WrittenAndReadBackKeepsEverySettingAndObjectField)
{
    THOVScene scene;
    // Every field set below differs from what NewScene gives, so a value lost on the way through
    // the file cannot pass as a default.
    scene.NewScene("Old", "Old", 4.0f, 2, "sky02.cub");
    scene.SceneName = "Red Canyon";
    scene.StartPosition = {1, 2, 3};
    scene.StartDirection = {0.5f, 0, -0.5f};
    scene.EcoAmbientScale = {0.1f, 0.2f, 0.3f};
    scene.EcoDiffuseScale = {0.4f, 0.5f, 0.6f};
    scene.ShrubberyDistLimit = 321.5f;
    scene.TransmittedLight = 12.25f;
    scene.Wind = {0.25f, 0, -1};
    scene.TerrainFile = "canyon.ps2.trn";
    scene.EcoSystemFile = "canyon.esb";
    scene.CubeFile = "dusk.cub";
    scene.ParticleTextureMapName = "dust.tga";
    scene.TerrainWidth = 3;
    scene.TerrainBreadth = 5;
    scene.TerrainBorderWidth = 64;
    scene.TerrainWidthScale = 2.5f;
    scene.TerrainBreadthScale = 3.5f;
    scene.MinDivisionSize = 48;
    scene.TreeBillboardDistance = 111;
    scene.Tree3DModelDistance = 222;
    scene.DetailMultiplier = 12;
    scene.FogColor = MakePlatformColor(1, 2, 3);
    scene.FogVisibility = 0.5f;
    scene.FogHaziness = 0.25f;
    scene.MinFogDistance = 10;
    scene.MaxFogDistance = 900;
    scene.AmbientColor = MakePlatformColor(10, 20, 30);
    scene.SunColor = MakePlatformColor(40, 50, 60);
    scene.SunPosition = {7, 8, 9};
    scene.SunTarget = {10, 11, 12};
    scene.ShadowColor = MakePlatformColor(70, 80, 90);
    scene.ShadowIntensity = 0.5f;
    scene.CastsShadows = false;
    scene.EmitsLight = false;

    // The camera changes every camera field and leaves every flag at its default; the banner does
    // the reverse, so each field is checked once changed and once unchanged.
    TSceneObject camera;
    camera.Name = "tvcamera01";
    camera.Position = {100.5f, 2.25f, -3};
    camera.Look = {1, 0, 0};
    camera.Up = {0, 0, 1};
    camera.ObjType = "cameraFOLLOWING";
    camera.Activity = "Race 1";
    camera.Waypoint = 4;
    camera.RefName = "cam";
    camera.RenderLoop1Camera = 1;
    camera.RenderLoop2Camera = 2;
    camera.MaxPitch = 30;
    camera.MinPitch = 5;
    camera.PlayerToFace = 3;
    camera.MaxVelocity = 60;
    camera.MaxTiltAngle = 45;
    scene.AppendObject(camera);

    TSceneObject banner;
    banner.Name = "banner02";
    banner.Position = {5, 6, 7};
    banner.AlphaFade = false;
    banner.Hide = true;
    banner.HasCol = false;
    banner.Invisible = true;
    banner.IsTrigger = true;
    banner.AllowShadowReceiving = false;
    banner.UseDynamicLighting = false;
    banner.FollowCamera = true;
    scene.AppendObject(banner);
    EXPECT_TRUE(scene.Modified());

    const std::string text = SaveText(scene);
    // Saving clears the modified flag.
    EXPECT_FALSE(scene.Modified());
    THOVScene read;
    Load(read, text);

    EXPECT_EQ(read.SceneName, "Red Canyon");
    ExpectVector(read.StartPosition, 1, 2, 3);
    ExpectVector(read.StartDirection, 0.5f, 0, -0.5f);
    ExpectVector(read.EcoAmbientScale, 0.1f, 0.2f, 0.3f);
    ExpectVector(read.EcoDiffuseScale, 0.4f, 0.5f, 0.6f);
    EXPECT_FLOAT_EQ(read.ShrubberyDistLimit, 321.5f);
    EXPECT_FLOAT_EQ(read.TransmittedLight, 12.25f);
    ExpectVector(read.Wind, 0.25f, 0, -1);
    EXPECT_EQ(read.TerrainFile, "canyon.ps2.trn");
    EXPECT_EQ(read.EcoSystemFile, "canyon.esb");
    EXPECT_EQ(read.CubeFile, "dusk.cub");
    EXPECT_EQ(read.ParticleTextureMapName, "dust.tga");
    EXPECT_EQ(read.TerrainWidth, 3);
    EXPECT_EQ(read.TerrainBreadth, 5);
    EXPECT_FLOAT_EQ(read.TerrainBorderWidth, 64);
    EXPECT_FLOAT_EQ(read.TerrainWidthScale, 2.5f);
    EXPECT_FLOAT_EQ(read.TerrainBreadthScale, 3.5f);
    EXPECT_FLOAT_EQ(read.MinDivisionSize, 48);
    EXPECT_FLOAT_EQ(read.TreeBillboardDistance, 111);
    EXPECT_FLOAT_EQ(read.Tree3DModelDistance, 222);
    EXPECT_EQ(read.DetailMultiplier, 12);
    EXPECT_EQ(read.FogColor, MakePlatformColor(1, 2, 3));
    EXPECT_FLOAT_EQ(read.FogVisibility, 0.5f);
    EXPECT_FLOAT_EQ(read.FogHaziness, 0.25f);
    EXPECT_FLOAT_EQ(read.MinFogDistance, 10);
    EXPECT_FLOAT_EQ(read.MaxFogDistance, 900);
    EXPECT_EQ(read.AmbientColor, MakePlatformColor(10, 20, 30));
    EXPECT_EQ(read.SunColor, MakePlatformColor(40, 50, 60));
    ExpectVector(read.SunPosition, 7, 8, 9);
    ExpectVector(read.SunTarget, 10, 11, 12);
    EXPECT_EQ(read.ShadowColor, MakePlatformColor(70, 80, 90));
    EXPECT_FLOAT_EQ(read.ShadowIntensity, 0.5f);
    EXPECT_FALSE(read.CastsShadows);
    EXPECT_FALSE(read.EmitsLight);
    // Nothing in this header marks the new object format, so the scene reads back in the old one.
    EXPECT_FALSE(read.NewObjectFormat);

    // Without models (no object manager here) the objects keep every field.
    ASSERT_EQ(read.ObjectCount(), 2);
    const TSceneObject& c = *read.Object(0);
    // No resources are attached to this scene, so no model is loaded and the object keeps its
    // written name and fields.
    EXPECT_EQ(c.Model, nullptr);
    EXPECT_EQ(c.Name, "tvcamera01");
    ExpectVector(c.Position, 100.5f, 2.25f, -3);
    ExpectVector(c.Look, 1, 0, 0);
    ExpectVector(c.Up, 0, 0, 1);
    EXPECT_EQ(c.ObjType, "cameraFOLLOWING");
    EXPECT_EQ(c.Activity, "Race 1");
    EXPECT_EQ(c.Waypoint, 4);
    EXPECT_EQ(c.RefName, "cam");
    // FollowCamera was never set on the camera; it comes back true because of the following-camera
    // type, matched here in mixed case, as the next test shows with FollowCamera=T in the saved
    // section.
    EXPECT_TRUE(c.FollowCamera);
    EXPECT_EQ(c.RenderLoop1Camera, 1);
    EXPECT_EQ(c.RenderLoop2Camera, 2);
    EXPECT_EQ(c.MaxPitch, 30);
    EXPECT_EQ(c.MinPitch, 5);
    EXPECT_EQ(c.PlayerToFace, 3);
    EXPECT_EQ(c.MaxVelocity, 60);
    EXPECT_EQ(c.MaxTiltAngle, 45);
    EXPECT_TRUE(c.AlphaFade);
    EXPECT_TRUE(c.HasCol);
    EXPECT_TRUE(c.AllowShadowReceiving);
    EXPECT_TRUE(c.UseDynamicLighting);
    EXPECT_TRUE(c.Selected); // the object read first
    // World: rows Up x Look, Up, Look, Position.
    ExpectVector({c.World.m[0][0], c.World.m[0][1], c.World.m[0][2]}, 0, 1, 0);
    ExpectVector({c.World.m[3][0], c.World.m[3][1], c.World.m[3][2]}, 100.5f, 2.25f, -3);

    const TSceneObject& b = *read.Object(1);
    EXPECT_EQ(b.Name, "banner02");
    EXPECT_FALSE(b.AlphaFade);
    EXPECT_TRUE(b.Hide);
    EXPECT_FALSE(b.HasCol);
    EXPECT_TRUE(b.Invisible);
    EXPECT_TRUE(b.IsTrigger);
    EXPECT_FALSE(b.AllowShadowReceiving);
    EXPECT_FALSE(b.UseDynamicLighting);
    EXPECT_TRUE(b.FollowCamera);
    EXPECT_FALSE(b.Selected);

    // Saving what was read gives the same file.
    EXPECT_EQ(SaveText(read), text);
}

TEST(SceneFile, ObjectSectionsListTheKeysNewestFirst)
{
    THOVScene scene;
    scene.NewScene("T", "T", 4.0f, 2, "sky01");
    TSceneObject o;
    o.Name = "cam01";
    o.Position = {1, 2, 3};
    o.ObjType = "CameraFollowing";
    o.MaxPitch = 10;
    o.UseDynamicLighting = false;
    o.HasCol = false;
    scene.AppendObject(o);
    TSceneObject plain;
    plain.Name = "rock";
    scene.AppendObject(plain);
    const std::string text = SaveText(scene);
    // Apart from SLT, Position and RefName, which both sections carry, only keys that differ from
    // the defaults are written; HasCol is written as a letter and UseDynamicLighting as a digit,
    // and FollowCamera=T comes from the camera type alone.
    EXPECT_EQ(SectionLines(text, "Model1"),
              (std::vector<std::string>{"SLT=cam01.slt", "Position=1.000000,2.000000,3.000000",
                                        "Type=CameraFollowing", "HasCol=F", "UseDynamicLighting=0",
                                        "MaxPitch=10", "FollowCamera=T", "RefName="}));
    EXPECT_EQ(SectionLines(text, "Model2"),
              (std::vector<std::string>{"SLT=rock.slt", "Position=0.000000,0.000000,0.000000",
                                        "RefName="}));
    EXPECT_EQ(SectionLines(text, "StaticModels"),
              std::vector<std::string>{"NumberOfStaticModels=2"});
    // The two light sections are written for every scene: Light1 as the ambient light and Light2
    // as the directional one.
    EXPECT_EQ(SectionLines(text, "Lights"), std::vector<std::string>{"NumberOfLights=2"});
    EXPECT_EQ(Ini(text).ReadString("Light1", "Type"), "Ambient");
    EXPECT_EQ(Ini(text).ReadString("Light2", "Type"), "Directional");
    // The scene name is written in quotes; ReadString returns them as part of the value.
    EXPECT_EQ(Ini(text).ReadString("SceneInfo", "SceneName"), "\"T\"");
    // No eco-system: no key; no collision objects: a count of 1.
    EXPECT_FALSE(Ini(text).KeyExists("Environment", "EcoSystemFile"));
    EXPECT_EQ(Ini(text).ReadInteger("CollisionObjects", "NumberOfCollisionObjects"), 1);
}

TEST(SceneFile, MissingKeysUnknownKeysAndDamagedValuesFallBackToDefaults)
{
    const std::string text = "[SceneInfo]\n"
                             "SceneName=\"Damaged\"\n"
                             "Mystery=42\n"
                             "DefaultStartPosition=1,oops,3\n"
                             "[Environment]\n"
                             "TerrainWidth=lots\n"
                             "TerrainWidthScale=4.5\n"
                             "DetailMapTilingMultiplier=\n"
                             "[Light2]\n"
                             "CastsShadows=maybe\n"
                             "ColorRGB=300,x\n"
                             "[StaticModels]\n"
                             "NumberOfStaticModels=99999999\n"
                             "[Model1]\n"
                             "SLT=Rock01.SLT\n"
                             "Position=1,2\n"
                             "LookVector=zero\n"
                             "HasCol=F\n"
                             "Waypoint=many\n"
                             "Colour=blue\n"
                             "[Model2]\n"
                             "Position=5,5,5\n"
                             "[Model3]\n"
                             "SLT=rock02\n"
                             "AllowShadowReceiving=1\n";
    THOVScene scene;
    Load(scene, text);
    EXPECT_EQ(scene.SceneName, "Damaged");
    // Only the damaged component falls back to 0; the readable ones around it are kept.
    ExpectVector(scene.StartPosition, 1, 0, 3);
    ExpectVector(scene.StartDirection, 0, 0, 1);
    // An unreadable integer gives 0 here, not the value NewScene would have chosen.
    EXPECT_EQ(scene.TerrainWidth, 0);
    EXPECT_FLOAT_EQ(scene.TerrainWidthScale, 4.5f);
    // Keys absent from the file take the reader's defaults, which for these two distances and for
    // FogVisibility differ from NewScene's 300, 200 and 1.
    EXPECT_FLOAT_EQ(scene.TreeBillboardDistance, 250.0f);
    EXPECT_FLOAT_EQ(scene.Tree3DModelDistance, 400.0f);
    // An empty value counts as missing and gives the default of 8.
    EXPECT_EQ(scene.DetailMultiplier, 8);
    EXPECT_FALSE(scene.CastsShadows);
    // The Light2 colour feeds the sun colour: 300 is kept modulo 256 as 44, while "x" and the
    // missing third part both give 0.
    EXPECT_EQ(scene.SunColor, MakePlatformColor(44, 0, 0));
    EXPECT_FLOAT_EQ(scene.FogVisibility, 0);

    // The unnamed object is dropped; the huge count stops at what the file can hold.
    ASSERT_EQ(scene.ObjectCount(), 2);
    const TSceneObject& rock = *scene.Object(0);
    // The name is the SLT value lower-cased with its extension removed.
    EXPECT_EQ(rock.Name, "rock01");
    // A position with two parts keeps them and sets z to 0.
    ExpectVector(rock.Position, 1, 2, 0);
    // An unreadable look vector leaves both look and up at their defaults.
    ExpectVector(rock.Look, 0, 0, 1);
    ExpectVector(rock.Up, 0, 1, 0);
    EXPECT_FALSE(rock.HasCol);
    // Waypoint=many reads as 0, and the unknown Colour key is ignored without failing the load.
    EXPECT_EQ(rock.Waypoint, 0);
    EXPECT_TRUE(rock.AlphaFade);
    EXPECT_EQ(scene.Object(1)->Name, "rock02");
    EXPECT_TRUE(scene.Object(1)->HasCol);
    // A truth written as a digit reads back as one.
    EXPECT_TRUE(scene.Object(1)->AllowShadowReceiving);

    // Progress names each object of the (held) count.
    std::vector<std::string> progress;
    THOVScene watched;
    watched.OnProgress = [&](const std::string& t, int) { progress.push_back(t); };
    Load(watched, "[StaticModels]\nNumberOfStaticModels=2\n[Model1]\nSLT=a\n[Model2]\nSLT=b\n");
    // The progress text is "Loading model: " followed by the one-based index and the count.
    EXPECT_EQ(progress, (std::vector<std::string>{"Loading model: 1:2", "Loading model: 2:2"}));

    // A stream with nothing in it gives an empty scene.
    THOVScene empty;
    // Both readers succeed on empty text, since Load asserts their results.
    Load(empty, "");
    EXPECT_EQ(empty.ObjectCount(), 0);
}

TEST(SceneFile, OldAndNewObjectFormats)
{
    scenefixture::TSceneResources res;
    res.Mount({{"rock.dxg", "old"}, {"m2_rock.dxg", "new"}, {"shed.dxg", "shed"}});
    const std::string objects = "[StaticModels]\nNumberOfStaticModels=2\n"
                                "[Model1]\nSLT=rock.slt\n[Model2]\nSLT=shed.slt\n";
    struct TCase
    {
        const char* Header;
        bool NewFormat;
    } cases[] = {
        {"[SceneInfo]\nEventType=Supercross\n[Environment]\nTerrainWidth=2\n", true},
        {"[SceneInfo]\nEventType=Supercross\n[Environment]\nDetailTextureTilingMultiplier=4\n",
         false},
        {"[SceneInfo]\nSceneName=x\n", false},
    };
    for (const TCase& c : cases)
    {
        THOVScene scene;
        res.Attach(scene);
        Load(scene, std::string(c.Header) + objects);
        EXPECT_EQ(scene.NewObjectFormat, c.NewFormat) << c.Header;
        ASSERT_EQ(scene.ObjectCount(), 2);
        // The new format uses the "m2_" model when there is one; the name stays.
        EXPECT_EQ(res.Objects.ModelName(scene.Object(0)->Model),
                  c.NewFormat ? "m2_rock.dxg" : "rock.dxg");
        EXPECT_EQ(scene.Object(0)->Name, "rock");
        EXPECT_EQ(res.Objects.ModelName(scene.Object(1)->Model), "shed.dxg");
        // Saved and read again, the scene keeps its format.
        THOVScene again;
        res.Attach(again);
        // The format is decided anew from the saved header, so this shows Save writes whatever
        // marks each format.
        Load(again, SaveText(scene));
        EXPECT_EQ(again.NewObjectFormat, c.NewFormat) << c.Header;
    }
}

TEST(SceneFile, CameraFlashesAreStrippedOrKeptOnOneQuestion)
{
    const std::string text = "[StaticModels]\nNumberOfStaticModels=4\n"
                             "[Model1]\nSLT=CameraFlash01.slt\n[Model2]\nSLT=stand.slt\n"
                             "[Model3]\nSLT=cameraflash02\n[Model4]\nSLT=cameraflash03\n";
    // The same four objects are loaded once with the answer "strip" and once with "keep".
    for (const bool strip : {true, false})
    {
        TScriptedMsgBox box;
        box.Answers = {strip};
        THOVScene scene;
        scene.Messages = &box;
        Load(scene, text);
        // Three flashes, in mixed case and with or without an extension, still bring one question
        // only.
        ASSERT_EQ(box.Shown.size(), 1u);
        EXPECT_EQ(box.Shown[0].Caption, "Process flash objects");
        EXPECT_TRUE(box.Shown[0].Question);
        // Stripping removes all three flashes and keeps the stand; keeping leaves all four.
        EXPECT_EQ(scene.ObjectCount(), strip ? 1 : 4);
        EXPECT_EQ(scene.FlashesStripped(), strip);
        EXPECT_EQ(scene.FlashesKept(), !strip);
    }
}

TEST(SceneFile, StadiumFoundByNameWithItsCollisionAndFlashes)
{
    THovStadiumFile stadium;
    stadium.Origin = {1, 0, 1};
    TStadiumEntry self;
    self.ModelPath = "geo\\SX08Stadium01.dxg";
    self.Position = {9, 0, 9};
    TStadiumEntry stands = self;
    stands.ModelPath = "geo\\stands01.dxg";
    TStadiumEntry flash = self;
    flash.ModelPath = "geo\\cameraflash01.dxg";
    flash.Position = {2, 3, 4};
    // The stadium's own model is one of its entries; the stands belong to it and the flash is
    // stripped on loading.
    stadium.Entries = {self, stands, flash};
    stadium.Collisions = {TStadiumCollision{"wall.col", {1, 1, 1}, {0, 0, 1}, {0, 1, 0}}};
    TMemoryStream bytes;
    // The stadium data is written with its own saver and then mounted as a file beside the models.
    stadium.SaveToStream(bytes);

    scenefixture::TSceneResources res;
    res.Mount({{"boston.stadium", std::string(bytes.Bytes().begin(), bytes.Bytes().end())},
               {"sx08stadium01.dxg", "m"},
               {"stands01.dxg", "m"},
               {"cameraflash01.dxg", "m"},
               {"rock.dxg", "m"}});
    const std::string text = "[Environment]\nTerrainWidthScale=2\nTerrainBreadthScale=2\n"
                             "[StaticModels]\nNumberOfStaticModels=4\n"
                             "[Model1]\nSLT=rock\nPosition=0,0,0\n"
                             "[Model2]\nSLT=SX08STADIUM01.slt\nPosition=100,10,200\n"
                             "[Model3]\nSLT=stands01\n[Model4]\nSLT=cameraflash01\n";
    TScriptedMsgBox box;
    // The first answer strips the flash on loading; the second, asked on the save that restores
    // flashes, puts it back.
    box.Answers = {true, true}; // strip the flashes; put them back on saving
    THOVScene scene;
    res.Attach(scene);
    scene.Messages = &box;
    Load(scene, text);
    // The stadium model is recorded lower-cased and without extension, though the scene wrote it
    // in capitals with .slt.
    EXPECT_EQ(scene.StadiumModel(), "sx08stadium01");
    ASSERT_NE(scene.Stadium(), nullptr);
    // Offset = object position - (entry position + origin) x scale.
    ExpectVector(scene.StadiumOffset(), 80, 10, 180);
    // The flash was stripped, leaving the rock, the stadium and the stands.
    ASSERT_EQ(scene.ObjectCount(), 3);

    // Selecting the stadium with its model selects its parts, not the flashes or others.
    EXPECT_TRUE(scene.Select(1, false, true));
    EXPECT_FALSE(scene.Object(0)->Selected);
    EXPECT_TRUE(scene.Object(1)->Selected);
    EXPECT_TRUE(scene.Object(2)->Selected);

    // Moving the stadium moves its offset.
    scene.DeselectAll();
    // Only the stadium object is selected, so the move changes the offset by just the 5 on x.
    scene.Select(1, false, false);
    scene.MoveSelected({5, 0, 0}, 0);
    ExpectVector(scene.StadiumOffset(), 85, 10, 180);

    const std::string saved = SaveText(scene, nullptr, true);
    const TKexIniFile ini = Ini(saved);
    EXPECT_EQ(box.Shown.back().Caption, "Add camera flashes to released track.");
    EXPECT_EQ(ini.ReadInteger("StaticModels", "NumberOfStaticModels"), 4);
    EXPECT_EQ(ini.ReadString("Model4", "SLT"), "cameraflash01.slt");
    // The restored flash sits at the offset plus its entry position, unscaled and without the
    // origin: (85, 10, 180) + (2, 3, 4) = (87, 13, 184).
    ExpectVector(ini.ReadVector("Model4", "Position"), 87, 13, 184);
    EXPECT_EQ(ini.ReadInteger("CollisionObjects", "NumberOfCollisionObjects"), 1);
    EXPECT_EQ(ini.ReadString("Object1", "COL"), "wall.col");
    // The stadium's collision is placed the same way: (85, 10, 180) + (1, 1, 1).
    ExpectVector(ini.ReadVector("Object1", "Position"), 86, 11, 181);

    // Without the stadium data file the stadium is dropped.
    scenefixture::TSceneResources bare;
    bare.Mount({{"sx08stadium01.dxg", "m"}});
    THOVScene alone;
    bare.Attach(alone);
    // Here no stadium data file is mounted, so nothing can pair the stadium model with its
    // entries.
    Load(alone, "[StaticModels]\nNumberOfStaticModels=1\n[Model1]\nSLT=sx08stadium01\n");
    EXPECT_EQ(alone.StadiumModel(), "");
    EXPECT_EQ(alone.Stadium(), nullptr);
}

TEST(SceneFile, CollisionObjectsAndPhysicsCollections)
{
    scenefixture::TSceneResources res;
    res.Mount({{"fence.dxg", "m"},
               {"barrel.dxg", "m"},
               {"natdropgate.dxg", "m"},
               {"fence.col", "c"},
               {"nocol.dxg", "m"}});
    TModelLib lib;
    // Each library line holds a name, the collision files separated by commas, a column not used
    // here, a physics collection with "_undef_" for none, and the display name.
    lib.LoadFromText("Props\n"
                     "\t|fence|fence_a,fence_b|x|_undef_|Fence\n"
                     "\t|barrel|barrel|x|Barrels|Barrel\n"
                     "\t|nocol|nocol|x|_undef_|Ride through\n");
    THOVScene scene;
    res.Attach(scene);
    scene.ModelLib = &lib;
    scene.NewScene("T", "T", 4.0f, 2, "sky01");
    int folder = -1, entry = -1;
    for (const char* name : {"fence.dxg", "barrel.dxg", "natdropgate.dxg", "nocol.dxg"})
    {
        ASSERT_TRUE(res.Find(name, folder, entry));
        // The no-collision flag is set only for the ride-through model, to check that it writes no
        // collision object.
        const int flags = std::string(name) == "nocol.dxg" ? THOVScene::pfNoCollision : 0;
        ASSERT_TRUE(scene.AddObject(folder, entry, {10, 0, 20}, flags, 1.0f));
    }
    // The library's two collision names take the place of fence.col, though that file is mounted
    // too.
    EXPECT_EQ(scene.Object(0)->CollisionFiles, "fence_a.col,fence_b.col");
    EXPECT_TRUE(scene.Object(1)->HasPhysicsFile);
    EXPECT_FALSE(scene.Object(3)->HasCol);

    TRecordingEnvironment env;
    const TKexIniFile ini = Ini(SaveText(scene, &env));
    // The environment's collections are cleared first, then the barrel is added under its library
    // collection; the fence and ride-through with "_undef_" add none.
    EXPECT_EQ(env.Calls, (std::vector<std::string>{"clear", "Barrels/barrel"}));
    EXPECT_TRUE(scene.Object(1)->InPhysicsCollection);
    // Two for the fence, fifteen for the drop gate, none for the barrel or the ride-through.
    EXPECT_EQ(ini.ReadInteger("CollisionObjects", "NumberOfCollisionObjects"), 17);
    EXPECT_EQ(ini.ReadString("Object1", "COL"), "fence_a.col");
    EXPECT_EQ(ini.ReadString("Object2", "COL"), "fence_b.col");
    // The fence was added at y 0 and stands at y 2, and its collision objects take that position.
    ExpectVector(ini.ReadVector("Object2", "Position"), 10, 2, 20);
    EXPECT_EQ(ini.ReadString("Object3", "COL"), "NatStartGate_c.col");
    // The drop gate's collision parts lie at fixed offsets from the object, here (34.427246, 9.8,
    // 0) from (10, 2, 20).
    ExpectVector(ini.ReadVector("Object3", "Position"), 10 + 34.427246f, 2 + 9.8f, 20);

    // Without an environment file the barrel writes its own collision.
    const TKexIniFile plain = Ini(SaveText(scene));
    // Without an environment the barrel is in no collection, so it writes barrel.col itself: 17 +
    // 1 = 18.
    EXPECT_EQ(plain.ReadInteger("CollisionObjects", "NumberOfCollisionObjects"), 18);
    // The barrel's collision takes the third slot, ahead of the drop gate's fifteen, so collision
    // objects follow the order of the objects.
    EXPECT_EQ(plain.ReadString("Object3", "COL"), "barrel.col");
}

TEST(SceneFile, WrittenWithItsEnvironmentFileAndActivityList)
{
    scenefixture::TSceneResources res;
    res.Mount({{"barrel.dxg", "m"}, {"rock_big.dxg", "m"}});
    TModelLib lib;
    lib.LoadFromText("Props\n"
                     "\t|barrel|barrel|x|Barrels|Barrel\n"
                     "\t|rock_big|rock|x|rock|Rock\n");
    THOVScene scene;
    res.Attach(scene);
    scene.ModelLib = &lib;
    scene.NewScene("Dunes", "Dunes", 4.0f, 2, "sky01.cub");
    int folder = -1, entry = -1;
    for (const char* name : {"barrel.dxg", "rock_big.dxg", "barrel.dxg"})
    {
        ASSERT_TRUE(res.Find(name, folder, entry));
        ASSERT_TRUE(scene.AddObject(folder, entry, {10, 0, 20}, 0, 1.0f));
    }
    THovToyFile toy;
    // The collection already in the environment must not survive the save, since the scene clears
    // the collections before adding its own.
    toy.AddPhysicsCollection("stale", "stale"); // from an earlier save: the scene clears it
    THOVAtyList activities;
    activities.NewList(scene.SceneName);

    // The track writes the three files together: the scene first, so the environment file
    // holds the collections of the scene just written.
    TMemoryStream scn;
    // Saving the scene fills the environment file and the activity list passed here; they are
    // written afterwards from what the scene left in them.
    scene.Save(scn, false, &toy, &activities);
    std::unique_ptr<TMemoryStream> toyBytes;
    // A result of 0 means the environment file was written; it also takes the sun position and
    // target from the scene.
    ASSERT_EQ(toy.SaveToStream(toyBytes, scene.SunPosition, scene.SunTarget), 0);
    TMemoryStream list;
    activities.SaveList(list, scene.SceneName);

    THOVScene reread;
    res.Attach(reread);
    Load(reread, std::string(scn.Bytes().begin(), scn.Bytes().end()));
    EXPECT_EQ(reread.SceneName, "Dunes");
    ASSERT_EQ(reread.ObjectCount(), 3);
    EXPECT_EQ(Ini(std::string(scn.Bytes().begin(), scn.Bytes().end()))
                  .ReadInteger("CollisionObjects", "NumberOfCollisionObjects"),
              1);

    THovToyFile rereadToy;
    ASSERT_EQ(rereadToy.LoadFromStream(toyBytes.get()), 0);
    // The two barrels share one collection entry, and collection names are stored lower-cased.
    ASSERT_EQ(rereadToy.PhysicsCollectionCount(), 2);
    EXPECT_EQ(rereadToy.PhysicsCollection(0).Name, "barrels");
    EXPECT_EQ(rereadToy.PhysicsCollection(1).Name, "rock*");

    THOVAtyList rereadList;
    // Both reads use the same stream, the list first and then its activities.
    rereadList.LoadList(list);
    rereadList.LoadActivities(list);
    EXPECT_EQ(rereadList.DisplayName, "Dunes");
    EXPECT_EQ(rereadList.Count(), 1);
}
