// Models assembled in code: TKexCustomModel from sub-meshes (each a triangle strip over its
// own vertices, with a material), TKexBillboard from camera-facing quads sharing one material.
// Both draw by the rules of the DXG models.
#pragma once

#include "archive/KexObjectManager.h"
#include "model/DXGmodel.h"

#include <memory>
#include <string>
#include <vector>

class TKexCustomModel : public TKexModel
{
public:
    // Appends a sub-mesh: its vertices, a triangle strip of indices local to them and its
    // material (may be null: not drawn). False (nothing added) when an index points past
    // the vertices or the sub-mesh has more vertices than 16-bit local indices reach.
    bool AddSubMesh(const std::vector<TDxgVertex>& vertices, const std::vector<uint16_t>& strip,
                    std::unique_ptr<TDXMmaterial> material);
    void GetBounds(TVector3f& min, TVector3f& max) const override;
    bool HasAlphaBlend() const;

    std::vector<TDxgVertex> Vertices;
    std::vector<uint16_t> Indices;
    std::vector<TDxgSubMesh> SubMeshes;
};

// One quad of a billboard, standing in its own x-y plane on y = 0, centred on x = 0.
struct TBillboardQuad
{
    float Width = 1.0f;
    float Height = 1.0f;
    float U0 = 0.0f, V0 = 0.0f, U1 = 1.0f, V1 = 1.0f;
};

class TKexBillboard : public TKexModel
{
public:
    static constexpr const char* NoTextureSizeText = " Billboard texture size could not be found.";
    // 16-bit indices reach this many vertices, four per quad.
    static constexpr size_t MaxQuadVertices = 65536;

    // Takes the material and builds 4 vertices per quad (indices 0 .. 4N - 1, two triangles
    // per quad as a list). When the material's first pass has no texture whose size is
    // known, reports NoTextureSizeText in error and keeps no geometry: false; likewise for
    // more quads than 16-bit indices reach.
    bool Build(std::unique_ptr<TDXMmaterial> material, const std::vector<TBillboardQuad>& quads,
               std::string& error);
    void GetBounds(TVector3f& min, TVector3f& max) const override;

    std::unique_ptr<TDXMmaterial> Material;
    std::vector<TDxgVertex> Vertices;
    std::vector<uint16_t> Indices; // a triangle list
    int QuadCount() const { return int(Vertices.size() / 4); }
};
