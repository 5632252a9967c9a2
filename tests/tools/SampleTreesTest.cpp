// The demo trees: models that stand on the ground at their definitions' sizes with
// alpha-tested foliage first, leaf and billboard textures with real holes, and an eco-system
// file whose definitions lead to them; the same bytes on every run.
#include "SampleTrees.h"
#include "TestUtil.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "model/ModelFixture.h"
#include "scene/HovEsbFile.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

namespace
{
using modelfixture::TModelResources;

class SampleTreesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(samples::WriteSampleTrees(Dir.File("models"), error)) << error;
        ASSERT_EQ(R.Res.AddFolder(Dir.File("models/"), 0, "Samples"), 0);
    }

    std::vector<uint8_t> Bytes(const std::string& name)
    {
        return ReadWholeFile(Dir.File("models/" + name));
    }

    QImage Picture(const std::string& name)
    {
        TMemoryStream stream(Bytes(name));
        QImage image;
        EXPECT_EQ(R.GfxPlugIn.TextureToBitmap(stream, image), 0) << name;
        return image;
    }

    TTempDir Dir;
    TModelResources R;
};

// The share of the rectangle's pixels that are fully clear, and of those fully opaque.
struct TCoverage
{
    double Clear = 0, Opaque = 0;
};
TCoverage Coverage(const QImage& image, const QRect& rect)
{
    TCoverage c;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
        {
            const int a = qAlpha(image.pixel(x, y));
            c.Clear += a < 8 ? 1 : 0;
            c.Opaque += a > 247 ? 1 : 0;
        }
    const double n = double(rect.width()) * rect.height();
    return {c.Clear / n, c.Opaque / n};
}

// A little-endian reader over the eco-system file that fails the test at its end.
struct TReader
{
    const std::vector<uint8_t>& Bytes;
    size_t At = 0;

    uint8_t U8()
    {
        EXPECT_LT(At, Bytes.size());
        return At < Bytes.size() ? Bytes[At++] : 0;
    }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(U8()) << (8 * i);
        return v;
    }
    std::string Name()
    {
        const uint8_t length = U8();
        std::string s;
        for (uint8_t i = 0; i < length; ++i)
            s.push_back(char(U8()));
        EXPECT_TRUE(!s.empty() && s.back() == '\0') << s;
        return s.empty() ? s : s.substr(0, s.size() - 1);
    }
};

float FloatAt(const std::vector<uint8_t>& params, size_t offset)
{
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= uint32_t(params[offset + i]) << (8 * i);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

struct TDefinition
{
    std::string Model, Billboard;
    std::vector<uint8_t> Params;
};

// The definitions of the file, checked for its layout: version 2, 256 slots, no trees.
std::vector<TDefinition> ReadDefinitions(const std::vector<uint8_t>& bytes)
{
    TReader in{bytes};
    EXPECT_EQ(in.U32(), 2u);
    std::vector<TDefinition> defs;
    for (int slot = 0; slot < 256; ++slot)
    {
        const uint8_t present = in.U8();
        EXPECT_LE(present, 1);
        if (present != 1)
            continue;
        EXPECT_EQ(size_t(slot), defs.size()) << "definitions fill the first slots";
        TDefinition d;
        d.Model = in.Name();
        d.Billboard = in.Name();
        for (int i = 0; i < 97; ++i)
            d.Params.push_back(in.U8());
        EXPECT_EQ(std::vector<uint8_t>(d.Params.begin() + 93, d.Params.end()),
                  std::vector<uint8_t>(4, 0))
            << "no items";
        defs.push_back(d);
    }
    EXPECT_EQ(in.U8(), 0); // block A
    in.U32();
    EXPECT_EQ(in.U8(), 0); // block B
    EXPECT_EQ(in.U32(), 0u) << "no trees";
    EXPECT_EQ(in.At, bytes.size());
    return defs;
}
} // namespace

TEST_F(SampleTreesTest, EveryFileIsTheSameBytesOnEveryRun)
{
    TTempDir again;
    std::string error;
    ASSERT_TRUE(samples::WriteSampleTrees(again.Path(), error)) << error;
    std::map<std::string, std::vector<uint8_t>> first;
    for (const auto& e : std::filesystem::directory_iterator(Dir.File("models")))
        first[e.path().filename().string()] = ReadWholeFile(e.path().string());
    size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(again.Path()))
    {
        const std::string name = e.path().filename().string();
        ASSERT_EQ(first.count(name), 1u) << name;
        EXPECT_EQ(ReadWholeFile(e.path().string()), first[name]) << name;
        ++count;
    }
    EXPECT_EQ(count, first.size());
    for (const char* name : {samples::EcoSystemFile, samples::EcoConifer, samples::EcoBroadleaf,
                             samples::EcoBillboards, "EcoBillboards.dxm"})
        EXPECT_EQ(first.count(name), 1u) << name;
}

// Each definition leads to its model, which stands on the ground inside the definition's
// height and width ranges with its foliage first and alpha tested over a texture with holes;
// its billboard rectangle holds the tree's side view in the atlas.
TEST_F(SampleTreesTest, DefinitionsLeadToModelsAndBillboardsThatFitThem)
{
    const std::vector<TDefinition> defs = ReadDefinitions(Bytes(samples::EcoSystemFile));
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].Model, samples::EcoConifer);
    EXPECT_EQ(defs[1].Model, samples::EcoBroadleaf);

    // The billboards' material: one pass over the atlas, cut out by its alpha.
    TDXMmaterial billboards(ChangeFileExt(samples::EcoBillboards, ".dxm"), &R.Gfx, &R.Log);
    ASSERT_TRUE(billboards.Load(R.Res));
    ASSERT_EQ(billboards.PassCount(), 1);
    EXPECT_TRUE(billboards.Pass(0)->AlphaTestEnable);
    EXPECT_NE(billboards.Pass(0)->Texture, nullptr);
    const QImage atlas = Picture(samples::EcoBillboards);
    ASSERT_EQ(atlas.size(), QSize(256, 128));

    const float expectedHeight[] = {28.0f, 22.0f};
    for (size_t i = 0; i < defs.size(); ++i)
    {
        const TDefinition& d = defs[i];
        SCOPED_TRACE(d.Model);
        EXPECT_EQ(d.Billboard, samples::EcoBillboards);
        // Height (mid, min, max), then width.
        const float heightMid = FloatAt(d.Params, 0), heightMin = FloatAt(d.Params, 4),
                    heightMax = FloatAt(d.Params, 8), widthMin = FloatAt(d.Params, 16),
                    widthMax = FloatAt(d.Params, 20);
        EXPECT_LT(heightMin, heightMid);
        EXPECT_LT(heightMid, heightMax);
        EXPECT_LT(widthMin, FloatAt(d.Params, 12));
        EXPECT_LT(FloatAt(d.Params, 12), widthMax);

        TDXGmodel model;
        ASSERT_TRUE(Succeeded(modelfixture::Load(model, Bytes(d.Model), R.Context())));
        ASSERT_EQ(model.SubMeshes.size(), 2u);
        ASSERT_EQ(model.MaterialNames.size(), 2u);
        for (size_t s = 0; s < 2; ++s)
        {
            const TDXMmaterial* material = model.SubMeshes[s].Material.get();
            ASSERT_NE(material, nullptr);
            ASSERT_GE(material->PassCount(), 1);
            const TShaderPass& pass = *material->Pass(0);
            EXPECT_NE(pass.Texture, nullptr) << pass.TextureMap;
            // The foliage is cut out; the bark is solid.
            EXPECT_EQ(pass.AlphaTestEnable, s == 0) << pass.TextureMap;
            const QImage texture = Picture(ChangeFileExt(pass.TextureMap, ".dxt"));
            const TCoverage c = Coverage(texture, texture.rect());
            if (s == 0)
            {
                EXPECT_GT(c.Clear, 0.2) << pass.TextureMap;
                EXPECT_GT(c.Opaque, 0.3) << pass.TextureMap;
            }
            else
                EXPECT_EQ(c.Opaque, 1.0) << pass.TextureMap;
        }
        for (const TDxgVertex& v : model.Vertices)
            EXPECT_NEAR(std::sqrt(v.Normal.x * v.Normal.x + v.Normal.y * v.Normal.y +
                                  v.Normal.z * v.Normal.z),
                        1.0f, 1e-3f);

        TVector3f min, max;
        model.GetBounds(min, max);
        EXPECT_NEAR(min.y, 0.0f, 1e-4f);
        EXPECT_NEAR(max.y, expectedHeight[i], 0.01f);
        EXPECT_GE(max.y, heightMin);
        EXPECT_LE(max.y, heightMax);
        EXPECT_GE(max.x - min.x, widthMin);
        EXPECT_LE(max.x - min.x, widthMax);
        EXPECT_NEAR(min.x + max.x, 0.0f, 0.01f) << "centred on the trunk";

        // The rectangle covers one half of the atlas; the tree fills it to the top, with clear
        // corners round the crown and the trunk at the bottom's middle.
        const float u0 = FloatAt(d.Params, 24), v0 = FloatAt(d.Params, 28),
                    u1 = FloatAt(d.Params, 32), v1 = FloatAt(d.Params, 36);
        EXPECT_EQ(v0, 0.0f);
        EXPECT_EQ(v1, 1.0f);
        EXPECT_EQ(u1 - u0, 0.5f);
        const QRect cell(int(std::lround(u0 * 256)), 0, 128, 128);
        const TCoverage c = Coverage(atlas, cell);
        EXPECT_GT(c.Clear, 0.2);
        EXPECT_GT(c.Opaque, 0.2);
        EXPECT_EQ(qAlpha(atlas.pixel(cell.topLeft())), 0);
        EXPECT_EQ(qAlpha(atlas.pixel(cell.bottomLeft())), 0);
        EXPECT_EQ(qAlpha(atlas.pixel(cell.left() + 64, 127)), 255);
        EXPECT_GT(Coverage(atlas, QRect(cell.left(), 0, 128, 4)).Opaque, 0.0) << "the top";
        // The side view is this tree's: its widest row is at the height of the model's widest
        // point (the conifer's lowest tier, the broadleaf's crown).
        int widestRow = 0;
        double widest = 0;
        for (int row = 0; row < 128; ++row)
            if (const double w = Coverage(atlas, QRect(cell.left(), row, 128, 1)).Opaque;
                w > widest)
            {
                widest = w;
                widestRow = row;
            }
        const TDxgVertex* outer = &model.Vertices.front();
        for (const TDxgVertex& v : model.Vertices)
            if (std::fabs(v.Position.x) > std::fabs(outer->Position.x))
                outer = &v;
        EXPECT_NEAR(max.y * (1.0f - (float(widestRow) + 0.5f) / 128.0f), outer->Position.y, 3.0f);
    }
}

// The eco-system loads the file as a track would: both definitions make their models and
// share one billboard built with the atlas's material, each quad the size of its tree.
TEST_F(SampleTreesTest, EcoSystemLoadsBothTreesAndTheirBillboards)
{
    THovEsbFile eco;
    eco.UseObjectManager(R.Objects);
    eco.UseMaterials(R.Res, &R.Gfx, &R.Log);
    TMemoryStream stream(Bytes(samples::EcoSystemFile));
    ASSERT_TRUE(Succeeded(eco.LoadFromStream(stream, false, 4096.0f)));
    ASSERT_EQ(eco.DefCount(), 2);
    EXPECT_EQ(eco.TreeCount(), 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(eco.GetDef(i).Model, nullptr) << eco.GetDef(i).ModelName;
    EXPECT_NE(eco.BillboardModel(), nullptr);
    ASSERT_EQ(eco.BillboardQuadCount(), 2);
    EXPECT_NEAR(eco.BillboardQuads()[0].Height, 28.0f, 0.01f);
    EXPECT_NEAR(eco.BillboardQuads()[1].Height, 22.0f, 0.01f);
}
