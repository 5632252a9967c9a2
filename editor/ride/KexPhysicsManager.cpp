#include "ride/KexPhysicsManager.h"

#include "KexPhysics.h"
#include "platform/KexLog.h"
#include "terrain/OstTerrain.h"

#include <set>

TKexPhysicsManager::TKexPhysicsManager(TKexLog* log)
    : FLog(log), FBridgeVersionOk(KexPhysicsVersion() == KEXPHYSICS_INTERFACE_VERSION)
{
}

void TKexPhysicsManager::SyncTerrain(const TOstTerrain& terrain)
{
    if (FTerrainSeen && terrain.Version() == FTerrainVersion)
        return;
    FTerrainSeen = true;
    FTerrainVersion = terrain.Version();
    ++FTerrainBuilds;
}

void TKexPhysicsManager::Release(TSceneActor& a)
{
    if (a.Actor)
        RemoveObject(a.Actor);
    if (a.Mesh)
        ReleaseCollisionMesh(a.Mesh);
    a = {};
}

void TKexPhysicsManager::ReleaseSceneObjects()
{
    for (auto& [id, actor] : FSceneActors)
        Release(actor);
    FSceneActors.clear();
}

void* TKexPhysicsManager::ActorOf(uint32_t objectId) const
{
    const auto it = FSceneActors.find(objectId);
    return it == FSceneActors.end() ? nullptr : it->second.Actor;
}

void TKexPhysicsManager::SyncScene(const THOVScene& scene)
{
    std::set<uint32_t> present;
    for (int i = 0; i < scene.ObjectCount(); ++i)
    {
        const TSceneObject& o = *scene.Object(i);
        if (!scene.WantsCollision(o))
            continue;
        present.insert(o.Id);
        auto [it, added] = FSceneActors.try_emplace(o.Id);
        TSceneActor& a = it->second;
        if (!added && a.Version == o.Version)
            continue;
        Release(a);
        a.Version = o.Version;
        TKexPhysicsBody body = o.PhysicsBody;
        if (!body.CollisionFile.empty())
        {
            a.Mesh = LoadCollisionMesh(body.CollisionFile, body.Dynamic ? 3 : 5);
            if (a.Mesh)
            {
                body.Mesh = a.Mesh;
                body.Shape = body.Dynamic ? TKexBodyShape::Convex : TKexBodyShape::Mesh;
                body.CentreOffset = body.CentreOffset - MeshCentre(a.Mesh);
            }
        }
        const std::string prefix = "Collision " + o.Name;
        a.Actor = CreateSceneObject(body);
        if (!a.Actor)
        {
            if (FLog)
                FLog->Log(prefix + " failed.", TKexLog::lfModels);
            continue;
        }
        const char* shape = body.Shape == TKexBodyShape::BBox     ? " using BBox."
                            : body.Shape == TKexBodyShape::Convex ? " using Convex."
                            : body.Shape == TKexBodyShape::Mesh   ? " using Mesh."
                                                                  : " unknown shape.";
        if (FLog)
            FLog->Log(prefix + shape, TKexLog::lfModels);
    }
    for (auto it = FSceneActors.begin(); it != FSceneActors.end();)
        if (present.count(it->first))
            ++it;
        else
        {
            Release(it->second);
            it = FSceneActors.erase(it);
        }
}
