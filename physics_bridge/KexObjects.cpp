// Actors with one shape: scene objects, trigger volumes and the vehicle chassis.
#include "KexBridge.h"

#include <cmath>

using namespace kex;

namespace
{
constexpr float kPi = 3.14159265358979f;

bool Positive(float v)
{
    return std::isfinite(v) && v > 0;
}

// The damping the engine applies per second for a rate given as 1/s.
btScalar DampingFactor(float rate)
{
    // A rate that is not finite, or is zero or less, gives no damping rather than a negative or
    // undefined factor.
    if (!std::isfinite(rate) || rate <= 0)
        return 0;
    // The engine scales angular velocity by (1 - factor) raised to the step length, so this factor
    // gives e^(-rate·dt) per step. For example, rate 0.05 gives a factor of about 0.0488.
    return btScalar(1.0 - std::exp(-double(rate)));
}
} // namespace

namespace kex
{
// Builds the actor and its body but adds neither to the world and sets no pose; the caller does
// both. Returns null with the bridge closed, for a bad size, for an unknown or mismatched mesh,
// for an unsupported type or for a non-finite position.
std::unique_ptr<TActor> CreateShapeActor(const KexCreateShapeProperties& s,
                                         const KexCreateActorProperties& a)
{
    TBridge* b = Bridge();
    if (!b)
        return nullptr;
    auto actor = std::make_unique<TActor>();
    btCollisionShape* shape = nullptr;
    float volume = 0;
    btVector3 meshCentre(0, 0, 0);
    switch (s.Type)
    {
    case KexShapeBall:
        if (!Positive(s.Size.x))
            return nullptr;
        actor->OwnShape = std::make_unique<btSphereShape>(s.Size.x);
        // Size.x is the radius; radius 1 gives a volume of about 4.19.
        volume = 4.0f / 3.0f * kPi * s.Size.x * s.Size.x * s.Size.x;
        break;
    case KexShapeCube:
        if (!Positive(s.Size.x) || !Positive(s.Size.y) || !Positive(s.Size.z))
            return nullptr;
        actor->OwnShape = std::make_unique<btBoxShape>(ToVector(s.Size));
        // Size holds half extents, so half extents 0.5, 1 and 2 give a volume of 8.
        volume = 8 * s.Size.x * s.Size.y * s.Size.z;
        break;
    case KexShapeTube:
        // A half height of 0 is allowed and leaves a sphere; the >= test also rejects NaN.
        if (!Positive(s.Size.x) || !(s.Size.y >= 0) || !std::isfinite(s.Size.y))
            return nullptr;
        actor->OwnShape = std::make_unique<btCapsuleShape>(s.Size.x, 2 * s.Size.y);
        // A cylinder of length 2·Size.y plus one whole sphere. Radius 1 and half height 1 give
        // π·(2 + 4/3), about 10.47.
        volume = kPi * s.Size.x * s.Size.x * (2 * s.Size.y + 4.0f / 3.0f * s.Size.x);
        break;
    case KexShapeConvexMesh:
    case KexShapeTriangleMesh:
    {
        actor->Mesh = b->FindMesh(s.Mesh);
        // The mesh must be known, and its convexness must match the requested type.
        if (!actor->Mesh || actor->Mesh->Convex != (s.Type == KexShapeConvexMesh))
            return nullptr;
        shape = actor->Mesh->Shape.get();
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 e = hi - lo;
        // The volume is taken from the mesh's bounding box, which is never smaller than the mesh
        // itself.
        volume = float(e.x() * e.y() * e.z());
        meshCentre = actor->Mesh->Centre;
        break;
    }
    default: // wheels are made only on a vehicle
        return nullptr;
    }
    if (!shape)
        shape = actor->OwnShape.get();
    if (!IsFinite(s.Position))
        return nullptr;

    // Triangle meshes cannot move; such an actor stays static.
    actor->Dynamic = a.Dynamic && Positive(a.Density) && s.Type != KexShapeTriangleMesh;
    actor->Material = b->MaterialOrDefault(s.Material);
    actor->ShapePosition = ToVector(s.Position);
    // ComOffset is where the body's origin sits in the actor's frame. For primitives it equals
    // ShapePosition; dynamic meshes move it further by the mesh centre, which becomes the centre
    // of mass.
    actor->ComOffset = actor->ShapePosition + (actor->Dynamic ? meshCentre : btVector3(0, 0, 0));

    float mass = 0;
    if (actor->Dynamic)
    {
        // A convex mesh may give its mass directly; otherwise mass is density times volume, and 1
        // is used when that product is not positive.
        mass = s.Type == KexShapeConvexMesh && Positive(s.Mass) ? s.Mass : a.Density * volume;
        if (!Positive(mass))
            mass = 1;
    }
    actor->ShapeMass = mass;

    btCollisionShape* bodyShape = shape;
    // Only a dynamic mesh with a nonzero centre leaves the shape off the body's origin; the
    // compound then holds the shape at minus that centre.
    if (actor->Dynamic && (actor->ShapePosition - actor->ComOffset).length2() > 0)
    {
        actor->Compound = std::make_unique<btCompoundShape>(false, 1);
        actor->Compound->addChildShape(
            btTransform(btMatrix3x3::getIdentity(), actor->ShapePosition - actor->ComOffset),
            shape);
        bodyShape = actor->Compound.get();
    }
    btVector3 inertia(0, 0, 0);
    // Static actors keep zero mass and inertia, which makes the engine treat the body as static.
    if (actor->Dynamic)
        shape->calculateLocalInertia(mass, inertia);
    // No motion state is given; the world transform is set afterwards through SetPose.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, bodyShape, inertia);
    info.m_angularDamping = DampingFactor(a.AngularDamping);
    info.m_friction = actor->Material->Props.StaticFriction;
    info.m_restitution = actor->Material->Props.Restitution;
    auto body = std::make_unique<btRigidBody>(info);
    // Contact callbacks find the material through this pointer; the actor's shared Material keeps
    // it alive.
    body->setUserPointer(actor->Material.get());
    if (a.Trigger)
        body->setCollisionFlags(body->getCollisionFlags() |
                                btCollisionObject::CF_NO_CONTACT_RESPONSE);
    actor->Body = std::move(body);
    return actor;
}

// Makes the body of a chassis carry its shape through a compound, so that the centre of mass
// can move later without moving the shape.
void UseCompound(TActor& actor)
{
    // Actors that already have a compound, and static actors, are left as they are.
    if (actor.Compound || !actor.Dynamic)
        return;
    btCollisionShape* shape = actor.Mesh ? actor.Mesh->Shape.get() : actor.OwnShape.get();
    actor.Compound = std::make_unique<btCompoundShape>(false, 1);
    actor.Compound->addChildShape(
        btTransform(btMatrix3x3::getIdentity(), actor.ShapePosition - actor.ComOffset), shape);
    // Only the collision shape changes; the body's mass and inertia stay as they were.
    actor.Body->setCollisionShape(actor.Compound.get());
}
} // namespace kex

extern "C" KEXPHYSICS_API bool CreateKexObject(const KexCreateObjectProperties* p)
{
    TBridge* b = Bridge();
    if (!b)
        return false;
    std::unique_ptr<TActor> actor;
    // The description, its shared record and the record's pose are all checked before anything is
    // built.
    if (p && p->Shared && IsFinite(p->Shared->Pose))
        actor = CreateShapeActor(p->Shape, p->Actor);
    if (!actor)
    {
        Report("Object failed!");
        return false;
    }
    PhysXObjectSharedData* rec = p->Shared;
    actor->Record = rec;
    // The pose is set only after CreateShapeActor has fixed ComOffset, because SetPose needs it.
    actor->SetPose(ToTransform(rec->Pose));
    // The handle is the actor's address; later calls check it against the bridge's set before
    // casting it.
    rec->Actor = reinterpret_cast<KexActorHandle>(actor.get());
    b->AddActor(std::move(actor));
    return true;
}

extern "C" KEXPHYSICS_API void ResetKexObject(KexActorHandle handle)
{
    TBridge* b = Bridge();
    // The handle is looked up before the cast, so a stale handle does nothing.
    if (!b || !b->HasActor(handle))
        return;
    TActor* actor = reinterpret_cast<TActor*>(handle);
    if (!actor->Record)
        return;
    const KexPose& pose = static_cast<const PhysXObjectSharedData*>(actor->Record)->Pose;
    if (!IsFinite(pose))
    {
        Report("ResetKexObject(): Invalid pose");
        return;
    }
    actor->SetPose(ToTransform(pose));
    if (actor->Dynamic)
    {
        btRigidBody* body = actor->Rigid();
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        body->clearForces();
        // The body is woken, so that a sleeping body takes part in the next step.
        body->activate(true);
    }
    // Cached pairs from the old place are dropped, so no contacts carry over.
    b->World->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
        actor->Body->getBroadphaseHandle(), b->World->getDispatcher());
    // The bounding box is refreshed now, so the broadphase sees the new place before the next
    // step.
    b->World->updateSingleAabb(actor->Body.get());
}

extern "C" KEXPHYSICS_API bool RemoveKexObject(KexActorHandle handle)
{
    TBridge* b = Bridge();
    if (!b || !b->HasActor(handle))
        return false;
    // This also removes every joint attached to the actor's body.
    b->RemoveActor(reinterpret_cast<TActor*>(handle));
    return true;
}
