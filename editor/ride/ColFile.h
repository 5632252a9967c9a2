// The ".col" collision mesh file: the vertices and triangles of a model's collision shape,
// which the physics manager turns into a convex or triangle mesh of the physics bridge.
//
// Little-endian. "COL" and a zero byte (any case), 8 bytes, the layout flag L (i32), 4
// bytes, then 52 bytes (L = 0) or 64 (otherwise); at C = 72 (or 84) three i32 counts:
// vertices V, 32-byte records R and triangles T. With L = 0 a normals flag F (i32) and V
// positions (three f32 each) follow, and when F = 0 another V x 12 + 4 bytes; a file with
// L != 0 has no vertex array (every vertex reads as the origin). Then R records of 32 bytes
// and T triangles of 22 bytes: 16 bytes, then three u16 vertex indices.
#pragma once

#include "core/MatrixMaths.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TColMesh
{
    std::vector<TVector3f> Vertices;
    // Three per triangle; empty for a convex mesh. Without the triangle list asked for, a
    // triangle mesh keeps its triangles with every index 0.
    std::vector<uint32_t> Indices;
    // The middle of the vertices' bounding box (the origin for no vertices).
    TVector3f Centre{0, 0, 0};
};

namespace colfile
{
constexpr size_t MagicSize = 4;
constexpr size_t CountsAt = 72;      // layout 0
constexpr size_t CountsAtOther = 84; // any other layout
constexpr size_t RecordSize = 32;
constexpr size_t TriangleSize = 22;

// Reads the file's bytes. convex: only the vertices; otherwise the triangles too, their
// indices copied when withIndices (an index not below the vertex count fails). Fails with
// the reason for a wrong magic or counts that need more bytes than the file holds.
TResult Read(const uint8_t* data, size_t size, bool convex, bool withIndices, TColMesh& mesh);

// Writes a mesh in layout 0 with the normals flag set (vertices, no records), or, with
// noVertexArray, in the other layout. For the sample content and the tests.
std::vector<uint8_t> Write(const TColMesh& mesh, bool noVertexArray = false);
} // namespace colfile
