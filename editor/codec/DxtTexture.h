// Making the game's texture files (".dxt") from images: DXT5 blocks with a full mip chain,
// written as a texture container (codec/DxtContainer.h).
#pragma once

#include <cstdint>
#include <vector>

class QImage;

namespace dxttexture
{
// The format code of a DXT5 texture with mip levels (a detail texture).
constexpr uint32_t FormatMipmapped = 54;

// The image compressed to DXT5 with a full chain of levels down to 1 x 1, as a container of
// format formatCode. Empty for a null image.
std::vector<uint8_t> EncodeDxt5(const QImage& image, uint32_t formatCode);
} // namespace dxttexture
