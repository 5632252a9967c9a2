// Writing the game's texture files (".dxt"): six 32-bit header values (2, the format code, 0,
// the level count, width, height), then each level from the smallest to the largest as its
// width, height and byte size followed by its DXT5 blocks.
#pragma once

#include <cstdint>
#include <vector>

class QImage;

namespace dxttexture
{
// The format code of a detail texture with mip levels, and of a single-level texture.
constexpr uint32_t FormatMipmapped = 54;
constexpr uint32_t FormatSingle = 53;

// The image compressed to DXT5. With mipLevels, a full chain down to 1 x 1 (the header
// counts the levels); without, one level and a level count of 0. Empty for a null image.
std::vector<uint8_t> EncodeDxt5(const QImage& image, bool mipLevels, uint32_t formatCode);
} // namespace dxttexture
