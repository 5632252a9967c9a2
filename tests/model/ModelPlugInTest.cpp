/*
 * Tests that the object manager loads each model file once and shares it by reference count, and
 * that the last release frees the model and its materials' textures. They also check that a
 * damaged file is cut back or refused with a log line, and that a load callback can choose the
 * model's class. Further tests check that a custom model appends sub-meshes into shared vertex and
 * index arrays, and that a billboard takes its quads' sizes from a material's texture. Each test
 * mounts its files in a TModelResources folder, then loads through its managers or builds
 * directly.
 */
#include "model/KexCustomModel.h"
#include "model/ModelFixture.h"

#include <gtest/gtest.h>

using namespace modelfixture;

namespace
{
// One material and two identical sub-meshes, each a quad from (-2, 0) to (2, 3): eight vertices in
// all, with bounds reaching (2, 3, 0).
std::vector<uint8_t> Barn()
{
    dxgwriter::TModelDesc d;
    d.Nodes.push_back({"barn"});
    d.Materials = {"wood"};
    dxgwriter::TSubMeshDesc s;
    Quad(s, -2, 0, 2, 3);
    d.SubMeshes = {s, s};
    return dxgwriter::WriteDxg(d);
}
} // namespace

TEST(HovObjPlugIn, OneModelPerFileSharedUntilItsLastUser)
{
    TModelResources r;
    std::vector<uint8_t> cut = Barn();
    cut.resize(cut.size() - 10); // the second sub-mesh is cut short
    // The material names wood.tga, yet the test counts references on the mounted wood.dxt, which
    // that name is expected to reach.
    r.Mount({{"barn.dxg", Barn()},
             {"shed.dxg", cut},
             {"junk.dxg", {'d', 'x', 'g', 0, 1}},
             {"wood.dxm", Material("wood.tga")},
             {"wood.dxt", Texture()}});

    TKexModel* a = nullptr;
    TKexModel* b = nullptr;
    ASSERT_EQ(r.Objects.LoadModel("barn", a), 0);
    // Case and extension are ignored, so this finds the model already loaded and raises its count
    // to 2 instead of reading the file again.
    ASSERT_EQ(r.Objects.LoadModel("BARN.dxg", b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(r.Objects.RefCount(a), 2);
    const auto* barn = dynamic_cast<const TDXGmodel*>(a);
    ASSERT_NE(barn, nullptr);
    EXPECT_EQ(barn->Name, "barn.dxg");
    ASSERT_EQ(barn->SubMeshes.size(), 2u);
    // Each sub-mesh's material holds the texture once.
    ASSERT_NE(barn->SubMeshes[1].Material, nullptr);
    EXPECT_NE(barn->SubMeshes[1].Material->Pass(0)->Texture, nullptr);
    // Both sub-meshes use the material "wood", so the texture is held once for each of them.
    EXPECT_EQ(r.Gfx.RefCount("wood.dxt"), 2);
    TVector3f min, max;
    a->GetBounds(min, max);
    EXPECT_EQ(max, (TVector3f{2, 3, 0}));

    EXPECT_EQ(r.Objects.ReleaseModel(a), 0);
    // With one user left, the model and its textures stay loaded.
    EXPECT_EQ(r.Gfx.RefCount("wood.dxt"), 2);
    EXPECT_EQ(r.Objects.ReleaseModel(b), 0);
    // The last user gone, the model and its materials' textures are freed.
    EXPECT_EQ(r.Objects.Count(), 0);
    EXPECT_EQ(r.Gfx.Count(), 0);

    // A model cut short inside its sub-meshes keeps the first one and says why in the log.
    TKexModel* shed = nullptr;
    ASSERT_EQ(r.Objects.LoadModel("shed", shed), 0);
    EXPECT_EQ(dynamic_cast<const TDXGmodel*>(shed)->SubMeshes.size(), 1u);
    const auto said = [&r](const std::string& text)
    {
        return std::any_of(r.Log.LogLines.begin(), r.Log.LogLines.end(),
                           [&text](const std::string& l)
                           { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(said("Model shed.dxg: Sub-mesh 1 of 2 is cut short"));
    // One damaged before its sub-meshes does not load.
    TKexModel* junk = nullptr;
    // The failed load adds no record, so the count of 1 is the shed alone, the barn having been
    // freed above.
    EXPECT_EQ(r.Objects.LoadModel("junk", junk), -2);
    EXPECT_TRUE(said("Model junk.dxg: "));
    EXPECT_EQ(r.Objects.Count(), 1);
}

TEST(HovObjPlugIn, ACallbackMakesTheModelOfItsOwnClass)
{
    class TRiderPart : public TDxgSubModel
    {
    };
    TModelResources r;
    r.Mount({{"rider.dxg", Barn()}});
    // The callback puts its own model into the record, and the file is read into that object: its
    // 8 vertices are the two quads of Barn.
    TKexModelCallback make = [](void*, TKexObjPlugIn&, TKexModelRecord& record)
    { record.Model = std::make_unique<TRiderPart>(); };
    TKexModel* m = nullptr;
    ASSERT_EQ(r.Objects.LoadModel("rider", m, make), 0);
    ASSERT_NE(dynamic_cast<TRiderPart*>(m), nullptr);
    EXPECT_EQ(dynamic_cast<TRiderPart*>(m)->Vertices.size(), 8u);
}

TEST(KexCustomModel, SubMeshesAppendTheirVerticesAndStrips)
{
    TKexCustomModel m;
    dxgwriter::TSubMeshDesc a, b;
    Quad(a, 0, 0, 1, 1);
    Quad(b, -3, -1, 0, 0, 2);
    ASSERT_TRUE(m.AddSubMesh(a.Vertices, a.Strip, nullptr));
    ASSERT_TRUE(m.AddSubMesh(b.Vertices, {3, 2, 1}, nullptr));
    ASSERT_EQ(m.SubMeshes.size(), 2u);
    // The second sub-mesh starts after the first's 4 vertices and 4 indices, and its indices {3,
    // 2, 1} are stored unchanged rather than offset. Bounds join (0, 0, 0)–(1, 1, 0) with (-3, -1,
    // 2)–(0, 0, 2).
    EXPECT_EQ(m.SubMeshes[1].VertexBase, 4u);
    EXPECT_EQ(m.SubMeshes[1].IndexBase, 4u);
    EXPECT_EQ(m.SubMeshes[1].IndexCount, 3u);
    EXPECT_EQ(m.Indices, (std::vector<uint16_t>{0, 1, 2, 3, 3, 2, 1}));
    TVector3f min, max;
    m.GetBounds(min, max);
    EXPECT_EQ(min, (TVector3f{-3, -1, 0}));
    EXPECT_EQ(max, (TVector3f{1, 1, 2}));
    EXPECT_FALSE(m.HasAlphaBlend());

    // An index past the sub-mesh's own vertices, or more vertices than 16-bit indices reach.
    EXPECT_FALSE(m.AddSubMesh(a.Vertices, {0, 4}, nullptr));
    EXPECT_FALSE(m.AddSubMesh(std::vector<TDxgVertex>(65537), {0}, nullptr));
    // Refused sub-meshes leave both the sub-mesh list and the vertex array as they were.
    EXPECT_EQ(m.SubMeshes.size(), 2u);
    EXPECT_EQ(m.Vertices.size(), 8u);
}

TEST(KexBillboard, QuadsNeedATextureOfKnownSize)
{
    TModelResources r;
    r.Mount({{"tree.dxm", Material("tree.tga", true)},
             {"tree.dxt", Texture()},
             {"bare.dxm", Material("")}});
    auto tree = std::make_unique<TDXMmaterial>("tree", &r.Gfx, &r.Log);
    ASSERT_TRUE(tree->Load(r.Res));
    TKexBillboard board;
    std::string error;
    // Each quad takes four vertices and two triangles, with indices offset by 4 per quad; the
    // first quad spans x from -1 to 1 and y from 0 to 4, with U at 0.5 on its far corner.
    ASSERT_TRUE(board.Build(std::move(tree), {{2, 4, 0, 0, 0.5f, 1}, {1, 1}}, error));
    EXPECT_EQ(board.QuadCount(), 2);
    ASSERT_EQ(board.Vertices.size(), 8u);
    EXPECT_EQ(board.Indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // The first quad stands on y = 0, centred on x = 0, its picture upright.
    EXPECT_EQ(board.Vertices[0].Position, (TVector3f{-1, 0, 0}));
    EXPECT_EQ(board.Vertices[2].Position, (TVector3f{1, 4, 0}));
    EXPECT_EQ(board.Vertices[0].V, 1.0f);
    EXPECT_EQ(board.Vertices[2].U, 0.5f);
    EXPECT_EQ(board.Vertices[2].V, 0.0f);
    TVector3f min, max;
    board.GetBounds(min, max);
    EXPECT_EQ(min, (TVector3f{-1, 0, 0}));
    EXPECT_EQ(max, (TVector3f{1, 4, 0}));

    auto bare = std::make_unique<TDXMmaterial>("bare", &r.Gfx, &r.Log);
    ASSERT_TRUE(bare->Load(r.Res));
    TKexBillboard none;
    // A material without a texture gives no size, so Build fails with that text and leaves the
    // board empty; a null material fails as well.
    EXPECT_FALSE(none.Build(std::move(bare), {{1, 1}}, error));
    EXPECT_EQ(error, TKexBillboard::NoTextureSizeText);
    EXPECT_EQ(none.QuadCount(), 0);
    EXPECT_TRUE(none.Indices.empty());
    EXPECT_FALSE(none.Build(nullptr, {{1, 1}}, error));
}
