/*
 * Produces DXM material files and DXG model files as byte vectors in memory. DxmFile fills a
 * configuration file with one section per shader pass, and WriteDxm saves it through a memory
 * stream. WriteDxg appends to a TOut buffer, in order: a header, the node records, the material
 * names, the level-1 sub-meshes, any lower detail levels and the bone groups. WriteBlock writes
 * each sub-mesh either as plain floats or, when packed, through PackPosition, PackNormal and
 * PackTexCoord against node 0's offset and scale. Every value is copied in the host's byte order.
 */
#include "model/DxgWriter.h"

#include "core/StrUtils.h"
#include "core/Streams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dxgwriter
{
namespace
{
// A code that has a constant name is written by that name (Cull 3 becomes "D3DCULL_CCW"); any
// other code is written as its decimal number (Cull 9 becomes "9").
std::string Vocabulary(dxm::TVocabulary vocabulary, uint32_t code)
{
    const std::string name = dxm::NameOf(vocabulary, code);
    return name.empty() ? std::to_string(code) : name;
}

// The byte buffer every writer appends to. Value copies a value's raw bytes, so a uint16_t adds 2
// bytes and a float adds 4.
class TOut
{
public:
    template <typename T> void Value(const T& v)
    {
        const size_t at = Bytes.size();
        Bytes.resize(at + sizeof(T));
        std::memcpy(Bytes.data() + at, &v, sizeof(T));
    }
    void Zeros(size_t count) { Bytes.resize(Bytes.size() + count, 0); }
    // An 8-bit name, NUL-padded to size bytes (cut to size - 1 characters).
    void Name(const std::string& name, size_t size)
    {
        // The padding always leaves at least one NUL: "wheel" in 128 bytes is 5 characters and 123
        // zero bytes, and a 200-character name keeps only 127.
        std::string ansi = Utf8ToAnsi(name);
        ansi.resize(std::min(ansi.size(), size - 1));
        const size_t at = Bytes.size();
        Zeros(size);
        std::memcpy(Bytes.data() + at, ansi.data(), ansi.size());
    }
    std::vector<uint8_t> Bytes;
};

// Packed positions use only the x of a scale vector as their single scale.
float FirstScale(const TNodeDesc& node)
{
    return node.ScaleVector ? node.ScaleVector->x : node.Scale;
}

float ScaleAt(const TSubMeshDesc& s, size_t i)
{
    return i < s.Scales.size() ? s.Scales[i] : 1.0f;
}

// One sub-mesh block. lowerPackedSize is 0 for level 1; for lower levels it is the packed
// vertex size the reader assumes there (13 or 21 bytes).
void WriteBlock(TOut& out, const TSubMeshDesc& s, const TNodeDesc* node0, int lowerPackedSize)
{
    const bool packed = (s.Flags & TDXGmodel::FlagPacked) != 0;
    const bool colours = (s.Flags & TDXGmodel::FlagColours) != 0;
    const bool blend = (s.Flags & TDXGmodel::FlagBlendIndex) != 0;
    // The vertex count is capped at 65535 to fit its 16-bit field, and the strip below is capped
    // the same way so its count and its written indices agree.
    const size_t n = std::min<size_t>(s.Vertices.size(), 0xFFFF);
    // The header is the material index, the flags, 32 zero bytes when packed, the scale count, 2
    // zero bytes, the scales, 16 more zero bytes when packed, then the vertex and strip counts. A
    // packed block with two scales and 3 strip indices therefore has 4+4+32+4+2+8+16+2+2+6 = 80
    // header bytes.
    out.Value(s.MaterialIndex);
    out.Value(s.Flags);
    if (packed)
        out.Zeros(32);
    out.Value(uint32_t(s.Scales.size()));
    out.Zeros(2);
    for (float f : s.Scales)
        out.Value(f);
    if (packed)
        out.Zeros(16);
    out.Value(uint16_t(n));
    out.Value(uint16_t(std::min<size_t>(s.Strip.size(), 0xFFFF)));
    for (size_t i = 0; i < s.Strip.size() && i < 0xFFFF; ++i)
        out.Value(s.Strip[i]);

    const auto blendOf = [&s](size_t i)
    { return i < s.BlendIndices.size() ? s.BlendIndices[i] : 0; };
    if (packed)
    {
        // Without a node 0, packed positions use offset 0 and scale 1.
        const float scale = node0 ? FirstScale(*node0) : 1.0f;
        const TVector3f offset = node0 ? node0->Offset : TVector3f{};
        // Lower levels take the colour and blend arrays as the reader's size says.
        const bool withColours = lowerPackedSize ? lowerPackedSize == 21 : colours;
        const bool withBlend = lowerPackedSize ? lowerPackedSize == 21 : blend;
        // Packed vertices are stored array by array: three int16 positions (6 bytes), three int8
        // normals (3), an optional 4-byte colour, two uint16 coordinates (4) and an optional
        // 4-byte blend float. That is why a vertex is 13 bytes, or 21 with both optional arrays.
        for (size_t i = 0; i < n; ++i)
        {
            const TVector3f& p = s.Vertices[i].Position;
            out.Value(PackPosition(p.x, offset.x, scale));
            out.Value(PackPosition(p.y, offset.y, scale));
            out.Value(PackPosition(p.z, offset.z, scale));
        }
        for (size_t i = 0; i < n; ++i)
        {
            const TVector3f& v = s.Vertices[i].Normal;
            out.Value(PackNormal(v.x, ScaleAt(s, 1)));
            out.Value(PackNormal(v.y, ScaleAt(s, 1)));
            out.Value(PackNormal(v.z, ScaleAt(s, 1)));
        }
        if (withColours)
            for (size_t i = 0; i < n; ++i)
                out.Value(uint32_t(0xFFFFFFFF));
        for (size_t i = 0; i < n; ++i)
        {
            out.Value(PackTexCoord(s.Vertices[i].U, ScaleAt(s, 2)));
            out.Value(PackTexCoord(s.Vertices[i].V, ScaleAt(s, 2)));
        }
        if (withBlend)
            for (size_t i = 0; i < n; ++i)
                out.Value(float(blendOf(i)));
        // Packed blocks carry no second coordinate array, even with FlagSecondUV set.
        return;
    }
    // Unpacked vertices are float arrays in the same order: 12-byte positions, 12-byte normals,
    // optional colours, 8-byte coordinates, an optional second copy of those coordinates, and
    // optional blend floats.
    for (size_t i = 0; i < n; ++i)
    {
        out.Value(s.Vertices[i].Position.x);
        out.Value(s.Vertices[i].Position.y);
        out.Value(s.Vertices[i].Position.z);
    }
    for (size_t i = 0; i < n; ++i)
    {
        out.Value(s.Vertices[i].Normal.x);
        out.Value(s.Vertices[i].Normal.y);
        out.Value(s.Vertices[i].Normal.z);
    }
    if (colours)
        for (size_t i = 0; i < n; ++i)
            out.Value(uint32_t(0xFFFFFFFF));
    for (size_t i = 0; i < n; ++i)
    {
        out.Value(s.Vertices[i].U);
        out.Value(s.Vertices[i].V);
    }
    if (s.Flags & TDXGmodel::FlagSecondUV)
        for (size_t i = 0; i < n; ++i)
        {
            out.Value(s.Vertices[i].U);
            out.Value(s.Vertices[i].V);
        }
    if (blend)
        for (size_t i = 0; i < n; ++i)
            out.Value(float(blendOf(i)));
}
} // namespace

TKexIniFile DxmFile(const std::vector<TShaderPass>& passes)
{
    using namespace dxm;
    TKexIniFile file;
    file.WriteInteger(GeneralSection, PassCountKey, int32_t(passes.size()));
    for (size_t n = 0; n < passes.size(); ++n)
    {
        const TShaderPass& p = passes[n];
        // Sections are numbered from 1, matching the names ReadPasses looks for.
        const std::string s = PassSectionPrefix + std::to_string(n + 1);
        // Each write goes first in its section: the keys are written last to first.
        file.WriteBool(s, key::MipMap, p.MipMap);
        file.WriteInteger(s, key::TexCoordIndex, p.TexCoordIndex);
        file.WriteString(s, key::TextureMap, p.TextureMap);
        // Vocabulary fields go out by constant name, which LookUp maps back to the same code. No
        // key is written for TexTransformFlags or the texture pointer.
        file.WriteInteger(s, key::AnimatorCount, p.AnimatorCount);
        file.WriteString(s, key::Cull, Vocabulary(TVocabulary::Cull, p.Cull));
        file.WriteString(s, key::AddressV, Vocabulary(TVocabulary::Address, p.AddressV));
        file.WriteString(s, key::AddressU, Vocabulary(TVocabulary::Address, p.AddressU));
        file.WriteInteger(s, key::MaxAnisotropy, p.MaxAnisotropy);
        file.WriteString(s, key::MipFilter, Vocabulary(TVocabulary::Filter, p.MipFilter));
        file.WriteString(s, key::MinFilter, Vocabulary(TVocabulary::Filter, p.MinFilter));
        file.WriteString(s, key::MagFilter, Vocabulary(TVocabulary::Filter, p.MagFilter));
        file.WriteBool(s, key::FogEnable, p.FogEnable);
        file.WriteString(s, key::DestBlend, Vocabulary(TVocabulary::Blend, p.DestBlend));
        file.WriteString(s, key::SrcBlend, Vocabulary(TVocabulary::Blend, p.SrcBlend));
        file.WriteString(s, key::AlphaFunc, Vocabulary(TVocabulary::Compare, p.AlphaFunc));
        file.WriteInteger(s, key::AlphaRef, p.AlphaRef);
        file.WriteBool(s, key::AlphaTestEnable, p.AlphaTestEnable);
        file.WriteBool(s, key::AlphaBlendEnable, p.AlphaBlendEnable);
        file.WriteBool(s, key::ZWriteEnable, p.ZWriteEnable);
        file.WriteBool(s, key::ZEnable, p.ZEnable);
        file.WriteInteger(s, key::TextureMapCount, p.TextureMapCount);
        file.WriteString(s, key::PixelShaderName, p.PixelShaderName);
        file.WriteString(s, key::VertexShaderName, p.VertexShaderName);
    }
    file.SpaceSections();
    return file;
}

std::vector<uint8_t> WriteDxm(const std::vector<TShaderPass>& passes)
{
    TMemoryStream out;
    DxmFile(passes).SaveToStream(out);
    return out.TakeBytes();
}

// Maps offset ± scale onto ±32767. For value 1.5, offset 0.5 and scale 2, the result is 0.5 ×
// 32767 = 16383.5, which lround rounds away from zero to 16384. A zero scale gives 0, and values
// outside the range clamp.
int16_t PackPosition(float value, float offset, float scale)
{
    const float q = scale != 0.0f ? (value - offset) / scale * 32767.0f : 0.0f;
    return int16_t(std::lround(std::clamp(q, -32767.0f, 32767.0f)));
}

// 0.5 with scale 1 gives 63.5, stored as 64; the clamp to ±127 means -128 is never written.
int8_t PackNormal(float value, float normalScale)
{
    const float q = normalScale != 0.0f ? value * 127.0f / normalScale : 0.0f;
    return int8_t(std::lround(std::clamp(q, -127.0f, 127.0f)));
}

// Stores 2047 steps per unit, so 1.0 with scale 1 gives 2047. Negative coordinates store as 0, and
// anything above about 32 units stores as 65535.
uint16_t PackTexCoord(float value, float uvScale)
{
    const float q = uvScale != 0.0f ? value * 2047.0f / uvScale : 0.0f;
    return uint16_t(std::lround(std::clamp(q, 0.0f, 65535.0f)));
}

std::vector<uint8_t> WriteDxg(const TModelDesc& model)
{
    TOut out;
    // The four-byte magic is "dxg" followed by a NUL.
    out.Bytes = {'d', 'x', 'g', 0};
    out.Value(model.Carried);
    out.Value(uint32_t(model.Nodes.size()));
    for (const TNodeDesc& n : model.Nodes)
    {
        // Each node record is a 128-byte name, the matrix row by row, the offset, three scale
        // values, a zero word and the parent index.
        out.Name(n.Name, 128);
        for (const auto& row : n.Local.m)
            for (float f : row)
                out.Value(f);
        out.Value(n.Offset.x);
        out.Value(n.Offset.y);
        out.Value(n.Offset.z);
        // Without a scale vector, Scale is repeated, so Scale 2 writes 2, 2, 2.
        const TVector3f scale = n.ScaleVector.value_or(TVector3f{n.Scale, n.Scale, n.Scale});
        out.Value(scale.x);
        out.Value(scale.y);
        out.Value(scale.z);
        out.Value(uint32_t(0));
        out.Value(n.Parent);
    }
    out.Value(uint32_t(model.Materials.size()));
    for (const std::string& m : model.Materials)
        out.Name(m, size_t(TDXGmodel::MaterialNameSize));

    // The level count covers level 1 plus the extra levels. The loop below writes at most 254
    // extra levels, so this count, capped at 255, always matches what follows.
    out.Value(uint8_t(std::min<size_t>(1 + model.ExtraLevels.size(), 255)));
    out.Value(uint8_t(0));
    out.Zeros(2);
    out.Value(uint32_t(0));
    out.Value(uint32_t(model.SubMeshes.size()));
    const TNodeDesc* node0 = model.Nodes.empty() ? nullptr : &model.Nodes.front();
    for (const TSubMeshDesc& s : model.SubMeshes)
        WriteBlock(out, s, node0, 0);

    const uint32_t lastFlags = model.SubMeshes.empty() ? 0 : model.SubMeshes.back().Flags;
    // The packed vertex size of every lower level follows the last level-1 sub-mesh: FlagColours
    // there gives 21, otherwise 13, whatever flags the lower blocks carry.
    const int lowerPacked = (lastFlags & TDXGmodel::FlagColours) ? 21 : 13;
    for (size_t level = 0; level < model.ExtraLevels.size() && level < 254; ++level)
    {
        // Each lower level starts with a zero word and its sub-mesh count.
        out.Value(uint32_t(0));
        out.Value(uint32_t(model.ExtraLevels[level].size()));
        for (const TSubMeshDesc& s : model.ExtraLevels[level])
            WriteBlock(out, s, node0, lowerPacked);
    }

    // With no groups, nothing follows the last level. The group count is written as 16 bits and
    // BoneMode as 16 bits; each group is then written as its byte size followed by its node
    // indices.
    if (!model.BoneGroups.empty())
    {
        out.Value(uint16_t(model.BoneGroups.size()));
        out.Value(model.BoneMode);
        for (const std::vector<uint8_t>& group : model.BoneGroups)
        {
            out.Value(uint32_t(group.size()));
            out.Bytes.insert(out.Bytes.end(), group.begin(), group.end());
        }
    }
    return out.Bytes;
}
} // namespace dxgwriter
