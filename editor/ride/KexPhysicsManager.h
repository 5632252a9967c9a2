// The physics manager: the only caller of the physics bridge library during a ride. It builds
// the physics scene of the loaded track.
#pragma once

#include "core/MatrixMaths.h"
#include "scene/HovScene.h"

#include <cstdint>
#include <map>
#include <string>

class TCustomTrackType;
class TKexLog;
class TOstTerrain;

class TKexPhysicsManager
{
public:
    // Bodies made and refused are told to log, when there is one.
    explicit TKexPhysicsManager(TKexLog* log = nullptr);

    // True when the bridge library answered the interface version this editor was built for.
    bool BridgeVersionMatches() const { return FBridgeVersionOk; }
    bool HasPhysicsTerrain() const { return FPhysicsTerrain; }
    void ReleasePhysicsTerrain() { FPhysicsTerrain = false; }

    // The physics pulls what it builds from the track's parts. SyncTerrain rebuilds the
    // terrain's collision when the terrain's version moved on since the last call (nothing
    // is built yet: the ride builds the physics terrain). SyncScene makes the actors of
    // objects added or changed since the last call and releases those of objects changed or
    // gone, logging each new body.
    void SyncTerrain(const TOstTerrain& terrain);
    void SyncScene(const THOVScene& scene);
    // Releases every actor and mesh (a track closes).
    void ReleaseSceneObjects();
    // The actor of the scene object with that id; nullptr when it has none.
    void* ActorOf(uint32_t objectId) const;
    // Rebuilds of the terrain so far, and the scene objects the physics holds a body for.
    int TerrainBuilds() const { return FTerrainBuilds; }
    int SceneBodies() const { return int(FSceneActors.size()); }

    // Scene objects' collision. Nothing is built yet: meshes do not load and bodies are
    // refused, so objects are listed without physics actors until the ride builds them.
    // Flags: 2 convex, 4 with the triangle list. The mesh handle, or nullptr.
    void* LoadCollisionMesh(const std::string& fileName, int flags)
    {
        (void)fileName;
        (void)flags;
        return nullptr;
    }
    void ReleaseCollisionMesh(void* mesh) { (void)mesh; }
    // The centre of the loaded mesh's bounding box; (0, 0, 0) for an unknown handle.
    TVector3f MeshCentre(void* mesh) const
    {
        (void)mesh;
        return {};
    }
    // The actor made for the body, or nullptr when it is refused.
    void* CreateSceneObject(const TKexPhysicsBody& body)
    {
        (void)body;
        return nullptr;
    }
    bool RemoveObject(void* actor)
    {
        (void)actor;
        return false;
    }

    TCustomTrackType* Document = nullptr;

private:
    struct TSceneActor
    {
        uint32_t Version = 0;
        void* Actor = nullptr;
        void* Mesh = nullptr;
    };
    void Release(TSceneActor& actor);

    TKexLog* FLog = nullptr;
    bool FBridgeVersionOk = false;
    bool FPhysicsTerrain = false;
    bool FTerrainSeen = false;
    uint32_t FTerrainVersion = 0;
    int FTerrainBuilds = 0;
    std::map<uint32_t, TSceneActor> FSceneActors; // by scene object id
};
