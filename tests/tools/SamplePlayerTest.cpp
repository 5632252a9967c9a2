// The test ride's sample vehicle and rider: the same bytes on every run, models whose nodes
// and blend indices are what the ride poses, lists that lead to the model files, and the
// speed dial's textures.
#include "SamplePlayer.h"
#include "TestUtil.h"
#include "archive/KexIniFile.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "model/ModelFixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <map>

namespace
{
using modelfixture::TModelResources;

class SamplePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(samples::WriteSamplePlayer(Dir.Path(), error)) << error;
        ASSERT_EQ(R.Res.AddFolder(Dir.File("models/"), 0, "Samples"), 0);
    }

    // A model through the object manager, as a skinned part so it can be posed.
    TDxgSubModel* Load(const std::string& name)
    {
        TKexModelCallback make = [](void*, TKexObjPlugIn&, TKexModelRecord& record)
        { record.Model = std::make_unique<TDxgSubModel>(); };
        TKexModel* model = nullptr;
        EXPECT_EQ(R.Objects.LoadModel(name, model, make), 0) << name;
        return dynamic_cast<TDxgSubModel*>(model);
    }

    // A configuration file found by name.
    bool Ini(const std::string& name, TKexIniFile& file)
    {
        std::unique_ptr<TMemoryStream> stream;
        return R.Res.OpenFile(name, stream, true) == 0 && stream && file.LoadFromStream(*stream);
    }

    // The model file a sub-assembly list leads to: its description (with prefix) names the
    // model list, whose name with ".dxg" is the model. Empty at any break in the chain.
    std::string ResolveModel(const std::string& list, const std::string& prefix)
    {
        TKexIniFile slt, mcf;
        if (!Ini(list, slt))
            return {};
        const std::string description = Trim(slt.ReadString("Objects", "MCF"));
        if (description.empty() || !Ini(prefix + description, mcf))
            return {};
        const std::string model = Trim(mcf.ReadString("General Info", "SLTfile"));
        return model.empty() ? std::string() : ChangeFileExt(model, ".dxg");
    }

    // The "Material Changes" lines of a list as (material, replacement).
    std::vector<std::pair<std::string, std::string>> MaterialChanges(const std::string& list)
    {
        TKexIniFile file;
        EXPECT_TRUE(Ini(list, file));
        std::vector<std::pair<std::string, std::string>> pairs;
        const int body = file.SectionBodyIndex("Material Changes");
        for (size_t i = size_t(std::max(body, 0)); body >= 0 && i < file.Lines.size(); ++i)
        {
            const std::string line = Trim(file.Lines[i]);
            if (line.empty() || line[0] == ';')
                continue;
            if (line[0] == '[')
                break;
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                pairs.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
        }
        return pairs;
    }

    bool Exists(const std::string& name)
    {
        int folder = -1, entry = -1;
        return R.Res.FindFile(name, folder, entry) == 0;
    }

    TTempDir Dir;
    TModelResources R;
};

TVector3f Translation(const TMatrix4f& m)
{
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

std::vector<std::string> NodeNames(const TDXGmodel& model)
{
    std::vector<std::string> names;
    for (const TDxgNode& n : model.Nodes)
        names.push_back(n.Name);
    return names;
}

} // namespace

TEST_F(SamplePlayerTest, EveryFileIsTheSameBytesOnEveryRun)
{
    TTempDir again;
    std::string error;
    ASSERT_TRUE(samples::WriteSamplePlayer(again.Path(), error)) << error;
    std::map<std::string, std::vector<uint8_t>> first;
    for (const auto& e : std::filesystem::directory_iterator(Dir.File("models")))
        first[e.path().filename().string()] = ReadWholeFile(e.path().string());
    size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(again.File("models")))
    {
        const std::string name = e.path().filename().string();
        ASSERT_EQ(first.count(name), 1u) << name;
        EXPECT_EQ(ReadWholeFile(e.path().string()), first[name]) << name;
        ++count;
    }
    EXPECT_EQ(count, first.size());
    for (const char* name : {samples::QuadList, samples::QuadDescription, samples::QuadBody,
                             samples::QuadBars, samples::RiderList, samples::RiderDescription,
                             samples::RiderBody, samples::SpeedoFace, samples::SpeedoNeedle})
        EXPECT_EQ(first.count(name), 1u) << name;
}

TEST_F(SamplePlayerTest, ListsLeadToModelsWithTheirSubAssemblyAndMaterialChanges)
{
    // The vehicle's list without a prefix, the rider's with "m".
    EXPECT_EQ(ResolveModel(samples::QuadList, ""), samples::QuadBody);
    EXPECT_EQ(ResolveModel(samples::RiderList, "m"), samples::RiderBody);
    EXPECT_EQ(ResolveModel(samples::RiderList, ""), ""); // "Rider.mcf" is not a file

    TKexIniFile list;
    ASSERT_TRUE(Ini(samples::QuadList, list));
    ASSERT_EQ(list.ReadInteger("Objects", "NumberOfSubObjects"), 1);
    const std::string bars = list.ReadString("SubObject1", "SLT");
    EXPECT_EQ(bars, samples::QuadBars);
    const TDxgSubModel* body = Load(samples::QuadBody);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->FindNode(list.ReadString("SubObject1", "Placement")), 1); // handlebars
    ASSERT_NE(Load(bars), nullptr);

    TKexIniFile riderList;
    ASSERT_TRUE(Ini(samples::RiderList, riderList));
    EXPECT_EQ(riderList.ReadIntegerDef("Objects", "NumberOfSubObjects", -1), 0);

    // Each substitution replaces a material the model uses by another one that loads.
    const TDxgSubModel* rider = Load(samples::RiderBody);
    ASSERT_NE(rider, nullptr);
    for (const auto& [listName, model] :
         {std::pair{samples::QuadList, body}, std::pair{samples::RiderList, rider}})
    {
        SCOPED_TRACE(listName);
        const auto changes = MaterialChanges(listName);
        ASSERT_EQ(changes.size(), 1u);
        const auto& [from, to] = changes[0];
        EXPECT_FALSE(SameText(from, to));
        bool used = false;
        for (const std::string& m : model->MaterialNames)
            used = used || SameText(ChangeFileExt(m, ""), from);
        EXPECT_TRUE(used) << from;
        TDXMmaterial replacement(ChangeFileExt(to, ".dxm"), &R.Gfx, &R.Log);
        EXPECT_TRUE(replacement.Load(R.Res)) << to;
    }
}

TEST_F(SamplePlayerTest, QuadNodesPlaceTheWheelsAndCarryTheirSizes)
{
    TDxgSubModel* quad = Load(samples::QuadBody);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(NodeNames(*quad),
              (std::vector<std::string>{"chassis", "handlebars", "suspleftfront", "susprightfront",
                                        "suspleftrear", "susprightrear", "wheelleftfront",
                                        "wheelrightfront", "wheelleftrear", "wheelrightrear"}));
    EXPECT_EQ(quad->Nodes[0].Parent, -1);
    for (const TDxgSubMesh& s : quad->SubMeshes)
        EXPECT_NE(s.Material, nullptr);
    quad->UpdateNodes();
    const struct
    {
        const char* Name;
        const char* Suspension;
        float X, Z;
    } wheels[] = {{"wheelleftfront", "suspleftfront", -0.8f, 1.6f},
                  {"wheelrightfront", "susprightfront", 0.8f, 1.6f},
                  {"wheelleftrear", "suspleftrear", -0.8f, -1.5f},
                  {"wheelrightrear", "susprightrear", 0.8f, -1.5f}};
    for (const auto& w : wheels)
    {
        SCOPED_TRACE(w.Name);
        const int n = quad->FindNode(w.Name);
        ASSERT_GT(n, 0);
        // Each wheel hangs from its suspension node, a child of the chassis.
        const int suspension = quad->FindNode(w.Suspension);
        EXPECT_EQ(quad->Nodes[size_t(n)].Parent, suspension);
        EXPECT_EQ(quad->Nodes[size_t(suspension)].Parent, 0);
        const TVector3f scale = quad->Nodes[size_t(n)].Scale;
        EXPECT_GT(scale.x, 0.05f); // half width
        EXPECT_LT(scale.x, 0.3f);
        EXPECT_FLOAT_EQ(scale.y, 0.5f); // radius
        EXPECT_FLOAT_EQ(scale.z, 0.5f);
        EXPECT_NEAR_VECTOR(Translation(quad->Nodes[size_t(n)].World), w.X, 0.5f, w.Z, 1e-5f);
    }

    // Posed, the tyres are round their nodes and the bike stands on the ground.
    quad->RefreshVertices();
    ASSERT_EQ(quad->BlendIndices.size(), quad->Vertices.size());
    float lowest = 1e9f;
    for (size_t i = 0; i < quad->Vertices.size(); ++i)
    {
        const uint8_t node = quad->BlendIndices[i];
        ASSERT_LT(node, quad->Nodes.size());
        const TVector3f p = quad->Vertices[i].Position;
        lowest = std::min(lowest, p.y);
        if (node >= 6) // the wheels
        {
            const TVector3f d = p - Translation(quad->Nodes[node].World);
            EXPECT_LE(std::hypot(d.y, d.z), 0.5f + 1e-4f);
            EXPECT_LE(std::abs(d.x), quad->Nodes[node].Scale.x + 1e-4f);
        }
    }
    EXPECT_NEAR(lowest, 0.0f, 1e-4f);

    // The bars' grips, placed at the handlebars node, are where the rider's hands go.
    TDxgSubModel* bars = Load(samples::QuadBars);
    ASSERT_NE(bars, nullptr);
    bars->Nodes[0].LocalMatrix =
        MatrixMultiply(bars->Nodes[0].LocalMatrix, quad->Nodes[1].LocalMatrix);
    bars->UpdateNodes();
    bars->RefreshVertices();
    ASSERT_EQ(bars->BlendIndices.size(), bars->Vertices.size());
    TVector3f right{-1e9f, 0, 0};
    for (const TDxgVertex& v : bars->Vertices)
        if (v.Position.x > right.x)
            right = v.Position;
    EXPECT_NEAR_VECTOR(right, 0.53f, 1.55f, 0.75f, 0.06f);
}

TEST_F(SamplePlayerTest, RiderIsSkinnedToItsNodesAndSitsOnTheQuad)
{
    TDxgSubModel* rider = Load(samples::RiderBody);
    ASSERT_NE(rider, nullptr);
    const std::vector<std::string> names = {"pelvis",    "spine",   "head",      "arm_l",
                                            "forearm_l", "arm_r",   "forearm_r", "thigh_l",
                                            "shin_l",    "thigh_r", "shin_r"};
    ASSERT_EQ(NodeNames(*rider), names);
    const int parents[] = {-1, 0, 1, 1, 3, 1, 5, 0, 7, 0, 9};
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(rider->Nodes[i].Parent, parents[i]) << names[i];
    for (const TDxgSubMesh& s : rider->SubMeshes)
    {
        EXPECT_TRUE(s.Flags & TDXGmodel::FlagBlendIndex);
        EXPECT_NE(s.Material, nullptr);
    }
    rider->UpdateNodes();
    EXPECT_NEAR_VECTOR(Translation(rider->Nodes[0].World), 0.0f, 1.3f, -0.2f, 1e-5f);

    // Every vertex names a node and every node moves some: posed, the limbs lie on their own
    // side, the helmet is on top, the boots rest on the footrests and the gloves on the grips.
    rider->RefreshVertices();
    ASSERT_EQ(rider->BlendIndices.size(), rider->Vertices.size());
    std::vector<int> perNode(names.size());
    TVector3f min{1e9f, 1e9f, 1e9f}, max{-1e9f, -1e9f, -1e9f};
    for (size_t i = 0; i < rider->Vertices.size(); ++i)
    {
        const uint8_t node = rider->BlendIndices[i];
        ASSERT_LT(node, names.size()) << i;
        ++perNode[node];
        const TVector3f p = rider->Vertices[i].Position;
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
        const std::string& name = names[node];
        if (name.ends_with("_l") || name.ends_with("_r"))
        {
            EXPECT_EQ(p.x > 0.0f, name.ends_with("_r")) << name;
        }
        if (p.y > 2.0f || name == "head")
        {
            EXPECT_TRUE(p.y > 1.85f && name == "head") << name << " " << p.y;
        }
    }
    EXPECT_NEAR(min.y, 0.53f, 0.01f); // boots on the footrests
    EXPECT_NEAR(max.z, 0.78f, 0.01f); // gloves round the grips
    EXPECT_NEAR(max.y, 2.22f, 0.01f); // the helmet's top
    for (size_t n = 0; n < names.size(); ++n)
        EXPECT_GT(perNode[n], 0) << names[n];

    // Moving a node carries its vertices and those of the nodes below it, nothing else.
    const std::vector<TDxgVertex> rest = rider->Vertices;
    rider->Nodes[3].LocalMatrix =
        MatrixMultiply(rider->Nodes[3].LocalMatrix, MatrixTranslation(0.0f, 0.1f, 0.0f));
    rider->UpdateNodes();
    rider->RefreshVertices();
    for (size_t i = 0; i < rest.size(); ++i)
    {
        const uint8_t node = rider->BlendIndices[i];
        const float moved = rider->Vertices[i].Position.y - rest[i].Position.y;
        EXPECT_NEAR(moved, node == 3 || node == 4 ? 0.1f : 0.0f, 1e-5f) << names[node];
    }
}

TEST_F(SamplePlayerTest, DialTexturesAreClearOutsideTheFaceAndTheNeedle)
{
    const struct
    {
        const char* Name;
        int Width, Height;
        QPoint Solid; // a pixel of the face or the needle
    } textures[] = {{samples::SpeedoFace, 128, 128, {64, 64}},
                    {samples::SpeedoNeedle, 16, 64, {8, 30}}};
    for (const auto& t : textures)
    {
        SCOPED_TRACE(t.Name);
        TMemoryStream stream(ReadWholeFile(Dir.File(std::string("models/") + t.Name)));
        QImage image;
        ASSERT_EQ(R.GfxPlugIn.TextureToBitmap(stream, image), 0);
        ASSERT_EQ(image.size(), QSize(t.Width, t.Height));
        for (const QPoint corner : {QPoint(0, 0), QPoint(t.Width - 1, 0), QPoint(0, t.Height - 1),
                                    QPoint(t.Width - 1, t.Height - 1)})
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
        EXPECT_GT(qAlpha(image.pixel(t.Solid)), 240);
    }
}
