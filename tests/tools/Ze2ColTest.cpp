// ze2 col info: counts, bounds and whether the mesh bounds a convex solid; damaged files
// refused with the reason.
#include "TestUtil.h"
#include "ride/ColFile.h"

#include <gtest/gtest.h>

namespace
{
// The box from (1, 2, 3) to (3, 6, 4), wound counter-clockwise seen from outside; corner i
// has bit 0 the high x, bit 1 the high y, bit 2 the high z.
TColMesh Box()
{
    // Corner i takes x, y and z from bits 0, 1 and 2. For example, corner 5 (bits 0 and 2) is (3,
    // 2, 4).
    TColMesh mesh;
    for (int i = 0; i < 8; ++i)
        mesh.Vertices.push_back({i & 1 ? 3.0f : 1.0f, i & 2 ? 6.0f : 2.0f, i & 4 ? 4.0f : 3.0f});
    // These are twelve triangles, two per face. The first pair uses corners 0, 2, 4 and 6, all at
    // low x, so it is the -x face.
    mesh.Indices = {0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4,
                    2, 6, 7, 2, 7, 3, 0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6};
    return mesh;
}

// Every call overwrites mesh.col in the same folder, so only the latest mesh is on disk. The
// helper expects exit 0 and returns stdout.
std::string Info(const TColMesh& mesh, const TTempDir& dir)
{
    const TRunResult r = RunZe2({"col", "info", dir.Write("mesh.col", colfile::Write(mesh))});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    return r.Out;
}
} // namespace

TEST(Ze2Col, InfoOfABoxInAFileAndInAPackage)
{
    TTempDir dir;
    // Bounds are printed to three decimals as comma-separated x, y, z.
    const std::string expected = "vertices\t8\ntriangles\t12\nconvex\tyes\n"
                                 "min\t1.000,2.000,3.000\nmax\t3.000,6.000,4.000\n";
    EXPECT_EQ(Info(Box(), dir), expected);

    const std::string pak = dir.File("track.pak");
    // The package holds the same mesh bytes under a .txt name and a .col name. The tool's output
    // must match the loose file.
    ASSERT_EQ(RunZe2({"pak", "create", pak, "Data\\a.txt=" + dir.File("mesh.col"),
                      "Data\\Col\\box.col=" + dir.File("mesh.col")})
                  .ExitCode,
              0);
    const TRunResult r = RunZe2({"col", "info", pak});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);
}

TEST(Ze2Col, ConvexOnlyForAClosedMeshWithEveryVertexOnOneSideOfEachTriangle)
{
    TTempDir dir;
    TColMesh dented = Box();
    dented.Vertices[7] = {2.0f, 4.0f, 3.5f}; // the high corner pushed to the middle
    TColMesh open = Box();
    // Dropping the last six indices removes the triangles on corners 4 to 7, which all have the
    // high z.
    open.Indices.resize(open.Indices.size() - 6); // no +z face
    TColMesh twoBoxes = Box();
    // The copy is shifted 5 along x, and its indices are offset by 8. Each box is closed and
    // convex alone, but the pair is not one convex solid.
    for (int i = 0; i < 8; ++i)
        twoBoxes.Vertices.push_back(twoBoxes.Vertices[size_t(i)] + TVector3f{5, 0, 0});
    for (size_t i = 0; i < 36; ++i)
        twoBoxes.Indices.push_back(twoBoxes.Indices[i] + 8);
    TColMesh inward = Box();
    // Swapping two indices of each triangle flips every winding. The expected "yes" shows the
    // convexity check does not depend on which way the faces turn.
    for (size_t t = 0; t < inward.Indices.size(); t += 3)
        std::swap(inward.Indices[t + 1], inward.Indices[t + 2]);
    TColMesh pointsOnly = Box();
    pointsOnly.Indices.clear();
    TColMesh flat = Box();
    // Every vertex moves to z = 3, so the mesh has no volume.
    for (TVector3f& v : flat.Vertices)
        v.z = 3.0f;

    const struct
    {
        const char* Name;
        TColMesh Mesh;
        const char* Convex;
    } cases[] = {{"dented", dented, "no"},           {"open", open, "no"},
                 {"two boxes", twoBoxes, "no"},      {"wound inwards", inward, "yes"},
                 {"no triangles", pointsOnly, "no"}, {"flat", flat, "no"}};
    // Each case is checked only for its convex line; the other fields are checked elsewhere.
    for (const auto& c : cases)
        EXPECT_NE(Info(c.Mesh, dir).find(std::string("convex\t") + c.Convex + "\n"),
                  std::string::npos)
            << c.Name;
    // The bounds are the vertices', whether triangles use them or not.
    EXPECT_EQ(Info(pointsOnly, dir), "vertices\t8\ntriangles\t0\nconvex\tno\n"
                                     "min\t1.000,2.000,3.000\nmax\t3.000,6.000,4.000\n");
}

TEST(Ze2Col, ADamagedFileIsRefusedWithTheReason)
{
    TTempDir dir;
    const std::vector<uint8_t> good = colfile::Write(Box());
    // The copy is one byte short, which cuts into the last triangle.
    std::vector<uint8_t> shortOfTriangles(good.begin(), good.end() - 1);
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'X';
    std::vector<uint8_t> badIndex = good;
    badIndex[badIndex.size() - 2] = 8; // the last triangle's last vertex: one past the end
    std::vector<uint8_t> hugeCount = good;
    hugeCount[colfile::CountsAt + 3] = 0x7f; // vertices
    const struct
    {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Reason;
    } cases[] = {{"short", shortOfTriangles, "too short for its triangles"},
                 {"magic", badMagic, "not a collision file"},
                 {"index", badIndex, "names vertex 8 of 8"},
                 {"count", hugeCount, "too short for its vertices"},
                 {"empty", {}, "not a collision file"}};
    // Every damaged file exits 1, writes nothing to stdout, and names both the file and the
    // specific reason on stderr.
    for (const auto& c : cases)
    {
        const std::string file = dir.Write(std::string(c.Name) + ".col", c.Bytes);
        const TRunResult r = RunZe2({"col", "info", file});
        EXPECT_EQ(r.ExitCode, 1) << c.Name;
        EXPECT_TRUE(r.Out.empty()) << c.Name;
        EXPECT_NE(r.Err.find("ze2: " + file + " is not a collision mesh: "), std::string::npos)
            << c.Name << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << c.Name << ": " << r.Err;
    }
    // A missing file exits 1, while a missing path argument is a usage error and exits 2.
    EXPECT_EQ(RunZe2({"col", "info", dir.File("missing.col")}).ExitCode, 1);
    EXPECT_EQ(RunZe2({"col", "info"}).ExitCode, 2);
}
