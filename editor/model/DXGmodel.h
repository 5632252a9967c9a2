// The game's models: DXG files (nodes, a material table, sub-meshes of 16-bit triangle-strip
// indices over planar vertex arrays, optional packed vertices, extra detail levels and bone
// groups). The model keeps its vertices and indices in memory; the rendering layer copies
// them to the device (raising nothing here) and draws each sub-mesh with its material.
#pragma once

#include "archive/KexObjectManager.h"
#include "core/MatrixMaths.h"
#include "core/Result.h"
#include "model/DXMmaterial.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TKexGfxManager;
class TKexLog;
class TKexResManager;
class TStream;

// One node: 224 bytes in the file.
struct TDxgNode
{
    std::string Name;                              // up to 127 characters
    TMatrix4f LocalMatrix = TMatrix4f::Identity(); // row-vector convention
    TVector3f Offset{};
    TVector3f Scale{1, 1, 1}; // only the first is used
    uint32_t Carried = 0;
    int32_t Parent = -1;
    // Computed by UpdateNodes.
    TMatrix4f World = TMatrix4f::Identity();
    bool Referenced = false; // listed by a bone group
};

// The drawing vertex: position, normal and one texture coordinate pair (32 bytes).
struct TDxgVertex
{
    TVector3f Position{};
    TVector3f Normal{};
    float U = 0.0f;
    float V = 0.0f;
};
static_assert(sizeof(TDxgVertex) == 32);

struct TDxgSubMesh
{
    std::unique_ptr<TDXMmaterial> Material; // none when its file failed to load
    uint32_t VertexBase = 0;
    uint32_t VertexCount = 0;
    uint32_t IndexBase = 0;
    uint32_t IndexCount = 0; // one triangle strip, indices local to the sub-mesh
    uint32_t Flags = 0;
};

// What a model needs to load its materials and their textures. Every member may be null:
// without resources no material loads and the sub-meshes stay undrawn.
struct TDxgLoadContext
{
    TKexResManager* Resources = nullptr;
    TKexGfxManager* Graphics = nullptr;
    TKexLog* Log = nullptr;
    bool SubstituteScreenTexture = false;
};

class TDXGmodel : public TKexModel
{
public:
    enum : uint32_t
    {
        FlagColours = 0x08,
        FlagSecondUV = 0x10,
        FlagBlendIndex = 0x40,
        FlagPacked = 0x2000,
    };

    // Failure codes of LoadFromStream.
    enum : int
    {
        ErrNotDxg = -1,  // the magic is not "dxg": nothing loaded
        ErrDamaged = -2, // header, nodes, material table or model info damaged, or a packed
                         // sub-mesh in a model without nodes: nothing loaded
        ErrPartial = -3, // damaged after the model info: the sound part is kept
    };
    static constexpr int64_t NodeRecordSize = 224;
    static constexpr int64_t MaterialNameSize = 64;
    static constexpr size_t MaxBoneTable = 256;

    TDXGmodel();
    ~TDXGmodel() override;

    // Reads a DXG stream from its position. Fails with ErrNotDxg when the magic is not
    // "dxg" and with ErrDamaged, saying where, when a count of the header, nodes, material
    // table or model info does not fit the bytes present or a packed model has no node;
    // both load nothing. Damage further on (a sub-mesh cut short, an index past its
    // sub-mesh's vertices, a lower level or bone group cut short) fails with ErrPartial
    // and keeps what came before it: the sub-meshes read before a cut, a sub-mesh with a
    // bad index without geometry.
    TResult LoadFromStream(TStream& stream, const TDxgLoadContext& context);
    // Empties the model: no nodes, materials, geometry or bounds.
    void Clear();

    // The first node whose name equals name regardless of case; -1 when none.
    int FindNode(const std::string& name) const;
    // World = LocalMatrix x parent's World (roots: LocalMatrix), each told to OnNodeAnimate
    // (which may change it) before its children use it.
    virtual void UpdateNodes();
    std::function<void(int node, TMatrix4f& world)> OnNodeAnimate;
    // Told each material name before the material loads; may replace it.
    std::function<void(std::string& name)> OnMaterialName;

    // Nodes "g00" .. "g05" all present (names trimmed, any case).
    bool IsDropGate() const override;
    void GetBounds(TVector3f& min, TVector3f& max) const override;
    // The bounds of one sub-mesh's vertices.
    void GetSubMeshBounds(int subMesh, TVector3f& min, TVector3f& max) const;

    std::vector<TDxgNode> Nodes;
    std::vector<std::string> MaterialNames; // as the file names them
    std::vector<TDxgSubMesh> SubMeshes;
    std::vector<TDxgVertex> Vertices;
    std::vector<uint16_t> Indices;
    std::vector<uint8_t> BlendIndices; // one per vertex when any sub-mesh has them
    std::vector<uint8_t> BoneTable;    // the bone groups' node indices, at most 256
    // The box around the loaded vertices (both zero for a model without any), its centre,
    // and the larger of the lengths of Min and Max.
    TVector3f Min{1e6f, 1e6f, 1e6f};
    TVector3f Max{-1e7f, -1e7f, -1e7f};
    TVector3f Centre{};
    float Radius = 0.0f;
    bool HasAlphaBlend = false;
    uint32_t Carried = 0; // the header's second value
    // Raised whenever Vertices change after loading (skinning), so device copies refresh.
    uint64_t VertexVersion = 0;

    // Every texture name of every material (for packing).
    std::vector<std::string> TextureNames() const;
};

// A skinned part (the rider): RefreshVertices moves each loaded position by the world
// matrix of the node its blend index names (identity without blend indices).
class TDxgSubModel : public TDXGmodel
{
public:
    TResult LoadFromStreamKeepingPose(TStream& stream, const TDxgLoadContext& context);
    // Moves the vertices by their nodes' world matrices as they stand (see UpdateNodes).
    virtual void RefreshVertices();

private:
    std::vector<TVector3f> FRestPositions;
    std::vector<TVector3f> FRestNormals;
};
