/*
 * These tests cover the DXT texture container reader, which returns 0 on success, -2 with a
 * message for malformed data and -1 for a null buffer. Dxt5Chain writes a valid 16 x 8 DXT5 file
 * whose mip levels are stored smallest first. The damage tests copy that file and overwrite one
 * 32-bit header field with Set32, or cut it short. MainLevel returns the level whose size equals
 * the texture's own width and height.
 */
#include "codec/DxtContainer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using TBytes = std::vector<uint8_t>;

// The bytes are seed, seed+7, seed+14 and so on, wrapping at 256. Seeding each level with its
// width keeps the levels' contents distinct.
TBytes Pattern(size_t n, uint8_t seed)
{
    TBytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

// A DXT5 texture of 16 x 8 with its chain from 1 x 1 up, smallest first.
TBytes Dxt5Chain()
{
    std::vector<TDxtLevel> levels;
    // The width doubles from 1 to 16 and the height doubles but stops at 8, giving five levels:
    // 1x1, 2x2, 4x4, 8x8 and 16x8.
    for (uint32_t w = 1, h = 1; w <= 16; w *= 2, h = std::min(8u, h * 2))
        levels.push_back({w, h, Pattern(DxtLevelBytes(TDxtKind::DXT5, w, h), uint8_t(w))});
    return WriteDxtContainer(54, 16, 8, levels);
}

// The value is copied in host byte order. The tests use offset 4 for the format, 12 for the level
// count, 16 and 20 for width and height, and 32 for a field of the first level.
void Set32(TBytes& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}
} // namespace

TEST(DxtContainer, ReadsTheLevelOfTheTexturesSize)
{
    const TBytes file = Dxt5Chain();
    TDxtContainer texture;
    std::string error;
    ASSERT_EQ(ReadDxtContainer(file.data(), file.size(), texture, error), 0) << error;
    EXPECT_EQ(texture.Kind, TDxtKind::DXT5);
    EXPECT_EQ(texture.Width, 16u);
    EXPECT_EQ(texture.Height, 8u);
    ASSERT_EQ(texture.Levels.size(), 5u);
    const TDxtLevel* main = texture.MainLevel();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main, &texture.Levels.back());
    // The 16 x 8 level is the last one written, and its pattern was seeded with its width, 16.
    EXPECT_EQ(main->Bytes, Pattern(128, 16)); // 4 x 2 blocks of 16 bytes

    // Format 53 with a level count of 0 holds one level.
    TBytes single = WriteDxtContainer(53, 4, 4, {{4, 4, Pattern(16, 3)}});
    // Offset 12 is the level count.
    Set32(single, 12, 0);
    ASSERT_EQ(ReadDxtContainer(single.data(), single.size(), texture, error), 0) << error;
    EXPECT_EQ(texture.Kind, TDxtKind::DXT3);
    EXPECT_EQ(texture.MainLevel()->Bytes, Pattern(16, 3));
}

TEST(DxtContainer, ReadsThePaletteWithRedAndBlueExchanged)
{
    // A header built by hand: the word 2, format 55 at offset 4, a zero word, then 256 palette
    // entries stored as the bytes i, 0x22, 0x33, 0xff.
    TBytes file = {2, 0, 0, 0, 55, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 256; ++i)
        file.insert(file.end(), {uint8_t(i), 0x22, 0x33, 0xff});
    const TBytes body = WriteDxtContainer(55, 2, 2, {{2, 2, {0, 1, 2, 255}}});
    // The writer's output is skipped past its own 12-byte header and its 1024-byte palette, so
    // only its levels are appended.
    file.insert(file.end(), body.begin() + 12 + 256 * 4, body.end()); // only its levels
    TDxtContainer texture;
    std::string error;
    ASSERT_EQ(ReadDxtContainer(file.data(), file.size(), texture, error), 0) << error;
    EXPECT_EQ(texture.Kind, TDxtKind::Palette8);
    // Read as a little-endian word, the bytes would give 0xff332201; the reader exchanges the
    // first and third bytes.
    EXPECT_EQ(texture.Palette[1], 0xff012233u); // stored 01 22 33 ff, red byte first
    EXPECT_EQ(texture.MainLevel()->Bytes, (TBytes{0, 1, 2, 255}));

    // What the writer stores reads back, palette included.
    for (const uint32_t format : {55u, 56u})
    {
        std::array<uint32_t, 256> palette{};
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0x80000000u | i << 16 | (255 - i) << 8 | (i * 7 & 255);
        const TBytes written = WriteDxtContainer(format, 2, 2, {{2, 2, {3, 4, 5, 6}}}, &palette);
        TDxtContainer back;
        ASSERT_EQ(ReadDxtContainer(written.data(), written.size(), back, error), 0) << error;
        EXPECT_EQ(back.Palette, palette);
        EXPECT_EQ(back.MainLevel()->Bytes, (TBytes{3, 4, 5, 6}));
    }
}

TEST(DxtContainer, RefusesDamagedFilesWithTheFailureCode)
{
    const TBytes good = Dxt5Chain();
    struct TCase
    {
        const char* What;
        size_t At;
        uint32_t Value;
    } cases[] = {
        {"unknown format", 4, 21},
        {"zero width", 16, 0},
        {"huge height", 20, 1u << 30},
        {"level count past the data", 12, 0x10000000u},
        {"no levels", 12, 0},
        {"level size not the format's", 32, 9},
        {"level byte count too large", 32, 0x7fffffffu},
        {"texture size no level has", 16, 32},
    };
    for (const TCase& c : cases)
    {
        TBytes bad = good;
        Set32(bad, c.At, c.Value);
        TDxtContainer texture;
        std::string error;
        // Each single-field corruption must be refused with -2 and must come with error text.
        EXPECT_EQ(ReadDxtContainer(bad.data(), bad.size(), texture, error), -2) << c.What;
        EXPECT_FALSE(error.empty()) << c.What;
    }

    // Cut short anywhere: refused, never read past the end (the sanitizers watch).
    for (size_t n = 1; n < good.size(); ++n)
    {
        // Every proper prefix of the file, down to one byte, must give -2.
        const TBytes cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        TDxtContainer texture;
        std::string error;
        EXPECT_EQ(ReadDxtContainer(cut.data(), cut.size(), texture, error), -2) << n;
    }
    TDxtContainer texture;
    std::string error;
    EXPECT_EQ(ReadDxtContainer(nullptr, 0, texture, error), -1);
}
