#include "render/TextureList.h"

#include "archive/KexGfxManager.h"
#include "codec/DxtContainer.h"
#include "codec/VellqTarga.h"
#include "core/StrUtils.h"

#include <cstring>

using namespace gfx;

namespace
{
// Copies a 32-bit image row by row into one level of the texture.
bool CopyLevel(TGfxTexture& texture, uint32_t level, const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const size_t row = size_t(argb.width()) * 4;
    std::vector<uint8_t> pixels(row * size_t(argb.height()));
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(pixels.data() + row * size_t(y), argb.constScanLine(y), row);
    return texture.SetLevel(level, pixels.data(), pixels.size()) == Ok;
}

uint32_t ChainLength(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    while ((width >> levels) > 0 || (height >> levels) > 0)
        ++levels;
    return levels;
}
} // namespace

std::shared_ptr<TGfxTexture> TextureFromBitmap(TGfxDevice& device, uint32_t levels,
                                               const QImage& bitmap)
{
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return nullptr;
    const uint32_t width = uint32_t(bitmap.width()), height = uint32_t(bitmap.height());
    const uint32_t count =
        levels == 1 ? 1 : std::min(levels == 0 ? 99u : levels, ChainLength(width, height));
    auto texture = device.CreateTexture(width, height, count, TTextureFormat::ARGB8);
    if (!texture)
        return nullptr;
    for (uint32_t level = 0; level < count; ++level)
    {
        const QImage image =
            level == 0
                ? bitmap
                : bitmap.scaled(int(texture->LevelWidth(level)), int(texture->LevelHeight(level)),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!CopyLevel(*texture, level, image))
            return nullptr;
    }
    return texture;
}

std::shared_ptr<TGfxTexture> TextureFromContainer(TGfxDevice& device,
                                                  const TDxtContainer& container)
{
    const TDxtLevel* level = container.MainLevel();
    if (!level)
        return nullptr;
    if (container.Kind == TDxtKind::Palette8)
    {
        QImage image(int(level->Width), int(level->Height), QImage::Format_ARGB32);
        for (uint32_t y = 0; y < level->Height; ++y)
        {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(int(y)));
            for (uint32_t x = 0; x < level->Width; ++x)
                line[x] = container.Palette[level->Bytes[size_t(y) * level->Width + x]];
        }
        return TextureFromBitmap(device, 1, image);
    }
    const TTextureFormat format = container.Kind == TDxtKind::DXT1   ? TTextureFormat::DXT1
                                  : container.Kind == TDxtKind::DXT3 ? TTextureFormat::DXT3
                                                                     : TTextureFormat::DXT5;
    auto texture = device.CreateTexture(level->Width, level->Height, 1, format);
    if (!texture || texture->SetLevel(0, level->Bytes.data(), level->Bytes.size()) != Ok)
        return nullptr;
    return texture;
}

std::shared_ptr<TGfxTexture> TextureFromFile(TGfxDevice& device, const std::vector<uint8_t>& bytes,
                                             std::string& error)
{
    TDxtContainer container;
    const int result = ReadDxtContainer(bytes.data(), bytes.size(), container, error);
    if (result == 0)
    {
        auto texture = TextureFromContainer(device, container);
        if (!texture)
            error = "The device cannot make a texture of " + std::to_string(container.Width) +
                    " x " + std::to_string(container.Height);
        return texture;
    }
    // Not a texture container: perhaps a TGA image.
    TVellqTarga tga;
    QImage image;
    if (!bytes.empty() &&
        tga.LoadFromMemory(bytes.data(), bytes.size(), TVellqTarga::tmKeep, image) &&
        !image.isNull() && image.width() > 1)
    {
        error.clear();
        return TextureFromBitmap(device, 0, image);
    }
    if (error.empty())
        error = "Not a texture file";
    return nullptr;
}

std::shared_ptr<TGfxTexture> TextureFromKexTexture(TGfxDevice& device, const TKexTexture& texture,
                                                   std::string& error)
{
    return TextureFromFile(device, texture.Bytes, error);
}

std::shared_ptr<TGfxTexture> TTextureList::AddTextureFromBitmap(TGfxDevice& device,
                                                                const QImage& bitmap,
                                                                uint32_t levels, int stage,
                                                                const std::string& name)
{
    auto texture = TextureFromBitmap(device, levels, bitmap);
    if (!texture)
        return nullptr;
    TTextureStage record;
    record.Texture = texture;
    record.Name = LowerCase(name);
    record.StageIndex = stage;
    FStages.push_back(std::move(record));
    return texture;
}

bool TTextureList::ReplaceTexture(size_t index, std::shared_ptr<TGfxTexture> texture)
{
    if (index >= FStages.size())
        return false;
    FStages[index].Texture = std::move(texture);
    return true;
}
