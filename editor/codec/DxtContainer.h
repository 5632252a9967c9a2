// The game's texture container (".dxt"): a small header, then the mip levels of one texture,
// each with its own width, height and byte size. The pixel data is DXT1/3/5 blocks, or 8-bit
// indices into a palette of 256 colours.
//
// Layout, little-endian: tag, format, a value not used (a tag of 1 means a second such header
// follows and replaces the first); for palette formats 256 four-byte palette entries (bytes 0
// and 2 exchanged); then level count, width, height; then per level its width, height and byte
// size followed by that many bytes. Writers store the levels from the smallest to the largest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TDxtKind : uint8_t
{
    DXT1,
    DXT3,
    DXT5,
    Palette8,
};

struct TDxtLevel
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint8_t> Bytes;
};

struct TDxtContainer
{
    // Format numbers of the header.
    enum : uint32_t
    {
        fmDXT1 = 38,
        fmDXT1b = 40,
        fmDXT3 = 50,
        fmDXT3Single = 53, // a level count of 0 counts as 1
        fmDXT5 = 54,
        fmPalette = 55,
        fmPaletteb = 56,
    };
    static constexpr uint32_t MaxSide = 16384;

    uint32_t Format = 0;
    TDxtKind Kind = TDxtKind::DXT1;
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::array<uint32_t, 256> Palette{}; // ARGB, for Palette8
    std::vector<TDxtLevel> Levels;       // as stored

    // The level of the texture's own size; null when the file has none.
    const TDxtLevel* MainLevel() const;
};

// Bytes of one level of that kind and size (DXT: 8 or 16 bytes per 4 x 4 block).
size_t DxtLevelBytes(TDxtKind kind, uint32_t width, uint32_t height);
// The kind a header format number stands for; false for a format this reader does not know.
bool DxtKindOf(uint32_t format, TDxtKind& kind);

// Reads a container. 0 on success; -1 for no data; -2 for an unrecognised format or a file
// whose counts and sizes do not fit its bytes (error says where).
int ReadDxtContainer(const uint8_t* data, size_t size, TDxtContainer& texture, std::string& error);

// Writes a container with the header (2, format, 0), for palette formats the palette (all
// black when none is given), the level count, the texture's size and the levels in the order
// given (smallest first). Levels must hold DxtLevelBytes each.
std::vector<uint8_t> WriteDxtContainer(uint32_t format, uint32_t width, uint32_t height,
                                       const std::vector<TDxtLevel>& levels,
                                       const std::array<uint32_t, 256>* palette = nullptr);
