// The scene of a track: every model placed on the terrain (buildings, fences, banners, jumps,
// start gates, cameras) with its collision, and the track-wide environment settings (start
// position, eco-system lighting, wind, fog, ambient and sun light, terrain dimensions and the
// names of the terrain, eco-system, sky cube and particle texture files). THOVScene reads and
// writes the scene file (".scn"), recognises stadium models, fills the property rows of the
// settings and of the selected object, and does the placement work of the main window's
// commands.
#pragma once

#include "platform/MessageBoxService.h"

#include "core/MatrixMaths.h"
#include "platform/PropertyRows.h"
#include "scene/HovStadiumFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TCustomTerrain;
class TKexLog;
class TKexResManager;
class TKexIniFile;
class TKexModel;
class TKexObjectManager;
class TModelLib;
class TSceneActivityLink;
class TSceneEnvironmentLink;
class TStream;

// The body a scene object asks of the physics: its shape, size and pose. The physics manager
// reads it and builds the actor.
enum class TKexBodyShape
{
    BBox,
    Convex,
    Mesh,
    Unknown
};

struct TKexPhysicsBody
{
    TKexBodyShape Shape = TKexBodyShape::BBox;
    void* Mesh = nullptr;      // the loaded collision mesh for Convex and Mesh
    std::string CollisionFile; // the ".col" file the mesh came from; empty for a box
    TVector3f HalfExtents;
    TVector3f CentreOffset;
    TMatrix4f World = TMatrix4f::Identity();
    float Mass = 0.0f;
    float Scale = 1.0f;
    float AngularRateThreshold = 1.0f;
    bool Dynamic = false;
};

struct TSceneObject
{
    TKexModel* Model = nullptr; // owned through the object manager; nullptr when not loaded
    std::string Name;           // model file name without extension, lower case
    TVector3f Position;
    TVector3f Look{0, 0, 1};
    TVector3f Up{0, 1, 0};
    std::string ObjType; // role: "", "PlayerFacing", "CameraFollowing", "Waypoint", "StartZone"
    std::string Activity;
    int32_t Waypoint = 0;
    bool AlphaFade = true;
    bool Hide = false;
    bool HasCol = true;
    bool InPhysicsCollection = false;
    bool HasPhysicsFile = false;
    bool Invisible = false;
    bool IsTrigger = false;
    bool AllowShadowReceiving = true;
    bool UseDynamicLighting = true;
    std::string RefName;
    int32_t RenderLoop1Camera = 0;
    int32_t RenderLoop2Camera = 0;
    bool FollowCamera = false;
    int32_t MaxPitch = 0;
    int32_t MinPitch = 0;
    int32_t PlayerToFace = 0;
    int32_t MaxVelocity = 0;
    int32_t MaxTiltAngle = 0;
    std::string CollisionFiles; // the model library's collision names, each with ".col"
    TMatrix4f World = TMatrix4f::Identity();
    bool Selected = false;
    TKexPhysicsBody PhysicsBody;
    bool MovedByPhysics = false; // the physics manager put a new pose in PhysicsBody.World
    // Who the object is for consumers (the physics manager, the renderer): unique within the
    // scene for its lifetime, and a version raised on every change of the object.
    uint32_t Id = 0;
    uint32_t Version = 0;
};

// A stadium model and the stadium data file that belongs to it.
struct TStadiumData
{
    const char* Model;
    const char* Data;
};

// The track-wide settings of a scene, a plain value so an edit can keep a copy.
struct THOVSceneSettings
{
    std::string SceneName;
    TVector3f StartPosition;
    TVector3f StartDirection{0, 0, 1};
    TVector3f EcoAmbientScale;
    TVector3f EcoDiffuseScale;
    float ShrubberyDistLimit = 0;
    float TransmittedLight = 0;
    TVector3f Wind;
    std::string TerrainFile;
    std::string EcoSystemFile;
    std::string EcoShadowFile; // the eco-system's shadow file, renamed with the track
    std::string CubeFile;
    std::string ParticleTextureMapName;
    int32_t TerrainWidth = 0;
    int32_t TerrainBreadth = 0;
    float TerrainBorderWidth = 0;
    float TerrainWidthScale = 0;
    float TerrainBreadthScale = 0;
    float MinDivisionSize = 0;
    float TreeBillboardDistance = 0;
    float Tree3DModelDistance = 0;
    int32_t DetailMultiplier = 0;
    uint32_t FogColor = 0; // red in the lowest byte
    float FogVisibility = 0;
    float FogHaziness = 0;
    float MinFogDistance = 0;
    float MaxFogDistance = 0;
    uint32_t AmbientColor = 0;
    uint32_t SunColor = 0;
    TVector3f SunPosition;
    TVector3f SunTarget;
    uint32_t ShadowColor = 0;
    float ShadowIntensity = 0;
    bool CastsShadows = false;
    bool EmitsLight = false;
    bool NewObjectFormat = false;
};

class THOVScene : public THOVSceneSettings
{
public:
    // What the scene reads models and files through, shows its messages on and logs to;
    // set by its owner. Without them nothing loads, messages go to stderr (questions answered
    // No) and nothing is logged.
    TKexResManager* Resources = nullptr;
    TKexObjectManager* ModelManager = nullptr;
    TMessageBoxService* Messages = nullptr;
    TKexLog* Log = nullptr;

    using TProgressEvent = std::function<void(const std::string& text, int position)>;
    using TNotifyEvent = std::function<void(int code, intptr_t value)>;

    // Object roles offered by the "Type" row.
    static const std::vector<std::string>& ObjectRoles();
    // The stadium models the scene recognises, with their stadium data names.
    static const std::vector<TStadiumData>& StadiumTable();
    // Placement flags of AddObject, PlaceRelative and MoveSelected.
    enum : int
    {
        pfAlignToTerrain = 0x01, // up follows the terrain normal
        pfFaceAnchor = 0x02,     // look towards the anchor (previous object)
        pfSpaceOut = 0x04,       // move away from the anchor by the model's size
        pfSideways = 0x08,       // perpendicular to the anchor direction
        pfFromCorner = 0x10,     // anchor at the previous model's corner
        pfNoCollision = 0x20,    // the new object does not collide
    };
    // Rows of ShowSettings (tag = base + row).
    enum : int
    {
        srTrackName = 1,
        srStartPosition = 2,
        srStartDirection = 5,
        srEcoAmbient = 8,
        srEcoDiffuse = 11,
        srShrubDistance = 14,
        srTransmittedLight = 15,
        srWind = 16,
        srBillboardDistance = 19,
        srModelDistance = 20,
        srDetailMultiplier = 21,
        srTerrainBorder = 22,
        srParticleTexture = 23,
        srAmbientColor = 31,
        srSunColor = 32,
        srShadowColor = 33,
        srSunPosition = 34,
        srSunTarget = 37,
        srShadowIntensity = 40,
        srCastShadows = 41,
        srEmitsLight = 42,
        srFogColor = 51,
        srFogVisibility = 52,
        srFogHaziness = 53,
        srMinFogDistance = 54,
        srMaxFogDistance = 55,
    };
    // Rows of ShowObject.
    enum : int
    {
        orPosition = 1,
        orLook = 4,
        orUp = 7,
        orHide = 10,
        orAlphaFade = 11,
        orHasCollision = 12,
        orInvisible = 13,
        orShadowReceiving = 14,
        orDynamicLighting = 15,
        orType = 20,
        orMaxPitch = 21,
        orMinPitch = 22,
        orPlayerToFace = 23,
        orRenderLoop1 = 24,
        orRenderLoop2 = 25,
        orMaxVelocity = 26,
        orMaxTilt = 27,
    };
    // Notification to the track when the particle texture changes.
    static constexpr int ParticlesChanged = 0x8100;

    THOVScene();
    ~THOVScene();
    THOVScene(const THOVScene&) = delete;
    THOVScene& operator=(const THOVScene&) = delete;

    // Rotations of RotateSelected turn about the object's own axes instead of the world's.
    bool ObjectOrient = false;

    // What the scene works with; the track sets them. Without a model library objects have
    // no collision names or captions.
    TModelLib* ModelLib = nullptr;
    TCustomTerrain* TerrainModel = nullptr; // the ground objects stand on; none: height 0
    TProgressEvent OnProgress;
    TNotifyEvent OnNotify;
    // The camera's position, for camera-following objects.
    std::function<TVector3f()> CameraPosition;

    // --- the scene file ---
    // Zeroes the settings, drops the stadium and reads every setting. False (settings left
    // at their zero values) when the stream holds no readable text.
    bool LoadSettings(TStream& stream);
    // Removes every object and reads the models; detects the stadium.
    bool LoadObjects(TStream& stream);
    // Writes the scene file. restoreFlashes offers to put back stripped camera flashes.
    void Save(TStream& stream, bool restoreFlashes, TSceneEnvironmentLink* environment,
              TSceneActivityLink* activities);
    // The defaults of a new scene: tiles x tiles sections of the given scale.
    void NewScene(const std::string& name, const std::string& terrainName, float scale, int tiles,
                  const std::string& cubeName);
    void SetTerrainSize(int width, int breadth, float scale);
    // Renames the terrain, eco-system and eco-system shadow files after a new track name.
    void RenameFiles(const std::string& newName);
    // After the track was renamed: the file names that carry the old track name take the new.
    void ReplaceTrackName(const std::string& oldName, const std::string& newName);
    void SetEcoSystemFile(const std::string& name);
    void SetCubeFile(const std::string& name);

    // --- objects ---
    int ObjectCount() const { return int(FObjects.size()); }
    // nullptr outside 0 .. count - 1.
    TSceneObject* Object(int index);
    const TSceneObject* Object(int index) const;
    // The object's position; a camera-following object reports the camera's.
    TVector3f ObjectPosition(int index) const;
    // The first object whose Name equals name without regard to case; -1 when none.
    int FindObject(const std::string& name) const;
    // Places a model of the resource (folder, entry) at position. False (nothing added)
    // when the model cannot be made.
    bool AddObject(int folder, int entry, const TVector3f& position, int flags, float spacing);
    // Adds an object that has already been built (its model, when it has one, is taken over
    // from the object manager's count). Returns its index.
    int AppendObject(const TSceneObject& object);
    bool DeleteObject(int index, bool keepSelection);
    void DeleteSelected();
    bool ReplaceSelectedModel(int folder, int entry);
    void RemoveAllObjects();

    // --- selection ---
    bool Select(int index, bool toggle, bool sameModel);
    void DeselectAll();
    // The last selected object in list order; -1 when none.
    int LastSelected() const;
    bool HasMultipleSelection() const;

    // --- placement ---
    void MoveSelected(const TVector3f& delta, int flags);
    void RotateSelected(const TVector3f& angles, int mode);
    void DropSelectedToTerrain();
    void PlaceRelative(int index, int flags, float spacing);
    // The document's forwards: manual placement and joystick moves of the selection.
    int SetSelectionTransform(const TVector3f& values, int mode);
    int NudgeSelection(const TVector3f& step, int flags, float spacing);
    // Moves the drop gate object onto the spline's start gate frame; see the activity's
    // drop gate settings. Nothing without a name or a frame.
    void PlaceDropGate(const std::string& dropGateName, const TVector3f& axis, float angleDegrees,
                       const TMatrix4f* startGateFrame);
    void SyncPhysicsMoved();
    // True when the object has a physics body of its own: it has a model and collision, and
    // is not a part of the stadium, whose collision comes from the stadium file.
    bool WantsCollision(const TSceneObject& o) const;
    // World from Look, Up and Position; raises the object's version.
    static void BuildWorld(TSceneObject& object);

    // --- property rows ---
    void ShowSettings(TPropertyRows& rows, int tagBase) const;
    void ShowObject(TPropertyRows& rows, int tagBase, int index) const;
    // Apply an edited row (tag without the base). SetObjectValue changes every selected
    // object. True when something changed.
    bool SetSetting(int tag, const TPropertyRow& row);
    bool SetObjectValue(int tag, const TPropertyRow& row);

    // --- stadium ---
    const std::string& StadiumModel() const { return FStadiumModel; }
    const THovStadiumFile* Stadium() const { return FStadium.get(); }
    const TVector3f& StadiumOffset() const { return FStadiumOffset; }
    bool FlashesKept() const { return FFlashesKept; }
    bool FlashesStripped() const { return FFlashesStripped; }

    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }

    // What an edit needs to put the scene back exactly: the settings and a copy of every
    // object. A memento holds a reference on each object's model (through the object manager
    // it was taken with), so a deleted object kept for revert keeps its model alive; the
    // reference goes when the memento does.
    class TMemento
    {
    public:
        TMemento() = default;
        ~TMemento();
        TMemento(const TMemento&) = delete;
        TMemento& operator=(const TMemento&) = delete;

    private:
        friend class THOVScene;
        THOVSceneSettings Settings;
        std::vector<TSceneObject> Objects;
        TVector3f StadiumOffset;
        TKexObjectManager* Manager = nullptr;
    };
    std::unique_ptr<TMemento> SaveState() const;
    // Object ids come back as they were; versions move on past every value they had, so
    // consumers that pull them see the change.
    void Restore(const TMemento& memento);

private:
    TKexResManager* ResManager() const { return Resources; }
    TKexObjectManager* ObjectManager() const { return ModelManager; }
    TMessageBoxService& MsgBox() const { return MessagesOr(Messages); }
    void LogLine(const std::string& text, uint32_t flags = 0) const;
    void ClearSettings();
    void ReadObject(const TKexIniFile& ini, int n, bool& asked);
    void ReadObjectKeys(const TKexIniFile& ini, const std::string& section, TSceneObject& o);
    void WriteObject(TKexIniFile& ini, int n, const TSceneObject& o) const;
    void DetectStadium();
    void ReleaseObject(TSceneObject& o);
    // Works out the body the object asks of the physics (PhysicsBody) and raises its version.
    void DescribeCollision(TSceneObject& o);
    // Gives the object its id and version and appends it.
    TSceneObject& Adopt(std::unique_ptr<TSceneObject> o);
    void FillLibraryData(TSceneObject& o);
    TCustomTerrain* ActiveTerrain() const;
    float TerrainHeight(float x, float z) const;
    TVector3f TerrainNormal(float x, float z) const;
    void Progress(const std::string& text, int percent) const;
    void Notify(int code, intptr_t value = 0) const;
    void Changed() { FModified = true; }

    std::vector<std::unique_ptr<TSceneObject>> FObjects;
    uint32_t FNextId = 0;
    std::unique_ptr<THovStadiumFile> FStadium;
    std::string FStadiumModel;
    TVector3f FStadiumOffset;
    bool FFlashesKept = false;
    bool FFlashesStripped = false;
    bool FModified = false;
    // The two keys that tell the object format apart, kept so a saved file keeps its format.
    std::optional<std::string> FEventType;
    std::optional<std::string> FDetailTextureTiling;
};

// The model's bounding box (an empty box at 0 without a model).
void SceneModelBounds(const TKexModel* model, TVector3f& min, TVector3f& max);
