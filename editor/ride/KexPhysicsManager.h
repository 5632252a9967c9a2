// The physics manager: the editor's one owner of the physics bridge. It starts the bridge
// with the scene properties, builds the physics terrain from the terrain model, loads the
// ".col" collision meshes (shared by name and counted), makes the scene objects' bodies and
// passes the vehicle and step calls on. Nothing else in the editor calls the bridge.
#pragma once

#include "KexPhysics.h"
#include "archive/KexCustomManager.h"
#include "core/MatrixMaths.h"
#include "scene/HovScene.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class TCustomTrackType;
class TKexLog;
class TMessageBoxService;
class TOstTerrain;

// The bridge pose and the editor's row-vector matrix: the pose's rotation is the transpose of
// the matrix's upper 3 x 3 and its translation the fourth row. PoseToMatrix builds the rows
// from the pose's normalised y and z axes (x = y cross z), so a slightly drifted rotation
// comes back proper.
KexPose MatrixToPose(const TMatrix4f& m);
TMatrix4f PoseToMatrix(const KexPose& pose);

// Reads ".col" files into bridge meshes. Each item's key is the mesh handle and its data the
// centre of the mesh's bounding box (three f32). Item flags: 1 made, 2 convex.
class TKexColPlugIn : public TKexPlugIn
{
public:
    static constexpr uint32_t FlagMade = 1;
    static constexpr uint32_t FlagConvex = 2;
    static constexpr uint32_t FlagTriangles = 4;

    explicit TKexColPlugIn(const bool& available) : FAvailable(available) {}
    void Extensions(std::string& text) const override { text = ".col"; }
    int PlugInVersion() const override { return 65537; }
    int ItemDataSize() const override { return 12; }
    // The load flags arrive as the item's user value: 2 convex, 4 with the triangle list.
    int ReadItem(TMemoryStream& stream, TKexCustomItem& item) override;
    void FreeItem(TKexCustomItem& item) override;

    // The reason the last read failed, for the log.
    std::string LastError;

private:
    const bool& FAvailable;
};

class TKexPhysicsManager : public TKexCustomManager
{
public:
    // The scene properties a new manager starts the bridge with.
    static KexSceneProperties DefaultSceneProperties();

    // Checks the bridge's version and starts it with the default scene properties. Only one
    // manager runs the bridge at a time: another made while it lives is not available.
    explicit TKexPhysicsManager(TKexLog* log = nullptr);
    // Releases the scene objects, the terrain and every mesh, then closes the bridge.
    ~TKexPhysicsManager() override;

    // True when the bridge answered the interface version this editor was built for and
    // started. Fixed for the manager's life.
    bool Available() const { return FAvailable; }
    bool BridgeVersionMatches() const { return FBridgeVersionOk; }

    // The message box of the terrain build's alert; none writes to stderr.
    TMessageBoxService* Messages = nullptr;

    // --- scene properties ---
    const KexSceneProperties& SceneProperties() const { return FScene; }
    // Keeps a copy and hands it to the bridge (which takes the maximum angular velocity only
    // when it starts). The debug sink stays the manager's own.
    void SetSceneProperties(const KexSceneProperties& properties);

    // --- terrain ---
    // Builds the bridge's terrain from the terrain model: one height field per distinct
    // section, placed on the section grid. A terrain without heights clears the bridge's
    // terrain. False when the bridge is not available or refuses the terrain.
    bool RebuildPhysicsTerrain(const TOstTerrain& terrain);
    // Clears the bridge's terrain.
    void ReleasePhysicsTerrain();
    bool HasPhysicsTerrain() const { return FPhysicsTerrain; }
    // The description the last build handed over, with its samples; for the tests.
    const KexTerrainDescription& TerrainDescription() const { return FTerrainDesc; }
    const std::vector<uint8_t>& TerrainSamples() const { return FTerrainSamples; }

    // The physics pulls what it builds from the track's parts. SyncTerrain rebuilds the
    // physics terrain when the terrain's version moved on since the last call. SyncScene
    // makes the bodies of objects added or changed since the last call and releases those
    // of objects changed or gone, logging each.
    void SyncTerrain(const TOstTerrain& terrain);
    void SyncScene(const THOVScene& scene);
    // Releases every scene body and its mesh (a track closes).
    void ReleaseSceneObjects();
    // Puts every scene body back where it was made, still (a ride starts).
    void ResetSceneBodies();
    // The body of the scene object with that id; nullptr when it has none.
    void* ActorOf(uint32_t objectId) const;
    // The shared record the bridge writes the object's pose into; nullptr for none.
    const PhysXObjectSharedData* RecordOf(uint32_t objectId) const;
    // Terrain builds so far, the scene objects the physics holds an entry for, and the
    // bodies made for the stadium's own collision objects.
    int TerrainBuilds() const { return FTerrainBuilds; }
    int SceneBodies() const { return int(FSceneActors.size()); }
    int StadiumBodies() const { return int(FStadiumActors.size()); }

    // --- collision meshes ---
    // The mesh of that ".col" file: shared with earlier loads of the same file (one more
    // reference), else read through the resources. Flags: 2 convex, 4 with the triangle
    // list. nullptr when the file is missing or damaged, or the bridge is not available.
    KexMeshHandle LoadCollisionMesh(const std::string& fileName, int flags);
    // One reference less; the last releases the mesh in the bridge.
    void ReleaseCollisionMesh(KexMeshHandle mesh);
    // The centre of the mesh's bounding box; (0, 0, 0) for an unknown handle.
    TVector3f MeshCentre(KexMeshHandle mesh) const;
    bool MeshIsConvex(KexMeshHandle mesh) const;
    int MeshReferences(KexMeshHandle mesh) const;

    // --- bodies ---
    // A scene object's body from its description: a box, or its convex or triangle mesh.
    // The manager keeps the shared record. nullptr when refused.
    KexActorHandle CreateSceneObject(const TKexPhysicsBody& body);
    bool RemoveObject(KexActorHandle actor);
    // The shared record of a body the manager made; nullptr for another handle.
    const PhysXObjectSharedData* RecordOfBody(KexActorHandle actor) const;
    // The caller writes the new start pose into the record first.
    void ResetObject(KexActorHandle actor);

    KexMaterialHandle CreateMaterial(const KexMaterialProperties& properties);
    bool RemoveMaterial(KexMaterialHandle material);
    bool RemoveMesh(KexMeshHandle mesh, bool convex);

    // The vehicle: the chassis shape type follows the chassis mesh (convex when dynamic,
    // triangles when static, else a box).
    bool CreateVehicle(const KexCreateVehicleProperties& properties);
    bool RemoveVehicle(KexActorHandle actor);
    void UpdateVehicle(KexActorHandle actor);
    void SetVehicleProperties(KexActorHandle actor, const KexCreateVehicleProperties& properties);

    // One simulation step.
    bool Step(float dt);

    // --- the ride's frame timer ---
    // Seconds since the last call; exactly 0 on the first call after SetLastTick(0).
    float ElapsedSeconds();
    void SetLastTick(uint32_t tick) { FLastTick = tick; }
    // Milliseconds; the system's monotonic clock unless a test sets another.
    std::function<uint32_t()> Clock;

    TCustomTrackType* Document = nullptr;

private:
    struct TSceneActor
    {
        uint32_t Version = 0;
        KexActorHandle Actor = nullptr;
        KexMeshHandle Mesh = nullptr;
        KexPose StartPose{};
    };
    void ReleaseActor(TSceneActor& actor);
    // The stadium's collision objects stand in for its model: static meshes.
    void SyncStadium(const THOVScene& scene);
    void ReleaseStadium();
    void Log(const std::string& text) const;

    TKexLog* FLog = nullptr;
    bool FBridgeVersionOk = false;
    bool FAvailable = false;
    KexSceneProperties FScene{};
    std::unique_ptr<TKexColPlugIn> FColPlugIn;
    bool FPhysicsTerrain = false;
    bool FTerrainSeen = false;
    uint32_t FTerrainVersion = 0;
    int FTerrainBuilds = 0;
    KexTerrainDescription FTerrainDesc{};
    std::vector<uint8_t> FTerrainSamples;
    uint32_t FLastTick = 0;
    std::map<uint32_t, TSceneActor> FSceneActors; // by object id
    std::vector<TSceneActor> FStadiumActors;
    const THovStadiumFile* FStadiumSeen = nullptr;
    TVector3f FStadiumOffsetSeen{0, 0, 0};
    std::map<KexActorHandle, std::unique_ptr<PhysXObjectSharedData>> FRecords; // by body
};
