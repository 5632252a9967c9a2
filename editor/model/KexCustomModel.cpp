/*
 * Assembles models from data given in code. AddSubMesh checks a strip against its own vertices and
 * then appends both to the model's shared arrays. The TDxgSubMesh it adds records where the
 * sub-mesh's slice of each array starts and how long it is. Build turns a list of billboard quads
 * into vertices and a triangle list under one material. Both kinds of model report their bounds as
 * the box around their vertices.
 */
#include "model/KexCustomModel.h"

#include "archive/KexGfxManager.h"

#include <algorithm>

namespace
{
// The box around vertices; an empty box at the origin when there are none.
void BoundsOf(const std::vector<TDxgVertex>& vertices, TVector3f& min, TVector3f& max)
{
    if (vertices.empty())
    {
        min = max = {};
        return;
    }
    min = max = vertices.front().Position;
    for (const TDxgVertex& v : vertices)
    {
        min = {std::min(min.x, v.Position.x), std::min(min.y, v.Position.y),
               std::min(min.z, v.Position.z)};
        max = {std::max(max.x, v.Position.x), std::max(max.y, v.Position.y),
               std::max(max.z, v.Position.z)};
    }
}

// Local indices reach 65536 vertices.
constexpr size_t MaxSubMeshVertices = 65536;
} // namespace

bool TKexCustomModel::AddSubMesh(const std::vector<TDxgVertex>& vertices,
                                 const std::vector<uint16_t>& strip,
                                 std::unique_ptr<TDXMmaterial> material)
{
    // Both checks run before any change, so a refused sub-mesh leaves the model as it was.
    if (vertices.size() > MaxSubMeshVertices)
        return false;
    for (uint16_t i : strip)
        if (i >= vertices.size())
            return false;
    TDxgSubMesh sub;
    sub.Material = std::move(material);
    sub.VertexBase = uint32_t(Vertices.size());
    sub.VertexCount = uint32_t(vertices.size());
    sub.IndexBase = uint32_t(Indices.size());
    sub.IndexCount = uint32_t(strip.size());
    Vertices.insert(Vertices.end(), vertices.begin(), vertices.end());
    // The strip's indices are appended unchanged, still local to this sub-mesh's vertices;
    // VertexBase records where those vertices start.
    Indices.insert(Indices.end(), strip.begin(), strip.end());
    SubMeshes.push_back(std::move(sub));
    return true;
}

void TKexCustomModel::GetBounds(TVector3f& min, TVector3f& max) const
{
    BoundsOf(Vertices, min, max);
}

bool TKexCustomModel::HasAlphaBlend() const
{
    return std::any_of(SubMeshes.begin(), SubMeshes.end(),
                       [](const TDxgSubMesh& s)
                       { return s.Material && s.Material->HasAlphaBlend(); });
}

bool TKexBillboard::Build(std::unique_ptr<TDXMmaterial> material,
                          const std::vector<TBillboardQuad>& quads, std::string& error)
{
    Material = std::move(material);
    Vertices.clear();
    Indices.clear();
    // The old geometry is already cleared and the new material taken, so a failure leaves an empty
    // billboard that holds this material.
    const TShaderPass* pass = Material ? Material->Pass(0) : nullptr;
    if (!pass || !pass->Texture || pass->Texture->Width <= 0 || pass->Texture->Height <= 0)
    {
        error = NoTextureSizeText;
        return false;
    }
    // At most 16384 quads: 4 vertices each keep the highest index at 65535.
    if (quads.size() * 4 > MaxQuadVertices)
    {
        error = " Billboard has too many quads.";
        return false;
    }
    for (const TBillboardQuad& q : quads)
    {
        const float x = q.Width * 0.5f;
        // base is this quad's first vertex. Each quad is centred on the same origin, so quads
        // overlap and differ only in size and texture window.
        const uint16_t base = uint16_t(Vertices.size());
        // Bottom left, top left, top right, bottom right, facing -z.
        Vertices.push_back({{-x, 0, 0}, {0, 0, -1}, q.U0, q.V1});
        Vertices.push_back({{-x, q.Height, 0}, {0, 0, -1}, q.U0, q.V0});
        Vertices.push_back({{x, q.Height, 0}, {0, 0, -1}, q.U1, q.V0});
        Vertices.push_back({{x, 0, 0}, {0, 0, -1}, q.U1, q.V1});
        // Triangles 0-1-2 and 0-2-3 share the diagonal from bottom left to top right.
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            Indices.push_back(uint16_t(base + i));
    }
    return true;
}

void TKexBillboard::GetBounds(TVector3f& min, TVector3f& max) const
{
    BoundsOf(Vertices, min, max);
}
