// The physics manager: the only caller of the physics bridge library during a ride. It builds
// the physics scene of the loaded track.
#pragma once

#include "core/Globals.h"
#include "core/MatrixMaths.h"

#include <string>

class TCustomTrackType;

// What a scene object hands the physics manager for its body.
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

class TKexPhysicsManager
{
public:
    TKexPhysicsManager();

    // True when the bridge library answered the interface version this editor was built for.
    bool BridgeVersionMatches() const { return FBridgeVersionOk; }
    bool HasPhysicsTerrain() const { return FPhysicsTerrain; }
    void ReleasePhysicsTerrain() { FPhysicsTerrain = false; }
    // Rebuilds the terrain's collision data after a terrain edit. Nothing yet: the physics
    // terrain is built by the ride.
    void RebuildPhysicsTerrain() {}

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
    bool FBridgeVersionOk = false;
    bool FPhysicsTerrain = false;
};

inline TKexPhysicsManager* PhysicsManager()
{
    return Global<TKexPhysicsManager>();
}
