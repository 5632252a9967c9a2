/*
 * Places the collision parts of a drop gate. The constructor builds the gate's world matrix from
 * its position and orientation and chooses one of three fixed part tables by the model name;
 * PartName and PartPosition then read entries of that table. Each entry is one collision part: a
 * model part name and an offset in the gate's own frame, with the same part name repeated for each
 * copy of that part. The tables are read-only and shared by all gates, so a gate only holds a
 * pointer and a count.
 */
#include "scene/HovDropGate.h"

#include "core/StrUtils.h"

#include <iterator>

namespace
{
// Sixteen parts, used for every model name not matched below.
const TDropgateData StandardGate[] = {
    {"Qorvasxgate_a", {0, 0, 0}},
    {"Qorvasxgate_b", {0, 0, 0}},
    {"Qorvasxgate_c", {6.416503f, 10.1f, 0}},
    {"Qorvasxgate_c", {-18.207031f, 10.1f, 0}},
    {"Qorvasxgate_c", {41.80005f, 10.1f, 0}},
    {"Qorvasxgate_c", {18.210938f, 10.1f, 0}},
    {"Qorvasxgate_c", {30.005493f, 10.1f, 0}},
    {"Qorvasxgate_c", {-6.412232f, 10.1f, 0}},
    {"Qorvasxgate_c", {53.59485f, 10.1f, 0}},
    {"Qorvasxgate_c", {-30.001587f, 10.1f, 0}},
    {"Qorvasxgate_c", {-41.796143f, 10.1f, 0}},
    {"Qorvasxgate_c", {-53.590576f, 10.1f, 0}},
    {"Qorvasxgate_d", {-59.487793f, 10.6f, -6.309961f}},
    {"Qorvasxgate_d", {60.491943f, 10.6f, -6.309961f}},
    {"Qorvasxgate_e", {-59.487793f, 6.28186f, -7.548828f}},
    {"Qorvasxgate_e", {60.491943f, 6.28186f, -7.548828f}},
};

// Fifteen parts, used for "natdropgate".
const TDropgateData NationalGate[] = {
    {"NatStartGate_c", {34.427246f, 9.8f, 0}},
    {"NatStartGate_c", {-46.21875f, 9.8f, 0}},
    {"NatStartGate_c", {-36.340576f, 9.8f, 0}},
    {"NatStartGate_c", {-24.546143f, 9.8f, 0}},
    {"NatStartGate_c", {-12.75122f, 9.8f, 0}},
    {"NatStartGate_c", {22.632568f, 9.8f, 0}},
    {"NatStartGate_c", {10.838135f, 9.8f, 0}},
    {"NatStartGate_c", {-0.956543f, 9.8f, 0}},
    {"NatStartGate_c", {46.221924f, 9.8f, 0}},
    {"NatStartGate_a", {53.119385f, 10.28067f, -6.390137f}},
    {"NatStartGate_a", {-52.118652f, 10.28067f, -6.390137f}},
    {"NatStartGate_b", {-52.118896f, 5.964142f, -7.541016f}},
    {"NatStartGate_b", {53.11914f, 5.964142f, -7.541016f}},
    {"NatStartGate_c", {52.11914f, 4.88327f, 0}},
    {"NatStartGate_c", {-53.118896f, 4.88327f, 0}},
};

// Twenty-two parts, used for "qorvasxdropgatesplit".
const TDropgateData SplitGate[] = {
    {"Qorvasxgate_c", {52.388367f, 10.031616f, 0}},
    {"Qorvasxgate_d", {34.696716f, 10.531616f, 6.390747f}},
    {"Qorvasxgate_c", {-87.84711f, 10.031616f, 0}},
    {"Qorvasxgate_c", {-76.05267f, 10.031616f, 0}},
    {"Qorvasxgate_c", {-64.25812f, 10.031616f, 0}},
    {"Qorvasxgate_c", {-52.463562f, 10.031616f, 0}},
    {"Qorvasxgate_c", {-40.668762f, 10.031616f, 0}},
    {"Qorvasxgate_c", {64.18292f, 10.031616f, 0}},
    {"Qorvasxgate_e", {34.696472f, 6.215088f, 7.541626f}},
    {"Qorvasxgate_c", {75.97748f, 10.031616f, 0}},
    {"Qorvasxgate_c", {40.593933f, 10.031616f, 0}},
    {"Qorvasxgate_c", {87.77228f, 10.031616f, 0}},
    {"Qorvasxgate_c", {-94.74457f, 10.031616f, 0}},
    {"Qorvasxgate_c", {93.66937f, 10.031616f, 0}},
    {"Qorvasxgate_d", {-93.74432f, 10.531616f, 6.390747f}},
    {"Qorvasxgate_d", {94.66962f, 10.531616f, 6.390747f}},
    {"Qorvasxgate_e", {94.66937f, 6.215088f, 7.541626f}},
    {"Qorvasxgate_e", {-93.74457f, 6.215088f, 7.541626f}},
    {"Qorvasxgate_d", {-33.771423f, 10.531616f, 6.390747f}},
    {"Qorvasxgate_e", {-33.771667f, 6.215088f, 7.541626f}},
    {"Qorvasxgate_c", {-34.771667f, 10.031616f, 0}},
    {"Qorvasxgate_c", {33.696533f, 10.031616f, 0}},
};
} // namespace

THovDropGate::THovDropGate(const TVector3f& position, const std::string& modelName,
                           const TVector3f& up, const TVector3f& look)
{
    // The right axis is the normalized cross product of up and look; up and look are each
    // normalized separately and are not made perpendicular to each other.
    const TVector3f right = Vec3Normalize(VectorCross(up, look));
    const TVector3f u = Vec3Normalize(up);
    const TVector3f l = Vec3Normalize(look);
    FWorld = TMatrix4f::Identity();
    // Rows are right, up, look and position, so the part offsets are transformed with row 3 as the
    // translation; the fourth column stays that of the identity.
    const TVector3f rows[4] = {right, u, l, position};
    for (int r = 0; r < 4; ++r)
    {
        FWorld.m[r][0] = rows[r].x;
        FWorld.m[r][1] = rows[r].y;
        FWorld.m[r][2] = rows[r].z;
    }
    // Whitespace is trimmed before comparing, so " NatDropGate " still selects the national table.
    const std::string name = LowerCase(Trim(modelName));
    if (name == "natdropgate")
    {
        FTable = NationalGate;
        FCount = int(std::size(NationalGate));
    }
    else if (name == "qorvasxdropgatesplit")
    {
        FTable = SplitGate;
        FCount = int(std::size(SplitGate));
    }
    else
    {
        FTable = StandardGate;
        FCount = int(std::size(StandardGate));
    }
}

std::string THovDropGate::PartName(int index) const
{
    // Out-of-range indices give an empty name instead of reading past the table.
    return index >= 0 && index < FCount ? FTable[index].PartName : std::string();
}

TVector3f THovDropGate::PartPosition(int index) const
{
    if (index < 0 || index >= FCount)
        return MakeVector(FWorld.m[3][0], FWorld.m[3][1], FWorld.m[3][2]);
    return Vec3TransformCoord(FTable[index].Offset, FWorld);
}
