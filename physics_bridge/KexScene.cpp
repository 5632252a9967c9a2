// The scene as a whole: start and stop of the engine, scene properties, the step with its
// refresh of the shared records, and the bookkeeping of actors.
#include "KexBridge.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace kex
{
namespace
{
// This is the single open scene. Every entry point checks it for null, which stands for a closed
// bridge.
std::unique_ptr<TBridge> GBridge;

constexpr float kFixedStep = 1.0f / 60.0f;
// Each call runs at most 8 fixed steps of 1/60 s. Time beyond about 0.133 s per call is dropped by
// the engine.
constexpr int kMaxSubSteps = 8;

bool ValidSceneProperties(const KexSceneProperties& p)
{
    // Scale must be positive because other values are divided by it. The remaining values only
    // need to be finite, so negative values are accepted.
    return std::isfinite(p.Scale) && p.Scale > 0 && std::isfinite(p.Gravity) &&
           std::isfinite(p.Restitution) && std::isfinite(p.StaticFriction) &&
           std::isfinite(p.DynamicFriction) && std::isfinite(p.Bounce) &&
           std::isfinite(p.MaxAngularVelocity);
}

float Combine(float a, float b, uint32_t modeA, uint32_t modeB)
{
    // The stronger mode wins: average < minimum < multiply < maximum.
    switch (std::min<uint32_t>(std::max(modeA, modeB), 3))
    {
    case 1:
        return std::min(a, b);
    case 2:
        return a * b;
    case 3:
        return std::max(a, b);
    default:
        return 0.5f * (a + b);
    }
}

btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    const KexMaterialProperties& ma = MaterialOf(a).Props;
    const KexMaterialProperties& mb = MaterialOf(b).Props;
    // If either material is a tyre, the contact gets no friction at all.
    if ((ma.Flags | mb.Flags) & KEX_MATERIAL_TYRE)
        return 0;
    const float f =
        Combine(ma.StaticFriction, mb.StaticFriction, ma.FrictionCombine, mb.FrictionCombine);
    // A NaN or negative result becomes 0.
    return std::isfinite(f) ? std::max(0.0f, f) : 0.0f;
}

btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    const KexMaterialProperties& ma = MaterialOf(a).Props;
    const KexMaterialProperties& mb = MaterialOf(b).Props;
    const float r =
        Combine(ma.Restitution, mb.Restitution, ma.RestitutionCombine, mb.RestitutionCombine);
    // The result is held to the range 0..1, and NaN becomes 0.
    return std::isfinite(r) ? std::clamp(r, 0.0f, 1.0f) : 0.0f;
}

// Registered to run before every fixed step with that step's length, so wheel forces are applied
// once per step.
void PreTick(btDynamicsWorld* world, btScalar step)
{
    TBridge* bridge = static_cast<TBridge*>(world->getWorldUserInfo());
    for (const std::unique_ptr<TActor>& actor : bridge->Actors)
        if (actor->Kind == TActorKind::Vehicle && actor->Dynamic)
            ApplyWheelForces(*bridge, *actor, float(step));
}

// Runs after every fixed step. Each angular velocity above the limit is scaled down to the limit
// with its axis kept; a speed of 20 under a limit of 10 is halved. A limit of zero or less, or
// NaN, turns the clamp off.
void PostTick(btDynamicsWorld* world, btScalar)
{
    TBridge* bridge = static_cast<TBridge*>(world->getWorldUserInfo());
    const btScalar limit = bridge->MaxAngularVelocity;
    if (!(limit > 0))
        return;
    for (const std::unique_ptr<TActor>& actor : bridge->Actors)
    {
        if (!actor->Dynamic)
            continue;
        btRigidBody* body = actor->Rigid();
        const btVector3 w = body->getAngularVelocity();
        const btScalar len = w.length();
        if (len > limit)
            body->setAngularVelocity(w * (limit / len));
    }
}

void ApplyMaterialZero(TBridge& bridge, const KexSceneProperties& p)
{
    // The default material takes the scene's restitution and frictions.
    KexMaterialProperties& m = bridge.DefaultMaterial->Props;
    m.Restitution = p.Restitution;
    m.StaticFriction = p.StaticFriction;
    m.DynamicFriction = p.DynamicFriction;
}

// Engine parameters that follow from the properties. Init and later changes apply the same
// values, so re-applying unchanged properties leaves the simulation as it was.
void ApplyEngineParameters(TBridge& bridge, const KexSceneProperties& p)
{
    const float s = p.Scale;
    // Both values shrink as Scale grows; Scale 2 gives 0.0125 and 0.075.
    bridge.SkinWidth = 0.025f / s;
    bridge.SleepLinearVelocity = 0.15f / s;
    bridge.World->getSolverInfo().m_restitutionVelocityThreshold = std::fabs(p.Bounce);
    // A positive Gravity pulls towards -Y.
    bridge.World->setGravity(btVector3(0, -p.Gravity, 0));
    // The world's setGravity reaches only awake bodies, so every dynamic body, sleeping ones
    // included, is given gravity and sleep threshold directly.
    for (const std::unique_ptr<TActor>& actor : bridge.Actors)
        if (actor->Dynamic)
            bridge.ApplyBodySettings(*actor->Rigid());
    ApplyMaterialZero(bridge, p);
}
} // namespace

TBridge* Bridge()
{
    return GBridge.get();
}

void SetBridge(std::unique_ptr<TBridge> bridge)
{
    GBridge = std::move(bridge);
}

btTransform TActor::Pose() const
{
    // The body's origin lies ComOffset away from the actor's origin. With offset (0,1,0), no
    // rotation and the body at (5,1,0), the pose is at (5,0,0).
    const btTransform& t = Body->getWorldTransform();
    return btTransform(t.getBasis(), t.getOrigin() - t.getBasis() * ComOffset);
}

void TActor::SetPose(const btTransform& pose)
{
    // This is the inverse of Pose(), so SetPose(Pose()) leaves the body where it is.
    const btTransform body(pose.getBasis(), pose.getOrigin() + pose.getBasis() * ComOffset);
    Body->setWorldTransform(body);
    if (Dynamic)
    {
        // The interpolation transform is set as well, so the rendered pose does not blend from the
        // old place.
        Rigid()->setInterpolationWorldTransform(body);
        if (Rigid()->getMotionState())
            Rigid()->getMotionState()->setWorldTransform(body);
    }
}

void TActor::SetComOffset(const btVector3& offset)
{
    // Without a compound the shape is fixed to the body's origin, so the offset cannot change.
    if (!Compound)
        return;
    // The actor's pose is read first and set again afterwards, so the shape stays put in the world
    // while the body's origin moves.
    const btTransform pose = Pose();
    ComOffset = offset;
    Compound->updateChildTransform(
        0, btTransform(btMatrix3x3::getIdentity(), ShapePosition - ComOffset));
    SetPose(pose);
}

// Materials are found by address with a linear search; null is returned when none matches.
TMaterial* TBridge::FindMaterial(const void* handle) const
{
    for (const std::shared_ptr<TMaterial>& m : Materials)
        if (m.get() == handle)
            return m.get();
    return nullptr;
}

const std::shared_ptr<TMaterial>& TBridge::MaterialOrDefault(KexMaterialHandle handle) const
{
    for (const std::shared_ptr<TMaterial>& m : Materials)
        if (m.get() == static_cast<const void*>(handle))
            return m;
    // A null handle quietly falls back to the default material; only an unknown non-null handle is
    // reported.
    if (handle)
        Report("Unknown material handle: material 0 used");
    return DefaultMaterial;
}

std::shared_ptr<TMaterial> TBridge::MaterialByIndex(int32_t index) const
{
    for (const std::shared_ptr<TMaterial>& m : Materials)
        if (m->Index == index)
            return m;
    // An unknown index also falls back to the default material, with no message.
    return DefaultMaterial;
}

std::shared_ptr<TMesh> TBridge::FindMesh(const void* handle) const
{
    for (const std::shared_ptr<TMesh>& m : Meshes)
        if (m.get() == handle)
            return m;
    return nullptr;
}

void TBridge::ApplyBodySettings(btRigidBody& body) const
{
    body.setGravity(World->getGravity());
    // The angular threshold keeps the value the body already has.
    body.setSleepingThresholds(SleepLinearVelocity, body.getAngularSleepingThreshold());
}

void TBridge::AddActor(std::unique_ptr<TActor> actor)
{
    if (actor->Dynamic)
    {
        World->addRigidBody(actor->Rigid());
        ApplyBodySettings(*actor->Rigid());
    }
    else
    {
        // Static objects collide with everything except other static objects.
        World->addCollisionObject(actor->Body.get(), btBroadphaseProxy::StaticFilter,
                                  btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        // A static object sleeps for good, so that the bodies asleep on it cost nothing: the
        // engine only tests a pair when one of the two is awake.
        actor->Body->setActivationState(ISLAND_SLEEPING);
    }
    // ActorSet lets handles be checked without scanning Actors.
    ActorSet.insert(actor.get());
    Actors.push_back(std::move(actor));
}

void TBridge::RemoveJoints(const btCollisionObject* body)
{
    // A null body matches every joint, so RemoveJoints(nullptr) removes them all.
    auto joined = [body](const std::unique_ptr<btTypedConstraint>& j)
    { return !body || &j->getRigidBodyA() == body || &j->getRigidBodyB() == body; };
    for (const std::unique_ptr<btTypedConstraint>& j : Joints)
        if (joined(j))
            World->removeConstraint(j.get());
    Joints.erase(std::remove_if(Joints.begin(), Joints.end(), joined), Joints.end());
}

void TBridge::RemoveActor(TActor* actor)
{
    // Joints come out first because they refer to this body.
    RemoveJoints(actor->Body.get());
    if (actor->Dynamic)
        World->removeRigidBody(actor->Rigid());
    else
        World->removeCollisionObject(actor->Body.get());
    ActorSet.erase(actor);
    auto it = std::find_if(Actors.begin(), Actors.end(),
                           [actor](const std::unique_ptr<TActor>& a) { return a.get() == actor; });
    // Erasing destroys the actor, so the pointer passed in must not be used after this call.
    if (it != Actors.end())
        Actors.erase(it);
}

const TMaterial& MaterialOf(const btCollisionObject* object)
{
    // The fallback for when no scene is open, so callers always get a material.
    static const TMaterial kNone;
    if (object && object->getUserPointer())
        return *static_cast<const TMaterial*>(object->getUserPointer());
    if (GBridge)
        return *GBridge->DefaultMaterial;
    return kNone;
}
} // namespace kex

using namespace kex;

extern "C" KEXPHYSICS_API bool InitKexPhysics(const KexSceneProperties* properties)
{
    // The sink is set first, so even the messages about a failed start reach the caller.
    SetDebugSink(properties ? properties->DebugSink : nullptr);
    Report("Messages working?");
    if (GBridge)
    {
        // A second start replaces the open scene; nothing of the old one survives.
        Report("InitKexPhysics(): physics already running, restarting");
        CloseKexPhysics();
        SetDebugSink(properties ? properties->DebugSink : nullptr);
    }
    // After a restart, invalid properties leave no scene open at all.
    if (!properties || !ValidSceneProperties(*properties))
    {
        Report("InitKexPhysics(): Invalid scene properties");
        return false;
    }

    auto bridge = std::make_unique<TBridge>();
    bridge->Props = *properties;
    bridge->Config = std::make_unique<btDefaultCollisionConfiguration>();
    bridge->Dispatcher = std::make_unique<btCollisionDispatcher>(bridge->Config.get());
    bridge->Broadphase = std::make_unique<btDbvtBroadphase>();
    bridge->Solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    bridge->World = std::make_unique<btDiscreteDynamicsWorld>(
        bridge->Dispatcher.get(), bridge->Broadphase.get(), bridge->Solver.get(),
        bridge->Config.get());
    // The true flag makes PreTick the pre-step callback; the false flag on the next line makes
    // PostTick the post-step callback.
    bridge->World->setInternalTickCallback(PreTick, bridge.get(), true);
    bridge->World->setInternalTickCallback(PostTick, bridge.get(), false);
    bridge->World->getSolverInfo().m_splitImpulse = true;
    bridge->MaxAngularVelocity = properties->MaxAngularVelocity;
    if (properties->RemoteDebug)
        Report("InitKexPhysics(): no remote debugger on this platform");
    // This works on the new bridge directly, because GBridge is not yet set.
    ApplyEngineParameters(*bridge, *properties);

    // These are process-wide engine hooks; they are restored in CloseKexPhysics.
    gCalculateCombinedFrictionCallback = CombinedFriction;
    gCalculateCombinedRestitutionCallback = CombinedRestitution;
    GBridge = std::move(bridge);
    return true;
}

extern "C" KEXPHYSICS_API void CloseKexPhysics(void)
{
    if (!GBridge)
        return;
    TBridge& b = *GBridge;
    // Terrain goes first, then each actor through RemoveActor, so joints and world entries are
    // undone while the world still exists.
    ReleaseKexTerrain();
    while (!b.Actors.empty())
        b.RemoveActor(b.Actors.front().get());
    // Meshes and materials are cleared only after the actors that share them are gone.
    b.Meshes.clear();
    b.Materials.clear();
    GBridge.reset();
    // The engine's own rules again, so nothing in it points into this library any more.
    gCalculateCombinedFrictionCallback = &btManifoldResult::calculateCombinedFriction;
    gCalculateCombinedRestitutionCallback = &btManifoldResult::calculateCombinedRestitution;
}

extern "C" KEXPHYSICS_API void SetKexSceneProperties(const KexSceneProperties* properties)
{
    if (!GBridge || !properties)
        return;
    if (!ValidSceneProperties(*properties))
    {
        Report("SetKexSceneProperties(): Invalid scene properties");
        return;
    }
    // The maximum angular velocity and the remote debugger are start-up settings.
    const float maxAngular = GBridge->Props.MaxAngularVelocity;
    GBridge->Props = *properties;
    GBridge->Props.MaxAngularVelocity = maxAngular;
    SetDebugSink(properties->DebugSink);
    ApplyEngineParameters(*GBridge, *properties);
}

extern "C" KEXPHYSICS_API bool PerformKexPhysics(float dt)
{
    if (!GBridge)
        return false;
    TBridge& b = *GBridge;
    if (!std::isfinite(dt) || dt < 0)
    {
        Report("PerformKexPhysics() failed!");
        return false;
    }
    // A dt of 0 is accepted; with no whole fixed step due, the engine moves nothing.
    b.LastDelta = dt;
    try
    {
        b.World->stepSimulation(dt, kMaxSubSteps, kFixedStep);
        for (const std::unique_ptr<TActor>& actor : b.Actors)
        {
            // Only awake dynamic actors that have a record are refreshed; sleeping ones keep the
            // last pose they wrote.
            if (!actor->Dynamic || !actor->Body->isActive() || !actor->Record)
                continue;
            // Every record begins with an int32 type tag, which decides how it is refreshed.
            const int32_t type = *static_cast<const int32_t*>(actor->Record);
            if (type == KexRecordVehicle)
            {
                if (actor->Kind == TActorKind::Vehicle)
                    RefreshVehicleRecord(b, *actor, dt);
                else
                    Report("dll.UpdateVehicleSharedData(): Invalid vehicle for update shared "
                           "data!");
            }
            else if (type == KexRecordObject)
            {
                // The vehicle record has the same head, so this is safe for either kind.
                auto* rec = static_cast<PhysXObjectSharedData*>(actor->Record);
                rec->Pose = ToPose(actor->Pose());
                // Updated marks a record that this step has rewritten.
                rec->Updated = 1;
            }
            else
                Report("Processing unknown actor type: actor[0x%" PRIxPTR "], Type[0x%x]",
                       reinterpret_cast<uintptr_t>(actor.get()), unsigned(type));
        }
    }
    catch (...)
    {
        // An exception thrown during the step or the refresh is reported and turns into a false
        // result.
        Report("PerformKexPhysics() failed!");
        return false;
    }
    return true;
}
