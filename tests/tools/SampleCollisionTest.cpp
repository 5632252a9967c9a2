// The sample models' collision meshes: closed triangle meshes that fit their models, the same
// bytes on every run.
#include "SampleModels.h"
#include "TestUtil.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "model/DXGmodel.h"
#include "ride/ColFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

TEST(SampleModels, EachModelHasAClosedCollisionMeshFittingIt)
{
    TTempDir dir;
    std::string error;
    ASSERT_TRUE(samples::WriteSampleModels(dir.File("a"), error)) << error;
    ASSERT_TRUE(samples::WriteSampleModels(dir.File("b"), error)) << error;
    const struct
    {
        const char* Model;
        const char* Convex;
    } cases[] = {{samples::HayBale, "yes"},
                 {samples::TyreStack, "yes"},
                 {samples::Banner, "no"}, // two posts
                 {samples::StartGate, "no"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Model);
        const std::string col = dir.File("a/" + ChangeFileExt(c.Model, ".col"));
        const std::vector<uint8_t> bytes = ReadWholeFile(col);
        EXPECT_EQ(bytes, ReadWholeFile(dir.File("b/" + ChangeFileExt(c.Model, ".col"))));

        // Read as a static object reads it: a triangle mesh with its triangle list.
        TColMesh mesh;
        ASSERT_TRUE(Succeeded(colfile::Read(bytes.data(), bytes.size(), false, true, mesh)));
        ASSERT_FALSE(mesh.Indices.empty());
        // Closed: every edge between exactly two triangles, once each way round.
        std::map<std::pair<uint32_t, uint32_t>, int> edges;
        for (size_t t = 0; t < mesh.Indices.size(); t += 3)
            for (size_t k = 0; k < 3; ++k)
                ++edges[{mesh.Indices[t + k], mesh.Indices[t + (k + 1) % 3]}];
        for (const auto& [edge, count] : edges)
        {
            EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
            EXPECT_EQ(edges.count({edge.second, edge.first}), 1u)
                << edge.first << "-" << edge.second;
        }

        // The bounding box is the model's, in the model's frame.
        TMemoryStream stream(ReadWholeFile(dir.File(std::string("a/") + c.Model)));
        TDXGmodel model;
        ASSERT_TRUE(Succeeded(model.LoadFromStream(stream, TDxgLoadContext{})));
        TVector3f modelMin, modelMax;
        model.GetBounds(modelMin, modelMax);
        TVector3f min = mesh.Vertices.front(), max = min;
        for (const TVector3f& v : mesh.Vertices)
        {
            min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
            max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
        }
        for (float TVector3f::*axis : {&TVector3f::x, &TVector3f::y, &TVector3f::z})
        {
            EXPECT_NEAR(min.*axis, modelMin.*axis, 0.02f);
            EXPECT_NEAR(max.*axis, modelMax.*axis, 0.02f);
        }

        const TRunResult r = RunZe2({"col", "info", col});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_NE(r.Out.find(std::string("convex\t") + c.Convex + "\n"), std::string::npos)
            << r.Out;
    }
}
