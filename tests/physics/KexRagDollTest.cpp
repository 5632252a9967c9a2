// The bridge's rag doll: a human figure that falls, lands and holds together, a static doll,
// where its shapes sit, and the descriptions it refuses.
#include "KexInspect.h"
#include "PhysicsFixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

using namespace physics_test;

namespace
{
constexpr std::array<std::array<int, 2>, 14> kJoined = {{{0, 1},
                                                         {3, 1},
                                                         {4, 1},
                                                         {1, 2},
                                                         {9, 2},
                                                         {10, 2},
                                                         {5, 3},
                                                         {6, 4},
                                                         {7, 5},
                                                         {8, 6},
                                                         {11, 9},
                                                         {12, 10},
                                                         {13, 11},
                                                         {14, 12}}};

bool IsSphere(int k)
{
    return k <= 2;
}
bool IsBox(int k)
{
    return k == 7 || k == 8 || k == 13 || k == 14;
}

// A rotation given by where it takes the X and Y axes, stored row by row.
void SetFrame(KexRagDollPart& p, KexVec3 x, KexVec3 y)
{
    const KexVec3 z = {x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
    const KexVec3 cols[3] = {x, y, z};
    for (int c = 0; c < 3; ++c)
    {
        p.Orientation[0][c] = cols[c].x;
        p.Orientation[1][c] = cols[c].y;
        p.Orientation[2][c] = cols[c].z;
    }
}

void SetPart(KexRagDollDesc& d, int k, KexVec3 position, KexVec3 size, KexVec3 x = {1, 0, 0},
             KexVec3 y = {0, 1, 0})
{
    KexRagDollPart& p = d.Parts[k];
    p.Position = position;
    p.Size = size;
    SetFrame(p, x, y);
}

// A figure lying on its back along X, head towards +X, arms spread along Z, its centre line at
// height h. Each capsule and box lies along its limb, running outwards from the trunk; the
// position of a limb part is the end nearest the trunk.
KexRagDollDesc Figure(float h, float density = 1.0f, float dx = 0)
{
    KexRagDollDesc d{};
    d.Density = density;
    SetPart(d, 0, {dx + 5.0f, h - 0.4f, 0}, {0.4f, 0, 0}); // head: centre at height h
    SetPart(d, 1, {dx + 3.9f, h - 0.6f, 0}, {0.6f, 0, 0}); // chest
    SetPart(d, 2, {dx + 2.7f, h - 0.5f, 0}, {0.5f, 0, 0}); // pelvis
    for (int side = 0; side < 2; ++side)
    {
        const float s = side == 0 ? 1.0f : -1.0f;
        const KexVec3 out = {0, 0, s};
        SetPart(d, 3 + side, {dx + 4.0f, h, 0.65f * s}, {0.2f, 0.8f, 0}, {1, 0, 0}, out);
        SetPart(d, 5 + side, {dx + 4.0f, h, 1.95f * s}, {0.18f, 0.8f, 0}, {1, 0, 0}, out);
        SetPart(d, 7 + side, {dx + 4.0f, h, 3.2f * s}, {0.15f, 0.25f, 0.05f}, {1, 0, 0}, out);
        const KexVec3 down = {-1, 0, 0}, across = {0, 0, 1};
        SetPart(d, 9 + side, {dx + 2.15f, h, 0.3f * s}, {0.25f, 1.0f, 0}, across, down);
        SetPart(d, 11 + side, {dx + 0.55f, h, 0.3f * s}, {0.2f, 1.0f, 0}, across, down);
        SetPart(d, 13 + side, {dx - 0.9f, h, 0.3f * s}, {0.15f, 0.1f, 0.3f}, across, down);
    }
    return d;
}

// The radius of the ball around a part's centre that holds its shape.
float Extent(const KexRagDollDesc& d, int k)
{
    const KexVec3& s = d.Parts[k].Size;
    if (IsSphere(k))
        return s.x;
    if (IsBox(k))
        return std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    return s.x + 0.5f * s.y;
}

// The smallest distance from a part's centre to its surface.
float Thickness(const KexRagDollDesc& d, int k)
{
    const KexVec3& s = d.Parts[k].Size;
    return IsBox(k) ? std::min({s.x, s.y, s.z}) : s.x;
}

std::vector<KexRagDollPartState> PartsInCreationOrder()
{
    std::vector<KexRagDollPartState> parts(size_t(KexInspectRagDollParts(nullptr, 0)));
    const int32_t n = KexInspectRagDollParts(parts.data(), int32_t(parts.size()));
    EXPECT_EQ(size_t(n), parts.size());
    return parts;
}

// The parts of the one doll in the scene, by their index in the description.
std::array<KexRagDollPartState, 15> Parts()
{
    std::array<KexRagDollPartState, 15> byIndex{};
    const std::vector<KexRagDollPartState> parts = PartsInCreationOrder();
    EXPECT_EQ(parts.size(), 15u);
    for (const KexRagDollPartState& p : parts)
        if (p.Part >= 0 && p.Part < 15)
            byIndex[size_t(p.Part)] = p;
    return byIndex;
}

float Length(const KexVec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Distance(const KexVec3& a, const KexVec3& b)
{
    return Length({a.x - b.x, a.y - b.y, a.z - b.z});
}
} // namespace

TEST_F(TPhysicsTest, RagDollFallsLandsAndHoldsTogether)
{
    const KexRagDollDesc d = Figure(2.5f);
    ASSERT_TRUE(CreateKexRagDoll(&d));
    Simulate(10.0f);

    const auto parts = Parts();
    for (int k = 0; k < 15; ++k)
    {
        const KexRagDollPartState& p = parts[size_t(k)];
        EXPECT_TRUE(p.Dynamic) << k;
        // Lying on the ground: not sunk into it, not propped up above it, and still.
        EXPECT_GE(p.Centre.y, Thickness(d, k) - 0.05f) << k;
        EXPECT_LE(p.Centre.y, Extent(d, k) + 0.25f) << k;
        EXPECT_LT(Length(p.LinearVelocity), 0.15f) << k;
        EXPECT_LT(Length(p.AngularVelocity), 0.3f) << k;
    }
    for (const auto& j : kJoined)
    {
        const float reach = Extent(d, j[0]) + Extent(d, j[1]) + 0.25f;
        EXPECT_LE(Distance(parts[size_t(j[0])].Centre, parts[size_t(j[1])].Centre), reach)
            << j[0] << "-" << j[1];
    }
    // It landed where it was dropped: the joints pull its parts towards each other, not away.
    const KexVec3& chest = parts[1].Centre;
    EXPECT_LT(std::hypot(chest.x - 3.9f, chest.z), 1.0f);
}

TEST_F(TPhysicsTest, RagDollDroppedAcrossABlockHangsInOnePiece)
{
    // The trunk lands on a block 1.5 high; head, arms and legs are beyond its edges and can only
    // stay with the trunk through their joints.
    TBody block(KexShapeCube, {1.2f, 0.75f, 0.5f}, Pose(3.6f, 0.75f, 0), false);
    ASSERT_TRUE(block.Created);
    const KexRagDollDesc d = Figure(2.5f);
    ASSERT_TRUE(CreateKexRagDoll(&d));
    Simulate(5.0f);

    const auto parts = Parts();
    for (const auto& j : kJoined)
    {
        const float reach = Extent(d, j[0]) + Extent(d, j[1]) + 0.25f;
        EXPECT_LE(Distance(parts[size_t(j[0])].Centre, parts[size_t(j[1])].Centre), reach)
            << j[0] << "-" << j[1];
    }
    EXPECT_GT(parts[1].Centre.y, 1.5f);  // the chest lies on the block
    EXPECT_LT(parts[13].Centre.y, 1.0f); // the feet hang down towards the ground
    EXPECT_LT(parts[14].Centre.y, 1.0f);
}

TEST_F(TPhysicsTest, RagDollWithoutDensityIsStaticAndBlocksBodies)
{
    // The doll floats in the air; only the upper arm (radius 0.5, cylinder 2, upright) stands
    // on the ground at the origin, its cylinder from 0.5 to 2.5 and its top at 3.
    KexRagDollDesc d = Figure(2.5f, 0.0f, 20.0f);
    SetPart(d, 3, {0, 0, 0}, {0.5f, 2.0f, 0});
    ASSERT_TRUE(CreateKexRagDoll(&d));

    const std::vector<KexRagDollPartState> before = PartsInCreationOrder();
    ASSERT_EQ(before.size(), 15u);
    const int order[15] = {0, 1, 2, 3, 5, 7, 4, 6, 8, 9, 11, 13, 10, 12, 14};
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(before[i].Part, order[i]);

    // A plank dropped onto the top of the upright capsule comes to rest on it.
    TBody plank(KexShapeCube, {1.0f, 0.1f, 1.0f}, Pose(0, 4, 0), true);
    ASSERT_TRUE(plank.Created);
    Simulate(3.0f);
    EXPECT_NEAR(plank.At().y, 3.1f, 0.05f);
    EXPECT_NEAR(plank.At().x, 0.0f, 0.05f);
    EXPECT_NEAR(plank.At().z, 0.0f, 0.05f);

    const std::vector<KexRagDollPartState> after = PartsInCreationOrder();
    ASSERT_EQ(after.size(), 15u);
    for (size_t i = 0; i < 15; ++i)
    {
        EXPECT_FALSE(after[i].Dynamic) << after[i].Part;
        EXPECT_EQ(std::memcmp(&after[i].Pose, &before[i].Pose, sizeof(KexPose)), 0)
            << after[i].Part;
    }
}

TEST_F(TPhysicsTest, RagDollRefusesBadDescriptionsAndMakesNothing)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const struct
    {
        const char* name;
        std::function<void(KexRagDollDesc&)> spoil;
    } cases[] = {
        {"NaN position of the last part", [&](KexRagDollDesc& d) { d.Parts[14].Position.y = nan; }},
        {"infinite size", [&](KexRagDollDesc& d) { d.Parts[5].Size.x = inf; }},
        {"NaN in an orientation", [&](KexRagDollDesc& d) { d.Parts[9].Orientation[1][2] = nan; }},
        {"zero sphere radius", [](KexRagDollDesc& d) { d.Parts[0].Size.x = 0; }},
        {"negative capsule height", [](KexRagDollDesc& d) { d.Parts[11].Size.y = -1; }},
        {"zero box extent", [](KexRagDollDesc& d) { d.Parts[13].Size.z = 0; }},
        {"orientation that is no rotation",
         [](KexRagDollDesc& d) { std::memset(d.Parts[7].Orientation, 0, 36); }},
        {"mirroring orientation", [](KexRagDollDesc& d) { d.Parts[4].Orientation[0][0] *= -1; }},
        {"negative density", [](KexRagDollDesc& d) { d.Density = -1; }},
        {"NaN density", [&](KexRagDollDesc& d) { d.Density = nan; }},
        {"position out of range", [](KexRagDollDesc& d) { d.Parts[2].Position.x = 1e30f; }},
    };
    for (const auto& c : cases)
    {
        KexRagDollDesc d = Figure(2.5f);
        c.spoil(d);
        Messages().clear();
        EXPECT_FALSE(CreateKexRagDoll(&d)) << c.name;
        EXPECT_EQ(KexInspectRagDollParts(nullptr, 0), 0) << c.name;
        EXPECT_EQ(Messages().size(), 1u) << c.name;
    }

    Messages().clear();
    EXPECT_FALSE(CreateKexRagDoll(nullptr));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(KexInspectRagDollParts(nullptr, 0), 0);

    // The bridge still works after the refusals, and a sphere's orientation is not read.
    KexRagDollDesc d = Figure(2.5f);
    std::memset(d.Parts[0].Orientation, 0, 36);
    EXPECT_TRUE(CreateKexRagDoll(&d));
    EXPECT_EQ(KexInspectRagDollParts(nullptr, 0), 15);
    Simulate(0.5f);

    // Closing frees the doll with its joints; with the bridge closed nothing is made.
    CloseKexPhysics();
    EXPECT_EQ(KexInspectRagDollParts(nullptr, 0), 0);
    Messages().clear();
    EXPECT_FALSE(CreateKexRagDoll(&d));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(KexInspectRagDollParts(nullptr, 0), 0);
}
