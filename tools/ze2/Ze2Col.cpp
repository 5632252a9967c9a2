// ze2 col info: collision meshes.
#include "Ze2.h"

#include "ride/ColFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace ze2
{
namespace
{
std::string Triple(const TVector3f& v)
{
    return Fixed(v.x) + "," + Fixed(v.y) + "," + Fixed(v.z);
}

// Whether every edge of the triangles is shared by exactly two of them.
bool Closed(const std::vector<uint32_t>& indices)
{
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        for (size_t k = 0; k < 3; ++k)
        {
            const uint32_t a = indices[t + k], b = indices[t + (k + 1) % 3];
            if (a == b)
                return false;
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    return std::all_of(edges.begin(), edges.end(), [](const auto& e) { return e.second == 2; });
}

// Whether the mesh bounds a convex solid: it is closed, and every vertex a triangle uses
// lies on one side of every triangle's plane (within a tolerance scaled to the mesh). Which
// side does not matter, so the winding does not either. No triangles, or all of them in one
// plane, bound nothing.
bool Convex(const TColMesh& mesh, const TVector3f& min, const TVector3f& max)
{
    if (mesh.Indices.empty() || !Closed(mesh.Indices))
        return false;
    std::vector<uint32_t> used(mesh.Indices);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    const TVector3f size = max - min;
    const float extent = std::max({size.x, size.y, size.z, 1.0f});
    const float tolerance = 1e-4f * extent;
    bool solid = false; // some vertex off some triangle's plane
    for (size_t t = 0; t + 2 < mesh.Indices.size(); t += 3)
    {
        const TVector3f& a = mesh.Vertices[mesh.Indices[t]];
        const TVector3f& b = mesh.Vertices[mesh.Indices[t + 1]];
        const TVector3f& c = mesh.Vertices[mesh.Indices[t + 2]];
        const TVector3f u = b - a, v = c - a;
        const TVector3f n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(length > 1e-12f * extent * extent))
            continue; // a triangle without area has no plane
        bool front = false, back = false;
        for (const uint32_t i : used)
        {
            const TVector3f d = mesh.Vertices[i] - a;
            const float distance = (d.x * n.x + d.y * n.y + d.z * n.z) / length;
            if (!std::isfinite(distance))
                return false;
            front = front || distance > tolerance;
            back = back || distance < -tolerance;
            if (front && back)
                return false;
        }
        solid = solid || front || back;
    }
    return solid;
}

int ColInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    std::vector<uint8_t> bytes;
    std::string name;
    if (!ReadFileOrFirstEntry(args.Positional[0], ".col", "collision mesh", bytes, name))
        return ExitFailed;
    TColMesh mesh;
    const TResult read = colfile::Read(bytes.data(), bytes.size(), false, true, mesh);
    if (!read)
    {
        Error(name + " is not a collision mesh: " + read.Text());
        return ExitFailed;
    }
    TVector3f min{0, 0, 0}, max{0, 0, 0};
    if (!mesh.Vertices.empty())
    {
        min = max = mesh.Vertices.front();
        for (const TVector3f& v : mesh.Vertices)
        {
            min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
            max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
        }
    }
    Line({"vertices", std::to_string(mesh.Vertices.size())});
    Line({"triangles", std::to_string(mesh.Indices.size() / 3)});
    Line({"convex", Convex(mesh, min, max) ? "yes" : "no"});
    Line({"min", Triple(min)});
    Line({"max", Triple(max)});
    return ExitOk;
}
} // namespace

void AddCollisionCommands(TCommandTable& table)
{
    table.push_back({"col info", "FILE.col|FILE.pak", ColInfo, {}});
}
} // namespace ze2
