// The collision mesh file: what each layout holds, and damaged files refused before they are
// read past their end.
#include "ride/ColFile.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

namespace
{
// Four vertices and three triangles. The bounding box runs from the origin to {4, 2, 6}, so the
// expected centre {2, 1, 3} is the box's midpoint, not the vertex mean {1, 0.5, 1.5}.
TColMesh Wedge()
{
    TColMesh mesh;
    mesh.Vertices = {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {0, 0, 6}};
    // Every index is below the vertex count of 4; the damage test raises the final one to 9.
    mesh.Indices = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    return mesh;
}
} // namespace

TEST(ColFile, EachLayoutReadsItsVerticesTrianglesAndCentre)
{
    const TColMesh wedge = Wedge();
    const std::vector<uint8_t> bytes = colfile::Write(wedge);
    TColMesh mesh;

    // A triangle mesh with its triangle list.
    ASSERT_TRUE(Succeeded(colfile::Read(bytes.data(), bytes.size(), false, true, mesh)));
    EXPECT_EQ(mesh.Vertices, wedge.Vertices);
    EXPECT_EQ(mesh.Indices, wedge.Indices);
    EXPECT_EQ(mesh.Centre, (TVector3f{2, 1, 3}));
    // Without the list the triangles are there, every index 0.
    ASSERT_TRUE(Succeeded(colfile::Read(bytes.data(), bytes.size(), false, false, mesh)));
    // With the fourth argument false, the index list still takes its size from the file's triangle
    // count (nine entries for three triangles), but each entry is left at zero.
    EXPECT_EQ(mesh.Indices, std::vector<uint32_t>(9, 0));
    // A convex mesh takes the vertices only.
    ASSERT_TRUE(Succeeded(colfile::Read(bytes.data(), bytes.size(), true, true, mesh)));
    // The convex flag (third argument true) keeps all four vertices and drops the index list, even
    // though the triangle list was asked for.
    EXPECT_EQ(mesh.Vertices.size(), 4u);
    EXPECT_TRUE(mesh.Indices.empty());
    // The magic in any case.
    std::vector<uint8_t> lower = bytes;
    // Bytes 0 and 2 of the magic are lowered, and the read must still succeed.
    lower[0] = 'c';
    lower[2] = 'l';
    EXPECT_TRUE(Succeeded(colfile::Read(lower.data(), lower.size(), true, true, mesh)));

    // The other layout has no vertex array: every vertex at the origin.
    const std::vector<uint8_t> bare = colfile::Write(wedge, true);
    // Write's second argument true gives the layout without a vertex array. Reading it still
    // yields four vertices, all zero, so the centre is zero too.
    ASSERT_TRUE(Succeeded(colfile::Read(bare.data(), bare.size(), false, true, mesh)));
    EXPECT_EQ(mesh.Vertices, std::vector<TVector3f>(4, TVector3f{0, 0, 0}));
    EXPECT_EQ(mesh.Indices, wedge.Indices);
    EXPECT_EQ(mesh.Centre, (TVector3f{0, 0, 0}));
}

TEST(ColFile, DamagedFilesAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> good = colfile::Write(Wedge());
    // Copies the good file and overwrites four bytes at the offset with the value, lowest byte
    // first.
    const auto with = [&](size_t at, uint32_t value)
    {
        std::vector<uint8_t> b = good;
        for (int k = 0; k < 4; ++k)
            b[at + size_t(k)] = uint8_t(value >> (8 * k));
        return b;
    };
    // The cases below damage the word at CountsAt for vertices, the word at +4 for records and the
    // word at +8 for triangles.
    const size_t counts = colfile::CountsAt;
    std::vector<uint8_t> badIndex = good;
    badIndex[good.size() - 2] = 9; // the last triangle's last index: vertex 9 of 4
    const struct
    {
        const char* Name;
        std::vector<uint8_t> Bytes;
        std::string Reason;
    } cases[] = {
        {"empty", {}, "This is not a collision file."},
        {"wrong magic", with(0, 0x004C4F44), "This is not a collision file."},
        {"cut in the counts", std::vector<uint8_t>(good.begin(), good.begin() + 80),
         "The collision file is too short for its counts."},
        {"too many vertices", with(counts, 0x10000000),
         "The collision file is too short for its vertices."},
        {"negative count", with(counts + 8, 0xFFFFFFFF),
         "The collision file's counts are damaged."},
        {"too many records", with(counts + 4, 1000),
         "The collision file is too short for its records."},
        {"too many triangles", with(counts + 8, 0x7FFFFFFF),
         "The collision file is too short for its triangles."},
        {"no vertex array, huge count",
         [&]
         {
             std::vector<uint8_t> b = colfile::Write(Wedge(), true);
             for (int k = 0; k < 4; ++k)
                 b[colfile::CountsAtOther + size_t(k)] = 0xFF >> (k == 3 ? 1 : 0);
             return b;
         }(),
         "The collision file's counts are damaged."},
        {"index past the vertices", badIndex,
         "A triangle of the collision file names vertex 9 of 4."},
    };
    for (const auto& c : cases)
    {
        TColMesh mesh;
        // Every case is read as a triangle mesh with its list, and the failure text must match
        // exactly.
        const TResult r = colfile::Read(c.Bytes.data(), c.Bytes.size(), false, true, mesh);
        EXPECT_FALSE(r) << c.Name;
        EXPECT_EQ(r.Text(), c.Reason) << c.Name;
    }
}
