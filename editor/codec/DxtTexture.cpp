/*
 * Builds DXT textures with squish. CompressLevel turns one image into packed RGBA bytes and
 * compresses them to DXT3 or DXT5 blocks. EncodeDxt5 halves the image with smooth scaling down to
 * 1 x 1, compresses every level as DXT5, and passes them smallest first to WriteDxtContainer.
 */
#include "codec/DxtTexture.h"

#include "codec/DxtContainer.h"

#include <QImage>
#include <algorithm>
#include <squish.h>

namespace dxttexture
{
TDxtLevel CompressLevel(const QImage& image, TDxtBlocks blocks)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width(), h = rgba.height();
    // Rows are copied one scanline at a time into a tightly packed buffer, the layout squish
    // reads.
    std::vector<squish::u8> pixels(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        std::copy_n(rgba.constScanLine(y), size_t(w) * 4, pixels.begin() + ptrdiff_t(y) * w * 4);
    // Every value other than Dxt3 gives DXT5.
    const int kind = blocks == TDxtBlocks::Dxt3 ? squish::kDxt3 : squish::kDxt5;
    TDxtLevel out;
    out.Width = uint32_t(w);
    out.Height = uint32_t(h);
    out.Bytes.resize(size_t(squish::GetStorageRequirements(w, h, kind)));
    squish::CompressImage(pixels.data(), w, h, out.Bytes.data(), kind | squish::kColourRangeFit);
    return out;
}

std::vector<uint8_t> EncodeDxt5(const QImage& image, uint32_t formatCode)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    // Levels from the largest down, as RGBA bytes.
    std::vector<QImage> images;
    QImage level = image.convertToFormat(QImage::Format_RGBA8888);
    images.push_back(level);
    while (level.width() > 1 || level.height() > 1)
    {
        // Each side halves on its own and stops at 1, so 8 x 2 becomes 4 x 1, then 2 x 1, then 1 x
        // 1.
        level = level.scaled(std::max(1, level.width() / 2), std::max(1, level.height() / 2),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        images.push_back(level);
    }

    // The container stores them from the smallest up.
    std::vector<TDxtLevel> levels;
    for (auto it = images.rbegin(); it != images.rend(); ++it)
        levels.push_back(CompressLevel(*it, TDxtBlocks::Dxt5));
    // The header carries the original size, which is that of the last level stored, so MainLevel
    // finds it on reading.
    return WriteDxtContainer(formatCode, uint32_t(image.width()), uint32_t(image.height()), levels);
}
} // namespace dxttexture
