// Fuzzes the texture container reader: the input is a ".dxt" file. A texture that reads is
// written again and must read back the same.
#include "archive/DxtContainer.h"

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
    std::vector<uint8_t> file =
        WriteDxtContainer(texture.Format, texture.Width, texture.Height, texture.Levels);
    if (texture.Kind == TDxtKind::Palette8)
    {
        // The writer leaves the palette to its caller: it goes after the 12-byte header,
        // red byte first.
        std::vector<uint8_t> palette;
        for (uint32_t entry : texture.Palette)
            palette.insert(palette.end(), {uint8_t(entry >> 16), uint8_t(entry >> 8),
                                           uint8_t(entry), uint8_t(entry >> 24)});
        file.insert(file.begin() + 12, palette.begin(), palette.end());
    }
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
