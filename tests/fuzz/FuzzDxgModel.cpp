// Fuzzes the DXG model reader. The input is the model file; it loads without resources (no
// materials), and whatever it keeps is then walked through every count the model declares:
// each sub-mesh's vertices and indices must lie inside the model's arrays and every index
// must name one of its sub-mesh's vertices. The nodes are posed and the skinned vertices
// refreshed, as the rider does.
#include "core/Streams.h"
#include "model/DXGmodel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryStream in(std::vector<uint8_t>(data, data + size));
    TDxgSubModel model;
    const TResult loaded = model.LoadFromStreamKeepingPose(in, TDxgLoadContext{});
    if (!loaded && loaded.Text().empty())
        std::abort(); // a failure says why
    const bool kept = loaded || loaded.Code() == TDXGmodel::ErrPartial;
    if (!kept && (!model.SubMeshes.empty() || !model.Vertices.empty() || !model.Nodes.empty()))
        std::abort(); // a refused model keeps nothing

    float sum = 0.0f;
    for (const TDxgSubMesh& s : model.SubMeshes)
    {
        if (size_t(s.VertexBase) + s.VertexCount > model.Vertices.size() ||
            size_t(s.IndexBase) + s.IndexCount > model.Indices.size())
            std::abort();
        if (s.Material)
            std::abort(); // nothing to load materials from
        for (uint32_t i = 0; i < s.IndexCount; ++i)
        {
            const uint16_t index = model.Indices[s.IndexBase + i];
            if (index >= s.VertexCount)
                std::abort();
            sum += model.Vertices[s.VertexBase + index].Position.x;
        }
        TVector3f min, max;
        model.GetSubMeshBounds(int(&s - model.SubMeshes.data()), min, max);
    }
    if (!model.BlendIndices.empty() && model.BlendIndices.size() != model.Vertices.size())
        std::abort();
    if (model.BoneTable.size() > TDXGmodel::MaxBoneTable)
        std::abort();
    for (const TDxgNode& n : model.Nodes)
        sum += n.LocalMatrix.m[3][0] + float(n.Name.size());
    model.UpdateNodes();
    model.RefreshVertices();
    TVector3f min, max;
    model.GetBounds(min, max);
    (void)model.IsDropGate();
    (void)model.FindNode("g00");
    (void)model.TextureNames();
    volatile float sink = sum + min.x + max.x;
    (void)sink;
    return 0;
}
