// Fuzzes the sky file reader: the input is a sky file. Every quad must end with no texture or
// a 128 x 128 one, and the reader may only fail on a file shorter than its header.
#include "model/HovSky.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    THovSky sky;
    const bool loaded = bool(sky.LoadFromMemory(data, size));
    if (loaded != (size >= size_t(THovSky::HeaderSize)) || sky.Loaded != loaded)
        std::abort();
    for (int q = 0; q < sky.QuadCount(); ++q)
    {
        const QImage& texture = sky.Texture(q);
        if (!texture.isNull() && (texture.width() != 128 || texture.height() != 128))
            std::abort();
    }
    return 0;
}
