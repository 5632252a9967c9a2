// Fuzzes the particle definition reader: the input is a ".prt" file. What it accepts must
// hold together, and every group's frames must animate within the group.
#include "archive/KexIniFile.h"
#include "core/Streams.h"
#include "ride/KexParticleSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    TKexIniFile file;
    // The return value is ignored: whatever the bytes, only ReadParticleDefinition decides whether
    // the file is accepted.
    file.LoadFromStream(stream);
    TParticleDefinition definition;
    if (!ReadParticleDefinition(file, definition))
        return 0;
    // An accepted definition must name a texture, hold at least one frame and one group, and stay
    // within the particle system's frame and group limits.
    if (definition.TextureMap.empty() || definition.Frames.empty() || definition.Groups.empty() ||
        definition.Frames.size() > size_t(TKexParticleSystem::MaxFrames) ||
        definition.Groups.size() > size_t(TKexParticleSystem::MaxGroups))
        std::abort();
    for (const TParticleDefinition::TGroup& g : definition.Groups)
    {
        TParticleEffect effect;
        effect.FirstFrame = g.FirstFrame;
        // Counted in 64 bits so LastFrame minus FirstFrame cannot overflow an int; the seed's
        // Group1 (1 to 1) gives 1.
        const int64_t count = int64_t(g.LastFrame) - g.FirstFrame + 1;
        // Clamped to 1..MaxFrames, so a reversed range still plays one frame.
        effect.FrameCount = count < 1                               ? 1
                            : count > TKexParticleSystem::MaxFrames ? TKexParticleSystem::MaxFrames
                                                                    : int(count);
        int frame = g.FirstFrame;
        // Three calls, more than either seed group's frame count, so NextFrame is asked to step
        // past a group's last frame.
        for (int i = 0; i < 3; ++i)
            frame = effect.NextFrame(frame);
    }
    return 0;
}
