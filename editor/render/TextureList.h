// Texture-stage records of a mesh, and the ways device textures are made: from a bitmap, from
// the game's texture container (".dxt") and from a TGA file.
#pragma once

#include "render/DX8Object.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

class TKexTexture;
struct TDxtContainer;

// A bitmap as a 32-bit texture. levels 1 fills level 0 only; 0 or more than one makes the
// lower levels by halving the bitmap. Null for an empty bitmap or a size the device refuses.
std::shared_ptr<gfx::TGfxTexture> TextureFromBitmap(gfx::TGfxDevice& device, uint32_t levels,
                                                    const QImage& bitmap);
// The level of the container's own size as a one-level texture: DXT data as it is stored
// (the device decodes it when the driver cannot), palette indices through the palette.
std::shared_ptr<gfx::TGfxTexture> TextureFromContainer(gfx::TGfxDevice& device,
                                                       const TDxtContainer& container);
// A texture file held by the graphics manager: a texture container, else a TGA image. Null
// (with the reason in error) when the bytes are neither.
std::shared_ptr<gfx::TGfxTexture>
TextureFromFile(gfx::TGfxDevice& device, const std::vector<uint8_t>& bytes, std::string& error);
std::shared_ptr<gfx::TGfxTexture>
TextureFromKexTexture(gfx::TGfxDevice& device, const TKexTexture& texture, std::string& error);
// The same with the smaller levels a texture container holds as the texture's mip levels,
// each half the one before, as far as the file has them (for a texture repeated many times
// across the view). Palette containers and TGA images get levels made by halving.
std::shared_ptr<gfx::TGfxTexture> MipmappedTextureFromKexTexture(gfx::TGfxDevice& device,
                                                                 const TKexTexture& texture,
                                                                 std::string& error);

class TTextureList
{
public:
    const std::vector<TTextureStage>& Stages() const { return FStages; }
    size_t Count() const { return FStages.size(); }
    TTextureStage& operator[](size_t index) { return FStages[index]; }
    // Frees the records; textures the list alone held go with them.
    void Clear() { FStages.clear(); }
    // Makes a texture from the bitmap and appends a stage record for it with the given
    // stage index; null (nothing appended) when no texture could be made.
    std::shared_ptr<gfx::TGfxTexture> AddTextureFromBitmap(gfx::TGfxDevice& device,
                                                           const QImage& bitmap, uint32_t levels,
                                                           int stage, const std::string& name = {});
    // False for an index the list does not have.
    bool ReplaceTexture(size_t index, std::shared_ptr<gfx::TGfxTexture> texture);

private:
    std::vector<TTextureStage> FStages;
};
