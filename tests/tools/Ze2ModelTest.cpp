/*
 * Tests the ze2 dxg info and dxm info commands on models and materials that dxgwriter builds in
 * memory and writes into a temporary folder. The expected dxg report is derived line by line from
 * Gate(). Models are also read out of a package made with ze2 pak create: either the first model,
 * or the entry named after a colon. A damaged or foreign file exits with 1 but still shows what
 * was read before the fault, and a missing argument exits with 2.
 */
#include "TestUtil.h"
#include "model/DxgWriter.h"

#include <gtest/gtest.h>

namespace
{
// The model has a root "frame", reported with parent -1, and six children g00 to g05, reported
// with parent 0. The second sub-mesh copies the first but uses a four-index strip. The totals
// therefore come to 6 vertices (3 + 3) and 7 indices (3 + 4).
dxgwriter::TModelDesc Gate()
{
    dxgwriter::TModelDesc d;
    d.Nodes.push_back({"frame"});
    for (int i = 0; i < 6; ++i)
        d.Nodes.push_back({"g0" + std::to_string(i), 0});
    d.Materials = {"gate", "rust"};
    dxgwriter::TSubMeshDesc s;
    s.Vertices = {{{-1, 0, 2}, {0, 0, -1}, 0, 0},
                  {{-1, 3, 2}, {0, 0, -1}, 0, 1},
                  {{4, 0.5f, -2}, {0, 0, -1}, 1, 0}};
    s.Strip = {0, 1, 2};
    d.SubMeshes = {s, s};
    d.SubMeshes[1].Strip = {2, 1, 0, 1};
    return d;
}
} // namespace

TEST(Ze2Model, DxgInfo)
{
    TTempDir dir;
    const std::string dxg = dir.Write("gate.dxg", dxgwriter::WriteDxg(Gate()));
    // The bounds are the per-axis extremes of the vertex positions: x from -1 to 4, y from 0 to 3,
    // z from -2 to 2.
    std::string expected = "nodes\t7\nmaterials\t2\nsubmeshes\t2\nvertices\t6\nindices\t7\n"
                           "bounds\t-1.000,0.000,-2.000\t4.000,3.000,2.000\ndropgate\tyes\n"
                           "node\t0\tframe\t-1\n";
    for (int i = 0; i < 6; ++i)
        expected += "node\t" + std::to_string(i + 1) + "\tg0" + std::to_string(i) + "\t0\n";
    TRunResult r = RunZe2({"dxg", "info", dxg});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);

    // From a package: the first model, or the entry named.
    dxgwriter::TModelDesc plain;
    plain.Nodes.push_back({"post"});
    const std::string post = dir.Write("post.dxg", dxgwriter::WriteDxg(plain));
    const std::string pak = dir.File("track.pak");
    // a.txt holds the bytes of a valid model, yet the report still matches gate.dxg, so a.txt is
    // passed over for its name.
    ASSERT_EQ(RunZe2({"pak", "create", pak, "Data\\a.txt=" + post, "Data\\gate.dxg=" + dxg,
                      "Data\\post.dxg=" + post})
                  .ExitCode,
              0);
    r = RunZe2({"dxg", "info", pak});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, expected);
    // The entry name after the colon matches without regard to case and without the folder; the
    // full path with backslashes also works.
    r = RunZe2({"dxg", "info", pak + ":POST.dxg"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "nodes\t1\nmaterials\t0\nsubmeshes\t0\nvertices\t0\nindices\t0\n"
                     "bounds\t0.000,0.000,0.000\t0.000,0.000,0.000\ndropgate\tno\n"
                     "node\t0\tpost\t-1\n");
    r = RunZe2({"dxg", "info", pak + ":Data\\post.dxg"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    r = RunZe2({"dxg", "info", pak + ":absent.dxg"});
    EXPECT_EQ(r.ExitCode, 1);
    // An unknown entry exits with 1, and the message quotes the name that was asked for.
    EXPECT_NE(r.Err.find("no entry \"absent.dxg\""), std::string::npos) << r.Err;
}

TEST(Ze2Model, DxgInfoOfDamagedModels)
{
    TTempDir dir;
    std::vector<uint8_t> bytes = dxgwriter::WriteDxg(Gate());
    bytes.resize(bytes.size() - 4); // into the second sub-mesh's texture coordinates
    TRunResult r = RunZe2({"dxg", "info", dir.Write("cut.dxg", bytes)});
    EXPECT_EQ(r.ExitCode, 1);
    // What was read before the cut is shown.
    EXPECT_NE(r.Out.find("submeshes\t1\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find("Sub-mesh 1 of 2 is cut short"), std::string::npos) << r.Err;

    // Text that is not a model prints nothing to stdout.
    r = RunZe2({"dxg", "info", dir.Write("text.dxg", std::string("hello world, not a model"))});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("Not a DXG model"), std::string::npos) << r.Err;
    EXPECT_EQ(RunZe2({"dxg", "info", dir.File("missing.dxg")}).ExitCode, 1);
    // A missing file argument is a usage error.
    EXPECT_EQ(RunZe2({"dxg", "info"}).ExitCode, 2);
}

TEST(Ze2Model, DxmInfo)
{
    TTempDir dir;
    // The first pass sets blending, alpha test, filtering and a texture. The second pass keeps its
    // defaults, so it reports ALPHABLENDENABLE 0.
    TShaderPass blend;
    blend.AlphaBlendEnable = true;
    blend.AlphaTestEnable = true;
    blend.AlphaFunc = dxm::CmpGreater;
    blend.SrcBlend = dxm::BlendSrcAlpha;
    blend.DestBlend = dxm::BlendInvSrcAlpha;
    blend.MagFilter = dxm::FilterLinear;
    blend.TextureMap = "leaf.tga";
    const std::string dxm = dir.Write("leaf.dxm", dxgwriter::WriteDxm({blend, TShaderPass{}}));
    const TRunResult r = RunZe2({"dxm", "info", dxm});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Fields not set above come out at their defaults, for example ZENABLE 1, ALPHAREF 32 and
    // MINFILTER_0 1.
    const std::string first = "pass\t1\nVertexShaderName\t\nPixelShaderName\t\n"
                              "TotalTextureMaps\t0\nZENABLE\t1\nZWRITEENABLE\t1\n"
                              "ALPHABLENDENABLE\t1\nALPHATESTENABLE\t1\nALPHAREF\t32\n"
                              "ALPHAFUNC\t5\nSRCBLEND\t5\nDESTBLEND\t6\nFOGENABLE\t0\n"
                              "MAGFILTER_0\t2\nMINFILTER_0\t1\nMIPFILTER_0\t0\n"
                              "MAXANISOTROPY_0\t1\nADDRESSU_0\t1\nADDRESSV_0\t1\nCulling\t1\n"
                              "NumAnimators\t0\nTextureMap_1\tleaf.tga\n"
                              "TextureCoordinateIndex_1\t1\nMipmap_1\t1\n";
    // Only the first pass is compared exactly; the second is checked through two lines found
    // anywhere in the output.
    ASSERT_GE(r.Out.size(), first.size());
    EXPECT_EQ(r.Out.substr(0, first.size()), first);
    EXPECT_NE(r.Out.find("pass\t2\n"), std::string::npos);
    EXPECT_NE(r.Out.find("ALPHABLENDENABLE\t0\n"), std::string::npos);

    EXPECT_EQ(RunZe2({"dxm", "info", dir.File("missing.dxm")}).ExitCode, 1);
}
