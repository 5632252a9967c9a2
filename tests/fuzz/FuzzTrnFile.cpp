// Fuzzes the terrain file reader: the input is a terrain file in any layout. A file that
// loads is written again in both texture forms (32-bit colours, 8-bit palette indices) and
// each must load again; damaged input may raise the stream errors and nothing else.
#include "terrain/HovTRNfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        THovTRNfile trn;
        if (!trn.LoadFromMemory(data, size))
            return 0;
        // Writing needs every section's tiles; keep the cost of one run small.
        if (trn.TextureCount() > 64 || trn.TileCount() > 600)
            return 0;
        for (const bool eightBit : {false, true})
        {
            TMemoryStream out;
            trn.SaveToStream(out, eightBit);
            THovTRNfile again;
            if (!again.LoadFromMemory(out.Bytes().data(), out.Bytes().size()) ||
                again.TileCount() != trn.TileCount() || again.TextureCount() != trn.TextureCount())
                std::abort(); // what we wrote must read back
        }
    }
    catch (const EStreamError&)
    {
    }
    return 0;
}
