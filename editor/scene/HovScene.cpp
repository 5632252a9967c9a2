/*
 * Holds a track scene: its environment settings and its placed objects, read from and written to
 * INI text. LoadSettings and LoadObjects fill these from separate streams. LoadObjects then looks
 * for a known stadium model; when that model's ".stadium" data loads, the scene keeps it with an
 * offset that Save uses to write the stadium's collisions and any restored camera flashes. Each
 * object holds a model reference from the object manager, which it gives back when it is removed,
 * replaced or restored over. Selection, placement and property-row edits rebuild an object's world
 * matrix and call Changed, and SaveState and Restore snapshot the scene for undo.
 */
#include "scene/HovScene.h"

#include "archive/KexIniFile.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "scene/HovDropGate.h"
#include "scene/HovPhysicsFile.h"
#include "scene/ModelLib.h"
#include "scene/SceneLinks.h"
#include "terrain/OstTerrain.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t LogLoad = TKexLog::lfLoading;
// These serve both as read defaults and as write baselines: the IfChanged writers leave out a Look
// or Up equal to them, and a load gives the same value back.
const TVector3f DefaultLook{0, 0, 1};
const TVector3f DefaultUp{0, 1, 0};

// Matches the object's type without regard to case. Such an object reports the live camera
// position and always writes FollowCamera.
bool IsCameraFollowing(const TSceneObject& o)
{
    return SameText(o.ObjType, "camerafollowing");
}

// A case-insensitive match anywhere in the name counts, so both "cameraflash01" and
// "stand_cameraflash" are flashes.
bool IsCameraFlash(const std::string& name)
{
    return FindNoCase(name, "cameraflash") != std::string::npos;
}

// A truth value written as a digit (1 / 0); a missing value gives def.
bool ReadDigitBoolDef(const TKexIniFile& ini, const std::string& section, const char* key, bool def)
{
    const std::string v = ini.ReadString(section, key);
    if (v.empty())
        return def;
    // Only the first character decides: "1", "True" and "t" give true, while "0", "yes" and "F"
    // give false.
    return v[0] == '1' || v[0] == 'T' || v[0] == 't';
}

std::string BareName(const std::string& name)
{
    // Trims the name, keeps its file part, drops the extension and lower-cases it: " Tree01.SLT "
    // becomes "tree01". Objects are named and matched in this form.
    return LowerCase(ChangeFileExt(ExtractFileName(Trim(name)), ""));
}

TVector3f Row(const TMatrix4f& m, int r)
{
    // With BuildWorld's layout, row 1 gives Up, row 2 Look and row 3 the position.
    return MakeVector(m.m[r][0], m.m[r][1], m.m[r][2]);
}

TVector3f Horizontal(const TVector3f& v)
{
    // Flattens the vector onto the ground plane before normalising it. Callers test the result's
    // length, since a vertical vector has no horizontal part.
    return Vec3Normalize(MakeVector(v.x, 0, v.z));
}

TMatrix4f Orientation(const TMatrix4f& world)
{
    // Zeroing the translation row leaves only the rotation, so products and transforms with the
    // result turn without moving.
    TMatrix4f m = world;
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0;
    return m;
}

std::string SectionOf(const char* prefix, int n)
{
    // SectionOf("Model", 3) gives "Model3"; object and collision sections are both numbered from
    // 1.
    return prefix + std::to_string(n);
}

const char* const GroupHeading = "";
} // namespace

const std::vector<std::string>& THOVScene::ObjectRoles()
{
    static const std::vector<std::string> roles = {"", "PlayerFacing", "CameraFollowing",
                                                   "Waypoint", "StartZone"};
    return roles;
}

// Pairs a stadium model name with the base name of its data file, to which DetectStadium adds
// ".stadium". The first scene object that matches any entry decides the stadium.
const std::vector<TStadiumData>& THOVScene::StadiumTable()
{
    static const std::vector<TStadiumData> table = {
        {"dallas_stadium08", "austin"},
        {"sx08stadium01", "boston"},
        {"alt-01_stadium08", "denver"},
        {"sx13lv_stadium01", "las_vegas"},
        {"sx06dallas_stadium08", "little_rock"},
        {"lv_stadium08", "mexico_city"},
        {"anaheim_stadium08", "new_orleans"},
        {"houston_stadium08", "orlando"},
        {"sx12houstonstadium01", "philadelphia"},
        {"metrodome01", "portland"},
        {"gadome08", "savannah"},
        {"rca_dome08", "st_paul"},
        {"anaheim_stadium_alt08", "toronto"},
        {"alt-03_stadium01", "tucson"},
    };
    return table;
}

void SceneModelBounds(const TKexModel* model, TVector3f& min, TVector3f& max)
{
    // The bounds stay zero without a model, so callers that subtract min.y leave such an object's
    // height unchanged.
    min = max = {};
    if (model)
        model->GetBounds(min, max);
}

THOVScene::THOVScene() = default;

THOVScene::~THOVScene()
{
    // Objects still in the scene give their model references back to the object manager.
    RemoveAllObjects();
}

// --- helpers ---

TCustomTerrain* THOVScene::ActiveTerrain() const
{
    return TerrainModel;
}

float THOVScene::TerrainHeight(float x, float z) const
{
    const TCustomTerrain* t = ActiveTerrain();
    // Gives a flat zero height when no terrain is active.
    return t ? t->GetHeight(x, z) : 0.0f;
}

TVector3f THOVScene::TerrainNormal(float x, float z) const
{
    // The normal stays straight up unless a terrain writes its own.
    TVector3f n{0, 1, 0};
    if (const TCustomTerrain* t = ActiveTerrain())
        t->GetNormal(x, z, n);
    return n;
}

void THOVScene::Progress(const std::string& text, int percent) const
{
    if (OnProgress)
        OnProgress(text, percent);
}

void THOVScene::Notify(int code, intptr_t value) const
{
    if (OnNotify)
        OnNotify(code, value);
}

void THOVScene::BuildWorld(TSceneObject& o)
{
    // Right is Up × Look, normalised; with Up (0,1,0) and Look (0,0,1) it is (1,0,0). Up and Look
    // are normalised as given into rows 1 and 2, and the position fills row 3.
    const TVector3f right = Vec3Normalize(VectorCross(o.Up, o.Look));
    const TVector3f rows[4] = {right, Vec3Normalize(o.Up), Vec3Normalize(o.Look), o.Position};
    o.World = TMatrix4f::Identity();
    for (int r = 0; r < 4; ++r)
    {
        o.World.m[r][0] = rows[r].x;
        o.World.m[r][1] = rows[r].y;
        o.World.m[r][2] = rows[r].z;
    }
    // The physics body follows every rebuild, and Version rises each time, so anything comparing
    // it sees the change.
    o.PhysicsBody.World = o.World;
    ++o.Version;
}

// --- settings ---

void THOVScene::ClearSettings()
{
    SceneName.clear();
    StartPosition = {};
    StartDirection = {};
    EcoAmbientScale = EcoDiffuseScale = Wind = SunPosition = SunTarget = {};
    ShrubberyDistLimit = TransmittedLight = TerrainBorderWidth = 0;
    TerrainWidthScale = TerrainBreadthScale = MinDivisionSize = 0;
    TreeBillboardDistance = Tree3DModelDistance = 0;
    TerrainFile.clear();
    EcoSystemFile.clear();
    EcoShadowFile.clear();
    CubeFile.clear();
    ParticleTextureMapName.clear();
    TerrainWidth = TerrainBreadth = DetailMultiplier = 0;
    FogColor = AmbientColor = SunColor = ShadowColor = 0;
    FogVisibility = FogHaziness = MinFogDistance = MaxFogDistance = ShadowIntensity = 0;
    CastsShadows = EmitsLight = NewObjectFormat = false;
    // Emptying the optional keys makes Save leave them out until a later load finds them again.
    FEventType.reset();
    FDetailTextureTiling.reset();
}

bool THOVScene::LoadSettings(TStream& stream)
{
    // Settings and stadium data are cleared first, so a stream that fails to parse leaves a blank
    // scene rather than the previous scene's values.
    ClearSettings();
    FStadium.reset();
    FStadiumModel.clear();
    FStadiumOffset = {};
    LogLine("Loading scene variables", LogLoad);
    TKexIniFile ini;
    if (!ini.LoadFromStream(stream))
    {
        LogLine("Scene variables failed", LogLoad);
        return false;
    }
    const char* info = "SceneInfo";
    const char* env = "Environment";
    SceneName = StripQuotes(ini.ReadString(info, "SceneName"));
    StartPosition = ini.ReadVector(info, "DefaultStartPosition");
    StartDirection = ini.ReadVectorDef(info, "DefaultStartDirection", DefaultLook);
    // These two keys are kept as raw text only when present, so Save writes them back exactly as
    // read and omits them otherwise.
    if (ini.KeyExists(info, "EventType"))
        FEventType = ini.ReadString(info, "EventType");
    if (ini.KeyExists(env, "DetailTextureTilingMultiplier"))
        FDetailTextureTiling = ini.ReadString(env, "DetailTextureTilingMultiplier");
    EcoAmbientScale = ini.ReadVector(env, "EcoAmbientScale");
    EcoDiffuseScale = ini.ReadVector(env, "EcoDiffuseScale");
    ShrubberyDistLimit = ini.ReadFloat(env, "ShrubberyDistLimit");
    TransmittedLight = ini.ReadFloat(env, "AmountOfTransmittedLight");
    Wind = ini.ReadVector(env, "Wind");
    TerrainFile = ini.ReadString(env, "TerrainFile");
    EcoSystemFile = ini.ReadString(env, "EcoSystemFile");
    CubeFile = ini.ReadString(env, "CubeFile");
    ParticleTextureMapName = ini.ReadString(env, "ParticleTextureMapName");
    TerrainWidth = ini.ReadInteger(env, "TerrainWidth");
    TerrainBreadth = ini.ReadInteger(env, "TerrainBreadth");
    TerrainBorderWidth = ini.ReadFloat(env, "TerrainBorderWidth");
    TerrainWidthScale = ini.ReadFloat(env, "TerrainWidthScale");
    TerrainBreadthScale = ini.ReadFloat(env, "TerrainBreadthScale");
    MinDivisionSize = ini.ReadFloat(env, "MinDivisionSize");
    // A missing billboard distance defaults to 250, a missing 3D model distance to 400 and a
    // missing detail tiling to 8.
    TreeBillboardDistance = ini.ReadFloatDef(env, "EcoDistance2D", 250.0f);
    Tree3DModelDistance = ini.ReadFloatDef(env, "EcoDistance3D", 400.0f);
    DetailMultiplier = ini.ReadIntegerDef(env, "DetailMapTilingMultiplier", 8);
    FogColor = ini.ReadColor("Fog", "ColorRGB");
    FogVisibility = ini.ReadFloat("Fog", "Visibility");
    FogHaziness = ini.ReadFloat("Fog", "Haziness");
    MinFogDistance = ini.ReadFloat("Fog", "MinimumFogDistance");
    MaxFogDistance = ini.ReadFloat("Fog", "MaximumFogDistance");
    AmbientColor = ini.ReadColor("Light1", "ColorRGB");
    SunColor = ini.ReadColor("Light2", "ColorRGB");
    SunPosition = ini.ReadVector("Light2", "Position");
    SunTarget = ini.ReadVector("Light2", "TargetPosition");
    ShadowColor = ini.ReadColor("Light2", "ShadowRGB");
    ShadowIntensity = ini.ReadFloat("Light2", "ShadowIntensity");
    CastsShadows = ini.ReadBoolDef("Light2", "CastsShadows", false);
    EmitsLight = ini.ReadBoolDef("Light2", "EmitsLight", false);
    // True when EventType is present and DetailTextureTilingMultiplier is not. In that case
    // ReadObject prefers an "m2_" model wherever the resources hold one.
    NewObjectFormat =
        ini.KeyExists(info, "EventType") && !ini.KeyExists(env, "DetailTextureTilingMultiplier");
    LogLine("Scene variables done", LogLoad);
    return true;
}

void THOVScene::NewScene(const std::string& name, const std::string& terrainName, float scale,
                         int tiles, const std::string& cubeName)
{
    // Objects go first, so their model references are released before the settings are rebuilt.
    RemoveAllObjects();
    ClearSettings();
    FStadium.reset();
    FStadiumModel.clear();
    FStadiumOffset = {};
    FFlashesKept = FFlashesStripped = false;
    // This is the middle of the terrain: 4 tiles at scale 2 give 4 * 256 * 2 / 2 = 1024, used for
    // both x and z.
    const float centre = float(tiles) * 256.0f * scale / 2.0f;
    SceneName = name;
    StartPosition = MakeVector(centre, 0, centre);
    StartDirection = DefaultLook;
    EcoAmbientScale = EcoDiffuseScale = MakeVector(1, 1, 1);
    ShrubberyDistLimit = 400.0f;
    TransmittedLight = 0;
    Wind = {};
    TerrainFile = terrainName + ".ps2.trn";
    EcoSystemFile.clear();
    CubeFile = ChangeFileExt(cubeName, ".cub");
    ParticleTextureMapName = "sx03Particles.tga";
    TerrainWidth = TerrainBreadth = tiles;
    TerrainBorderWidth = 0;
    TerrainWidthScale = TerrainBreadthScale = scale;
    MinDivisionSize = 96.0f;
    TreeBillboardDistance = 300.0f;
    Tree3DModelDistance = 200.0f;
    DetailMultiplier = 8;
    FogColor = MakePlatformColor(128, 128, 128);
    FogVisibility = 1.0f;
    FogHaziness = 0.8f;
    MinFogDistance = 125.0f;
    MaxFogDistance = 675.0f;
    AmbientColor = MakePlatformColor(127, 127, 127);
    SunColor = MakePlatformColor(204, 204, 204);
    SunPosition = MakeVector(0, 448.0f, 450.8f);
    SunTarget = MakeVector(444.5f, 0, 444.5f);
    ShadowColor = MakePlatformColor(25, 25, 25);
    ShadowIntensity = 0.75f;
    CastsShadows = EmitsLight = true;
    // The defaults are assigned directly rather than through the setters, and the new scene starts
    // unmodified.
    FModified = false;
}

void THOVScene::SetTerrainSize(int width, int breadth, float scale)
{
    TerrainWidth = width;
    TerrainBreadth = breadth;
    TerrainWidthScale = TerrainBreadthScale = scale;
    Changed();
}

void THOVScene::RenameFiles(const std::string& newName)
{
    // An empty name leaves every file name as it is. The cube file is never renamed here.
    if (newName.empty())
        return;
    TerrainFile = newName + ".ps2.trn";
    EcoSystemFile = newName + ".esb";
    EcoShadowFile = newName + ".ess";
    Changed();
}

void THOVScene::ReplaceTrackName(const std::string& oldName, const std::string& newName)
{
    if (oldName.empty() || newName.empty())
        return;
    // Only names that start with the old name plus a dot, in any case, change. With old "Track"
    // and new "Race", "track.ps2.trn" becomes "Race.ps2.trn", while "trackside.esb" is left alone.
    const std::string prefix = LowerCase(oldName) + ".";
    for (std::string* file : {&TerrainFile, &EcoSystemFile, &EcoShadowFile})
        if (LowerCase(*file).compare(0, prefix.size(), prefix) == 0)
        {
            *file = newName + file->substr(oldName.size());
            Changed();
        }
}

void THOVScene::SetEcoSystemFile(const std::string& name)
{
    EcoSystemFile = name;
    Changed();
}

void THOVScene::SetCubeFile(const std::string& name)
{
    std::string cube = name;
    // When "dx." occurs after the first character, three extensions are stripped and ".cub" is
    // added: "sky.dx.ps2.dds" becomes "sky.cub". Any other name is stored unchanged, with no
    // extension added.
    if (FindNoCase(std::string_view(cube).substr(cube.empty() ? 0 : 1), "dx.") != std::string::npos)
        cube = ChangeFileExt(ChangeFileExt(ChangeFileExt(cube, ""), ""), ".cub");
    CubeFile = cube;
    Changed();
}

// --- objects ---

TSceneObject* THOVScene::Object(int index)
{
    // Returns null for any index outside 0 .. ObjectCount - 1.
    return index >= 0 && index < ObjectCount() ? FObjects[size_t(index)].get() : nullptr;
}

const TSceneObject* THOVScene::Object(int index) const
{
    return index >= 0 && index < ObjectCount() ? FObjects[size_t(index)].get() : nullptr;
}

TVector3f THOVScene::ObjectPosition(int index) const
{
    const TSceneObject* o = Object(index);
    if (!o)
        return {};
    // When a CameraPosition callback is set, a camera-following object reports where the camera is
    // instead of its stored position.
    if (IsCameraFollowing(*o) && CameraPosition)
        return CameraPosition();
    return o->Position;
}

int THOVScene::FindObject(const std::string& name) const
{
    // Returns the first case-insensitive match in scene order, or -1 when there is none.
    for (int i = 0; i < ObjectCount(); ++i)
        if (SameText(FObjects[size_t(i)]->Name, name))
            return i;
    return -1;
}

void THOVScene::FillLibraryData(TSceneObject& o)
{
    // Both are reset first, so an object without a library entry ends with no physics file and no
    // collision files.
    o.HasPhysicsFile = false;
    o.CollisionFiles.clear();
    if (!ModelLib)
        return;
    const TLibraryData d = ModelLib->FindModel(o.Name);
    if (!d.Found)
        return;
    o.HasPhysicsFile = !d.Physics.empty();
    // Entries are trimmed, empty ones are dropped and each gets ".col": "a, b.x,," becomes
    // "a.col,b.col".
    for (const std::string& part : SplitString(d.CollisionFiles, ','))
    {
        const std::string name = Trim(part);
        if (name.empty())
            continue;
        if (!o.CollisionFiles.empty())
            o.CollisionFiles += ",";
        o.CollisionFiles += ChangeFileExt(name, ".col");
    }
}

void THOVScene::ReleaseObject(TSceneObject& o)
{
    if (o.Model)
        if (TKexObjectManager* om = ObjectManager())
            om->ReleaseModel(o.Model);
    // The pointer is cleared even without a manager, so the object never names the model
    // afterwards.
    o.Model = nullptr;
}

void THOVScene::RemoveAllObjects()
{
    for (auto& o : FObjects)
        ReleaseObject(*o);
    FObjects.clear();
}

int THOVScene::AppendObject(const TSceneObject& object)
{
    // Copies the object, gives it a fresh Id and appends it. The returned index is that of the new
    // last object.
    Adopt(std::make_unique<TSceneObject>(object));
    Changed();
    return ObjectCount() - 1;
}

void THOVScene::LogLine(const std::string& text, uint32_t flags) const
{
    if (Log)
        Log->Log(text, flags);
}

TSceneObject& THOVScene::Adopt(std::unique_ptr<TSceneObject> o)
{
    // Ids come from a counter that only rises, so no two objects adopted by this scene share an
    // Id. Restore matches objects by this Id.
    o->Id = ++FNextId;
    ++o->Version;
    FObjects.push_back(std::move(o));
    return *FObjects.back();
}

bool THOVScene::WantsCollision(const TSceneObject& o) const
{
    // Models that are entries of the stadium file are excluded, because Save writes the stadium's
    // collisions from that file.
    return o.Model && o.HasCol && !(FStadium && FStadium->FindEntry(o.Name) >= 0);
}

void THOVScene::DescribeCollision(TSceneObject& o)
{
    // The body is reset before any test. An object without a model, or with HasCol off, therefore
    // ends with an empty body that still carries its world matrix.
    ++o.Version;
    o.PhysicsBody = TKexPhysicsBody{};
    o.PhysicsBody.World = o.World;
    if (!o.Model || !o.HasCol)
        return;
    try
    {
        TKexPhysicsBody body;
        body.World = o.World;
        const TLibraryData lib = ModelLib ? ModelLib->FindModel(o.Name) : TLibraryData{};
        // Mass and angular threshold come from physics part 1. The part file is looked up by the
        // library's physics name, or by the object's name when the library gives none.
        if (o.HasPhysicsFile)
        {
            const THovPhysicsFile physics(lib.Physics.empty() ? o.Name : lib.Physics, ResManager());
            if (physics.HasParts())
            {
                body.Dynamic = true;
                body.Mass = physics.Weight(1);
                body.AngularRateThreshold = physics.AngularRateThreshold(1);
            }
        }
        TKexResManager* res = ResManager();
        auto found = [res](const std::string& name)
        {
            int f = -1, e = -1;
            return res && !name.empty() && res->FindFile(name, f, e) == 0;
        };
        const std::string libCol = Trim(SplitString(lib.CollisionFiles, ',').front());
        // Candidates are tried in order: the library's first collision file with ".col", then
        // name.col, then namef.col. The first one the resources hold wins, and an empty candidate
        // is never found.
        for (const std::string& candidate :
             {libCol.empty() ? std::string() : ChangeFileExt(libCol, ".col"), o.Name + ".col",
              o.Name + "f.col"})
            if (found(candidate))
            {
                body.CollisionFile = candidate;
                break;
            }
        TVector3f min, max;
        SceneModelBounds(o.Model, min, max);
        // Bounds min (-1,0,-2) and max (1,4,2) give half extents (1,2,2) and a centre offset
        // (0,2,0).
        body.HalfExtents = (max - min) * 0.5f;
        body.CentreOffset = (max + min) * 0.5f;
        // The body is replaced only after every step has succeeded. On an exception the reset body
        // stays and HasPhysicsFile is cleared.
        o.PhysicsBody = body;
    }
    catch (const std::exception&)
    {
        LogLine("Collision " + o.Name + " failed", TKexLog::lfModels);
        o.HasPhysicsFile = false;
    }
}

void THOVScene::ReadObjectKeys(const TKexIniFile& ini, const std::string& s, TSceneObject& o)
{
    o.ObjType = ini.ReadString(s, "Type");
    o.Activity = ini.ReadString(s, "Activity");
    o.Waypoint = ini.ReadInteger(s, "Waypoint");
    // Missing flags default to AlphaFade and HasCol on and the rest off. Shadow receiving and
    // dynamic lighting use the digit form and default to on.
    o.AlphaFade = ini.ReadBoolDef(s, "AlphaFade", true);
    o.Hide = ini.ReadBoolDef(s, "Hide", false);
    o.HasCol = ini.ReadBoolDef(s, "HasCol", true);
    o.Invisible = ini.ReadBoolDef(s, "Invisible", false);
    o.IsTrigger = ini.ReadBoolDef(s, "IsTrigger", false);
    o.AllowShadowReceiving = ReadDigitBoolDef(ini, s, "AllowShadowReceiving", true);
    o.UseDynamicLighting = ReadDigitBoolDef(ini, s, "UseDynamicLighting", true);
    o.RefName = ini.ReadString(s, "RefName");
    o.RenderLoop1Camera = ini.ReadInteger(s, "RenderLoop1Camera");
    o.RenderLoop2Camera = ini.ReadInteger(s, "RenderLoop2Camera");
    // A camera-following type turns FollowCamera on even when the key is missing or false.
    o.FollowCamera = ini.ReadBoolDef(s, "FollowCamera", false) || IsCameraFollowing(o);
    o.MaxPitch = ini.ReadInteger(s, "MaxPitch");
    o.MinPitch = ini.ReadInteger(s, "MinPitch");
    o.PlayerToFace = ini.ReadInteger(s, "PlayerToFace");
    o.MaxVelocity = ini.ReadInteger(s, "MaxVelocity");
    o.MaxTiltAngle = ini.ReadInteger(s, "MaxTiltAngle");
}

void THOVScene::ReadObject(const TKexIniFile& ini, int n, bool& asked)
{
    const std::string section = SectionOf("Model", n);
    // The SLT entry is reduced to a bare lower-case name, which serves as both the object's name
    // and its model's name.
    const std::string name = BareName(ini.ReadString(section, "SLT"));
    const bool flash = IsCameraFlash(name);
    if (flash)
    {
        // The question is asked once per load, tracked through asked, and the answer holds for
        // every later flash: stripped flashes are skipped and kept ones are loaded.
        if (!asked)
        {
            asked = true;
            if (MsgBox().ShowMessageBox(
                    "This track contains cameraflash models, stripping them out of the scene will "
                    "make it load faster in the future. You can add them back into the scene when "
                    "you save the file for release. Do you want to strip them out?",
                    "Process flash objects", false, true))
                FFlashesStripped = true;
            else
                FFlashesKept = true;
        }
        if (FFlashesStripped)
            return;
    }
    LogLine("Model " + name, TKexLog::lfModels);
    // An object without a name is logged and dropped; it is never added to the scene.
    if (name.empty())
    {
        LogLine("Model " + name + " failed - no name", TKexLog::lfModels);
        return;
    }
    auto o = std::make_unique<TSceneObject>();
    o->Name = name;
    std::string modelName = name;
    // In the new format the "m2_" model is used when the resources hold "m2_" + name + ".dxg". The
    // object keeps the plain name either way.
    if (NewObjectFormat)
        if (TKexResManager* res = ResManager())
        {
            int f = -1, e = -1;
            if (res->FindFile("m2_" + name + ".dxg", f, e) == 0)
                modelName = "m2_" + name;
        }
    // An object whose model cannot be made keeps its place in the scene without a model,
    // so that saving the scene does not lose it.
    TKexObjectManager* om = ObjectManager();
    TKexModel* model = nullptr;
    if (!om || om->LoadModel(modelName, model) != 0 || !model)
    {
        model = nullptr;
        LogLine("Model " + name + " failed", TKexLog::lfModels);
    }
    o->Model = model;
    o->Position = ini.ReadVector(section, "Position");
    o->Look = ini.ReadVectorDef(section, "LookVector", DefaultLook);
    o->Up = ini.ReadVectorDef(section, "UpVector", DefaultUp);
    BuildWorld(*o);
    ReadObjectKeys(ini, section, *o);
    // Kept flashes get no library data and no collision description.
    if (!flash)
    {
        FillLibraryData(*o);
        DescribeCollision(*o);
    }
    // The first object loaded starts selected.
    if (FObjects.empty())
        o->Selected = true;
    Adopt(std::move(o));
    if (model)
        LogLine("Model " + name + " done", TKexLog::lfModels);
}

bool THOVScene::LoadObjects(TStream& stream)
{
    RemoveAllObjects();
    FFlashesKept = FFlashesStripped = false;
    TKexIniFile ini;
    if (!ini.LoadFromStream(stream))
        return false;
    int count = ini.ReadInteger("StaticModels", "NumberOfStaticModels");
    // Every object has a section of its own: a count beyond the sections present is damage.
    count = std::clamp(count, 0, ini.SectionCount());
    // Each object is read from its own section, found once: a scene of many objects would
    // otherwise be scanned from the top for every key of every object.
    const TIniSectionIndex sections(ini);
    bool asked = false;
    for (int n = 1; n <= count; ++n)
    {
        // The loop runs only when count is at least 1, so the percentage never divides by zero;
        // object 5 of 20 reports 25.
        Progress("Loading model: " + std::to_string(n) + ":" + std::to_string(count),
                 n * 100 / count);
        try
        {
            ReadObject(sections.View(SectionOf("Model", n)), n, asked);
        }
        catch (const std::exception& e)
        {
            // A failing object is logged and skipped, and loading goes on with the next one.
            LogLine("Model " + std::to_string(n) + " failed: " + e.what(), TKexLog::lfModels);
        }
    }
    // The stadium is looked for only once every object exists, and the load leaves the scene
    // unmodified.
    DetectStadium();
    FModified = false;
    return true;
}

void THOVScene::DetectStadium()
{
    FStadium.reset();
    FStadiumModel.clear();
    FStadiumOffset = {};
    LogLine("Detecting Stadium", LogLoad);
    const TStadiumData* data = nullptr;
    // Scene order decides: the first object that matches any table entry picks the stadium, and
    // later matches are ignored.
    for (const auto& o : FObjects)
    {
        for (const TStadiumData& d : StadiumTable())
            if (SameText(o->Name, d.Model))
            {
                data = &d;
                break;
            }
        if (data)
            break;
    }
    if (!data)
        return;
    FStadiumModel = data->Model;
    LogLine("Loading Stadium data", LogLoad);
    TKexResManager* res = ResManager();
    std::unique_ptr<TMemoryStream> stream;
    // If the data file cannot be opened or read, the model name is cleared too, so the scene
    // behaves as if it had no stadium.
    if (!res || res->OpenFile(std::string(data->Data) + ".stadium", stream, true) != 0 || !stream)
    {
        FStadiumModel.clear();
        return;
    }
    auto stadium = std::make_unique<THovStadiumFile>();
    if (const TResult read = stadium->LoadFromStream(*stream, true); !read)
    {
        LogLine("Stadium " + std::string(data->Data) + " failed: " + read.Text(), LogLoad);
        FStadiumModel.clear();
        return;
    }
    FStadium = std::move(stadium);
    const int entry = FStadium->FindEntry(FStadiumModel);
    const int object = FindObject(FStadiumModel);
    if (entry >= 0 && object >= 0)
    {
        // The offset maps stadium coordinates into the scene. With entry position plus origin
        // (10,0,20), width scale 2, breadth scale 3 and the object at (100,5,200), it is (100-20,
        // 5-0, 200-60) = (80,5,140).
        const TVector3f p = FStadium->Entry(entry)->Position + FStadium->Origin;
        const TVector3f o = FObjects[size_t(object)]->Position;
        FStadiumOffset = MakeVector(o.x - p.x * TerrainWidthScale, o.y - p.y * TerrainWidthScale,
                                    o.z - p.z * TerrainBreadthScale);
    }
}

// --- writing ---

void THOVScene::WriteObject(TKexIniFile& ini, int n, const TSceneObject& o) const
{
    const std::string s = SectionOf("Model", n);
    const bool following = IsCameraFollowing(o);
    // The IfChanged writers leave out keys equal to their load defaults. Pitch, player and
    // render-loop keys are written only for camera-following objects.
    ini.WriteString(s, "RefName", o.RefName);
    ini.WriteIntegerIfChanged(s, "MaxVelocity", 0, o.MaxVelocity);
    ini.WriteIntegerIfChanged(s, "MaxTiltAngle", 0, o.MaxTiltAngle);
    if (o.FollowCamera || following)
        ini.WriteBool(s, "FollowCamera", true);
    if (following)
    {
        ini.WriteIntegerIfChanged(s, "MaxPitch", 0, o.MaxPitch);
        ini.WriteIntegerIfChanged(s, "MinPitch", 0, o.MinPitch);
        ini.WriteIntegerIfChanged(s, "PlayerToFace", 0, o.PlayerToFace);
        ini.WriteIntegerIfChanged(s, "RenderLoop1Camera", 0, o.RenderLoop1Camera);
        ini.WriteIntegerIfChanged(s, "RenderLoop2Camera", 0, o.RenderLoop2Camera);
    }
    ini.WriteBoolDigitIfChanged(s, "UseDynamicLighting", true, o.UseDynamicLighting);
    ini.WriteBoolDigitIfChanged(s, "AllowShadowReceiving", true, o.AllowShadowReceiving);
    ini.WriteBoolIfChanged(s, "IsTrigger", false, o.IsTrigger);
    ini.WriteBoolIfChanged(s, "Invisible", false, o.Invisible);
    ini.WriteBoolIfChanged(s, "HasCol", true, o.HasCol);
    ini.WriteBoolIfChanged(s, "Hide", false, o.Hide);
    ini.WriteBoolIfChanged(s, "AlphaFade", true, o.AlphaFade);
    ini.WriteIntegerIfChanged(s, "Waypoint", 0, o.Waypoint);
    ini.WriteStringIfChanged(s, "Activity", "", o.Activity);
    ini.WriteStringIfChanged(s, "Type", "", o.ObjType);
    ini.WriteVectorIfChanged(s, "UpVector", DefaultUp, o.Up);
    ini.WriteVectorIfChanged(s, "LookVector", DefaultLook, o.Look);
    ini.WriteVector(s, "Position", o.Position);
    // The bare name gets ".slt" back, which is the form ReadObject strips.
    ini.WriteString(s, "SLT", o.Name + ".slt");
}

void THOVScene::Save(TStream& stream, bool restoreFlashes, TSceneEnvironmentLink* environment,
                     TSceneActivityLink* activities)
{
    (void)activities;
    TKexIniFile ini;
    // The terrain in memory decides the dimensions and the start position.
    if (const auto* t = dynamic_cast<const TOstTerrain*>(ActiveTerrain()); t && t->HasHeights())
    {
        TerrainWidth = t->SectionsX();
        TerrainBreadth = t->SectionsY();
        TerrainWidthScale = TerrainBreadthScale = t->TileSpacing();
        // The start position is recomputed as the terrain's centre, using the same formula as
        // NewScene.
        StartPosition = MakeVector(float(TerrainWidth) * 256.0f * TerrainWidthScale / 2.0f, 0,
                                   float(TerrainBreadth) * 256.0f * TerrainBreadthScale / 2.0f);
    }
    const char* info = "SceneInfo";
    const char* env = "Environment";
    // The optional keys are written only when a load found them.
    if (FEventType)
        ini.WriteString(info, "EventType", *FEventType);
    ini.WriteVector(info, "DefaultStartDirection", StartDirection);
    ini.WriteVector(info, "DefaultStartPosition", StartPosition);
    ini.WriteString(info, "SceneName", "\"" + SceneName + "\"");

    if (FDetailTextureTiling)
        ini.WriteString(env, "DetailTextureTilingMultiplier", *FDetailTextureTiling);
    ini.WriteInteger(env, "DetailMapTilingMultiplier", DetailMultiplier);
    ini.WriteFloat(env, "EcoDistance3D", Tree3DModelDistance);
    ini.WriteFloat(env, "EcoDistance2D", TreeBillboardDistance);
    ini.WriteFloat(env, "MinDivisionSize", MinDivisionSize);
    ini.WriteFloat(env, "TerrainBreadthScale", TerrainBreadthScale);
    ini.WriteFloat(env, "TerrainWidthScale", TerrainWidthScale);
    ini.WriteFloat(env, "TerrainBorderWidth", TerrainBorderWidth);
    ini.WriteInteger(env, "TerrainBreadth", TerrainBreadth);
    ini.WriteInteger(env, "TerrainWidth", TerrainWidth);
    ini.WriteString(env, "ParticleTextureMapName", ParticleTextureMapName);
    ini.WriteString(env, "CubeFile", CubeFile);
    // An empty eco-system name leaves the key out.
    if (!EcoSystemFile.empty())
        ini.WriteString(env, "EcoSystemFile", EcoSystemFile);
    ini.WriteString(env, "TerrainFile", TerrainFile);
    ini.WriteVector(env, "Wind", Wind);
    ini.WriteFloat(env, "AmountOfTransmittedLight", TransmittedLight);
    ini.WriteFloat(env, "ShrubberyDistLimit", ShrubberyDistLimit);
    ini.WriteVector(env, "EcoDiffuseScale", EcoDiffuseScale);
    ini.WriteVector(env, "EcoAmbientScale", EcoAmbientScale);

    ini.WriteFloat("Fog", "MaximumFogDistance", MaxFogDistance);
    ini.WriteFloat("Fog", "MinimumFogDistance", MinFogDistance);
    ini.WriteFloat("Fog", "Haziness", FogHaziness);
    ini.WriteFloat("Fog", "Visibility", FogVisibility);
    ini.WriteColor("Fog", "ColorRGB", FogColor);

    ini.WriteInteger("Lights", "NumberOfLights", 2);
    ini.WriteColor("Light1", "ColorRGB", AmbientColor);
    ini.WriteString("Light1", "Type", "Ambient");
    ini.WriteBool("Light2", "EmitsLight", EmitsLight);
    ini.WriteBool("Light2", "CastsShadows", CastsShadows);
    ini.WriteFloat("Light2", "ShadowIntensity", ShadowIntensity);
    ini.WriteColor("Light2", "ShadowRGB", ShadowColor);
    // "Position" must come before "TargetPosition" in the file: a lookup of "Position"
    // also answers on the other line.
    ini.WriteVector("Light2", "TargetPosition", SunTarget);
    ini.WriteVector("Light2", "Position", SunPosition);
    ini.WriteColor("Light2", "ColorRGB", SunColor);
    ini.WriteString("Light2", "Type", "Directional");

    // Models are numbered from 1 in scene order. Restored flashes continue the numbering and are
    // counted in NumberOfStaticModels.
    int models = 0;
    for (const auto& o : FObjects)
        WriteObject(ini, ++models, *o);
    // Flashes are written back only when all of these hold: the caller asks, this load stripped
    // them, a stadium is loaded and the user agrees. Each flash is placed at its stadium position
    // plus FStadiumOffset.
    if (restoreFlashes && FFlashesStripped && FStadium &&
        MsgBox().ShowMessageBox("Camera flash objects were stripped from the stadium when you "
                                "loaded the track into ZE2. Do you want to add the flashes to the "
                                "stadium?",
                                "Add camera flashes to released track.", false, true))
        for (const TStadiumEntry& e : FStadium->Entries)
        {
            const std::string name = BareName(e.ModelPath);
            if (!IsCameraFlash(name))
                continue;
            const std::string s = SectionOf("Model", ++models);
            ini.WriteVectorIfChanged(s, "LookVector", DefaultLook, e.LookVector);
            ini.WriteVector(s, "Position", e.Position + FStadiumOffset);
            ini.WriteString(s, "SLT", name + ".slt");
        }
    ini.WriteInteger("StaticModels", "NumberOfStaticModels", models);

    // Physics collections are rebuilt from scratch on every save.
    if (environment)
        environment->ClearPhysicsCollections();
    int collisions = 0;
    auto writeCollision = [&](const TVector3f& position, const TVector3f& look, const TVector3f& up,
                              const std::string& col)
    {
        const std::string s = SectionOf("Object", ++collisions);
        ini.WriteVectorIfChanged(s, "UpVector", DefaultUp, up);
        ini.WriteVectorIfChanged(s, "LookVector", DefaultLook, look);
        ini.WriteVector(s, "Position", position);
        ini.WriteString(s, "COL", col);
    };
    // Stadium collisions come first, shifted by the same offset.
    if (FStadium)
        for (const TStadiumCollision& c : FStadium->Collisions)
            writeCollision(c.Position + FStadiumOffset, c.LookVector, c.UpVector, c.Col);
    for (auto& o : FObjects)
    {
        // The flag is recomputed for every object on each save.
        o->InPhysicsCollection = false;
        // A drop gate writes one collision per gate part, with default orientation, and nothing
        // else.
        if (o->Model && o->Model->IsDropGate())
        {
            const THovDropGate gate(o->Position, o->Name, o->Up, o->Look);
            for (int i = 0; i < gate.PartCount(); ++i)
                writeCollision(gate.PartPosition(i), DefaultLook, DefaultUp,
                               gate.PartName(i) + ".col");
            continue;
        }
        // An object whose library entry names a physics file goes into the environment's physics
        // collections instead of writing collisions. Without an environment it falls through to
        // its collision files.
        if (environment && ModelLib)
        {
            const TLibraryData d = ModelLib->FindModel(o->Name);
            if (!d.Physics.empty())
            {
                o->InPhysicsCollection = true;
                environment->AddPhysicsCollection(d.Physics, ChangeFileExt(o->Name, ""));
                continue;
            }
        }
        if (!o->HasCol || o->CollisionFiles.empty())
            continue;
        for (const std::string& part : SplitString(o->CollisionFiles, ','))
            if (!Trim(part).empty())
                writeCollision(o->Position, o->Look, o->Up, ChangeFileExt(Trim(part), ".col"));
    }
    // At least 1 is written even when no collision section exists.
    ini.WriteInteger("CollisionObjects", "NumberOfCollisionObjects", std::max(collisions, 1));
    ini.SpaceSections();
    ini.SaveToStream(stream);
    FModified = false;
}

// --- selection ---

bool THOVScene::Select(int index, bool toggle, bool sameModel)
{
    TSceneObject* o = Object(index);
    if (!o)
    {
        // An invalid index clears the selection unless toggling, and the call reports false.
        if (!toggle)
            DeselectAll();
        return false;
    }
    if (toggle)
        o->Selected = !o->Selected;
    else
    {
        DeselectAll();
        o->Selected = true;
    }
    // With sameModel, every object sharing the same model pointer takes on the object's new state.
    // Choosing the stadium also carries along every object named in the stadium file, except names
    // containing "flash".
    if (sameModel)
    {
        for (auto& other : FObjects)
            if (o->Model && other->Model == o->Model)
                other->Selected = o->Selected;
        if (FStadium && SameText(o->Name, FStadiumModel))
            for (auto& other : FObjects)
                if (FStadium->FindEntry(other->Name) >= 0 &&
                    FindNoCase(other->Name, "flash") == std::string::npos)
                    other->Selected = o->Selected;
    }
    return true;
}

void THOVScene::DeselectAll()
{
    for (auto& o : FObjects)
        o->Selected = false;
}

int THOVScene::LastSelected() const
{
    // Returns the highest selected index, or -1 when nothing is selected.
    for (int i = ObjectCount() - 1; i >= 0; --i)
        if (FObjects[size_t(i)]->Selected)
            return i;
    return -1;
}

bool THOVScene::HasMultipleSelection() const
{
    return std::count_if(FObjects.begin(), FObjects.end(),
                         [](const auto& o) { return o->Selected; }) > 1;
}

// --- deleting ---

bool THOVScene::DeleteObject(int index, bool keepSelection)
{
    TSceneObject* o = Object(index);
    if (!o)
        return false;
    if (o->Model)
    {
        TKexObjectManager* om = ObjectManager();
        // If the model cannot be released, the object stays and false is returned.
        if (!om || om->ReleaseModel(o->Model) != 0)
            return false;
        o->Model = nullptr;
    }
    const bool onlySelected = o->Selected && !HasMultipleSelection();
    // Counts the objects after the deleted one, taken before the erase.
    const int following = ObjectCount() - index - 1;
    FObjects.erase(FObjects.begin() + index);
    // Applies when the deleted object was the only one selected. Of 5 objects, deleting index 1 (3
    // following) selects the new index 1, and deleting index 3 (1 following) selects index 2.
    // Deleting index 0 of 2 selects nothing.
    if (keepSelection && onlySelected)
    {
        if (following >= 2)
            FObjects[size_t(index)]->Selected = true;
        else if (index > 0)
            FObjects[size_t(index - 1)]->Selected = true;
    }
    Changed();
    return true;
}

void THOVScene::DeleteSelected()
{
    // Walking backwards keeps the indices still to visit valid as objects are erased. An object
    // whose model cannot be released stays selected.
    for (int i = ObjectCount() - 1; i >= 0; --i)
        if (FObjects[size_t(i)]->Selected)
            DeleteObject(i, false);
}

// --- placing ---

bool THOVScene::AddObject(int folder, int entry, const TVector3f& position, int flags,
                          float spacing)
{
    TKexObjectManager* om = ObjectManager();
    TKexResManager* res = ResManager();
    TKexModel* model = nullptr;
    if (!om || !res || om->LoadModelFromEntry(folder, entry, {}, nullptr, model) != 0 || !model)
        return false;
    auto o = std::make_unique<TSceneObject>();
    o->Model = model;
    o->Name = BareName(res->EntryName(folder, entry));
    TVector3f min, max;
    SceneModelBounds(model, min, max);
    // The model's lowest point goes to the given height: y 10 with min.y -2 gives 12.
    o->Position = MakeVector(position.x, position.y - min.y, position.z);
    // Collision is on unless pfNoCollision is set.
    o->HasCol = (flags & pfNoCollision) == 0;
    FillLibraryData(*o);
    BuildWorld(*o);
    Adopt(std::move(o));
    const int index = ObjectCount() - 1;
    // Placement runs before DeselectAll, while the earlier selection is still there for
    // PlaceRelative to anchor on.
    if (flags & 0x1F)
        PlaceRelative(index, flags, spacing);
    TSceneObject& added = *FObjects[size_t(index)];
    // The world is rebuilt again because PlaceRelative can return before building it, and the
    // collision description needs the final matrix.
    BuildWorld(added);
    DescribeCollision(added);
    DeselectAll();
    added.Selected = true;
    Changed();
    return true;
}

void THOVScene::PlaceRelative(int index, int flags, float spacing)
{
    TSceneObject* o = Object(index);
    if (!o)
        return;
    const int anchorIndex = LastSelected();
    // The anchor is the last selected object other than the one being placed.
    const TSceneObject* a = anchorIndex != index ? Object(anchorIndex) : nullptr;
    // Without an anchor that has a model, only the terrain-alignment and no-collision bits are
    // kept.
    if (!a || !a->Model)
        flags &= pfAlignToTerrain | pfNoCollision;
    // Nothing changes when none of the 0x0F bits remain.
    if ((flags & 0x0F) == 0)
        return;
    TVector3f anchor = a ? a->Position : o->Position;
    // From a corner, the anchor is shifted by the anchor model's max corner, turned by its
    // orientation, in x and z only.
    if (a && (flags & pfFromCorner))
    {
        TVector3f amin, amax;
        SceneModelBounds(a->Model, amin, amax);
        const TVector3f corner = Vec3TransformNormal(amax, Orientation(a->World));
        anchor.x -= corner.x;
        anchor.z -= corner.z;
    }
    if (flags & pfFaceAnchor)
    {
        const TVector3f toAnchor = Horizontal(anchor - o->Position);
        if (VectorLength(toAnchor) > 0)
        {
            // Sideways turns the direction 90 degrees about y: (x, 0, z) becomes (-z, 0, x).
            o->Look = (flags & pfSideways) ? MakeVector(-toAnchor.z, 0, toAnchor.x) : toAnchor;
            if ((flags & pfSpaceOut) && o->Model)
            {
                TVector3f min, max;
                SceneModelBounds(o->Model, min, max);
                // Example: a model 4 deep along z, spacing 1.5, not from a corner. The extent
                // becomes 8, so the model sits 12 units back from the anchor along the facing
                // line, with its bottom on the ground.
                float extent = (flags & pfSideways) ? max.x - min.x : max.z - min.z;
                if (!(flags & pfFromCorner))
                    extent *= 2.0f;
                o->Position = anchor - toAnchor * (spacing * extent);
                o->Position.y = TerrainHeight(o->Position.x, o->Position.z) - min.y;
            }
        }
    }
    else
    {
        // Without facing, the current look is flattened onto the ground plane and kept only if it
        // has a horizontal part.
        const TVector3f look = Horizontal(Row(o->World, 2));
        if (VectorLength(look) > 0)
            o->Look = look;
    }
    // Up becomes the terrain normal at the final position, or straight up.
    o->Up = (flags & pfAlignToTerrain) ? TerrainNormal(o->Position.x, o->Position.z) : DefaultUp;
    BuildWorld(*o);
    Changed();
}

void THOVScene::MoveSelected(const TVector3f& delta, int flags)
{
    for (int i = 0; i < ObjectCount(); ++i)
    {
        TSceneObject& o = *FObjects[size_t(i)];
        if (!o.Selected)
            continue;
        o.Position = o.Position + delta;
        // With no vertical step and any flag set, the object's origin is put at the terrain
        // height; its bounds are not taken into account here.
        if (delta.y == 0 && flags)
            o.Position.y = TerrainHeight(o.Position.x, o.Position.z);
        if (flags & pfAlignToTerrain)
            o.Up = TerrainNormal(o.Position.x, o.Position.z);
        // Facing turns the object perpendicular to the line towards the previous object in the
        // list, whether or not that one is selected. The first object is skipped.
        if ((flags & pfFaceAnchor) && i > 0)
        {
            const TVector3f line = Horizontal(FObjects[size_t(i - 1)]->Position - o.Position);
            if (VectorLength(line) > 0)
                o.Look = MakeVector(-line.z, 0, line.x);
        }
        BuildWorld(o);
        // Moving the stadium object moves FStadiumOffset with it, so stadium collisions and
        // restored flashes follow on save.
        if (!FStadiumModel.empty() && SameText(o.Name, FStadiumModel))
            FStadiumOffset = FStadiumOffset + delta;
        Changed();
    }
}

void THOVScene::RotateSelected(const TVector3f& angles, int mode)
{
    for (auto& p : FObjects)
    {
        TSceneObject& o = *p;
        if (!o.Selected)
            continue;
        // The rotation uses y as yaw, x as pitch and z as roll. With ObjectOrient it is multiplied
        // in front of the world matrix; otherwise it follows the object's orientation. Either way
        // the position is put back afterwards.
        if (mode == 0)
        {
            const TMatrix4f r = MatrixRotationYawPitchRoll(angles.y, angles.x, angles.z);
            TMatrix4f w =
                ObjectOrient ? MatrixMultiply(r, o.World) : MatrixMultiply(Orientation(o.World), r);
            w.m[3][0] = o.Position.x;
            w.m[3][1] = o.Position.y;
            w.m[3][2] = o.Position.z;
            o.Up = Row(w, 1);
            o.Look = Row(w, 2);
            o.Position = Row(w, 3);
        }
        else if (mode == 1)
            o.Look = Vec3Normalize(angles);
        else if (mode == 2)
            o.Up = Vec3Normalize(angles);
        else
            continue;
        // Modes 1 and 2 reach this point after setting Look or Up from angles; any other mode has
        // already skipped the object.
        BuildWorld(o);
        Changed();
    }
}

void THOVScene::DropSelectedToTerrain()
{
    for (auto& p : FObjects)
        if (p->Selected)
        {
            TVector3f min, max;
            SceneModelBounds(p->Model, min, max);
            // The model's lowest point is set on the terrain; without a model, its origin is.
            p->Position.y = TerrainHeight(p->Position.x, p->Position.z) - min.y;
            BuildWorld(*p);
            Changed();
        }
}

int THOVScene::SetSelectionTransform(const TVector3f& values, int mode)
{
    // Always reports 0.
    RotateSelected(values, mode);
    return 0;
}

int THOVScene::NudgeSelection(const TVector3f& step, int flags, float spacing)
{
    (void)spacing;
    MoveSelected(step, flags);
    return 0;
}

bool THOVScene::ReplaceSelectedModel(int folder, int entry)
{
    TKexObjectManager* om = ObjectManager();
    TKexResManager* res = ResManager();
    if (!om || !res)
        return false;
    bool any = false;
    for (auto& p : FObjects)
    {
        if (!p->Selected)
            continue;
        TKexModel* model = nullptr;
        // Each object takes its own reference. The first failed load stops the loop and reports
        // whether earlier objects were already changed; those keep the new model.
        if (om->LoadModelFromEntry(folder, entry, {}, nullptr, model) != 0 || !model)
            return any;
        // The old model is released only after the new one has loaded.
        ReleaseObject(*p);
        p->Model = model;
        p->Name = BareName(res->EntryName(folder, entry));
        FillLibraryData(*p);
        DescribeCollision(*p);
        any = true;
        Changed();
    }
    return any;
}

void THOVScene::PlaceDropGate(const std::string& dropGateName, const TVector3f& axis,
                              float angleDegrees, const TMatrix4f* startGateFrame)
{
    // Nothing happens without a name or a start frame.
    if (Trim(dropGateName).empty() || !startGateFrame)
        return;
    const int index = FindObject(BareName(dropGateName));
    if (index < 0)
    {
        MsgBox().ShowMessageBox("The model set as a dropgate is not in the SCN file.",
                                "Activity configuration error.");
        return;
    }
    TSceneObject& o = *FObjects[size_t(index)];
    if (!o.Model || !o.Model->IsDropGate())
    {
        MsgBox().ShowMessageBox("The model selected as the dropgate is not a dropgate.",
                                "Activity configuration error.");
        return;
    }
    // Converts degrees to radians: 90 gives about 1.5708.
    const float angle = angleDegrees * float(M_PI) / 180.0f;
    // The gate keeps its own rotation, turns it about axis, then carries it into the start frame.
    // Its position is the frame's translation, set 0.1 above the ground.
    const TMatrix4f turned = MatrixMultiply(Orientation(o.World), MatrixRotationAxis(axis, angle));
    const TMatrix4f w = MatrixMultiply(turned, *startGateFrame);
    o.Up = Row(w, 1);
    o.Look = Row(w, 2);
    o.Position = Row(*startGateFrame, 3);
    o.Position.y = TerrainHeight(o.Position.x, o.Position.z) + 0.1f;
    BuildWorld(o);
    Changed();
    MsgBox().ShowMessageBox("The dropgate has been moved to match the start position of the spline",
                            "Dropgate position set.");
}

void THOVScene::SyncPhysicsMoved()
{
    for (auto& p : FObjects)
        if (p->MovedByPhysics)
        {
            // The physics world is taken over as it is, without BuildWorld, so World and
            // PhysicsBody.World stay equal. Changed is not called.
            const TMatrix4f w = p->PhysicsBody.World;
            p->Up = Row(w, 1);
            p->Look = Row(w, 2);
            p->Position = Row(w, 3);
            p->World = w;
            p->MovedByPhysics = false;
        }
}

// --- property rows ---

void THOVScene::ShowSettings(TPropertyRows& rows, int base) const
{
    // Each group is a static heading row with parent -1, and its rows carry base plus their sr
    // tag. SetSetting treats a vector's tag and the two after it as that vector's components.
    int g = rows.AddText("General", GroupHeading, -1, 0, TDataType::dtStatic);
    rows.AddText("Track name", SceneName, g, base + srTrackName, TDataType::dtString);
    rows.AddVector("Start Position", "X", g, base + srStartPosition, 10000, 0, StartPosition.x,
                   StartPosition.y, StartPosition.z, "Z", "Y");
    rows.AddVector("Start Direction", "X", g, base + srStartDirection, 1, -1, StartDirection.x,
                   StartDirection.y, StartDirection.z, "Z", "Y");
    rows.AddFloat("Terrain Border", base + srTerrainBorder, g, 10000, 0, TerrainBorderWidth);
    rows.AddVector("Eco Ambient Scale", "R", g, base + srEcoAmbient, 1, 0, EcoAmbientScale.x,
                   EcoAmbientScale.y, EcoAmbientScale.z, "B", "G");
    rows.AddVector("Eco Diffuse Scale", "R", g, base + srEcoDiffuse, 1, 0, EcoDiffuseScale.x,
                   EcoDiffuseScale.y, EcoDiffuseScale.z, "B", "G");
    rows.AddFloat("Shrubs Distance Limit", base + srShrubDistance, g, 10000, 1, ShrubberyDistLimit);
    rows.AddFloat("Transmitted Light", base + srTransmittedLight, g, 100, 0, TransmittedLight);
    rows.AddVector("Wind Direction", "X", g, base + srWind, 1, -1, Wind.x, Wind.y, Wind.z, "Z",
                   "Y");
    rows.AddFloat("Tree Billboard Distance", base + srBillboardDistance, g, 10000, 0,
                  TreeBillboardDistance);
    rows.AddFloat("Tree 3D Model Distance", base + srModelDistance, g, 10000, 0,
                  Tree3DModelDistance);
    rows.AddInteger("Detail Multiplier", DetailMultiplier, g, base + srDetailMultiplier, 32, 0);
    rows.AddText("Particle texture", ParticleTextureMapName, g, base + srParticleTexture,
                 TDataType::dtCombo);

    g = rows.AddText("Lighting", GroupHeading, -1, 0, TDataType::dtStatic);
    rows.AddColor("Ambient Color", AmbientColor, g, base + srAmbientColor);
    rows.AddColor("Sun Color", SunColor, g, base + srSunColor);
    rows.AddColor("Shadow Color", ShadowColor, g, base + srShadowColor);
    rows.AddVector("Sun Position", "X", g, base + srSunPosition, 10000, 0, SunPosition.x,
                   SunPosition.y, SunPosition.z, "Z", "Y");
    rows.AddVector("Sun Target", "X", g, base + srSunTarget, 10000, 0, SunTarget.x, SunTarget.y,
                   SunTarget.z, "Z", "Y");
    rows.AddFloat("Shadow Intensity", base + srShadowIntensity, g, 1, 0, ShadowIntensity);
    rows.AddBool("Cast Shadows", CastsShadows, g, base + srCastShadows);
    rows.AddBool("Emits Light", EmitsLight, g, base + srEmitsLight);

    g = rows.AddText("Fog", GroupHeading, -1, 0, TDataType::dtStatic);
    rows.AddColor("Fog Color", FogColor, g, base + srFogColor);
    rows.AddFloat("Fog Visibility", base + srFogVisibility, g, 1, 0, FogVisibility);
    rows.AddFloat("Fog Haziness", base + srFogHaziness, g, 1, 0, FogHaziness);
    rows.AddFloat("Min. Fog Distance", base + srMinFogDistance, g, 10000, 0, MinFogDistance);
    rows.AddFloat("Max. Fog Distance", base + srMaxFogDistance, g, 10000, 0, MaxFogDistance);
}

bool THOVScene::SetSetting(int tag, const TPropertyRow& row)
{
    // tag - first picks the component: srSunPosition + 2 sets SunPosition.z.
    auto component = [&](TVector3f& v, int first)
    {
        float* parts[3] = {&v.x, &v.y, &v.z};
        *parts[tag - first] = row.FloatValue;
    };
    // Tags are compared as bare sr values, without ShowSettings' base.
    if (tag == srTrackName)
        SceneName = row.Text;
    else if (tag >= srStartPosition && tag < srStartPosition + 3)
        component(StartPosition, srStartPosition);
    else if (tag >= srStartDirection && tag < srStartDirection + 3)
        component(StartDirection, srStartDirection);
    else if (tag >= srEcoAmbient && tag < srEcoAmbient + 3)
        component(EcoAmbientScale, srEcoAmbient);
    else if (tag >= srEcoDiffuse && tag < srEcoDiffuse + 3)
        component(EcoDiffuseScale, srEcoDiffuse);
    else if (tag == srShrubDistance)
        ShrubberyDistLimit = row.FloatValue;
    else if (tag == srTransmittedLight)
        TransmittedLight = row.FloatValue;
    else if (tag >= srWind && tag < srWind + 3)
        component(Wind, srWind);
    else if (tag == srBillboardDistance)
        TreeBillboardDistance = row.FloatValue;
    else if (tag == srModelDistance)
        Tree3DModelDistance = row.FloatValue;
    else if (tag == srDetailMultiplier)
        DetailMultiplier = row.IntValue;
    else if (tag == srTerrainBorder)
        TerrainBorderWidth = row.FloatValue;
    else if (tag == srParticleTexture)
    {
        ParticleTextureMapName = row.Text;
        // The particle texture is the only setting that notifies, with ParticlesChanged.
        Notify(ParticlesChanged);
    }
    else if (tag == srAmbientColor)
        AmbientColor = row.Color;
    else if (tag == srSunColor)
        SunColor = row.Color;
    else if (tag == srShadowColor)
        ShadowColor = row.Color;
    else if (tag >= srSunPosition && tag < srSunPosition + 3)
        component(SunPosition, srSunPosition);
    else if (tag >= srSunTarget && tag < srSunTarget + 3)
        component(SunTarget, srSunTarget);
    else if (tag == srShadowIntensity)
        ShadowIntensity = row.FloatValue;
    else if (tag == srCastShadows)
        CastsShadows = row.BoolValue;
    else if (tag == srEmitsLight)
        EmitsLight = row.BoolValue;
    else if (tag == srFogColor)
        FogColor = row.Color;
    else if (tag == srFogVisibility)
        FogVisibility = row.FloatValue;
    else if (tag == srFogHaziness)
        FogHaziness = row.FloatValue;
    else if (tag == srMinFogDistance)
        MinFogDistance = row.FloatValue;
    else if (tag == srMaxFogDistance)
        MaxFogDistance = row.FloatValue;
    else
        return false;
    // Every recognised tag marks the scene changed, even when the value is the same; unknown tags
    // return false before this.
    Changed();
    return true;
}

void THOVScene::ShowObject(TPropertyRows& rows, int base, int index) const
{
    const TSceneObject* o = Object(index);
    if (!o)
        return;
    std::string caption = o->Name;
    // The library caption, when present and non-empty, replaces the name in the heading.
    if (ModelLib)
        if (const TLibraryData d = ModelLib->FindModel(o->Name); d.Found && !d.Caption.empty())
            caption = d.Caption;
    const int g = rows.AddText("Name", caption, -1, 0, TDataType::dtStatic);
    rows.AddVector("Position", "X", g, base + orPosition, 20000, 0, o->Position.x, o->Position.y,
                   o->Position.z, "Z", "Y");
    rows.AddVector("Look", "X", g, base + orLook, 1, -1, o->Look.x, o->Look.y, o->Look.z, "Z", "Y");
    rows.AddVector("Up", "X", g, base + orUp, 1, -1, o->Up.x, o->Up.y, o->Up.z, "Z", "Y");
    rows.AddText("Type", o->ObjType, g, base + orType, TDataType::dtCombo);
    rows.AddBool("Hide", o->Hide, g, base + orHide);
    rows.AddBool("Alpha Fade", o->AlphaFade, g, base + orAlphaFade);
    rows.AddBool("Has Collision", o->HasCol, g, base + orHasCollision);
    rows.AddBool("Invisible", o->Invisible, g, base + orInvisible);
    rows.AddBool("Shadow Receiving", o->AllowShadowReceiving, g, base + orShadowReceiving);
    rows.AddBool("Dynamic Lighting", o->UseDynamicLighting, g, base + orDynamicLighting);
    // Integer rows take max, then min: pitch 0..90, player 0..6, render loops 1..2.
    rows.AddInteger("Max Pitch", o->MaxPitch, g, base + orMaxPitch, 90, 0);
    rows.AddInteger("Min Pitch", o->MinPitch, g, base + orMinPitch, 90, 0);
    rows.AddInteger("Player to face", o->PlayerToFace, g, base + orPlayerToFace, 6, 0);
    rows.AddInteger("Render loop 1", o->RenderLoop1Camera, g, base + orRenderLoop1, 2, 1);
    rows.AddInteger("Render loop 2", o->RenderLoop2Camera, g, base + orRenderLoop2, 2, 1);
    rows.AddInteger("Max Velocity", o->MaxVelocity, g, base + orMaxVelocity, 100, 0);
    rows.AddInteger("Max Tilt", o->MaxTiltAngle, g, base + orMaxTilt, 90, 0);
}

bool THOVScene::SetObjectValue(int tag, const TPropertyRow& row)
{
    bool changed = false;
    for (auto& p : FObjects)
    {
        TSceneObject& o = *p;
        // The value goes to every selected object; with none selected, nothing changes and false
        // is returned.
        if (!o.Selected)
            continue;
        // The tag picks Position, Look or Up by which run it falls in, and tag - first picks x, y
        // or z within that vector.
        if (tag >= orPosition && tag < orUp + 3)
        {
            TVector3f* v = tag < orLook ? &o.Position : tag < orUp ? &o.Look : &o.Up;
            const int first = tag < orLook ? orPosition : tag < orUp ? orLook : orUp;
            float* parts[3] = {&v->x, &v->y, &v->z};
            *parts[tag - first] = row.FloatValue;
            BuildWorld(o);
        }
        else if (tag == orHide)
            o.Hide = row.BoolValue;
        else if (tag == orAlphaFade)
            o.AlphaFade = row.BoolValue;
        else if (tag == orHasCollision)
        {
            o.HasCol = row.BoolValue;
            // Switching collision rebuilds the physics body at once.
            DescribeCollision(o);
        }
        else if (tag == orInvisible)
            o.Invisible = row.BoolValue;
        else if (tag == orShadowReceiving)
            o.AllowShadowReceiving = row.BoolValue;
        else if (tag == orDynamicLighting)
            o.UseDynamicLighting = row.BoolValue;
        else if (tag == orType)
        {
            o.ObjType = row.Text;
            // FollowCamera is recomputed from the type, so a FollowCamera loaded on any other type
            // is turned off.
            o.FollowCamera = IsCameraFollowing(o);
        }
        else if (tag == orMaxPitch)
            o.MaxPitch = row.IntValue;
        else if (tag == orMinPitch)
            o.MinPitch = row.IntValue;
        else if (tag == orPlayerToFace)
            o.PlayerToFace = row.IntValue;
        else if (tag == orRenderLoop1)
            o.RenderLoop1Camera = row.IntValue;
        else if (tag == orRenderLoop2)
            o.RenderLoop2Camera = row.IntValue;
        else if (tag == orMaxVelocity)
            o.MaxVelocity = row.IntValue;
        else if (tag == orMaxTilt)
            o.MaxTiltAngle = row.IntValue;
        else
            return false;
        // An unknown tag has already returned false at the first selected object, before any value
        // was set.
        changed = true;
    }
    if (changed)
        Changed();
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Mementos for edits

THOVScene::TMemento::~TMemento()
{
    // Into the manager the references came from, which outlives the edit history that keeps
    // the memento.
    if (Manager)
        for (const TSceneObject& o : Objects)
            if (o.Model)
                Manager->ReleaseModel(o.Model);
}

std::unique_ptr<THOVScene::TMemento> THOVScene::SaveState() const
{
    auto m = std::make_unique<TMemento>();
    // The snapshot holds only the settings part of the scene, the stadium offset and the objects;
    // the stadium data itself is not part of it.
    m->Settings = *this;
    m->StadiumOffset = FStadiumOffset;
    m->Manager = ObjectManager();
    m->Objects.reserve(FObjects.size());
    for (const auto& o : FObjects)
    {
        m->Objects.push_back(*o);
        TSceneObject& copy = m->Objects.back();
        // Without a reference of its own the copy must not name the model.
        if (copy.Model && (!m->Manager || m->Manager->AddReference(copy.Model) != 0))
            copy.Model = nullptr;
    }
    return m;
}

void THOVScene::Restore(const TMemento& m)
{
    // Settings come back through the settings base only, leaving objects, stadium data and the Id
    // counter untouched.
    static_cast<THOVSceneSettings&>(*this) = m.Settings;
    FStadiumOffset = m.StadiumOffset;
    TKexObjectManager* om = ObjectManager();
    std::vector<std::unique_ptr<TSceneObject>> restored;
    restored.reserve(m.Objects.size());
    for (const TSceneObject& saved : m.Objects)
    {
        auto o = std::make_unique<TSceneObject>(saved);
        // Each restored object takes a fresh reference, so the memento keeps its own and can be
        // restored again.
        if (o->Model && (!om || om->AddReference(o->Model) != 0))
            o->Model = nullptr;
        // An object that matches a current Id gets a Version above both, so anything that saw the
        // current object notices the change.
        for (const auto& current : FObjects)
            if (current->Id == o->Id)
                o->Version = std::max(o->Version, current->Version);
        ++o->Version;
        restored.push_back(std::move(o));
    }
    // The current objects give back their references only after the restored ones have taken
    // theirs.
    for (auto& o : FObjects)
        ReleaseObject(*o);
    FObjects = std::move(restored);
    Changed();
}
