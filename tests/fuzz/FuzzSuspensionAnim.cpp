// Fuzzes the suspension-animation reader: the input is the stream as a block of the
// program's defaults holds it, read for a quad-like model. Whatever loads is played through
// every channel at every frame, plain and blended, and every matrix handed out must lie in
// the animation's store.
#include "core/Streams.h"
#include "model/DXGmodel.h"
#include "ride/KexAnimation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
const TDXGmodel& Quad()
{
    static TDXGmodel model;
    if (model.Nodes.empty())
        for (const char* name : {"chassis", "handlebars", "wheelleftfront", "wheelrightfront",
                                 "wheelleftrear", "WheelRightRear"})
        {
            TDxgNode node;
            node.Name = name;
            model.Nodes.push_back(node);
        }
    return model;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TKexAnimation animation;
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    const bool bound = animation.ReadAnimation(&stream, &Quad());
    if (!animation.HasStore() && (bound || animation.BoneCount() != 0))
        std::abort();
    if (animation.HasStore() && animation.BoneNames().size() != size_t(animation.BoneCount()))
        std::abort();

    float sum = 0.0f;
    const TMatrix4f* first = animation.Matrix(0, 0);
    const size_t count = size_t(animation.BoneCount()) * size_t(animation.FrameCount());
    std::array<TKexChannel, 5> channels{};
    for (int f = -1; f <= animation.FrameCount() && f < 40; ++f)
        for (int node = -1; node <= int(Quad().Nodes.size()); ++node)
        {
            const TMatrix4f* at = animation.NodeMatrixAt(node, f);
            if (at && (at < first || at >= first + count))
                std::abort();
            for (TKexChannel& c : channels)
                c = {f, 0.25f};
            TMatrix4f m;
            if (animation.InterpolatedNodeMatrix(m, node, channels))
                sum += m.m[3][1];
        }
    return sum == 12345.0f ? 1 : 0;
}
