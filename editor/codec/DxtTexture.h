// Making the game's texture files (".dxt") from images: DXT5 blocks with a full mip chain,
// written as a texture container (codec/DxtContainer.h).
#pragma once

#include "codec/DxtContainer.h"

#include <cstdint>
#include <vector>

class QImage;

namespace dxttexture
{
// The format code of a DXT5 texture with mip levels (a detail texture).
constexpr uint32_t FormatMipmapped = 54;

// The block kinds a level is compressed to: explicit alpha (DXT3) or interpolated alpha (DXT5).
enum class TDxtBlocks
{
    Dxt3,
    Dxt5
};

// One level: the image, as it is, compressed to blocks of that kind.
TDxtLevel CompressLevel(const QImage& image, TDxtBlocks blocks);

// The image compressed to DXT5 with a full chain of levels down to 1 x 1, as a container of
// format formatCode. Empty for a null image.
std::vector<uint8_t> EncodeDxt5(const QImage& image, uint32_t formatCode);
} // namespace dxttexture
