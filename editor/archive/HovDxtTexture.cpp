/*
 * Encodes an image into the game's DXT5 texture layout. With mip levels, it builds the chain by
 * halving each side with smooth scaling, writes the six header words, and then compresses each
 * level with squish from the smallest up. For example, 8 x 2 gives levels 8 x 2, 4 x 1, 2 x 1 and
 * 1 x 1, so the header count is 4.
 */
#include "archive/HovDxtTexture.h"

#include <QImage>
#include <squish.h>

namespace dxttexture
{
namespace
{
// Appends v as four little-endian bytes.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

std::vector<uint8_t> EncodeDxt5(const QImage& image, bool mipLevels, uint32_t formatCode)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    // Levels from the largest down, as RGBA bytes.
    std::vector<QImage> levels;
    // Converting to RGBA8888 gives 4 bytes per pixel in the channel order squish reads.
    QImage level = image.convertToFormat(QImage::Format_RGBA8888);
    levels.push_back(level);
    while (mipLevels && (level.width() > 1 || level.height() > 1))
    {
        level = level.scaled(std::max(1, level.width() / 2), std::max(1, level.height() / 2),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        levels.push_back(level);
    }

    std::vector<uint8_t> out;
    Put32(out, 2);
    Put32(out, formatCode);
    Put32(out, 0);
    // Without mip levels the count is written as 0, even though one level follows.
    Put32(out, mipLevels ? uint32_t(levels.size()) : 0);
    Put32(out, uint32_t(image.width()));
    Put32(out, uint32_t(image.height()));
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
    {
        const int w = it->width(), h = it->height();
        std::vector<squish::u8> rgba(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            std::copy_n(it->constScanLine(y), size_t(w) * 4, rgba.begin() + ptrdiff_t(y) * w * 4);
        const int bytes = squish::GetStorageRequirements(w, h, squish::kDxt5);
        Put32(out, uint32_t(w));
        Put32(out, uint32_t(h));
        Put32(out, uint32_t(bytes));
        const size_t at = out.size();
        out.resize(at + size_t(bytes));
        squish::CompressImage(rgba.data(), w, h, out.data() + at,
                              squish::kDxt5 | squish::kColourRangeFit);
    }
    return out;
}
} // namespace dxttexture
