// Rag dolls: fifteen parts (spheres, capsules and boxes) held together by fourteen joints, and
// the read-only view of their parts for tests.
#include "KexBridge.h"
#include "KexInspect.h"

#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace kex;

namespace
{
constexpr int kParts = 15;
constexpr float kPi = 3.14159265358979f;

// Larger numbers than these describe no sensible scene and overflow the engine's sums.
constexpr float kMaxCoordinate = 1e6f;
constexpr float kMaxSize = 1e4f;
constexpr float kMaxDensity = 1e6f;

// The order in which the parts are made: the trunk, then each limb from the trunk outwards.
constexpr std::array<int, kParts> kCreationOrder = {0, 1, 2,  3,  5,  7,  4, 6,
                                                    8, 9, 11, 13, 10, 12, 14};

enum class TPartShape
{
    Sphere,
    Capsule,
    Box,
};

TPartShape ShapeOf(int part)
{
    switch (part)
    {
    case 0:
    case 1:
    case 2:
        return TPartShape::Sphere;
    case 7:
    case 8:
    case 13:
    case 14:
        return TPartShape::Box;
    default:
        return TPartShape::Capsule;
    }
}

struct TJointDesc
{
    bool Hinge;
    int First;
    int Second;
};

// Neck, shoulders, waist and hips turn freely within limits; elbows, wrists, knees and ankles
// are hinges.
constexpr std::array<TJointDesc, 14> kJoints = {{{false, 0, 1},
                                                 {false, 3, 1},
                                                 {false, 4, 1},
                                                 {false, 1, 2},
                                                 {false, 9, 2},
                                                 {false, 10, 2},
                                                 {true, 5, 3},
                                                 {true, 6, 4},
                                                 {true, 7, 5},
                                                 {true, 8, 6},
                                                 {true, 11, 9},
                                                 {true, 12, 10},
                                                 {true, 13, 11},
                                                 {true, 14, 12}}};

// Limits of the turning joints (radians) and the solver's response at them: the limit takes hold
// from 90% of the span, corrects 30% of an overshoot per step and fully resists velocities that
// would carry a part past it. These are the engine's recommended values; a limit's bounce and
// hardness as other engines set them have no counterpart here.
constexpr float kSwingLimit = 0.25f * kPi;
constexpr float kTwistLimit = 0.025f * kPi;
constexpr float kLimitSoftness = 0.9f;
constexpr float kLimitBias = 0.3f;
constexpr float kLimitRelaxation = 1.0f;

// A part as the engine will hold it, worked out from the description before anything is made.
struct TPartGeometry
{
    TPartShape Shape = TPartShape::Sphere;
    btMatrix3x3 Rotation = btMatrix3x3::getIdentity();
    btVector3 Position{0, 0, 0}; // the actor's origin: the shape's lowest point before rotation
    btVector3 Raise{0, 0, 0};    // the shape's centre in the actor's frame
    // The part seen as a capsule in the world: the segment Core0..Core1 swept by CoreRadius. A
    // sphere's segment is its centre; a box's runs along its longest axis, its radius being the
    // smaller of the other two half extents.
    btVector3 Core0{0, 0, 0};
    btVector3 Core1{0, 0, 0};
    btScalar CoreRadius = 0;
};

bool Finite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

bool SaneSize(float v)
{
    return v > 0 && v <= kMaxSize;
}

// A rotation within rounding: orthonormal rows, right-handed.
bool IsRotation(const btMatrix3x3& m)
{
    const btMatrix3x3 p = m * m.transpose();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(p[r][c] - (r == c ? 1 : 0)) > 1e-2)
                return false;
    return m.determinant() > 0;
}

// Checks one part of the description; on success fills its geometry. The message names the
// first fault.
bool ReadPart(const KexRagDollPart& p, int part, TPartGeometry& g, const char*& fault)
{
    if (!Finite(&p.Orientation[0][0], 9) || !IsFinite(p.Position) || !IsFinite(p.Size))
    {
        fault = "a number that is not finite";
        return false;
    }
    if (std::fabs(p.Position.x) > kMaxCoordinate || std::fabs(p.Position.y) > kMaxCoordinate ||
        std::fabs(p.Position.z) > kMaxCoordinate)
    {
        fault = "a position out of range";
        return false;
    }
    g.Shape = ShapeOf(part);
    g.Position = ToVector(p.Position);
    const KexVec3& s = p.Size;
    switch (g.Shape)
    {
    case TPartShape::Sphere:
        if (!SaneSize(s.x))
        {
            fault = "an invalid size";
            return false;
        }
        g.Raise = btVector3(0, s.x, 0);
        break;
    case TPartShape::Capsule:
        if (!SaneSize(s.x) || !SaneSize(s.y))
        {
            fault = "an invalid size";
            return false;
        }
        g.Raise = btVector3(0, s.x + 0.5f * s.y, 0);
        break;
    case TPartShape::Box:
        if (!SaneSize(s.x) || !SaneSize(s.y) || !SaneSize(s.z))
        {
            fault = "an invalid size";
            return false;
        }
        g.Raise = btVector3(0, s.y, 0);
        break;
    }
    if (g.Shape != TPartShape::Sphere)
    {
        const float(&m)[3][3] = p.Orientation;
        const btMatrix3x3 r(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1],
                            m[2][2]);
        if (!IsRotation(r))
        {
            fault = "an orientation that is not a rotation";
            return false;
        }
        // Rounding of the record's matrix is taken out, so the engine gets an exact rotation.
        btQuaternion q;
        r.getRotation(q);
        g.Rotation.setRotation(q.normalized());
    }

    const btVector3 centre = g.Position + g.Rotation * g.Raise;
    btVector3 half(0, 0, 0);
    switch (g.Shape)
    {
    case TPartShape::Sphere:
        g.CoreRadius = s.x;
        break;
    case TPartShape::Capsule:
        half = g.Rotation.getColumn(1) * (0.5f * s.y);
        g.CoreRadius = s.x;
        break;
    case TPartShape::Box:
    {
        const btVector3 e(s.x, s.y, s.z);
        const int axis = e.maxAxis();
        const btScalar radius = std::min(e[(axis + 1) % 3], e[(axis + 2) % 3]);
        half = g.Rotation.getColumn(axis) * (e[axis] - radius);
        g.CoreRadius = radius;
        break;
    }
    }
    g.Core0 = centre - half;
    g.Core1 = centre + half;
    return true;
}

// The closest points of two segments a0..a1 and b0..b1.
void ClosestPoints(const btVector3& a0, const btVector3& a1, const btVector3& b0,
                   const btVector3& b1, btVector3& pa, btVector3& pb)
{
    const btVector3 d1 = a1 - a0, d2 = b1 - b0, r = a0 - b0;
    const btScalar a = d1.length2(), e = d2.length2(), f = d2.dot(r);
    btScalar s = 0, t = 0;
    if (a <= SIMD_EPSILON && e <= SIMD_EPSILON)
    {
        pa = a0;
        pb = b0;
        return;
    }
    if (a <= SIMD_EPSILON)
        t = btClamped(f / e, btScalar(0), btScalar(1));
    else
    {
        const btScalar c = d1.dot(r);
        if (e <= SIMD_EPSILON)
            s = btClamped(-c / a, btScalar(0), btScalar(1));
        else
        {
            const btScalar b = d1.dot(d2), denom = a * e - b * b;
            s = denom > SIMD_EPSILON * a * e
                    ? btClamped((b * f - c * e) / denom, btScalar(0), btScalar(1))
                    : 0;
            t = (b * s + f) / e;
            if (t < 0)
            {
                t = 0;
                s = btClamped(-c / a, btScalar(0), btScalar(1));
            }
            else if (t > 1)
            {
                t = 1;
                s = btClamped((b - c) / a, btScalar(0), btScalar(1));
            }
        }
    }
    pa = a0 + d1 * s;
    pb = b0 + d2 * t;
}

// Where two parts are joined: the midpoint of their closest ends. The closest points of the two
// parts' core segments are moved out by each part's radius towards the other, onto the
// surfaces facing each other, and the joint sits halfway between those surface points; parts
// that overlap are joined inside the overlap. Also gives the direction from the first part to
// the second at that place.
btVector3 JointAnchor(const TPartGeometry& a, const TPartGeometry& b, btVector3& direction)
{
    btVector3 pa, pb;
    ClosestPoints(a.Core0, a.Core1, b.Core0, b.Core1, pa, pb);
    const btVector3 gap = pb - pa;
    const btScalar d = gap.length();
    if (d <= SIMD_EPSILON)
    {
        // Cores that cross: any direction along the first part will do.
        direction = (a.Core1 - a.Core0).length2() > SIMD_EPSILON ? (a.Core1 - a.Core0).normalized()
                                                                 : a.Rotation.getColumn(1);
        return pa;
    }
    direction = gap / d;
    return btScalar(0.5) * (pa + a.CoreRadius * direction + pb - b.CoreRadius * direction);
}

std::unique_ptr<TActor> CreatePart(const KexRagDollPart& p, int part, const TPartGeometry& g,
                                   float density)
{
    KexCreateShapeProperties shape{};
    switch (g.Shape)
    {
    case TPartShape::Sphere:
        shape.Type = KexShapeBall;
        shape.Size = {p.Size.x, 0, 0};
        break;
    case TPartShape::Capsule:
        shape.Type = KexShapeTube; // its size holds the half height of the cylinder
        shape.Size = {p.Size.x, 0.5f * p.Size.y, 0};
        break;
    case TPartShape::Box:
        shape.Type = KexShapeCube;
        shape.Size = p.Size;
        break;
    }
    shape.Position = ToVec3(g.Raise);
    KexCreateActorProperties props{};
    props.AngularDamping = 0.05f;
    props.Density = density;
    props.Dynamic = density != 0;
    std::unique_ptr<TActor> actor = CreateShapeActor(shape, props);
    if (!actor)
        return nullptr;
    actor->RagDollPart = part;
    actor->SetPose(btTransform(g.Rotation, g.Position));
    if (actor->Dynamic)
    {
        // Hands and feet are thin and fall fast: a part that moves more than half its thickness
        // in one step is swept, so that it cannot pass through the ground between two steps.
        const btScalar thickness = g.Shape == TPartShape::Box
                                       ? std::min({p.Size.x, p.Size.y, p.Size.z})
                                       : btScalar(p.Size.x);
        actor->Rigid()->setCcdMotionThreshold(0.5f * thickness);
        actor->Rigid()->setCcdSweptSphereRadius(0.8f * thickness);
    }
    return actor;
}

std::unique_ptr<btTypedConstraint> CreateJoint(const TJointDesc& j, TActor& first, TActor& second,
                                               const TPartGeometry& a, const TPartGeometry& b)
{
    btVector3 direction;
    const btVector3 anchor = JointAnchor(a, b, direction);
    btRigidBody& ra = *first.Rigid();
    btRigidBody& rb = *second.Rigid();
    const btTransform toA = ra.getWorldTransform().inverse();
    const btTransform toB = rb.getWorldTransform().inverse();
    if (j.Hinge)
    {
        // The hinge turns about the first part's own X axis, across the limb's length.
        const btVector3 axis = a.Rotation.getColumn(0);
        auto hinge = std::make_unique<btHingeConstraint>(
            ra, rb, toA(anchor), toB(anchor), toA.getBasis() * axis, toB.getBasis() * axis);
        return hinge;
    }
    // The twist axis (the frame's X) runs from the first part towards the second.
    btVector3 y, z;
    btPlaneSpace1(direction, y, z);
    const btMatrix3x3 basis(direction.x(), y.x(), z.x(), direction.y(), y.y(), z.y(), direction.z(),
                            y.z(), z.z());
    const btTransform frame(basis, anchor);
    auto cone = std::make_unique<btConeTwistConstraint>(ra, rb, toA * frame, toB * frame);
    cone->setLimit(kSwingLimit, kSwingLimit, kTwistLimit, kLimitSoftness, kLimitBias,
                   kLimitRelaxation);
    return cone;
}
} // namespace

extern "C" KEXPHYSICS_API bool CreateKexRagDoll(const KexRagDollDesc* desc)
{
    TBridge* b = Bridge();
    if (!b)
    {
        Report("CreateKexRagDoll(): physics not running");
        return false;
    }
    if (!desc)
    {
        Report("CreateKexRagDoll(): no description");
        return false;
    }
    const float density = desc->Density;
    if (!std::isfinite(density) || density < 0 || density > kMaxDensity)
    {
        Report("CreateKexRagDoll(): invalid density");
        return false;
    }

    // Every part is checked before anything is made, so a bad description leaves no trace.
    std::array<TPartGeometry, kParts> geometry;
    for (int k = 0; k < kParts; ++k)
    {
        const char* fault = "";
        if (!ReadPart(desc->Parts[k], k, geometry[k], fault))
        {
            Report("CreateKexRagDoll(): part %d has %s", k, fault);
            return false;
        }
    }

    std::array<std::unique_ptr<TActor>, kParts> made;
    for (int k : kCreationOrder)
    {
        made[size_t(k)] = CreatePart(desc->Parts[k], k, geometry[size_t(k)], density);
        if (!made[size_t(k)])
        {
            Report("CreateKexRagDoll(): part %d could not be made", k);
            return false;
        }
    }
    std::array<TActor*, kParts> parts{};
    for (int k : kCreationOrder)
    {
        parts[size_t(k)] = made[size_t(k)].get();
        b->AddActor(std::move(made[size_t(k)]));
    }

    // A joint needs a body on at least one side. All parts share one density, so either every
    // joint has bodies or, with density 0, the whole doll is static and needs no joints.
    for (const TJointDesc& j : kJoints)
    {
        TActor& first = *parts[size_t(j.First)];
        TActor& second = *parts[size_t(j.Second)];
        if (!first.Dynamic && !second.Dynamic)
            continue;
        std::unique_ptr<btTypedConstraint> joint =
            CreateJoint(j, first, second, geometry[size_t(j.First)], geometry[size_t(j.Second)]);
        b->World->addConstraint(joint.get(), true); // joined parts do not collide
        b->Joints.push_back(std::move(joint));
    }
    return true;
}

extern "C" KEXPHYSICS_API int32_t KexInspectRagDollParts(KexRagDollPartState* out, int32_t capacity)
{
    TBridge* b = Bridge();
    if (!b)
        return 0;
    int32_t count = 0;
    for (const std::unique_ptr<TActor>& actor : b->Actors)
    {
        if (actor->RagDollPart < 0)
            continue;
        if (out && count < capacity)
        {
            KexRagDollPartState& s = out[count];
            s = KexRagDollPartState{};
            s.Part = actor->RagDollPart;
            s.Dynamic = actor->Dynamic;
            const btTransform pose = actor->Pose();
            s.Pose = ToPose(pose);
            s.Centre = ToVec3(pose * actor->ShapePosition);
            if (actor->Dynamic)
            {
                s.LinearVelocity = ToVec3(actor->Rigid()->getLinearVelocity());
                s.AngularVelocity = ToVec3(actor->Rigid()->getAngularVelocity());
            }
        }
        ++count;
    }
    return count;
}
