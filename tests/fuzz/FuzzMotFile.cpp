// Fuzzes the MOT motion reader: the input is a ".mot" file. A file that loads must hold what
// it says (at most 60 bones, a name per bone, no name past 79 characters) and every bone's
// transform must decode at every frame; then the same bytes load as the rider's motion onto
// a small skeleton and every node is posed, plain and blended.
#include "core/Streams.h"
#include "model/DXGmodel.h"
#include "ride/KexAnimation.h"
#include "ride/MotFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
const TDXGmodel& Skeleton()
{
    static TDXGmodel model;
    if (model.Nodes.empty())
        for (const char* name : {"pelvis", "Spine", "head", "arm_l", "", "bone"})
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
    TMOTfile mot;
    float sum = 0.0f;
    if (mot.LoadFromBuffer(data, size))
    {
        if (mot.BoneCount < 0 || mot.BoneCount > TMOTfile::MaxBones || mot.FrameCount < 0 ||
            mot.BoneNames.size() != size_t(mot.BoneCount))
            std::abort();
        for (const std::string& name : mot.BoneNames)
            // At most 79 8-bit characters, each at most three bytes in UTF-8 (the code page's
            // punctuation, such as its dashes, lies beyond U+07FF).
            if (name.size() > 3 * TMOTfile::MaxNameLength)
                std::abort();
        for (int b = -1; b <= mot.BoneCount; ++b)
            for (int f = -1; f <= mot.FrameCount && f < 40; ++f)
                sum += mot.Transform(b, f).m[3][1];
    }
    else if (mot.BoneCount != 0 || mot.FrameCount != 0 || !mot.BoneNames.empty())
        std::abort(); // a refused file holds nothing

    THovAnimation motion;
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    if (motion.LoadMotion(stream, &Skeleton()))
    {
        if (motion.BoneCount() != mot.BoneCount || motion.FrameCount() != mot.FrameCount)
            std::abort();
        std::array<TKexChannel, 2> channels{};
        for (int node = -1; node <= int(Skeleton().Nodes.size()); ++node)
            for (int f = -1; f <= motion.FrameCount() && f < 40; ++f)
            {
                TMatrix4f m;
                motion.GetNodeMatrix(node, f, m);
                channels[0] = {f, 0.5f};
                if (motion.InterpolatedNodeMatrix(m, node, channels))
                    sum += m.m[0][0];
            }
    }
    return sum == 12345.0f ? 1 : 0;
}
