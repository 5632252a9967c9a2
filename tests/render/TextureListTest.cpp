/*
 * Checks that textures are built from DXT containers and TGA images on a recording device, and
 * that a shortened container is refused with a reason. It then checks how TTextureList names,
 * counts, replaces and clears its entries. Last, it checks that TKexShaderManager assembles each
 * shader file only once and looks up the file's source by the handle it returned.
 */
#include "render/TextureList.h"

#include "TestUtil.h"
#include "archive/KexShaderManager.h"
#include "codec/DxtContainer.h"
#include "codec/VellqTarga.h"
#include "render/gfx/RecordingDevice.h"

#include <gtest/gtest.h>

using namespace gfx;

TEST(TextureList, MakesTexturesFromContainersBitmapsAndTga)
{
    TRecordingDevice device;
    std::string error;
    // A DXT1 container: the level of the texture's size, whatever the order of the levels.
    const auto dxt = WriteDxtContainer(
        38, 8, 8, {{4, 4, std::vector<uint8_t>(8)}, {8, 8, std::vector<uint8_t>(32)}});
    // The 8 × 8 DXT1 level is 4 blocks of 8 bytes (32) and the 4 × 4 level is one block (8). Only
    // the 8 × 8 level is kept, so Levels is 1.
    auto texture = TextureFromFile(device, dxt, error);
    ASSERT_NE(texture, nullptr) << error;
    EXPECT_EQ(texture->Format(), TTextureFormat::DXT1);
    EXPECT_EQ(texture->Width(), 8u);
    EXPECT_EQ(texture->Levels(), 1u);

    // A TGA image as a 32-bit texture with its mip chain.
    QImage image(16, 8, QImage::Format_RGB888);
    image.fill(Qt::red);
    texture = TextureFromFile(device, TVellqTarga::Encode(image, TVellqTarga::td24), error);
    ASSERT_NE(texture, nullptr) << error;
    EXPECT_EQ(texture->Format(), TTextureFormat::ARGB8);
    EXPECT_EQ(texture->Height(), 8u);

    // A damaged container is refused with the reason.
    auto damaged = dxt;
    damaged.resize(damaged.size() - 1);
    EXPECT_EQ(TextureFromFile(device, damaged, error), nullptr);
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;

    TTextureList list;
    EXPECT_NE(list.AddTextureFromBitmap(device, image, 1, 0, "Ground.TGA"), nullptr);
    EXPECT_EQ(list.AddTextureFromBitmap(device, QImage(), 1, 1), nullptr);
    ASSERT_EQ(list.Count(), 1u);
    // Names are stored lower-cased.
    EXPECT_EQ(list[0].Name, "ground.tga");
    EXPECT_TRUE(list.ReplaceTexture(0, nullptr));
    // Index 1 is past the single entry.
    EXPECT_FALSE(list.ReplaceTexture(1, nullptr));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(KexShaderManager, ReadsAndAssemblesAFileOnceByName)
{
    TTempDir dir;
    const std::string file = dir.Write("shadowmap.glsl", "void main() {}");
    TKexShaderManager shaders;
    int assembled = 0;
    shaders.Assemble = [&](const std::string& source, std::string&)
    {
        ++assembled;
        return source.empty() ? 0u : 7u;
    };
    EXPECT_EQ(shaders.PixelShaderFromFile(file), 7u);
    // The second request reuses handle 7 without assembling again.
    EXPECT_EQ(shaders.PixelShaderFromFile(file), 7u);
    EXPECT_EQ(assembled, 1);
    EXPECT_EQ(shaders.Source(7), "void main() {}");
    // An absent file gives 0 and adds no entry, so Count stays 1.
    EXPECT_EQ(shaders.PixelShaderFromFile(dir.File("absent.glsl")), 0u);
    EXPECT_EQ(shaders.Count(), 1u);
}
