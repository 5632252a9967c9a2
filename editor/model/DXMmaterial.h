// The surface of a model: a DXM file, one "ShaderPass_" section per pass, keys named after
// Direct3D 8 render and texture-stage states. Each pass's texture is loaded through the
// graphics manager and released with the material. Numeric values are the Direct3D 8 codes
// (compare 1-8, blend 1-13, filter 0-5, address 1-5, cull 1-3, transform flags 0-4 and 256);
// the rendering layer maps them onto its device.
#pragma once

#include "archive/KexIniFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TKexGfxManager;
class TKexLog;
class TKexResManager;
class TKexTexture;
class TStream;

namespace dxm
{
// The Direct3D 8 codes the pass fields hold.
enum : uint32_t
{
    CmpNever = 1,
    CmpGreater = 5,
    BlendZero = 1,
    BlendOne = 2,
    BlendSrcAlpha = 5,
    BlendInvSrcAlpha = 6,
    FilterNone = 0,
    FilterPoint = 1,
    FilterLinear = 2,
    AddressWrap = 1,
    CullNone = 1,
    CullCCW = 3,
    TtffDisable = 0,
};

// The value vocabularies: each name preceded by its code, as the lookup searches them.
enum class TVocabulary
{
    Compare,
    Blend,
    Filter,
    Address,
    TransformFlags,
    Cull,
};
// The code of value in the vocabulary: the upper-cased value is looked for inside the
// vocabulary's names in their order, so a full constant name gives its code and a part of
// one ("LINEAR") the code of the first name holding it; a number that is one of the
// vocabulary's codes gives that code; an empty or unknown value gives def.
uint32_t LookUp(TVocabulary vocabulary, std::string_view value, uint32_t def);
// The constant name of code in the vocabulary ("D3DCMP_GREATER"); empty when it has none.
std::string NameOf(TVocabulary vocabulary, uint32_t code);

// Section and key names of the files.
inline constexpr const char* GeneralSection = "General";
inline constexpr const char* PassCountKey = "TotalShaderPasses";
inline constexpr const char* PassSectionPrefix = "ShaderPass_"; // + the pass number from 1
namespace key
{
inline constexpr const char* VertexShaderName = "VertexShaderName";
inline constexpr const char* PixelShaderName = "PixelShaderName";
inline constexpr const char* TextureMapCount = "TotalTextureMaps";
inline constexpr const char* ZEnable = "ZENABLE";
inline constexpr const char* ZWriteEnable = "ZWRITEENABLE";
inline constexpr const char* AlphaBlendEnable = "ALPHABLENDENABLE";
inline constexpr const char* AlphaTestEnable = "ALPHATESTENABLE";
inline constexpr const char* AlphaRef = "ALPHAREF";
inline constexpr const char* AlphaFunc = "ALPHAFUNC";
inline constexpr const char* SrcBlend = "SRCBLEND";
inline constexpr const char* DestBlend = "DESTBLEND";
inline constexpr const char* FogEnable = "FOGENABLE";
inline constexpr const char* MagFilter = "MAGFILTER_0";
inline constexpr const char* MinFilter = "MINFILTER_0";
inline constexpr const char* MipFilter = "MIPFILTER_0";
inline constexpr const char* MaxAnisotropy = "MAXANISOTROPY_0";
inline constexpr const char* AddressU = "ADDRESSU_0";
inline constexpr const char* AddressV = "ADDRESSV_0";
inline constexpr const char* Cull = "Culling";
inline constexpr const char* AnimatorCount = "NumAnimators";
inline constexpr const char* TextureMap = "TextureMap_1";
inline constexpr const char* TexCoordIndex = "TextureCoordinateIndex_1";
inline constexpr const char* MipMap = "Mipmap_1";
} // namespace key
} // namespace dxm

// One shader pass; the defaults are those of a pass whose keys are all absent.
struct TShaderPass
{
    std::string VertexShaderName; // kept by name only
    std::string PixelShaderName;
    int32_t TextureMapCount = 0;
    bool ZEnable = true;
    bool ZWriteEnable = true;
    bool AlphaBlendEnable = false;
    bool AlphaTestEnable = false; // default: AlphaBlendEnable
    int32_t AlphaRef = 32;
    uint32_t AlphaFunc = dxm::CmpNever;  // default: CmpGreater with blending
    uint32_t SrcBlend = dxm::BlendOne;   // default: BlendSrcAlpha with blending
    uint32_t DestBlend = dxm::BlendZero; // default: BlendInvSrcAlpha with blending
    bool FogEnable = false;              // fogged when the frame has fog
    uint32_t MagFilter = dxm::FilterPoint;
    uint32_t MinFilter = dxm::FilterPoint;
    uint32_t MipFilter = dxm::FilterNone;
    int32_t MaxAnisotropy = 1;
    uint32_t AddressU = dxm::AddressWrap;
    uint32_t AddressV = dxm::AddressWrap;
    uint32_t TexTransformFlags = dxm::TtffDisable;
    uint32_t Cull = dxm::CullNone;
    int32_t AnimatorCount = 0;
    std::string TextureMap;
    int32_t TexCoordIndex = 1;
    bool MipMap = true;
    // The pass's texture, held through the graphics manager (none: the pass draws untextured).
    TKexTexture* Texture = nullptr;
};

namespace dxm
{
// Every field of a pass that a key sets, as the key and its value (vocabulary values as
// their codes, truths as 1 or 0), in the order of the pass's fields.
std::vector<std::pair<std::string, std::string>> PassFields(const TShaderPass& pass);
} // namespace dxm

class TDXMmaterial : public THovIniFile
{
public:
    // A pass draws on the texture stage of its number; the device has eight.
    static constexpr int32_t MaxPasses = 8;

    // name with its extension replaced by ".dxm" (at most 255 characters). Textures are
    // loaded through graphics (none: passes stay untextured); log may be null.
    TDXMmaterial(const std::string& name, TKexGfxManager* graphics, TKexLog* log);
    ~TDXMmaterial() override;
    TDXMmaterial(const TDXMmaterial&) = delete;
    TDXMmaterial& operator=(const TDXMmaterial&) = delete;

    const std::string& Name() const { return FName; }
    std::string ResolveName(const std::string& name) override;

    // Logs "Material " + name, reads the file through resources, logs " done" or " failed".
    bool Load(TKexResManager& resources);
    // The configuration-file load, then the passes (at most MaxPasses) and their textures;
    // the text lines are dropped afterwards. False only when the stream cannot be read: a
    // texture that cannot be loaded leaves its pass untextured.
    bool LoadFromStream(TStream& stream) override;

    int PassCount() const { return int(FPasses.size()); }
    // The pass by index; null outside 0 .. PassCount - 1.
    const TShaderPass* Pass(int index) const;
    TShaderPass* Pass(int index);
    // True when any pass blends by alpha.
    bool HasAlphaBlend() const;
    // The texture names of every pass (for packing a model with its textures).
    std::vector<std::string> TextureNames() const;

    // When a pass texture is missing as ".dxt" and ".atx", "screen.dxt" is loaded instead
    // (never for "screen.dxm" itself).
    bool SubstituteScreenTexture = false;

private:
    void ReadPasses();
    bool LoadPassTexture(TShaderPass& pass);
    void ReleaseTextures();

    std::string FName;
    TKexGfxManager* FGraphics;
    TKexLog* FLog;
    std::vector<TShaderPass> FPasses;
};
