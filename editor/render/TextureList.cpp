/*
 * Turns image data into device textures and keeps a mesh's texture-stage records. TextureFromFile
 * reads the bytes as a texture container first and falls back to a TGA image, putting the reason
 * for any failure in error; the Kex variants hand it the texture's bytes. Bitmaps get their
 * smaller levels by smooth scaling, while container data goes to the device as stored, with the
 * mipmapped variant gathering the halved levels the container itself holds. TTextureList appends a
 * record only once its texture exists, and records share their textures through shared pointers.
 */
#include "render/TextureList.h"

#include "archive/KexGfxManager.h"
#include "codec/DxtContainer.h"
#include "codec/VellqTarga.h"
#include "core/StrUtils.h"

#include <algorithm>
#include <cstring>

using namespace gfx;

namespace
{
// Copies a 32-bit image row by row into one level of the texture.
bool CopyLevel(TGfxTexture& texture, uint32_t level, const QImage& image)
{
    // Copying line by line into a tightly packed buffer of width * 4 bytes per row keeps the data
    // correct whatever the converted image's line stride is.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const size_t row = size_t(argb.width()) * 4;
    std::vector<uint8_t> pixels(row * size_t(argb.height()));
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(pixels.data() + row * size_t(y), argb.constScanLine(y), row);
    return texture.SetLevel(level, pixels.data(), pixels.size()) == Ok;
}

TTextureFormat FormatOf(TDxtKind kind)
{
    // Every kind other than DXT1 and DXT3 becomes DXT5, so palette containers must be turned away
    // before this is called.
    return kind == TDxtKind::DXT1   ? TTextureFormat::DXT1
           : kind == TDxtKind::DXT3 ? TTextureFormat::DXT3
                                    : TTextureFormat::DXT5;
}

// A level of a palette container as a 32-bit image.
QImage PaletteImage(const TDxtContainer& container, const TDxtLevel& level)
{
    QImage image(int(level.Width), int(level.Height), QImage::Format_ARGB32);
    for (uint32_t y = 0; y < level.Height; ++y)
    {
        // Each byte of the level is a palette index, read in row order at y * Width + x, and the
        // palette entry is written as the 32-bit pixel.
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(int(y)));
        for (uint32_t x = 0; x < level.Width; ++x)
            line[x] = container.Palette[level.Bytes[size_t(y) * level.Width + x]];
    }
    return image;
}

uint32_t ChainLength(uint32_t width, uint32_t height)
{
    // Counts levels until both sides shift down to zero. For 256 x 64 the loop stops at 9 levels
    // (256 down to 1), since 256 >> 9 and 64 >> 9 are both 0.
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
    // A levels value of 1 gives one level; 0 asks for 99, which the chain length caps, so it means
    // the full chain. For a 256 x 64 bitmap, 0 gives 9 levels and 4 gives 4.
    const uint32_t count =
        levels == 1 ? 1 : std::min(levels == 0 ? 99u : levels, ChainLength(width, height));
    auto texture = device.CreateTexture(width, height, count, TTextureFormat::ARGB8);
    if (!texture)
        return nullptr;
    for (uint32_t level = 0; level < count; ++level)
    {
        // Each smaller level is scaled from the original bitmap, not from the level before, to
        // exactly the size the texture reports, so its aspect ratio may change.
        const QImage image =
            level == 0
                ? bitmap
                : bitmap.scaled(int(texture->LevelWidth(level)), int(texture->LevelHeight(level)),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // A level that fails to copy discards the whole texture.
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
        return TextureFromBitmap(device, 1, PaletteImage(container, *level));
    auto texture = device.CreateTexture(level->Width, level->Height, 1, FormatOf(container.Kind));
    if (!texture || texture->SetLevel(0, level->Bytes.data(), level->Bytes.size()) != Ok)
        return nullptr;
    return texture;
}

std::shared_ptr<TGfxTexture> TextureFromFile(TGfxDevice& device, const std::vector<uint8_t>& bytes,
                                             std::string& error)
{
    TDxtContainer container;
    const int result = ReadDxtContainer(bytes.data(), bytes.size(), container, error);
    // A result of 0 means the container was read.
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
    // An image only one pixel wide is not taken as a TGA.
    if (!bytes.empty() &&
        tga.LoadFromMemory(bytes.data(), bytes.size(), TVellqTarga::tmKeep, image) &&
        !image.isNull() && image.width() > 1)
    {
        error.clear();
        return TextureFromBitmap(device, 0, image);
    }
    // When the TGA read also fails, the container reader's message is kept if it set one.
    if (error.empty())
        error = "Not a texture file";
    return nullptr;
}

std::shared_ptr<TGfxTexture> TextureFromKexTexture(TGfxDevice& device, const TKexTexture& texture,
                                                   std::string& error)
{
    return TextureFromFile(device, texture.Bytes, error);
}

std::shared_ptr<TGfxTexture>
MipmappedTextureFromKexTexture(TGfxDevice& device, const TKexTexture& texture, std::string& error)
{
    TDxtContainer container;
    if (ReadDxtContainer(texture.Bytes.data(), texture.Bytes.size(), container, error) != 0)
        return TextureFromFile(device, texture.Bytes, error); // a TGA image is halved there
    const TDxtLevel* main = container.MainLevel();
    if (!main)
        return TextureFromContainer(device, container);
    if (container.Kind == TDxtKind::Palette8)
        return TextureFromBitmap(device, 0, PaletteImage(container, *main));
    // The main level, then each level of half the size before, while the file has one.
    std::vector<const TDxtLevel*> chain{main};
    // Searches for each halved size in turn, with each side held at no less than 1. For 256 x 64
    // it looks for 128 x 32, then on down through 2 x 1 and 1 x 1; the first size the file lacks
    // ends the chain, and 1 x 1 ends it too.
    for (uint32_t k = 1; k < 32; ++k)
    {
        const uint32_t w = std::max(1u, main->Width >> k), h = std::max(1u, main->Height >> k);
        const auto found =
            std::find_if(container.Levels.begin(), container.Levels.end(),
                         [&](const TDxtLevel& l) { return l.Width == w && l.Height == h; });
        if (found == container.Levels.end())
            break;
        chain.push_back(&*found);
        if (w == 1 && h == 1)
            break;
    }
    auto made = device.CreateTexture(main->Width, main->Height, uint32_t(chain.size()),
                                     FormatOf(container.Kind));
    if (!made)
    {
        error = "The device cannot make a texture of " + std::to_string(main->Width) + " x " +
                std::to_string(main->Height);
        return nullptr;
    }
    // The device may give fewer levels than asked for; those it has are filled.
    for (uint32_t k = 0; k < made->Levels() && k < chain.size(); ++k)
        if (made->SetLevel(k, chain[k]->Bytes.data(), chain[k]->Bytes.size()) != Ok)
        {
            error = "A level of the texture could not be set";
            return nullptr;
        }
    return made;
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
    // The name is stored in lower case.
    record.Name = LowerCase(name);
    record.StageIndex = stage;
    FStages.push_back(std::move(record));
    return texture;
}

bool TTextureList::ReplaceTexture(size_t index, std::shared_ptr<TGfxTexture> texture)
{
    if (index >= FStages.size())
        return false;
    // Any pointer is stored as given, null included.
    FStages[index].Texture = std::move(texture);
    return true;
}
