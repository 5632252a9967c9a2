// Writing our own models and materials: DXM files from shader passes and DXG files from a
// simple description. The demo content and the tests make their models with these; reading
// what they write gives back the same passes, nodes, sub-meshes and vertices (packed
// vertices to their packing's precision).
#pragma once

#include "core/MatrixMaths.h"
#include "model/DXGmodel.h"
#include "model/DXMmaterial.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dxgwriter
{
// A DXM file: "General" with the pass count, then one "ShaderPass_" section per pass with
// every key (vocabulary values by their constant names, truths as T or F).
std::vector<uint8_t> WriteDxm(const std::vector<TShaderPass>& passes);
// The same as a configuration file.
TKexIniFile DxmFile(const std::vector<TShaderPass>& passes);

struct TNodeDesc
{
    std::string Name;
    int32_t Parent = -1;
    TMatrix4f Local = TMatrix4f::Identity();
    // Node 0's offset and first scale value place packed positions.
    TVector3f Offset{};
    float Scale = 1.0f;
    // The three Scale values when they differ (a wheel node's half sizes); unset, Scale is
    // written three times.
    std::optional<TVector3f> ScaleVector = std::nullopt;
};

struct TSubMeshDesc
{
    uint32_t MaterialIndex = 0;
    // TDXGmodel flags: FlagPacked, FlagColours, FlagSecondUV, FlagBlendIndex. Colours are
    // written white and second texture coordinates as the first.
    uint32_t Flags = 0;
    std::vector<TDxgVertex> Vertices;
    std::vector<uint16_t> Strip;
    // One per vertex with FlagBlendIndex (missing ones are 0).
    std::vector<uint8_t> BlendIndices;
    // Written as the block's scale values; the second and third scale packed normals and
    // texture coordinates (1 when absent).
    std::vector<float> Scales;
};

struct TModelDesc
{
    uint32_t Carried = 0;
    std::vector<TNodeDesc> Nodes;
    std::vector<std::string> Materials; // names of DXM files
    std::vector<TSubMeshDesc> SubMeshes;
    // Lower detail levels, written after the first and read past by the reader.
    std::vector<std::vector<TSubMeshDesc>> ExtraLevels;
    // Bone groups (node indices), written when there are any; the reader looks for them
    // only when the last sub-mesh has FlagBlendIndex.
    std::vector<std::vector<uint8_t>> BoneGroups;
    uint16_t BoneMode = 0;
};

// The DXG file of the description. Packed positions are stored relative to node 0's offset
// and scale (a description with packed sub-meshes needs a node 0).
std::vector<uint8_t> WriteDxg(const TModelDesc& model);

// Packing of one value, as the writer stores it.
int16_t PackPosition(float value, float offset, float scale);
int8_t PackNormal(float value, float normalScale);
uint16_t PackTexCoord(float value, float uvScale);
} // namespace dxgwriter
