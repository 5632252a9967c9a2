/*
 * Reads and writes the collision mesh format laid out in the header. Read moves a bounds-checked
 * cursor over the bytes: it tests the magic, takes the counts' offset from the layout flag, and
 * checks each count against the file's size before reserving or assigning storage. It then fills
 * the vertices, the bounding-box centre and, for a triangle mesh, the indices. Write emits the
 * same layout with zeroed padding and no records, so Read can take its output back.
 */
#include "ride/ColFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace
{
// Little-endian reads within the bytes present; each checks before it reads.
class TReader
{
public:
    TReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    // Compares against the bytes left instead of adding to FAt, so a huge request such as V x 12
    // cannot wrap the sum; FAt <= FSize keeps the subtraction from underflowing.
    bool Has(uint64_t bytes) const { return FAt <= FSize && bytes <= FSize - FAt; }
    bool Skip(uint64_t bytes)
    {
        if (!Has(bytes))
            return false;
        FAt += size_t(bytes);
        return true;
    }
    // Moves to an absolute offset, unlike Skip; an offset equal to the size is allowed and leaves
    // nothing to read.
    bool Seek(size_t at)
    {
        if (at > FSize)
            return false;
        FAt = at;
        return true;
    }
    // I32, U16 and F32 read without checking; callers cover the whole span with Has or Skip first.
    int32_t I32()
    {
        uint32_t v = 0;
        std::memcpy(&v, FData + FAt, 4);
        FAt += 4;
        return int32_t(v);
    }
    uint16_t U16()
    {
        const uint16_t v = uint16_t(FData[FAt] | (FData[FAt + 1] << 8));
        FAt += 2;
        return v;
    }
    float F32()
    {
        float v = 0;
        std::memcpy(&v, FData + FAt, 4);
        FAt += 4;
        return v;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FAt = 0;
};

// Names the part that ran out, e.g. Short("vertices") gives "The collision file is too short for
// its vertices.".
TResult Short(const char* what)
{
    return TResult::Failure(std::string("The collision file is too short for its ") + what + ".");
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
}
} // namespace

namespace colfile
{
TResult Read(const uint8_t* data, size_t size, bool convex, bool withIndices, TColMesh& mesh)
{
    mesh = {};
    TReader in(data, size);
    if (!in.Has(16))
        return TResult::Failure("This is not a collision file.");
    // Only the three letters are upper-cased, so "col" with a zero fourth byte passes while a
    // nonzero fourth byte fails.
    const char magic[4] = {char(std::toupper(data[0])), char(std::toupper(data[1])),
                           char(std::toupper(data[2])), char(data[3])};
    if (std::memcmp(magic, "COL\0", 4) != 0)
        return TResult::Failure("This is not a collision file.");
    // The Has(16) above makes bytes 12 to 16 readable, so the layout flag needs no further check.
    in.Seek(12);
    const int32_t layout = in.I32();
    // Layout 0 puts the counts at 72 and any other value at 84; either offset must leave 12 bytes
    // for the counts.
    if (!in.Seek(layout == 0 ? CountsAt : CountsAtOther) || !in.Has(12))
        return Short("counts");
    const int32_t vertices = in.I32();
    const int32_t records = in.I32();
    const int32_t triangles = in.I32();
    if (vertices < 0 || records < 0 || triangles < 0)
        return TResult::Failure("The collision file's counts are damaged.");

    // Every count is checked against the bytes present before anything is allocated.
    if (layout == 0)
    {
        if (!in.Has(4))
            return Short("normals flag");
        const int32_t normals = in.I32();
        // The product is taken in 64 bits; at most (2^31 - 1) x 12, it cannot overflow, so a huge
        // count fails here.
        if (!in.Has(uint64_t(vertices) * 12))
            return Short("vertices");
        mesh.Vertices.reserve(size_t(vertices));
        for (int32_t i = 0; i < vertices; ++i)
        {
            const float x = in.F32(), y = in.F32(), z = in.F32();
            mesh.Vertices.push_back({x, y, z});
        }
        // The normals block is skipped only when triangles follow; a convex read stops after the
        // box, so a short normals block does not fail it.
        if (normals == 0 && !convex && !in.Skip(uint64_t(vertices) * 12 + 4))
            return Short("normals");
    }
    else
    {
        // No vertex array: the vertices are all at the origin. Each one stands for at
        // least one byte of the file, so a count the file cannot hold is refused.
        if (uint64_t(vertices) > size)
            return TResult::Failure("The collision file's counts are damaged.");
        mesh.Vertices.assign(size_t(vertices), TVector3f{0, 0, 0});
    }

    // The box round the vertices, from +100000 / -100000 as the game's tools start it.
    TVector3f low{100000, 100000, 100000}, high{-100000, -100000, -100000};
    for (const TVector3f& v : mesh.Vertices)
    {
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    // With no vertices low stays at 100000 and high at -100000, so the centre comes out as the
    // origin.
    mesh.Centre = (low + high) * 0.5f;
    if (convex)
        return {};

    // Records are passed over unread; only their total length matters.
    if (!in.Skip(uint64_t(records) * RecordSize))
        return Short("records");
    if (!in.Has(uint64_t(triangles) * TriangleSize))
        return Short("triangles");
    // Sized before the loop so that, without withIndices, every triangle still holds three zeros.
    mesh.Indices.assign(size_t(triangles) * 3, 0);
    for (int32_t t = 0; t < triangles; ++t)
    {
        // The Has check above covers each triangle's 22 bytes, so these unchecked reads stay
        // inside the file.
        in.Skip(16);
        for (int k = 0; k < 3; ++k)
        {
            // Read even when unused, to keep the cursor on the next triangle.
            const uint16_t index = in.U16();
            if (!withIndices)
                continue;
            // On this failure mesh keeps its vertices and the indices copied so far.
            if (index >= mesh.Vertices.size())
                return TResult::Failure("A triangle of the collision file names vertex " +
                                        std::to_string(index) + " of " +
                                        std::to_string(mesh.Vertices.size()) + ".");
            mesh.Indices[size_t(t) * 3 + size_t(k)] = index;
        }
    }
    return {};
}

std::vector<uint8_t> Write(const TColMesh& mesh, bool noVertexArray)
{
    std::vector<uint8_t> out = {'C', 'O', 'L', 0};
    // Bytes 4 to 12 are zero; the layout flag goes at 12.
    out.resize(12, 0);
    Put32(out, noVertexArray ? 1u : 0u);
    // Pads with zeros up to the counts' offset that Read expects for this layout.
    out.resize(noVertexArray ? CountsAtOther : CountsAt, 0);
    Put32(out, uint32_t(mesh.Vertices.size()));
    Put32(out, 0); // no records
    Put32(out, uint32_t(mesh.Indices.size() / 3));
    if (!noVertexArray)
    {
        Put32(out, 1); // normals flag: no normals follow
        // Each float goes out by its bit pattern through Put32, least significant byte first.
        for (const TVector3f& v : mesh.Vertices)
            for (const float c : {v.x, v.y, v.z})
            {
                uint32_t bits = 0;
                std::memcpy(&bits, &c, 4);
                Put32(out, bits);
            }
    }
    // One or two trailing indices that do not make a whole triangle are dropped.
    for (size_t t = 0; t + 2 < mesh.Indices.size(); t += 3)
    {
        // Each triangle's leading 16 bytes are zeros, then three little-endian u16 indices, 22
        // bytes in all.
        out.resize(out.size() + 16, 0);
        for (size_t k = 0; k < 3; ++k)
        {
            const auto index = uint16_t(mesh.Indices[t + k]);
            out.push_back(uint8_t(index));
            out.push_back(uint8_t(index >> 8));
        }
    }
    return out;
}
} // namespace colfile
