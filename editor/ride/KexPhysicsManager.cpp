/*
 * Runs the physics bridge for one document: the first manager whose bridge version matches opens
 * the bridge and owns it until it is destroyed. Collision files become bridge meshes through a
 * plug-in whose items carry each mesh's handle as the key, its convex flag and its centre. The
 * terrain's tiles are packed into shared height fields. Scene objects and stadium collisions
 * become bodies whose shared records the manager keeps, keyed by actor. Sync calls rebuild only
 * what changed: the terrain by version, objects by id and version, the stadium by file and offset.
 */
#include "ride/KexPhysicsManager.h"

#include "platform/DebugOutput.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "ride/ColFile.h"
#include "terrain/HovTRNfile.h"
#include "terrain/OstTerrain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

namespace
{
// The bridge's messages: the program's debug output. The lines it sends as it goes about its
// work are debug lines; everything else it says reports a fault.
void BridgeMessage(const char* text)
{
    // Only an exact match with one of these lines is sent at debug level; any other text, a null
    // one included (sent as empty), goes out as a warning.
    static constexpr std::string_view Chatter[] = {"Messages working?", "Destroying mesh..",
                                                   "Convex mesh..", "Triangle mesh.."};
    const std::string_view line = text ? text : "";
    const bool chatter =
        std::find(std::begin(Chatter), std::end(Chatter), line) != std::end(Chatter);
    DebugOutput("KexPhysics: " + std::string(line),
                chatter ? TDebugLevel::Debug : TDebugLevel::Warning);
}

// One manager runs the bridge at a time; the bridge has one scene.
const TKexPhysicsManager* GBridgeOwner = nullptr;

// Milliseconds of the steady clock cut to 32 bits, so the value wraps about every 49.7 days;
// ElapsedSeconds subtracts in unsigned arithmetic, which keeps the difference right across a wrap.
uint32_t MonotonicMilliseconds()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A zero vector comes back unchanged instead of being divided by zero.
TVector3f Normalised(const TVector3f& v)
{
    const float len = std::sqrt(VectorDot(v, v));
    return len > 0 ? v * (1.0f / len) : v;
}

// Ten metres below the ground, in feet: how deep the terrain's collision reaches.
constexpr float kTerrainThickness = -10.0f * 3.280839895f;
} // namespace

// The matrix keeps its axes in rows and the translation in row 3; the pose keeps the axes in
// columns, so the 3x3 part is transposed.
KexPose MatrixToPose(const TMatrix4f& m)
{
    KexPose p{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.M[r][c] = m.m[c][r];
    p.t = {m.m[3][0], m.m[3][1], m.m[3][2]};
    return p;
}

// Only the pose's y and z columns are used, each normalised, and x is made from y x z, so scale is
// stripped and x follows the other two. Example: y column (0,2,0) and z column (0,0,3) give y
// (0,1,0), z (0,0,1) and x (1,0,0).
TMatrix4f PoseToMatrix(const KexPose& p)
{
    const TVector3f y = Normalised({p.M[0][1], p.M[1][1], p.M[2][1]});
    const TVector3f z = Normalised({p.M[0][2], p.M[1][2], p.M[2][2]});
    const TVector3f x = VectorCross(y, z);
    TMatrix4f m = TMatrix4f::Identity();
    const TVector3f rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
    {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    m.m[3][0] = p.t.x;
    m.m[3][1] = p.t.y;
    m.m[3][2] = p.t.z;
    return m;
}

// --- the collision plug-in ---

int TKexColPlugIn::ReadItem(TMemoryStream& stream, TKexCustomItem& item)
{
    // Returns 0 when the item holds a new bridge mesh, otherwise -1 with the reason in LastError.
    LastError.clear();
    if (!FAvailable)
    {
        LastError = "the physics is not available";
        return -1;
    }
    // The item's user value is read as this plug-in's flags: the convex bit picks a hull, and the
    // triangles bit is passed on to the file reader.
    const uint32_t flags = uint32_t(item.UserValue);
    const bool convex = (flags & FlagConvex) != 0;
    TColMesh mesh;
    const TResult read = colfile::Read(stream.Memory(), size_t(stream.Size()), convex,
                                       (flags & FlagTriangles) != 0, mesh);
    if (!read)
    {
        LastError = read.Text();
        return -1;
    }
    // The vertex array is handed to the bridge as KexVec3 without copying, so the two types must
    // be the same size.
    static_assert(sizeof(TVector3f) == sizeof(KexVec3), "vertex layout");
    KexMeshProperties p{};
    p.Convex = convex ? 1 : 0;
    p.VertexCount = uint32_t(mesh.Vertices.size());
    // A convex mesh is sent with vertices only; a triangle mesh sends three indices per triangle.
    p.TriangleCount = convex ? 0 : uint32_t(mesh.Indices.size() / 3);
    p.Vertices = reinterpret_cast<const KexVec3*>(mesh.Vertices.data());
    p.Triangles = mesh.Indices.data();
    const KexMeshHandle handle = CreateKexMesh(&p);
    if (!handle)
    {
        LastError = "the physics refused the mesh";
        return -1;
    }
    // The bridge's handle becomes the item's key, which is why LoadCollisionMesh can return the
    // key as a handle and the lookups can turn a handle back into a key.
    item.Key = reinterpret_cast<intptr_t>(handle);
    item.Flags = FlagMade | (convex ? FlagConvex : 0);
    // The mesh's centre, three floats, is kept in the item's data for MeshCentre to read back.
    std::memcpy(item.Data.data(), &mesh.Centre, 12);
    return 0;
}

void TKexColPlugIn::FreeItem(TKexCustomItem& item)
{
    // The key is cleared only when the bridge confirms the removal; the made flag is dropped in
    // every case, so no item is freed twice.
    if ((item.Flags & FlagMade) && item.Key && FAvailable &&
        RemoveKexMesh(reinterpret_cast<KexMeshHandle>(item.Key), (item.Flags & FlagConvex) != 0))
        item.Key = 0;
    item.Flags &= ~FlagMade;
}

// --- the manager ---

KexSceneProperties TKexPhysicsManager::DefaultSceneProperties()
{
    // The scene works in feet: a scale of 0.3048 is metres per foot, and a gravity of 32 is close
    // to standard gravity in feet per second squared.
    KexSceneProperties p{};
    p.Scale = 0.3048f;
    p.Gravity = 32.0f;
    p.Restitution = 0.15f;
    p.StaticFriction = 0.8f;
    p.DynamicFriction = 0.8f;
    p.Bounce = -2.0f;
    p.RemoteDebug = 0;
    p.MaxAngularVelocity = 3.0f;
    p.DebugSink = BridgeMessage;
    p.Reserved = 0;
    return p;
}

// The bridge opens only when its version matches and no other manager owns it; otherwise
// FAvailable stays as initialised. The plug-in is made and registered either way and refuses reads
// when the physics is unavailable.
TKexPhysicsManager::TKexPhysicsManager(TKexLog* log)
    : FLog(log), FBridgeVersionOk(KexPhysicsVersion() == KEXPHYSICS_INTERFACE_VERSION),
      FScene(DefaultSceneProperties())
{
    Clock = MonotonicMilliseconds;
    if (FBridgeVersionOk && !GBridgeOwner)
    {
        FAvailable = InitKexPhysics(&FScene);
        if (FAvailable)
            GBridgeOwner = this;
    }
    else if (GBridgeOwner)
        Log("Physics: the physics bridge is in use by another document.");
    FColPlugIn = std::make_unique<TKexColPlugIn>(FAvailable);
    RegisterPlugIn(FColPlugIn.get());
}

// Bodies and terrain go while the bridge is still open; the plug-in's meshes go next, and the
// bridge closes last, freeing it for another manager.
TKexPhysicsManager::~TKexPhysicsManager()
{
    ReleaseSceneObjects();
    ReleasePhysicsTerrain();
    // The meshes go with their plug-in, before the bridge closes.
    UnregisterPlugIn(FColPlugIn.get());
    if (FAvailable)
    {
        CloseKexPhysics();
        GBridgeOwner = nullptr;
    }
}

void TKexPhysicsManager::Log(const std::string& text) const
{
    if (FLog)
        FLog->Log(text, TKexLog::lfModels);
}

// The properties are stored as given, but the bridge receives a copy carrying this run's debug
// sink. Without the bridge they are only stored.
void TKexPhysicsManager::SetSceneProperties(const KexSceneProperties& properties)
{
    FScene = properties;
    KexSceneProperties given = properties;
    given.DebugSink = BridgeMessage; // a stored sink means nothing in this run
    if (FAvailable)
        SetKexSceneProperties(&given);
}

// --- terrain ---

void TKexPhysicsManager::ReleasePhysicsTerrain()
{
    // A null description, as the rebuild also sends for a terrain without heights, leaves the
    // bridge with no terrain.
    if (FAvailable && FPhysicsTerrain)
        CreateKexTerrain(nullptr);
    FPhysicsTerrain = false;
}

namespace
{
// The id of a section's data: sections that share their tiles share it. -1 for a section
// without tiles.
long SectionId(const THovTRNfile& file, int row, int column)
{
    // Tile slots are scanned in row order (t / 16, t % 16), and the first tile found is the id.
    // Example: slot (0,0) empty and slot (0,1) holding tile 7 gives id 7.
    for (int t = 0; t < 256; ++t)
    {
        const int index = file.TileIndexOf(row, column, t / 16, t % 16);
        if (index >= 0)
            return index;
    }
    return -1;
}

// Fills height field k (257 x 257 samples of 4 bytes) from the section's tiles: the row
// runs along world X (sample column u), the column along world Z (sample row v).
void FillHeightField(const THovTRNfile& file, int row, int column, uint8_t* field)
{
    // Each tile has 17 x 17 vertices, and tile b's vertex j lands at sample 16b + j, so
    // neighbouring tiles meet on one shared sample line and 16 tiles span 257 samples. Tiles later
    // in the loop overwrite the shared line. Absent tiles leave the zeros the caller filled in.
    // Samples are stored u-major: (u x size + v) x 4 bytes.
    for (int a = 0; a < 16; ++a)     // tile row, along Z
        for (int b = 0; b < 16; ++b) // tile column, along X
        {
            const int index = file.TileIndexOf(row, column, a, b);
            if (index < 0)
                continue;
            const uint8_t* tile = file.Tile(index);
            for (int i = 0; i < 17; ++i)     // vertex row, along Z
                for (int j = 0; j < 17; ++j) // vertex column, along X
                {
                    // The stored height is offset by 32767 into a signed 16-bit value, so a stored
                    // 32767 becomes 0; the two upper bytes of each sample are zeroed.
                    const int16_t h = int16_t(int(TileBlock::Height(tile, 17 * i + j)) - 32767);
                    const size_t at =
                        (size_t(16 * b + j) * KEX_HEIGHTFIELD_SIZE + (16 * a + i)) * 4;
                    std::memcpy(field + at, &h, 2);
                    field[at + 2] = field[at + 3] = 0;
                }
        }
}
} // namespace

// The build counter rises and the previous description and samples are dropped even when the
// bridge is unavailable, which returns false. A terrain without heights is not a failure: the
// bridge's terrain is removed and true is returned.
bool TKexPhysicsManager::RebuildPhysicsTerrain(const TOstTerrain& terrain)
{
    ++FTerrainBuilds;
    FTerrainDesc = KexTerrainDescription{};
    FTerrainSamples.clear();
    if (!FAvailable)
        return false;
    const THovTRNfile* file = terrain.File();
    if (!terrain.HasHeights() || !file)
    {
        CreateKexTerrain(nullptr);
        FPhysicsTerrain = false;
        return true;
    }
    const int rows = terrain.SectionsY(), columns = terrain.SectionsX();
    // The bridge takes a square grid: the larger of rows and columns, capped at the bridge's
    // maximum.
    const int grid = std::min(std::max(rows, columns), KEX_MAX_TILE_GRID);
    KexTerrainDescription& d = FTerrainDesc;
    d.Spacing = terrain.TileSpacing();
    // The bridge's height scale is Spacing x HeightFactor / 65536: one step of the stored
    // values is then HeightRange / 65536, as the terrain model has it.
    d.HeightFactor = terrain.TileSpacing() > 0 ? terrain.HeightRange() / terrain.TileSpacing() : 0;
    d.VerticalExtent = 0;
    d.Thickness = kTerrainThickness;
    d.MaterialIndex = 0;
    d.GridSize = grid;
    // Every slot starts with no height field, so cells outside the terrain or without tiles have
    // no ground.
    std::fill(std::begin(d.TileIndex), std::end(d.TileIndex), -1);

    // Distinct sections in grid order (second index outer), each its own height field.
    std::vector<long> ids;
    std::vector<std::pair<int, int>> sources; // grid position of each field's section
    // Columns are the outer loop, and slot = r x max grid + c. Every slot in the grid gets a
    // position, a section being 256 spacings wide. Example: r = 1, c = 2 gives (512 x spacing,
    // range / 2, 256 x spacing).
    for (int c = 0; c < grid; ++c)
        for (int r = 0; r < grid; ++r)
        {
            const int slot = r * KEX_MAX_TILE_GRID + c;
            d.TilePosition[slot] = {c * 256 * d.Spacing, terrain.HeightRange() / 2,
                                    r * 256 * d.Spacing};
            // A square grid over a non-square terrain has cells beyond its rows or columns; these
            // get no field.
            if (r >= rows || c >= columns)
                continue;
            const long id = SectionId(*file, r, c);
            if (id < 0)
                continue; // no ground there
            // Sections with the same id share the field first made for that id.
            const auto known = std::find(ids.begin(), ids.end(), id);
            if (known != ids.end())
            {
                d.TileIndex[slot] = int(known - ids.begin());
                continue;
            }
            // Once the cap is reached, each further new section shows a message and stays empty,
            // but sections whose id already has a field still get it.
            if (int(ids.size()) >= KEX_MAX_HEIGHTFIELDS)
            {
                // More distinct sections than the bridge holds: that section has no ground.
                MessagesOr(Messages).ShowMessageBox("Alert: Physics terrain index exceeds max. [" +
                                                        std::to_string(KEX_MAX_HEIGHTFIELDS) + "]",
                                                    "Create Terrain Error", false, false);
                continue;
            }
            d.TileIndex[slot] = int(ids.size());
            ids.push_back(id);
            sources.emplace_back(r, c);
        }
    d.HeightFieldCount = int(ids.size());
    // Fields are numbered by first appearance of their id, and sources[k] is the section that
    // fills field k. Both the buffer and the description are members, so the pointers given to the
    // bridge outlive this call.
    FTerrainSamples.assign(ids.size() * size_t(KEX_HEIGHTFIELD_BYTES), 0);
    for (size_t k = 0; k < sources.size(); ++k)
        FillHeightField(*file, sources[k].first, sources[k].second,
                        FTerrainSamples.data() + k * size_t(KEX_HEIGHTFIELD_BYTES));
    d.Samples = FTerrainSamples.empty() ? nullptr : FTerrainSamples.data();
    // With no fields the bridge still receives the description, with a null Samples pointer.
    FPhysicsTerrain = CreateKexTerrain(&d);
    return FPhysicsTerrain;
}

// The first call always builds; later calls build only when the terrain's version changes. The
// version is recorded even when the build fails, so it is not retried until the terrain changes
// again.
void TKexPhysicsManager::SyncTerrain(const TOstTerrain& terrain)
{
    if (FTerrainSeen && terrain.Version() == FTerrainVersion)
        return;
    FTerrainSeen = true;
    FTerrainVersion = terrain.Version();
    if (!RebuildPhysicsTerrain(terrain) && FAvailable && terrain.HasHeights())
        Log("Physics: the terrain's collision could not be built.");
}

// --- collision meshes ---

KexMeshHandle TKexPhysicsManager::LoadCollisionMesh(const std::string& fileName, int flags)
{
    // A nonzero result or a zero key counts as failure; the plug-in's reason is logged once and
    // cleared, so it is not reported again on the next load.
    if (!FAvailable)
        return nullptr;
    intptr_t key = 0;
    if (Load(fileName, key, flags) != 0 || !key)
    {
        if (!FColPlugIn->LastError.empty())
            Log("Collision file " + fileName + ": " + FColPlugIn->LastError);
        FColPlugIn->LastError.clear();
        return nullptr;
    }
    return reinterpret_cast<KexMeshHandle>(key);
}

void TKexPhysicsManager::ReleaseCollisionMesh(KexMeshHandle mesh)
{
    if (mesh)
        Release(reinterpret_cast<intptr_t>(mesh));
}

TVector3f TKexPhysicsManager::MeshCentre(KexMeshHandle mesh) const
{
    TVector3f centre{0, 0, 0};
    // Gives zero for a null or unknown handle, or when the item's data is too short to hold a
    // centre.
    if (const TKexCustomItem* item = Item(reinterpret_cast<intptr_t>(mesh));
        mesh && item && item->Data.size() >= 12)
        std::memcpy(&centre, item->Data.data(), 12);
    return centre;
}

bool TKexPhysicsManager::MeshIsConvex(KexMeshHandle mesh) const
{
    const TKexCustomItem* item = mesh ? Item(reinterpret_cast<intptr_t>(mesh)) : nullptr;
    return item && (item->Flags & TKexColPlugIn::FlagConvex);
}

int TKexPhysicsManager::MeshReferences(KexMeshHandle mesh) const
{
    const TKexCustomItem* item = mesh ? Item(reinterpret_cast<intptr_t>(mesh)) : nullptr;
    return item ? item->RefCount : 0;
}

bool TKexPhysicsManager::RemoveMesh(KexMeshHandle mesh, bool convex)
{
    return FAvailable && mesh && RemoveKexMesh(mesh, convex);
}

// --- bodies ---

KexActorHandle TKexPhysicsManager::CreateSceneObject(const TKexPhysicsBody& body)
{
    // The manager owns the body's record; the bridge receives a pointer to it and is expected to
    // fill in Actor. Without an actor the record is freed and null is returned.
    if (!FAvailable)
        return nullptr;
    auto record = std::make_unique<PhysXObjectSharedData>();
    record->Type = KexRecordObject;
    // Example: a world matrix scaled by 2 on every axis comes back from this round trip with unit
    // axes and the same position.
    record->Pose = MatrixToPose(body.World);
    // The world matrix may carry the model's scale; the body's pose is its rotation alone.
    const TMatrix4f proper = PoseToMatrix(record->Pose);
    record->Pose = MatrixToPose(proper);

    KexCreateObjectProperties p{};
    p.Shared = record.get();
    // A scale of zero or less counts as 1. Example: offset (0,1,0) at scale 3 places the shape at
    // (0,3,0).
    const float scale = body.Scale > 0 ? body.Scale : 1.0f;
    p.Shape.Position = {body.CentreOffset.x * scale, body.CentreOffset.y * scale,
                        body.CentreOffset.z * scale};
    p.Shape.Mass = body.Mass;
    switch (body.Shape)
    {
    case TKexBodyShape::BBox:
        p.Shape.Type = KexShapeCube;
        // A flat model still gets a thin box.
        p.Shape.Size = {std::max(body.HalfExtents.x * scale, 0.01f),
                        std::max(body.HalfExtents.y * scale, 0.01f),
                        std::max(body.HalfExtents.z * scale, 0.01f)};
        break;
    case TKexBodyShape::Convex:
    case TKexBodyShape::Mesh:
        if (!body.Mesh)
            return nullptr;
        p.Shape.Mesh = static_cast<KexMeshHandle>(body.Mesh);
        // The shape follows what was loaded: a file shared with a body of the other kind
        // keeps the kind it was first loaded as.
        p.Shape.Type = MeshIsConvex(p.Shape.Mesh) ? KexShapeConvexMesh : KexShapeTriangleMesh;
        break;
    default:
        return nullptr;
    }
    // Static bodies get zero density and damping; dynamic ones get density 1 and their angular
    // rate threshold as damping.
    p.Actor.Dynamic = body.Dynamic ? 1 : 0;
    p.Actor.Density = body.Dynamic ? 1.0f : 0.0f;
    p.Actor.AngularDamping = body.Dynamic ? body.AngularRateThreshold : 0.0f;
    if (!CreateKexObject(&p) || !record->Actor)
        return nullptr;
    const KexActorHandle actor = record->Actor;
    // Moving the unique_ptr leaves the record itself at the same address, so the pointer the
    // bridge holds stays valid.
    FRecords[actor] = std::move(record);
    return actor;
}

bool TKexPhysicsManager::RemoveObject(KexActorHandle actor)
{
    if (!FAvailable || !actor)
        return false;
    const bool removed = RemoveKexObject(actor);
    // Once the bridge has been asked, the record is dropped whatever it answered.
    FRecords.erase(actor);
    return removed;
}

const PhysXObjectSharedData* TKexPhysicsManager::RecordOfBody(KexActorHandle actor) const
{
    const auto it = FRecords.find(actor);
    return it == FRecords.end() ? nullptr : it->second.get();
}

void TKexPhysicsManager::ResetObject(KexActorHandle actor)
{
    if (FAvailable && actor)
        ResetKexObject(actor);
}

KexMaterialHandle TKexPhysicsManager::CreateMaterial(const KexMaterialProperties& properties)
{
    return FAvailable ? CreateKexMaterial(&properties) : nullptr;
}

bool TKexPhysicsManager::RemoveMaterial(KexMaterialHandle material)
{
    return FAvailable && material && RemoveKexMaterial(material);
}

bool TKexPhysicsManager::CreateVehicle(const KexCreateVehicleProperties& properties)
{
    if (!FAvailable)
        return false;
    KexCreateVehicleProperties p = properties;
    // Whatever type the caller set is replaced: a chassis mesh is convex when dynamic and a
    // triangle mesh when static; no mesh gives a box.
    if (p.ChassisShape.Mesh)
        p.ChassisShape.Type = p.ChassisActor.Dynamic ? KexShapeConvexMesh : KexShapeTriangleMesh;
    else
        p.ChassisShape.Type = KexShapeCube;
    return CreateKexVehicle(&p);
}

bool TKexPhysicsManager::RemoveVehicle(KexActorHandle actor)
{
    return FAvailable && actor && RemoveKexVehicle(actor);
}

void TKexPhysicsManager::UpdateVehicle(KexActorHandle actor)
{
    if (FAvailable && actor)
        UpdateKexVehicle(actor);
}

void TKexPhysicsManager::SetVehicleProperties(KexActorHandle actor,
                                              const KexCreateVehicleProperties& properties)
{
    if (FAvailable && actor)
        SetKexVehicleProperties(actor, &properties);
}

bool TKexPhysicsManager::Step(float dt)
{
    return FAvailable && PerformKexPhysics(dt);
}

// A stored tick of 0 means none yet, so the first call returns 0; a tick of 0 is stored as 1 to
// keep that meaning. Example: last 4294967000 and now 296 give 592 ms, 0.592 s. Without an
// injected Clock, the steady clock is used.
float TKexPhysicsManager::ElapsedSeconds()
{
    const uint32_t now = Clock ? Clock() : MonotonicMilliseconds();
    if (FLastTick == 0)
    {
        FLastTick = now ? now : 1;
        return 0.0f;
    }
    const float seconds = float(uint32_t(now - FLastTick)) / 1000.0f;
    FLastTick = now ? now : 1;
    return seconds;
}

// --- the scene's bodies ---

void TKexPhysicsManager::ReleaseActor(TSceneActor& a)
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
        ReleaseActor(actor);
    FSceneActors.clear();
    ReleaseStadium();
}

// Bodies whose creation failed have no record and are skipped. The others have their start pose
// written into the record before the bridge resets them.
void TKexPhysicsManager::ResetSceneBodies()
{
    for (auto& [id, a] : FSceneActors)
    {
        const auto record = FRecords.find(a.Actor);
        if (record == FRecords.end())
            continue;
        record->second->Pose = a.StartPose;
        ResetObject(a.Actor);
    }
}

void TKexPhysicsManager::ReleaseStadium()
{
    for (TSceneActor& a : FStadiumActors)
        ReleaseActor(a);
    FStadiumActors.clear();
    FStadiumSeen = nullptr;
}

// A change of stadium file or offset, compared exactly, rebuilds every stadium body; a null
// stadium leaves none.
void TKexPhysicsManager::SyncStadium(const THOVScene& scene)
{
    const THovStadiumFile* stadium = scene.Stadium();
    const TVector3f offset = scene.StadiumOffset();
    if (stadium == FStadiumSeen && offset.x == FStadiumOffsetSeen.x &&
        offset.y == FStadiumOffsetSeen.y && offset.z == FStadiumOffsetSeen.z)
        return;
    ReleaseStadium();
    FStadiumSeen = stadium;
    FStadiumOffsetSeen = offset;
    if (!stadium)
        return;
    for (int i = 0; i < stadium->CollisionCount(); ++i)
    {
        const TStadiumCollision& c = *stadium->Collision(i);
        TSceneActor a;
        a.Mesh = LoadCollisionMesh(c.Col, 5);
        if (a.Mesh)
        {
            TKexPhysicsBody body;
            body.Mesh = a.Mesh;
            body.Shape = MeshIsConvex(a.Mesh) ? TKexBodyShape::Convex : TKexBodyShape::Mesh;
            // Rows are right (up x look), up, look and position with the offset added, in the same
            // row layout MatrixToPose reads.
            const TVector3f up = Normalised(c.UpVector), look = Normalised(c.LookVector);
            const TVector3f right = VectorCross(up, look);
            const TVector3f at = c.Position + offset;
            body.World = TMatrix4f::Identity();
            const TVector3f rows[4] = {right, up, look, at};
            for (int r = 0; r < 4; ++r)
            {
                body.World.m[r][0] = rows[r].x;
                body.World.m[r][1] = rows[r].y;
                body.World.m[r][2] = rows[r].z;
            }
            a.Actor = CreateSceneObject(body);
        }
        Log("Collision " + c.Col + (a.Actor ? " using Mesh." : " failed."));
        // Failed collisions are kept too, so the list has one entry per stadium collision.
        FStadiumActors.push_back(a);
    }
}

void* TKexPhysicsManager::ActorOf(uint32_t objectId) const
{
    const auto it = FSceneActors.find(objectId);
    return it == FSceneActors.end() ? nullptr : it->second.Actor;
}

const PhysXObjectSharedData* TKexPhysicsManager::RecordOf(uint32_t objectId) const
{
    const auto it = FSceneActors.find(objectId);
    if (it == FSceneActors.end() || !it->second.Actor)
        return nullptr;
    return RecordOfBody(it->second.Actor);
}

// Objects wanting collision are marked present and rebuilt only when new or when their version
// changes. A failed build keeps the new version, so it is not retried until the object changes
// again. The stadium is synced next, and last, entries whose id was not present are released.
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
        ReleaseActor(a);
        a.Version = o.Version;
        TKexPhysicsBody body = o.PhysicsBody;
        if (!body.CollisionFile.empty())
        {
            // Dynamic bodies are convex hulls; static ones keep every triangle.
            a.Mesh = LoadCollisionMesh(body.CollisionFile, body.Dynamic ? 3 : 5);
            if (a.Mesh)
            {
                body.Mesh = a.Mesh;
                body.Shape = MeshIsConvex(a.Mesh) ? TKexBodyShape::Convex : TKexBodyShape::Mesh;
                // The offset is taken relative to the centre the collision file recorded when
                // read.
                body.CentreOffset = body.CentreOffset - MeshCentre(a.Mesh);
            }
        }
        const std::string prefix = "Collision " + o.Name;
        a.Actor = CreateSceneObject(body);
        // The start pose is the record's pose right after creation, with any scale stripped;
        // ResetSceneBodies restores it.
        if (const PhysXObjectSharedData* record = RecordOfBody(a.Actor))
            a.StartPose = record->Pose;
        if (!a.Actor)
        {
            Log(prefix + " failed.");
            continue;
        }
        const char* shape = body.Shape == TKexBodyShape::BBox     ? " using BBox."
                            : body.Shape == TKexBodyShape::Convex ? " using Convex."
                            : body.Shape == TKexBodyShape::Mesh   ? " using Mesh."
                                                                  : " unknown shape.";
        Log(prefix + shape);
    }
    SyncStadium(scene);
    for (auto it = FSceneActors.begin(); it != FSceneActors.end();)
        if (present.count(it->first))
            ++it;
        else
        {
            ReleaseActor(it->second);
            it = FSceneActors.erase(it);
        }
}
