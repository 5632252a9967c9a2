// Fuzzes the stadium file reader. The first byte picks whether the collision blocks are read
// (bit 0); the rest is the stadium file. A file that loads is written again and must load
// again with as many entries and collision objects.
#include "core/Streams.h"
#include "scene/HovStadiumFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool withCollision = (data[0] & 1) != 0;
    try
    {
        TMemoryStream in(std::vector<uint8_t>(data + 1, data + size));
        THovStadiumFile stadium;
        if (!stadium.LoadFromStream(in, withCollision))
            return 0;
        TMemoryStream out;
        stadium.SaveToStream(out);
        out.Seek(0, TSeekOrigin::Begin);
        THovStadiumFile again;
        if (!again.LoadFromStream(out, withCollision))
            std::abort(); // what we wrote must read back
        if (again.EntryCount() != stadium.EntryCount() ||
            again.CollisionCount() != stadium.CollisionCount())
            std::abort();
    }
    catch (const EStreamError&)
    {
    }
    return 0;
}
