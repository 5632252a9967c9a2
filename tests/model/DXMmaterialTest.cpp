/*
 * Checks TDXMmaterial reading text material files: a [General] section giving TotalShaderPasses
 * and one [ShaderPass_N] section of KEY=value lines per pass. Read loads text through a memory
 * stream into a material with no graphics manager or log, so no textures load; OnePass wraps keys
 * into a one-pass file. The tests cover pass defaults that depend on blending, the lookup of
 * Direct3D constant names and codes in dxm's vocabularies, limits on the pass count and a round
 * trip through dxgwriter::WriteDxm. They also cover texture loading and release through the
 * graphics manager and log of TModelResources.
 */
#include "model/DXMmaterial.h"
#include "model/ModelFixture.h"

#include "core/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace modelfixture;

namespace
{
// A material read from text, without textures.
std::unique_ptr<TDXMmaterial> Read(const std::string& text)
{
    auto material = std::make_unique<TDXMmaterial>("test", nullptr, nullptr);
    TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
    // Every text given here is expected to load, including ones with unknown or malformed values.
    EXPECT_TRUE(material->LoadFromStream(stream));
    return material;
}

std::string OnePass(const std::string& body)
{
    return "[General]\nTotalShaderPasses=1\n[ShaderPass_1]\n" + body;
}
} // namespace

TEST(DXMmaterial, PassDefaultsFollowBlending)
{
    struct TCase
    {
        const char* Body;
        bool Blend, Test;
        uint32_t Func, Src, Dest;
    };
    using namespace dxm;
    // With blending off, the pass never tests and blends one over zero; explicit keys override the
    // defaults that the blending state picks.
    const TCase cases[] = {
        {"", false, false, CmpNever, BlendOne, BlendZero},
        // Blending alone: source alpha over inverse source alpha, tested greater than 32.
        {"ALPHABLENDENABLE=T", true, true, CmpGreater, BlendSrcAlpha, BlendInvSrcAlpha},
        {"ALPHABLENDENABLE=true", true, true, CmpGreater, BlendSrcAlpha, BlendInvSrcAlpha},
        // Truth is a leading T or t: "1" is false.
        {"ALPHABLENDENABLE=1", false, false, CmpNever, BlendOne, BlendZero},
        // Testing without blending and without a function never passes.
        {"ALPHATESTENABLE=T", false, true, CmpNever, BlendOne, BlendZero},
        {"ALPHABLENDENABLE=t\nALPHATESTENABLE=F", true, false, CmpGreater, BlendSrcAlpha,
         BlendInvSrcAlpha},
        {"ALPHABLENDENABLE=T\nALPHAFUNC=D3DCMP_ALWAYS\nSRCBLEND=D3DBLEND_ONE\n"
         "DESTBLEND=D3DBLEND_ONE",
         true, true, 8, BlendOne, BlendOne},
        // An unknown value gives the default of the blending state.
        {"ALPHABLENDENABLE=T\nALPHAFUNC=sometimes\nSRCBLEND=", true, true, CmpGreater,
         BlendSrcAlpha, BlendInvSrcAlpha},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Body);
        const auto m = Read(OnePass(c.Body));
        ASSERT_EQ(m->PassCount(), 1);
        const TShaderPass& p = *m->Pass(0);
        EXPECT_EQ(p.AlphaBlendEnable, c.Blend);
        EXPECT_EQ(p.AlphaTestEnable, c.Test);
        EXPECT_EQ(p.AlphaFunc, c.Func);
        EXPECT_EQ(p.SrcBlend, c.Src);
        EXPECT_EQ(p.DestBlend, c.Dest);
        // AlphaRef stays 32 in every case, the reference of the default greater-than test.
        EXPECT_EQ(p.AlphaRef, 32);
        EXPECT_EQ(m->HasAlphaBlend(), c.Blend);
    }

    // Every other field of a pass without keys.
    const TShaderPass p = *Read(OnePass(""))->Pass(0);
    const TShaderPass d;
    EXPECT_EQ(dxm::PassFields(p), dxm::PassFields(d));
    EXPECT_TRUE(p.ZEnable && p.ZWriteEnable && p.MipMap && !p.FogEnable);
    EXPECT_EQ(p.MagFilter, dxm::FilterPoint);
    EXPECT_EQ(p.MinFilter, dxm::FilterPoint);
    EXPECT_EQ(p.MipFilter, dxm::FilterNone);
    EXPECT_EQ(p.AddressU, dxm::AddressWrap);
    EXPECT_EQ(p.Cull, dxm::CullNone);
    EXPECT_EQ(p.TexCoordIndex, 1);
    EXPECT_EQ(p.MaxAnisotropy, 1);
}

TEST(DXMmaterial, VocabularyLookUp)
{
    struct TCase
    {
        dxm::TVocabulary Vocabulary;
        const char* Value;
        uint32_t Expected;
    };
    using V = dxm::TVocabulary;
    // Returned for any value the vocabulary does not know.
    constexpr uint32_t def = 99;
    const TCase cases[] = {
        {V::Filter, "D3DTEXF_LINEAR", 2},
        {V::Filter, "d3dtexf_linear", 2}, // upper-cased first
        {V::Filter, " D3DTEXF_ANISOTROPIC ", 3},
        {V::Filter, "D3DTEXF_NONE", 0},
        {V::Filter, "LINEAR", 2}, // found inside a name
        {V::Filter, "", def},
        {V::Filter, "D3DTEXF_BILINEAR", def},
        // Names that begin longer ones are found first, as they come first.
        {V::Compare, "D3DCMP_GREATER", 5},
        {V::Compare, "D3DCMP_GREATEREQUAL", 7},
        {V::Compare, "D3DCMP_LESS", 2},
        {V::Compare, "D3DCMP_LESSEQUAL", 4},
        {V::Compare, "EQUAL", 3},
        {V::Blend, "D3DBLEND_SRCALPHA", 5},
        {V::Blend, "D3DBLEND_SRCALPHASAT", 11},
        {V::Blend, "D3DBLEND_INVSRCALPHA", 6},
        {V::Blend, "D3DBLEND_BOTHINVSRCALPHA", 13},
        {V::Address, "D3DTADDRESS_MIRROR", 2},
        {V::Address, "D3DTADDRESS_MIRRORONCE", 5},
        {V::Address, "D3DTADDRESS_CLAMP", 3},
        {V::Cull, "D3DCULL_CW", 2},
        {V::Cull, "D3DCULL_CCW", 3},
        {V::TransformFlags, "D3DTTFF_PROJECTED", 256},
        {V::TransformFlags, "D3DTTFF_COUNT3", 3},
        // A number is taken when it is one of the vocabulary's codes.
        {V::Compare, "3", 3},
        {V::Compare, "9", def},
        {V::Blend, "13", 13},
        {V::Cull, "0", def},
        // A name of another vocabulary is unknown.
        {V::Cull, "D3DCMP_NEVER", def},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(dxm::LookUp(c.Vocabulary, c.Value, def), c.Expected) << c.Value;

    // Every constant name gives back its own code.
    for (V v : {V::Compare, V::Blend, V::Filter, V::Address, V::TransformFlags, V::Cull})
        for (uint32_t code = 0; code <= 256; ++code)
            if (const std::string name = dxm::NameOf(v, code); !name.empty())
            {
                // Codes run up to 256 so that D3DTTFF_PROJECTED is reached; codes NameOf has no
                // name for are skipped.
                EXPECT_EQ(dxm::LookUp(v, name, def), code) << name;
            }
}

TEST(DXMmaterial, PassesAndTheirCount)
{
    // No count: no passes; a pass without its section has the defaults; at most eight.
    EXPECT_EQ(Read("[ShaderPass_1]\nZENABLE=F\n")->PassCount(), 0);
    // Without a [General] count the ShaderPass_1 section is never read.
    const auto two = Read("[General]\nTotalShaderPasses=2\n[ShaderPass_2]\nZENABLE=F\n");
    ASSERT_EQ(two->PassCount(), 2);
    // Pass 1 has no section and keeps the default ZEnable; pass 2 reads ZENABLE=F.
    EXPECT_TRUE(two->Pass(0)->ZEnable);
    EXPECT_FALSE(two->Pass(1)->ZEnable);
    EXPECT_EQ(two->Pass(2), nullptr);
    EXPECT_EQ(two->Pass(-1), nullptr);
    EXPECT_TRUE(two->Lines.empty()); // the text is dropped once read
    // Huge counts stop at MaxPasses and negative ones give no passes.
    EXPECT_EQ(Read("[General]\nTotalShaderPasses=2000000000\n")->PassCount(),
              TDXMmaterial::MaxPasses);
    EXPECT_EQ(Read("[General]\nTotalShaderPasses=-3\n")->PassCount(), 0);

    // The name is the requested one with ".dxm".
    EXPECT_EQ(TDXMmaterial("Textures\\rock.tga", nullptr, nullptr).Name(), "Textures\\rock.dxm");
    // An extension is replaced, so "rock.tga" gives "rock.dxm"; a name without one gains ".dxm".
    EXPECT_EQ(TDXMmaterial("plain", nullptr, nullptr).Name(), "plain.dxm");
}

TEST(DXMmaterial, TheWriterGivesBackEveryPass)
{
    TShaderPass a;
    a.VertexShaderName = "skin";
    a.PixelShaderName = "shine";
    a.TextureMapCount = 1;
    a.ZEnable = false;
    a.ZWriteEnable = false;
    a.AlphaBlendEnable = true;
    a.AlphaTestEnable = false;
    a.AlphaRef = 100;
    a.AlphaFunc = 7;
    a.SrcBlend = 3;
    a.DestBlend = 12;
    a.FogEnable = true;
    a.MagFilter = 2;
    a.MinFilter = 3;
    a.MipFilter = 2;
    a.MaxAnisotropy = 4;
    a.AddressU = 3;
    a.AddressV = 5;
    a.Cull = 3;
    a.AnimatorCount = 2;
    a.TextureMap = "rock.tga";
    a.TexCoordIndex = 2;
    a.MipMap = false;
    TShaderPass b; // all defaults

    // Pass a moves every field from its default and b keeps them all, so equal PassFields after
    // reading back shows each key is both written and read.
    const std::vector<uint8_t> bytes = dxgwriter::WriteDxm({a, b});
    const auto m = Read(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(m->PassCount(), 2);
    EXPECT_EQ(dxm::PassFields(*m->Pass(0)), dxm::PassFields(a));
    EXPECT_EQ(dxm::PassFields(*m->Pass(1)), dxm::PassFields(b));
    // Vocabulary values are written by name.
    const std::string text(bytes.begin(), bytes.end());
    // AlphaFunc 7 and Cull 3 are written as the names the lookup test maps to those codes.
    EXPECT_NE(text.find("ALPHAFUNC=D3DCMP_GREATEREQUAL"), std::string::npos) << text;
    EXPECT_NE(text.find("Culling=D3DCULL_CCW"), std::string::npos) << text;
}

TEST(DXMmaterial, TexturesLoadThroughTheGraphicsManager)
{
    TModelResources r;
    // Each material names a .tga texture, which the loader finds as .dxt or else as .atx; neither
    // exists for missing.tga.
    r.Mount({{"rock.dxm", Material("rock.tga")},
             {"rock.dxt", Texture()},
             {"grass.dxm", Material("grass.tga")},
             {"grass.atx", Texture()},
             {"hole.dxm", Material("missing.tga")},
             {"screen.dxm", Material("missing.tga")},
             {"screen.dxt", Texture()}});

    {
        TDXMmaterial rock("rock", &r.Gfx, &r.Log);
        ASSERT_TRUE(rock.Load(r.Res));
        ASSERT_NE(rock.Pass(0)->Texture, nullptr);
        EXPECT_EQ(rock.Pass(0)->Texture, r.Gfx.Find("rock.dxt"));
        EXPECT_EQ(rock.TextureNames(), std::vector<std::string>{"rock.tga"});
        // The log must show the material, then its texture, in this order.
        const std::vector<std::string> expected = {"Material rock.dxm", "Loading texture rock.tga",
                                                   "Texture rock.dxt done",
                                                   "Material rock.dxm done"};
        // Lines starting with "Loaded texture" are removed so that only this sequence is compared.
        std::vector<std::string> lines = r.Log.LogLines;
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const std::string& l)
                                   { return l.rfind("Loaded texture", 0) == 0; }),
                    lines.end());
        EXPECT_EQ(lines, expected);

        // ".atx" when there is no ".dxt".
        TDXMmaterial grass("grass.dxm", &r.Gfx, &r.Log);
        ASSERT_TRUE(grass.Load(r.Res));
        ASSERT_NE(grass.Pass(0)->Texture, nullptr);
        EXPECT_EQ(grass.Pass(0)->Texture, r.Gfx.Find("grass.atx"));

        // A missing texture leaves the pass untextured and the material loaded; with the
        // switch on "screen.dxt" stands in, except for the screen material itself.
        TDXMmaterial hole("hole", &r.Gfx, &r.Log);
        ASSERT_TRUE(hole.Load(r.Res));
        EXPECT_EQ(hole.Pass(0)->Texture, nullptr);
        // The material still finishes loading, and the texture failure is logged under the .atx
        // name.
        EXPECT_EQ(r.Log.LogLines.back(), "Material hole.dxm done");
        EXPECT_NE(
            std::find(r.Log.LogLines.begin(), r.Log.LogLines.end(), "Texture missing.atx failed"),
            r.Log.LogLines.end());
        TDXMmaterial substituted("hole", &r.Gfx, &r.Log);
        substituted.SubstituteScreenTexture = true;
        ASSERT_TRUE(substituted.Load(r.Res));
        EXPECT_EQ(substituted.Pass(0)->Texture, r.Gfx.Find("screen.dxt"));
        TDXMmaterial screen("screen", &r.Gfx, &r.Log);
        screen.SubstituteScreenTexture = true;
        ASSERT_TRUE(screen.Load(r.Res));
        // The screen material itself is left untextured, so screen.dxt is held once, by the
        // substituted material.
        EXPECT_EQ(screen.Pass(0)->Texture, nullptr);
        EXPECT_EQ(r.Gfx.RefCount("screen.dxt"), 1);

        // A missing material file.
        TDXMmaterial absent("absent", &r.Gfx, &r.Log);
        EXPECT_FALSE(absent.Load(r.Res));
        EXPECT_EQ(r.Log.LogLines.back(), "Material absent.dxm failed");
        // rock.dxt, grass.atx and screen.dxt are the only textures held while these materials
        // live; leaving the block destroys them and releases each.
        EXPECT_EQ(r.Gfx.Count(), 3);
    }
    // The materials gave their textures back.
    EXPECT_EQ(r.Gfx.Count(), 0);
}
