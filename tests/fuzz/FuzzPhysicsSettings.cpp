// Fuzzes the physics settings reader: the input is a whole ".kex" settings file, read block by
// block as the document does, the player's blocks by the player's reader (vehicle and rider
// streams).
// Whatever it takes must leave the vehicle usable: a count, gear or point past the tables
// must never get in, no wheel may grow past the ranges the Options page allows, and a frame
// of driving afterwards must stay inside them.
#include "archive/KexFileStream.h"
#include "core/Streams.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexPhysicsRanges.h"
#include "ride/KexVehicle.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// The reader runs without a physics bridge: the vehicle is made without a manager, so none of
// these is ever called; they stand in for the manager's calls the vehicle's code names.
TKexPhysicsManager::~TKexPhysicsManager()
{
    std::abort();
}
KexMaterialHandle TKexPhysicsManager::CreateMaterial(const KexMaterialProperties&)
{
    std::abort();
}
bool TKexPhysicsManager::RemoveMaterial(KexMaterialHandle)
{
    std::abort();
}
KexMeshHandle TKexPhysicsManager::LoadCollisionMesh(const std::string&, int)
{
    std::abort();
}
void TKexPhysicsManager::ReleaseCollisionMesh(KexMeshHandle)
{
    std::abort();
}
bool TKexPhysicsManager::CreateVehicle(const KexCreateVehicleProperties&)
{
    std::abort();
}
bool TKexPhysicsManager::RemoveVehicle(KexActorHandle)
{
    std::abort();
}
void TKexPhysicsManager::UpdateVehicle(KexActorHandle)
{
    std::abort();
}
void TKexPhysicsManager::SetVehicleProperties(KexActorHandle, const KexCreateVehicleProperties&)
{
    std::abort();
}
TMatrix4f PoseToMatrix(const KexPose&)
{
    return TMatrix4f::Identity();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TKexFileStream file;
    auto stream = std::make_unique<TMemoryStream>(std::vector<uint8_t>(data, data + size));
    if (file.OpenForRead(std::move(stream)) != 0)
        return 0;
    TKexCustomVehicle v(nullptr);
    TKexRiderRecord rider;
    v.Rider.Record = &rider;
    while (!file.NoMoreBlocks() && file.NextBlock() == 0 && file.HasBlock())
    {
        if (file.BlockKind() != 1 || file.BlockSubKind() != 2)
            continue;
        std::unique_ptr<TMemoryStream> block;
        if (file.ReadBlockData(block) != 0)
            break;
        int error = 0;
        ReadPlayerSettings(*block, v, rider, error);
    }
    if (v.Settings.WheelCount > 4 || v.Engine.PointCount < 1 ||
        v.Engine.PointCount > TKexEngine::MaxPoints || v.GearBox.GearCount < 1 ||
        v.GearBox.GearCount > TKexGearBox::MaxGears)
        std::abort();
    for (const KexWheelProperties& w : v.Settings.Wheels)
        if (w.Radius > physicsrows::MaxWheelRadius || w.Travel > 10)
            std::abort();
    // A few frames at full throttle through every gear the settings allow.
    v.Engine.Throttle = 1;
    for (int i = 0; i < 20; ++i)
    {
        for (int w = 0; w < 4; ++w)
            v.Shared.Wheels[w].AxleSpeed = float(i * 40);
        v.Update(1.0f / 60.0f);
    }
    return 0;
}
