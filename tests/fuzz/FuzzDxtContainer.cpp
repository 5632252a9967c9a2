// Fuzzes the texture container reader: the input is a ".dxt" file. A texture that reads is
// written again and must read back the same.
#include "codec/DxtContainer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TDxtContainer texture;
    std::string error;
    if (ReadDxtContainer(data, size, texture, error) != 0)
    {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const std::vector<uint8_t> file = WriteDxtContainer(
        texture.Format, texture.Width, texture.Height, texture.Levels, &texture.Palette);
    TDxtContainer again;
    if (ReadDxtContainer(file.data(), file.size(), again, error) != 0)
        std::abort(); // what we wrote must read back
    if (again.Kind != texture.Kind || again.Width != texture.Width ||
        again.Height != texture.Height || again.Palette != texture.Palette ||
        again.Levels.size() != texture.Levels.size())
        std::abort();
    for (size_t i = 0; i < texture.Levels.size(); ++i)
        if (again.Levels[i].Bytes != texture.Levels[i].Bytes)
            std::abort();
    return 0;
}
