/*
 * Turns a DXM configuration file into a list of shader passes and loads each pass's texture.
 * LoadFromStream parses the file through the configuration-file base. ReadPasses then builds one
 * TShaderPass per numbered section, using LookUp to turn vocabulary values into Direct3D 8 codes,
 * and LoadPassTexture fetches each named texture through the graphics manager. Passes hold their
 * textures as raw pointers; ReleaseTextures gives them back before each reload and in the
 * destructor. NameOf and PassFields run the other way, from codes and passes back to text.
 */
#include "model/DXMmaterial.h"

#include "archive/KexGfxManager.h"
#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "platform/KexLog.h"

#include <algorithm>

namespace dxm
{
namespace
{
struct TNamedCode
{
    uint32_t Code;
    const char* Name;
};

// In each table a shorter name comes before any longer name containing it (LESS before LESSEQUAL,
// SRCALPHA before SRCALPHASAT, MIRROR before MIRRORONCE), so LookUp's first-match substring search
// maps every full constant name back to its own code.
const TNamedCode CompareNames[] = {
    {1, "D3DCMP_NEVER"},        {2, "D3DCMP_LESS"},    {3, "D3DCMP_EQUAL"},
    {4, "D3DCMP_LESSEQUAL"},    {5, "D3DCMP_GREATER"}, {6, "D3DCMP_NOTEQUAL"},
    {7, "D3DCMP_GREATEREQUAL"}, {8, "D3DCMP_ALWAYS"},
};
const TNamedCode BlendNames[] = {
    {1, "D3DBLEND_ZERO"},
    {2, "D3DBLEND_ONE"},
    {3, "D3DBLEND_SRCCOLOR"},
    {4, "D3DBLEND_INVSRCCOLOR"},
    {5, "D3DBLEND_SRCALPHA"},
    {6, "D3DBLEND_INVSRCALPHA"},
    {7, "D3DBLEND_DESTALPHA"},
    {8, "D3DBLEND_INVDESTALPHA"},
    {9, "D3DBLEND_DESTCOLOR"},
    {10, "D3DBLEND_INVDESTCOLOR"},
    {11, "D3DBLEND_SRCALPHASAT"},
    {12, "D3DBLEND_BOTHSRCALPHA"},
    {13, "D3DBLEND_BOTHINVSRCALPHA"},
};
const TNamedCode FilterNames[] = {
    {0, "D3DTEXF_NONE"},        {1, "D3DTEXF_POINT"},     {2, "D3DTEXF_LINEAR"},
    {3, "D3DTEXF_ANISOTROPIC"}, {4, "D3DTEXF_FLATCUBIC"}, {5, "D3DTEXF_GAUSSIANCUBIC"},
};
const TNamedCode AddressNames[] = {
    {1, "D3DTADDRESS_WRAP"},   {2, "D3DTADDRESS_MIRROR"},     {3, "D3DTADDRESS_CLAMP"},
    {4, "D3DTADDRESS_BORDER"}, {5, "D3DTADDRESS_MIRRORONCE"},
};
const TNamedCode TransformNames[] = {
    {0, "D3DTTFF_DISABLE"}, {1, "D3DTTFF_COUNT1"}, {2, "D3DTTFF_COUNT2"},
    {3, "D3DTTFF_COUNT3"},  {4, "D3DTTFF_COUNT4"}, {256, "D3DTTFF_PROJECTED"},
};
const TNamedCode CullNames[] = {
    {1, "D3DCULL_NONE"},
    {2, "D3DCULL_CW"},
    {3, "D3DCULL_CCW"},
};

template <size_t N> std::vector<TNamedCode> ToVector(const TNamedCode (&names)[N])
{
    return std::vector<TNamedCode>(names, names + N);
}

// The tables are copied into function-local statics on the first call, so the returned references
// stay valid for the program's life. Cull, and any value outside the listed enumerators, reaches
// the final return and gets the cull table.
const std::vector<TNamedCode>& Names(TVocabulary vocabulary)
{
    static const std::vector<TNamedCode> compare = ToVector(CompareNames);
    static const std::vector<TNamedCode> blend = ToVector(BlendNames);
    static const std::vector<TNamedCode> filter = ToVector(FilterNames);
    static const std::vector<TNamedCode> address = ToVector(AddressNames);
    static const std::vector<TNamedCode> transform = ToVector(TransformNames);
    static const std::vector<TNamedCode> cull = ToVector(CullNames);
    switch (vocabulary)
    {
    case TVocabulary::Compare:
        return compare;
    case TVocabulary::Blend:
        return blend;
    case TVocabulary::Filter:
        return filter;
    case TVocabulary::Address:
        return address;
    case TVocabulary::TransformFlags:
        return transform;
    case TVocabulary::Cull:
        break;
    }
    return cull;
}

std::string Truth(bool value)
{
    return value ? "1" : "0";
}
} // namespace

uint32_t LookUp(TVocabulary vocabulary, std::string_view value, uint32_t def)
{
    const std::string text = UpperCase(Trim(value));
    if (text.empty())
        return def;
    const std::vector<TNamedCode>& names = Names(vocabulary);
    // A plain number is taken as a code when the vocabulary has it.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    {
        int64_t number = 0;
        // A digit string that TryStrToInt rejects, or one naming no code of the vocabulary ("9"
        // for Compare), gives def and never reaches the name search; a sign makes the text
        // non-numeric, so "-1" is searched as a name and, matching none, also gives def.
        if (TryStrToInt(text, number))
            for (const TNamedCode& n : names)
                if (int64_t(n.Code) == number)
                    return n.Code;
        return def;
    }
    // The first name containing the text wins: "ALPHA" in Blend gives D3DBLEND_SRCALPHA (5) rather
    // than INVSRCALPHA, "EQUAL" in Compare gives 3, and "CW" in Cull gives 2, not CCW.
    for (const TNamedCode& n : names)
        if (std::string_view(n.Name).find(text) != std::string_view::npos)
            return n.Code;
    return def;
}

std::string NameOf(TVocabulary vocabulary, uint32_t code)
{
    for (const TNamedCode& n : Names(vocabulary))
        if (n.Code == code)
            return n.Name;
    return {};
}

// TexTransformFlags and Texture are left out, since no key sets either.
std::vector<std::pair<std::string, std::string>> PassFields(const TShaderPass& pass)
{
    const auto number = [](auto v) { return std::to_string(v); };
    return {
        {key::VertexShaderName, pass.VertexShaderName},
        {key::PixelShaderName, pass.PixelShaderName},
        {key::TextureMapCount, number(pass.TextureMapCount)},
        {key::ZEnable, Truth(pass.ZEnable)},
        {key::ZWriteEnable, Truth(pass.ZWriteEnable)},
        {key::AlphaBlendEnable, Truth(pass.AlphaBlendEnable)},
        {key::AlphaTestEnable, Truth(pass.AlphaTestEnable)},
        {key::AlphaRef, number(pass.AlphaRef)},
        {key::AlphaFunc, number(pass.AlphaFunc)},
        {key::SrcBlend, number(pass.SrcBlend)},
        {key::DestBlend, number(pass.DestBlend)},
        {key::FogEnable, Truth(pass.FogEnable)},
        {key::MagFilter, number(pass.MagFilter)},
        {key::MinFilter, number(pass.MinFilter)},
        {key::MipFilter, number(pass.MipFilter)},
        {key::MaxAnisotropy, number(pass.MaxAnisotropy)},
        {key::AddressU, number(pass.AddressU)},
        {key::AddressV, number(pass.AddressV)},
        {key::Cull, number(pass.Cull)},
        {key::AnimatorCount, number(pass.AnimatorCount)},
        {key::TextureMap, pass.TextureMap},
        {key::TexCoordIndex, number(pass.TexCoordIndex)},
        {key::MipMap, Truth(pass.MipMap)},
    };
}
} // namespace dxm

namespace
{
// Character limits that Limit applies to the material's own name and to the names read from its
// passes.
constexpr size_t MaxNameChars = 255;
constexpr size_t MaxShaderNameChars = 80;
constexpr size_t MaxTextureNameChars = 255;

// Keeps a prefix of at most count, as Utf8Prefix counts it, so an overlong name from a file is cut
// rather than rejected.
std::string Limit(const std::string& text, size_t count)
{
    return std::string(Utf8Prefix(text, count));
}
} // namespace

// The name is normalised once here, so " wall.tga" becomes "wall.dxm"; Load and the screen-texture
// check both use FName.
TDXMmaterial::TDXMmaterial(const std::string& name, TKexGfxManager* graphics, TKexLog* log)
    : FName(Limit(ChangeFileExt(Trim(name), ".dxm"), MaxNameChars)), FGraphics(graphics), FLog(log)
{
}

TDXMmaterial::~TDXMmaterial()
{
    ReleaseTextures();
}

// Same trim and ".dxm" extension as the constructor, without the length cut.
std::string TDXMmaterial::ResolveName(const std::string& name)
{
    return ChangeFileExt(Trim(name), ".dxm");
}

// Both log lines are skipped when no log was given; the result of LoadFromResources is returned
// unchanged.
bool TDXMmaterial::Load(TKexResManager& resources)
{
    if (FLog)
        FLog->Log("Material " + FName, TKexLog::lfModels);
    const bool ok = LoadFromResources(resources, FName, 1);
    if (FLog)
        FLog->Log("Material " + FName + (ok ? " done" : " failed"), TKexLog::lfModels);
    return ok;
}

bool TDXMmaterial::LoadFromStream(TStream& stream)
{
    // Textures go back before the passes are cleared, because clearing drops the only pointers to
    // them.
    ReleaseTextures();
    FPasses.clear();
    // On a parse failure the material is left with no passes.
    if (!TKexIniFile::LoadFromStream(stream))
        return false;
    // ReadPasses reads its keys from the loaded file, so it must run before Lines is cleared.
    ReadPasses();
    Lines.clear();
    // A texture that cannot be had leaves its pass untextured; the material still draws.
    for (TShaderPass& pass : FPasses)
        if (!pass.TextureMap.empty())
            LoadPassTexture(pass);
    return true;
}

void TDXMmaterial::ReadPasses()
{
    using namespace dxm;
    // Pass i draws on texture stage i, so passes beyond the device's stages are not read.
    const int32_t count = std::min(ReadIntegerDef(GeneralSection, PassCountKey, 0), MaxPasses);
    const TIniSectionIndex index(*this);
    for (int32_t n = 1; n <= count; ++n)
    {
        const TKexIniFile view = index.View(PassSectionPrefix + std::to_string(n));
        const std::string s = PassSectionPrefix + std::to_string(n);
        TShaderPass p;
        p.VertexShaderName = Limit(view.ReadString(s, key::VertexShaderName), MaxShaderNameChars);
        p.PixelShaderName = Limit(view.ReadString(s, key::PixelShaderName), MaxShaderNameChars);
        p.TextureMapCount = view.ReadIntegerDef(s, key::TextureMapCount, 0);
        p.ZEnable = view.ReadBoolDef(s, key::ZEnable, true);
        p.ZWriteEnable = view.ReadBoolDef(s, key::ZWriteEnable, true);
        p.AlphaBlendEnable = view.ReadBoolDef(s, key::AlphaBlendEnable, false);
        // Blending changes the defaults of the next four keys: a pass with only ALPHABLENDENABLE
        // true gets alpha test on, AlphaFunc 5, SrcBlend 5 and DestBlend 6; without it, alpha test
        // is off and they are 1, 2 and 1.
        const bool blend = p.AlphaBlendEnable;
        p.AlphaTestEnable = view.ReadBoolDef(s, key::AlphaTestEnable, blend);
        p.AlphaRef = view.ReadIntegerDef(s, key::AlphaRef, 32);
        // An empty or unrecognised value falls back to the default given here.
        p.AlphaFunc = LookUp(TVocabulary::Compare, view.ReadString(s, key::AlphaFunc),
                             blend ? CmpGreater : CmpNever);
        p.SrcBlend = LookUp(TVocabulary::Blend, view.ReadString(s, key::SrcBlend),
                            blend ? BlendSrcAlpha : BlendOne);
        p.DestBlend = LookUp(TVocabulary::Blend, view.ReadString(s, key::DestBlend),
                             blend ? BlendInvSrcAlpha : BlendZero);
        p.FogEnable = view.ReadBoolDef(s, key::FogEnable, false);
        p.MagFilter = LookUp(TVocabulary::Filter, view.ReadString(s, key::MagFilter), FilterPoint);
        p.MinFilter = LookUp(TVocabulary::Filter, view.ReadString(s, key::MinFilter), FilterPoint);
        p.MipFilter = LookUp(TVocabulary::Filter, view.ReadString(s, key::MipFilter), FilterNone);
        p.MaxAnisotropy = view.ReadIntegerDef(s, key::MaxAnisotropy, 1);
        p.AddressU = LookUp(TVocabulary::Address, view.ReadString(s, key::AddressU), AddressWrap);
        p.AddressV = LookUp(TVocabulary::Address, view.ReadString(s, key::AddressV), AddressWrap);
        // Texture transform flags are not read from the file, so every pass gets 0.
        p.TexTransformFlags = TtffDisable;
        p.Cull = LookUp(TVocabulary::Cull, view.ReadString(s, key::Cull), CullNone);
        p.AnimatorCount = view.ReadIntegerDef(s, key::AnimatorCount, 0);
        p.TextureMap = Limit(view.ReadString(s, key::TextureMap), MaxTextureNameChars);
        p.TexCoordIndex = view.ReadIntegerDef(s, key::TexCoordIndex, 1);
        p.MipMap = view.ReadBoolDef(s, key::MipMap, true);
        FPasses.push_back(std::move(p));
    }
}

bool TDXMmaterial::LoadPassTexture(TShaderPass& pass)
{
    // Without a graphics manager the pass keeps its null texture and nothing is logged.
    if (!FGraphics)
        return false;
    if (FLog)
        FLog->Log("Loading texture " + pass.TextureMap, TKexLog::lfTextures);
    // The map name is tried as ".dxt" and then as ".atx", so "wall.tga" is looked for as
    // "wall.dxt", then "wall.atx".
    std::string name = ChangeFileExt(pass.TextureMap, ".dxt");
    TKexTexture* texture = nullptr;
    int result = FGraphics->LoadTexture(2, name, texture);
    if (result != 0)
    {
        name = ChangeFileExt(pass.TextureMap, ".atx");
        result = FGraphics->LoadTexture(2, name, texture);
    }
    // The substitute is skipped for the screen material itself, matched on its file name alone,
    // not its folder.
    if (result != 0 && SubstituteScreenTexture && !SameText(ExtractFileName(FName), "screen.dxm"))
    {
        name = "screen.dxt";
        result = FGraphics->LoadTexture(2, name, texture);
    }
    // A zero result that brings back no texture also counts as a failure.
    const bool ok = result == 0 && texture;
    // Texture is assigned either way, so a failed load leaves the pass with null. The log below
    // names the last file tried.
    pass.Texture = ok ? texture : nullptr;
    if (FLog)
        FLog->Log("Texture " + name + (ok ? " done" : " failed"), TKexLog::lfTextures);
    return ok;
}

void TDXMmaterial::ReleaseTextures()
{
    for (TShaderPass& pass : FPasses)
    {
        if (pass.Texture && FGraphics)
            FGraphics->ReleaseTexture(pass.Texture);
        // Pointers are nulled even without a graphics manager, so a second call (a reload followed
        // by destruction) releases nothing twice.
        pass.Texture = nullptr;
    }
}

const TShaderPass* TDXMmaterial::Pass(int index) const
{
    return index >= 0 && index < PassCount() ? &FPasses[size_t(index)] : nullptr;
}

TShaderPass* TDXMmaterial::Pass(int index)
{
    return index >= 0 && index < PassCount() ? &FPasses[size_t(index)] : nullptr;
}

bool TDXMmaterial::HasAlphaBlend() const
{
    return std::any_of(FPasses.begin(), FPasses.end(),
                       [](const TShaderPass& p) { return p.AlphaBlendEnable; });
}

std::vector<std::string> TDXMmaterial::TextureNames() const
{
    std::vector<std::string> names;
    // Names keep pass order and any duplicates; passes with no map are skipped.
    for (const TShaderPass& p : FPasses)
        if (!p.TextureMap.empty())
            names.push_back(p.TextureMap);
    return names;
}
