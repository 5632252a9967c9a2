// Fuzzes the collision mesh reader: the input is a ".col" file, read as each kind of mesh.
// What it returns must hold together: every index names a vertex, three per triangle.
#include "ride/ColFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const bool convex : {false, true})
        for (const bool indices : {false, true})
        {
            TColMesh mesh;
            if (!colfile::Read(data, size, convex, indices, mesh))
                continue;
            if (mesh.Indices.size() % 3 != 0 || (convex && !mesh.Indices.empty()))
                std::abort();
            for (const uint32_t index : mesh.Indices)
                if (indices && index >= mesh.Vertices.size())
                    std::abort();
        }
    return 0;
}
