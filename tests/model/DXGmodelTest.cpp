/*
 * Checks the DXG model loader by writing files from TModelDesc descriptions with
 * dxgwriter::WriteDxg and reading them back into TDXGmodel or TDxgSubModel. Each test builds a
 * description from the QuadMesh and Node helpers and loads the bytes through the fixture's Load.
 * It then compares nodes, materials, sub-mesh ranges, unpacked vertices, the bone table, bounds,
 * world matrices and skinned vertices with the description. The last test cuts and corrupts the
 * bytes of FullModel to check which error each damage gives and that what was read before it stays
 * consistent.
 */
#include "model/DXGmodel.h"
#include "model/ModelFixture.h"

#include "core/Streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

using namespace modelfixture;
using dxgwriter::TModelDesc;
using dxgwriter::TNodeDesc;
using dxgwriter::TSubMeshDesc;
using TBytes = std::vector<uint8_t>;

namespace
{
// Describes one quad spanning (x0, y0) to (x1, y1) at depth z, filled by the fixture's Quad; the
// tests read it back as four vertices and a strip of four indices, 0 to 3. Flags and material
// index default to an unpacked mesh on the first material.
TSubMeshDesc QuadMesh(float x0, float y0, float x1, float y1, float z = 0, uint32_t flags = 0,
                      uint32_t material = 0)
{
    TSubMeshDesc s;
    Quad(s, x0, y0, x1, y1, z);
    s.Flags = flags;
    s.MaterialIndex = material;
    return s;
}

// Parent -1 makes a root; the local matrix defaults to identity.
TNodeDesc Node(const std::string& name, int32_t parent = -1,
               const TMatrix4f& local = TMatrix4f::Identity())
{
    TNodeDesc n;
    n.Name = name;
    n.Parent = parent;
    n.Local = local;
    return n;
}

// A tolerance is needed because positions and normals that went through matrices or packing carry
// rounding.
void ExpectVector(const TVector3f& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// Two plain quads over three nodes, a lower level and a bone group: every part of the file.
TModelDesc FullModel()
{
    // Sub-mesh 1 carries blend indices so the bone group {2, 1} has indices to map; ExtraLevels
    // holds one lower level of one quad.
    TModelDesc d;
    d.Nodes = {Node("root"), Node("arm", 0), Node("hand", 1)};
    d.Materials = {"a", "b"};
    d.SubMeshes = {QuadMesh(0, 0, 2, 3), QuadMesh(-1, -2, 1, 0, 5, TDXGmodel::FlagBlendIndex, 1)};
    d.SubMeshes[1].BlendIndices = {0, 1, 1, 0};
    d.ExtraLevels = {{QuadMesh(0, 0, 1, 1)}};
    d.BoneGroups = {{2, 1}};
    return d;
}
} // namespace

TEST(DXGmodel, ReadsNodesMaterialsAndUnpackedSubMeshes)
{
    TModelDesc d;
    d.Carried = 7;
    d.Nodes = {Node("root", -1, MatrixTranslation(0, 1, 0)), Node("Arm", 0)};
    d.Nodes[0].Offset = {1, 2, 3};
    d.Nodes[0].Scale = 2;
    d.Materials = {"a", "b"};
    // Colours and second texture coordinates are read past.
    d.SubMeshes = {QuadMesh(0, 0, 2, 3, 0, TDXGmodel::FlagColours | TDXGmodel::FlagSecondUV),
                   QuadMesh(-1, -2, 1, 0, 5, 0, 1)};
    TDXGmodel m;
    ASSERT_TRUE(Succeeded(Load(m, dxgwriter::WriteDxg(d))));

    EXPECT_EQ(m.Carried, 7u);
    ASSERT_EQ(m.Nodes.size(), 2u);
    EXPECT_EQ(m.Nodes[0].Name, "root");
    EXPECT_EQ(m.Nodes[0].LocalMatrix, MatrixTranslation(0, 1, 0));
    EXPECT_EQ(m.Nodes[0].Offset, (TVector3f{1, 2, 3}));
    // The description gives one scale value, which is read back into Scale.x.
    EXPECT_EQ(m.Nodes[0].Scale.x, 2.0f);
    EXPECT_EQ(m.Nodes[1].Parent, 0);
    EXPECT_EQ(m.MaterialNames, (std::vector<std::string>{"a", "b"}));
    // FindNode ignores letter case, so "ARM" finds the node named "Arm".
    EXPECT_EQ(m.FindNode("ARM"), 1);
    EXPECT_EQ(m.FindNode("leg"), -1);

    ASSERT_EQ(m.SubMeshes.size(), 2u);
    const TDxgSubMesh& second = m.SubMeshes[1];
    // The first quad filled vertices 0 to 3 and indices 0 to 3, so the second starts at 4 in both;
    // its indices stay relative to its own VertexBase, which is why Indices repeats 0 to 3.
    EXPECT_EQ(second.VertexBase, 4u);
    EXPECT_EQ(second.IndexBase, 4u);
    EXPECT_EQ(second.VertexCount, 4u);
    EXPECT_EQ(second.IndexCount, 4u);
    EXPECT_EQ(second.Material, nullptr); // no resources to load it from
    EXPECT_EQ(m.Indices, (std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 2, 3}));
    ASSERT_EQ(m.Vertices.size(), 8u);
    for (size_t k = 0; k < 2; ++k)
        for (size_t i = 0; i < 4; ++i)
        {
            const TDxgVertex& want = d.SubMeshes[k].Vertices[i];
            const TDxgVertex& got = m.Vertices[k * 4 + i];
            EXPECT_EQ(got.Position, want.Position);
            EXPECT_EQ(got.Normal, want.Normal);
            EXPECT_EQ(got.U, want.U);
            EXPECT_EQ(got.V, want.V);
        }
    EXPECT_TRUE(m.BlendIndices.empty());

    // Bounds of the whole model and of one sub-mesh; the radius reaches the farther corner.
    TVector3f min, max;
    // Corners (-1, -2, 0) and (2, 3, 5) give the centre (0.5, 0.5, 2.5); the radius is measured
    // from the origin: 4 + 9 + 25 = 38 for the far corner against 1 + 4 + 0 = 5 for the near one.
    m.GetBounds(min, max);
    EXPECT_EQ(min, (TVector3f{-1, -2, 0}));
    EXPECT_EQ(max, (TVector3f{2, 3, 5}));
    EXPECT_EQ(m.Centre, (TVector3f{0.5f, 0.5f, 2.5f}));
    EXPECT_FLOAT_EQ(m.Radius, std::sqrt(38.0f));
    m.GetSubMeshBounds(1, min, max);
    EXPECT_EQ(min, (TVector3f{-1, -2, 5}));
    EXPECT_EQ(max, (TVector3f{1, 0, 5}));
    m.GetSubMeshBounds(2, min, max);
    EXPECT_EQ(max, TVector3f{});

    // A model without geometry has an empty box at its origin.
    TDXGmodel empty;
    d.SubMeshes.clear();
    ASSERT_TRUE(Succeeded(Load(empty, dxgwriter::WriteDxg(d))));
    empty.GetBounds(min, max);
    EXPECT_EQ(min, TVector3f{});
    EXPECT_EQ(max, TVector3f{});
    EXPECT_EQ(empty.Radius, 0.0f);
}

TEST(DXGmodel, PackedVerticesUnpackWithNodeZero)
{
    TModelDesc d;
    d.Nodes = {Node("base")};
    d.Nodes[0].Offset = {10, 20, 30};
    d.Nodes[0].Scale = 8;
    TSubMeshDesc s;
    s.Flags = TDXGmodel::FlagPacked | TDXGmodel::FlagColours;
    s.Scales = {100, 2, 4}; // position scale (unused), normal scale, texture scale
    // Each vertex is position, normal, then the texture coordinates U and V.
    s.Vertices = {{{14, 16, 30}, {0.5f, -1, 0}, 1, 0.25f}, {{18, 20, 22}, {0, 0, 2}, 0, 8}};
    s.Strip = {0, 1, 0};
    d.SubMeshes = {s};
    // The stored values: position (value - offset) / scale * 32767, normal value * 127 /
    // normal scale, texture coordinate value * 2047 / texture scale.
    ASSERT_EQ(dxgwriter::PackPosition(14, 10, 8), 16384);
    // Worked: (14 - 10) / 8 * 32767 = 16383.5 is stored as 16384; (16 - 20) / 8 gives -16384; 0.5
    // * 127 / 2 = 31.75 becomes 32; 1 * 2047 / 4 = 511.75 becomes 512.
    ASSERT_EQ(dxgwriter::PackPosition(16, 20, 8), -16384);
    ASSERT_EQ(dxgwriter::PackNormal(0.5f, 2), 32);
    ASSERT_EQ(dxgwriter::PackTexCoord(1, 4), 512);

    TDXGmodel m;
    ASSERT_TRUE(Succeeded(Load(m, dxgwriter::WriteDxg(d))));
    ASSERT_EQ(m.Vertices.size(), 2u);
    const TDxgVertex& v = m.Vertices[0];
    // Unpacking reverses this with node 0's offset and first scale value, so x lands near 14 but
    // not on it, hence the exact expression.
    EXPECT_FLOAT_EQ(v.Position.x, 16384.0f / 32767.0f * 8.0f + 10.0f);
    EXPECT_FLOAT_EQ(v.Position.y, -16384.0f / 32767.0f * 8.0f + 20.0f);
    EXPECT_FLOAT_EQ(v.Position.z, 30.0f);
    EXPECT_FLOAT_EQ(v.Normal.x, 32.0f * 2.0f / 127.0f);
    // -1 * 127 / 2 = -63.5 was stored as -64.
    EXPECT_FLOAT_EQ(v.Normal.y, -64.0f * 2.0f / 127.0f);
    EXPECT_FLOAT_EQ(v.U, 512.0f * 4.0f / 2047.0f);
    // 0.25 * 2047 / 4 = 127.94 was stored as 128.
    EXPECT_FLOAT_EQ(v.V, 128.0f * 4.0f / 2047.0f);
    // Far corner: each axis scaled by node 0's first scale value.
    ExpectVector(m.Vertices[1].Position, 18, 20, 22);
    // 2 * 127 / 2 = 127 is stored and 127 * 2 / 127 = 2 comes back.
    EXPECT_NEAR(m.Vertices[1].Normal.z, 2.0f, 1e-5f);
    EXPECT_NEAR(m.Vertices[1].V, 8.0f, 1e-3f);

    // Packed vertices without a node to place them: the model is refused.
    d.Nodes.clear();
    TDXGmodel orphan;
    // The refusal is ErrDamaged with a message naming the node, and no sub-mesh or vertex is kept.
    const TResult refused = Load(orphan, dxgwriter::WriteDxg(d));
    EXPECT_EQ(refused.Code(), TDXGmodel::ErrDamaged);
    EXPECT_NE(refused.Text().find("node"), std::string::npos) << refused.Text();
    EXPECT_TRUE(orphan.SubMeshes.empty());
    EXPECT_TRUE(orphan.Vertices.empty());
}

TEST(DXGmodel, LowerLevelsAreReadPast)
{
    // The bone groups after the lower levels are found only when every lower level was read
    // past by the right sizes: packed vertices of 21 bytes after a last level-1 sub-mesh
    // with colours, 13 otherwise; unpacked ones 32 bytes plus their optional arrays.
    for (const bool colours : {false, true})
    {
        SCOPED_TRACE(colours ? "with colours" : "without colours");
        TModelDesc d;
        d.Nodes = {Node("a"), Node("b"), Node("c")};
        // This is the only level-one sub-mesh and so the last, so in each pass of the loop its
        // colours flag decides the packed vertex size in the lower levels.
        d.SubMeshes = {QuadMesh(0, 0, 1, 1, 0,
                                TDXGmodel::FlagBlendIndex |
                                    (colours ? uint32_t(TDXGmodel::FlagColours) : 0u))};
        d.ExtraLevels = {{QuadMesh(0, 0, 1, 1, 0, TDXGmodel::FlagPacked),
                          QuadMesh(0, 0, 1, 1, 0,
                                   TDXGmodel::FlagColours | TDXGmodel::FlagSecondUV |
                                       TDXGmodel::FlagBlendIndex)},
                         {QuadMesh(0, 0, 2, 2, 0, TDXGmodel::FlagPacked | TDXGmodel::FlagColours)},
                         {}};
        d.ExtraLevels[1][0].Scales = {1, 1, 1, 5};
        d.BoneGroups = {{2, 1}};
        TDXGmodel m;
        ASSERT_TRUE(Succeeded(Load(m, dxgwriter::WriteDxg(d))));
        // Only level-one geometry is kept; the bone table {2, 1} is found only if every lower
        // level, the empty one included, was skipped by its exact size.
        EXPECT_EQ(m.SubMeshes.size(), 1u);
        EXPECT_EQ(m.Vertices.size(), 4u);
        EXPECT_EQ(m.BoneTable, (TBytes{2, 1}));
    }
}

TEST(DXGmodel, BoneGroupsNameTheNodesOfTheBlendIndices)
{
    TModelDesc d;
    for (int i = 0; i < 7; ++i)
        d.Nodes.push_back(Node("n" + std::to_string(i)));
    d.SubMeshes = {QuadMesh(0, 0, 1, 1, 0, TDXGmodel::FlagBlendIndex), QuadMesh(0, 0, 1, 1),
                   QuadMesh(0, 0, 1, 1, 0, TDXGmodel::FlagBlendIndex)};
    d.SubMeshes[0].BlendIndices = {0, 1, 1, 0};
    d.SubMeshes[2].BlendIndices = {0, 1, 0, 1};
    d.BoneGroups = {{3, 4}, {5, 6}};

    // Mode 0: every sub-mesh counts in the whole table. Mode 0x8000: each sub-mesh's
    // indices count on from the largest of the sub-meshes before it.
    struct TCase
    {
        uint16_t Mode;
        TBytes Expected;
    };
    // Worked for mode 0x8000: sub-mesh 0's largest index is 1, so sub-mesh 2 counts on from 2, and
    // its 0 and 1 name entries 2 and 3 of {3, 4, 5, 6}, nodes 5 and 6. Sub-mesh 1 has no blend
    // indices and gets four zeros in either mode.
    const TCase cases[] = {{0, {3, 4, 4, 3, 0, 0, 0, 0, 3, 4, 3, 4}},
                           {0x8000, {3, 4, 4, 3, 0, 0, 0, 0, 5, 6, 5, 6}}};
    for (const TCase& c : cases)
    {
        d.BoneMode = c.Mode;
        TDXGmodel m;
        ASSERT_TRUE(Succeeded(Load(m, dxgwriter::WriteDxg(d))));
        EXPECT_EQ(m.BoneTable, (TBytes{3, 4, 5, 6}));
        EXPECT_EQ(m.BlendIndices, c.Expected) << "mode " << c.Mode;
        // Nodes 3 to 6 are named by the table and marked Referenced; nodes 0 to 2 are not.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(m.Nodes[size_t(i)].Referenced, i >= 3) << i;
    }

    // The table keeps the first 256 indices.
    d.BoneMode = 0;
    // Of the 300 entries the first 256 stay: entries 0 to 199 are 1 and 200 to 255 are 2, so {255,
    // 199, 200, 0} maps to {2, 1, 2, 1}.
    d.BoneGroups = {TBytes(200, 1), TBytes(100, 2)};
    d.SubMeshes[2].BlendIndices = {255, 199, 200, 0};
    TDXGmodel big;
    ASSERT_TRUE(Succeeded(Load(big, dxgwriter::WriteDxg(d))));
    EXPECT_EQ(big.BoneTable.size(), TDXGmodel::MaxBoneTable);
    EXPECT_EQ(big.BlendIndices, (TBytes{1, 1, 1, 1, 0, 0, 0, 0, 2, 1, 2, 1}));

    // An index past the table keeps its value.
    d.BoneGroups = {{3, 4}};
    // With the table {3, 4}, indices 0 and 1 map to 3 and 4 while 2 and 9 pass through unchanged.
    d.SubMeshes[2].BlendIndices = {0, 1, 2, 9};
    TDXGmodel small;
    ASSERT_TRUE(Succeeded(Load(small, dxgwriter::WriteDxg(d))));
    EXPECT_EQ(small.BlendIndices, (TBytes{3, 4, 4, 3, 0, 0, 0, 0, 3, 4, 2, 9}));
}

TEST(DXGmodel, SkinnedPartsFollowTheirNodes)
{
    TModelDesc d;
    // Node "arm" stands at x = 10 under "body"; blend indices {0, 1, 1, 0} through the group {0,
    // 1} bind vertices 1 and 2 to it.
    d.Nodes = {Node("body"), Node("arm", 0, MatrixTranslation(10, 0, 0))};
    d.SubMeshes = {QuadMesh(0, 0, 1, 1, 0, TDXGmodel::FlagBlendIndex)};
    d.SubMeshes[0].BlendIndices = {0, 1, 1, 0};
    d.BoneGroups = {{0, 1}};
    TDxgSubModel m;
    TMemoryStream stream(dxgwriter::WriteDxg(d));
    ASSERT_TRUE(Succeeded(m.LoadFromStreamKeepingPose(stream, {})));
    const uint64_t version = m.VertexVersion;
    m.UpdateNodes();
    m.RefreshVertices();
    EXPECT_GT(m.VertexVersion, version);
    ExpectVector(m.Vertices[0].Position, 0, 0, 0);
    ExpectVector(m.Vertices[1].Position, 10, 1, 0);
    // Vertex 2, loaded at (1, 0, 0), moves with the arm to (11, 0, 0); a translation leaves its
    // normal as loaded.
    ExpectVector(m.Vertices[2].Position, 11, 0, 0);
    ExpectVector(m.Vertices[2].Normal, 0, 0, -1);

    // Each refresh starts from the loaded pose.
    m.Nodes[0].LocalMatrix = MatrixTranslation(0, 5, 0);
    // Body rises to y = 5 and the arm's local becomes a half turn about y with no offset: vertex 2
    // at (1, 0, 0) turns to (-1, 0, 0) and rises to (-1, 5, 0), and its normal flips from -z to
    // +z. Starting from the refreshed (11, 0, 0) instead would give (-11, 5, 0).
    m.Nodes[1].LocalMatrix = MatrixRotationY(std::numbers::pi_v<float>);
    m.UpdateNodes();
    m.RefreshVertices();
    ExpectVector(m.Vertices[0].Position, 0, 5, 0);
    ExpectVector(m.Vertices[2].Position, -1, 5, 0);
    ExpectVector(m.Vertices[2].Normal, 0, 0, 1);

    // Without blend indices every vertex stays where it was loaded.
    d.SubMeshes[0].Flags = 0;
    d.BoneGroups.clear();
    TDxgSubModel plain;
    TMemoryStream plainStream(dxgwriter::WriteDxg(d));
    ASSERT_TRUE(Succeeded(plain.LoadFromStreamKeepingPose(plainStream, {})));
    plain.UpdateNodes();
    plain.RefreshVertices();
    // With flags 0 and no bone groups, vertex 2 keeps its loaded (1, 0, 0).
    ExpectVector(plain.Vertices[2].Position, 1, 0, 0);
}

TEST(DXGmodel, NodeWorldMatricesFollowTheirParents)
{
    TModelDesc d;
    // The child comes first; the parent turns a quarter about y and stands at z = 5.
    d.Nodes = {Node("child", 1, MatrixTranslation(1, 0, 0)),
               Node("parent", -1,
                    MatrixMultiply(MatrixRotationY(std::numbers::pi_v<float> / 2),
                                   MatrixTranslation(0, 0, 5))),
               Node("loop a", 3), Node("loop b", 2)};
    // Worked: the parent's quarter turn takes the child's origin at (1, 0, 0) to (0, 0, -1), its
    // offset moves it to (0, 0, 4), and the callback's lift of 2 gives (0, 2, 4). Nodes 2 and 3
    // name each other as parents.
    TDXGmodel m;
    ASSERT_TRUE(Succeeded(Load(m, dxgwriter::WriteDxg(d))));
    std::vector<int> order;
    // The callback gets each node's world matrix and may change it before children use it; m[3][1]
    // is the y of the translation row.
    m.OnNodeAnimate = [&order](int node, TMatrix4f& world)
    {
        order.push_back(node);
        if (node == 1)
            world.m[3][1] += 2; // lifts the parent, and so its child
    };
    m.UpdateNodes();
    // World = local x parent's world: the child's origin turns with the parent.
    ExpectVector(Vec3TransformCoord({}, m.Nodes[0].World), 0, 2, 4);
    ExpectVector(Vec3TransformCoord({}, m.Nodes[1].World), 0, 2, 5);
    // Every node once, parents before their children; a parent loop ends.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_LT(std::find(order.begin(), order.end(), 1), std::find(order.begin(), order.end(), 0));
}

TEST(DXGmodel, MaterialsComeFromTheTableModuloItsSize)
{
    TModelResources r;
    // Materials a.dxm and b.dxm name textures a.tga and b.tga, which load from the .dxt files;
    // only b's material is built with Material's second argument true.
    r.Mount({{"a.dxm", Material("a.tga")},
             {"b.dxm", Material("b.tga", true)},
             {"a.dxt", Texture()},
             {"b.dxt", Texture()}});
    TModelDesc d;
    d.Materials = {"a", "b.dxm"};
    // Indices 0, 2, 3, 5 modulo the table size 2 give 0, 0, 1, 1, hence a, a, b, b; "a" gains
    // ".dxm" while "b.dxm" keeps its name.
    for (uint32_t index : {0u, 2u, 3u, 5u})
        d.SubMeshes.push_back(QuadMesh(0, 0, 1, 1, 0, 0, index));
    TDXGmodel m;
    ASSERT_TRUE(Succeeded(Load(m, dxgwriter::WriteDxg(d), r.Context())));
    const char* expected[] = {"a.dxm", "a.dxm", "b.dxm", "b.dxm"};
    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_NE(m.SubMeshes[i].Material, nullptr) << i;
        EXPECT_EQ(m.SubMeshes[i].Material->Name(), expected[i]);
    }
    EXPECT_TRUE(m.HasAlphaBlend);
    // TextureNames lists a.tga once though two sub-meshes use it, while a.dxt holds two
    // references, as many as the sub-meshes on material a.
    EXPECT_EQ(m.TextureNames(), (std::vector<std::string>{"a.tga", "b.tga"}));
    EXPECT_EQ(r.Gfx.RefCount("a.dxt"), 2);

    // A missing material file, no material table, or no resources: no material.
    d.Materials = {"absent"};
    TDXGmodel missing;
    ASSERT_TRUE(Succeeded(Load(missing, dxgwriter::WriteDxg(d), r.Context())));
    EXPECT_EQ(missing.SubMeshes[0].Material, nullptr);
    EXPECT_FALSE(missing.HasAlphaBlend);
    d.Materials.clear();
    TDXGmodel none;
    ASSERT_TRUE(Succeeded(Load(none, dxgwriter::WriteDxg(d), r.Context())));
    EXPECT_EQ(none.SubMeshes[0].Material, nullptr);
    d.Materials = {"b"};
    TDXGmodel bare;
    ASSERT_TRUE(Succeeded(Load(bare, dxgwriter::WriteDxg(d))));
    EXPECT_EQ(bare.SubMeshes[0].Material, nullptr);
}

TEST(DXGmodel, SubMeshesWithoutVerticesOrIndicesHoldNoGeometry)
{
    TModelDesc d;
    TSubMeshDesc noVertices;
    noVertices.Strip = {0, 1, 2};
    TSubMeshDesc noIndices = QuadMesh(50, 50, 60, 60);
    noIndices.Strip.clear();
    d.SubMeshes = {noVertices, noIndices, QuadMesh(0, 0, 1, 1)};
    TDXGmodel m;
    ASSERT_TRUE(Succeeded(Load(m, dxgwriter::WriteDxg(d))));
    ASSERT_EQ(m.SubMeshes.size(), 3u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(m.SubMeshes[i].VertexCount, 0u);
        EXPECT_EQ(m.SubMeshes[i].IndexCount, 0u);
    }
    // The sub-mesh with indices but no vertices and the one with vertices but no indices add
    // nothing to Vertices or Indices, so the third quad starts at 0 and the bounds ignore the quad
    // at 50 to 60.
    EXPECT_EQ(m.SubMeshes[2].VertexBase, 0u);
    EXPECT_EQ(m.Vertices.size(), 4u);
    EXPECT_EQ(m.Indices.size(), 4u);
    TVector3f min, max;
    m.GetBounds(min, max);
    EXPECT_EQ(max, (TVector3f{1, 1, 0}));
}

TEST(DXGmodel, DropGatesHaveAllSixHingeNodes)
{
    struct TCase
    {
        std::vector<std::string> Names;
        bool DropGate;
    };
    // Names match ignoring letter case and surrounding whitespace, in any order, with extra nodes
    // allowed; a missing g05, a g06 in its place or g005 fails.
    const TCase cases[] = {
        {{"g00", "g01", "g02", "g03", "g04", "g05"}, true},
        {{"frame", " G05 ", "g04", "G03", "g02\t", "g01", "g00"}, true},
        {{"g00", "g01", "g02", "g03", "g04"}, false},
        {{"g00", "g01", "g02", "g03", "g04", "g06"}, false},
        {{"g00", "g01", "g02", "g03", "g04", "g005"}, false},
        {{}, false},
    };
    for (const TCase& c : cases)
    {
        TModelDesc d;
        for (const std::string& name : c.Names)
            d.Nodes.push_back(Node(name));
        TDXGmodel m;
        ASSERT_TRUE(Succeeded(Load(m, dxgwriter::WriteDxg(d))));
        EXPECT_EQ(m.IsDropGate(), c.DropGate) << ::testing::PrintToString(c.Names);
    }
}

TEST(DXGmodel, DamagedFilesKeepWhatCameBeforeTheDamage)
{
    const TModelDesc d = FullModel();
    const TBytes good = dxgwriter::WriteDxg(d);
    // Where the parts start.
    const auto levelOneEnd = [&d](size_t subMeshes)
    {
        TModelDesc part = d;
        part.SubMeshes.resize(subMeshes);
        part.ExtraLevels.clear();
        part.BoneGroups.clear();
        return dxgwriter::WriteDxg(part).size();
    };
    // The 12-byte header is followed by three nodes of 224 bytes, so the material count sits at
    // offset 684; info skips that count and two 64-byte names.
    const size_t materials = 12 + 3 * 224;
    const size_t info = materials + 4 + 2 * 64;
    // levelOneEnd(n) is the size of a file holding only the first n sub-meshes, that is, where
    // sub-mesh n starts; lower is where the lower levels begin.
    const size_t block0 = levelOneEnd(0), block1 = levelOneEnd(1), lower = levelOneEnd(2);
    ASSERT_EQ(block0, info + 12);
    const auto put32 = [](TBytes b, size_t at, uint32_t v)
    {
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    const auto cut = [&good](size_t size) { return TBytes(good.begin(), good.begin() + size); };

    struct TCase
    {
        const char* What;
        TBytes Bytes;
        int Code;
        size_t SubMeshes; // Any: what a huge count makes of the bytes after it is not fixed
        size_t Vertices;
    };
    constexpr size_t Any = size_t(-1);
    TBytes badIndex = good;
    badIndex[block0 + 18] = 9; // the first index of sub-mesh 0 names vertex 9 of 4
    TBytes notPadded = good;
    notPadded[3] = 'x';
    // ErrNotDxg comes before the header passes, ErrDamaged from damage in nodes, materials or
    // model information, and ErrPartial once sub-meshes are reached, keeping the sub-meshes and
    // vertices completed before the damage.
    const TCase cases[] = {
        {"empty", {}, TDXGmodel::ErrNotDxg, 0, 0},
        {"short header", cut(11), TDXGmodel::ErrNotDxg, 0, 0},
        {"wrong magic", put32(good, 0, 0x00687864), TDXGmodel::ErrNotDxg, 0, 0},
        {"magic not padded", notPadded, TDXGmodel::ErrNotDxg, 0, 0},
        {"node count past the end", put32(good, 8, 0x01000000), TDXGmodel::ErrDamaged, 0, 0},
        {"nodes cut short", cut(12 + 224 * 2), TDXGmodel::ErrDamaged, 0, 0},
        {"material count past the end", put32(good, materials, 0xFFFFFFFF), TDXGmodel::ErrDamaged,
         0, 0},
        {"model information cut short", cut(info + 6), TDXGmodel::ErrDamaged, 0, 0},
        {"no sub-mesh at all", cut(block0), TDXGmodel::ErrPartial, 0, 0},
        {"second sub-mesh cut short", cut(block1 + 20), TDXGmodel::ErrPartial, 1, 4},
        {"second sub-mesh's vertices cut short", cut(lower - 1), TDXGmodel::ErrPartial, 1, 4},
        {"index past the vertices", badIndex, TDXGmodel::ErrPartial, 2, 4},
        {"lower level cut short", cut(lower + 12), TDXGmodel::ErrPartial, 2, 8},
        {"bone groups cut short", cut(good.size() - 1), TDXGmodel::ErrPartial, 2, 8},
        {"sub-mesh count past the end", put32(good, info + 8, 0xFFFFFFFF), TDXGmodel::ErrPartial,
         Any, Any},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        TDXGmodel m;
        const TResult result = Load(m, c.Bytes);
        EXPECT_EQ(result.Code(), c.Code) << result.Text();
        EXPECT_FALSE(result.Text().empty());
        if (c.SubMeshes == Any)
            continue;
        EXPECT_EQ(m.SubMeshes.size(), c.SubMeshes);
        EXPECT_EQ(m.Vertices.size(), c.Vertices);
        // Only a partial load keeps nodes and material names; the other errors leave the model
        // empty.
        if (c.Code != TDXGmodel::ErrPartial)
        {
            EXPECT_TRUE(m.Nodes.empty() && m.MaterialNames.empty());
        }
    }

    // Any letter case of the magic reads; every shorter prefix of the file fails, keeping
    // no more than the whole file has, except those that end where the optional bone
    // groups begin (fewer than two bytes of them are no bone groups).
    TBytes upper = good;
    upper[0] = 'D';
    upper[2] = 'G';
    TDXGmodel whole;
    ASSERT_TRUE(Succeeded(Load(whole, upper)));
    // FullModel's single bone group of two indices takes the last 2 + 2 + 4 + 2 = 10 bytes, so
    // bones is the offset where the groups begin.
    const size_t bones = good.size() - (2 + 2 + 4 + 2);
    for (size_t size = 0; size < good.size(); ++size)
    {
        TDXGmodel m;
        const TResult result = Load(m, cut(size));
        ASSERT_EQ(bool(result), size == bones || size == bones + 1) << size;
        // Every prefix keeps at most the whole model's vertices, and each kept sub-mesh's range
        // lies inside Vertices.
        ASSERT_LE(m.Vertices.size(), whole.Vertices.size()) << size;
        for (const TDxgSubMesh& s : m.SubMeshes)
            ASSERT_LE(size_t(s.VertexBase) + s.VertexCount, m.Vertices.size()) << size;
    }
}
