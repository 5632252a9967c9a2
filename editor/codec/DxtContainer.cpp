/*
 * Reads and writes the texture container. ReadDxtContainer parses the header, the optional
 * palette, the size and the levels through a TReadBuffer, checks each level's byte count against
 * DxtLevelBytes, and reports a located error through Fail. WriteDxtContainer emits the same layout
 * with Put32. Both rely on DxtKindOf to map header formats to block kinds, and MainLevel picks the
 * level whose size matches the texture's.
 */
#include "codec/DxtContainer.h"

#include "core/Streams.h"

#include <algorithm>

namespace
{
// Appends value as four little-endian bytes, lowest first.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Records the text with the byte offset and returns -2, the result every format error of the
// reader gives.
int Fail(std::string& error, const std::string& text, int64_t offset)
{
    error = text + " at offset " + std::to_string(offset);
    return -2;
}
} // namespace

const TDxtLevel* TDxtContainer::MainLevel() const
{
    // The first level of exactly the texture's size wins; nothing requires it to be the largest
    // level.
    for (const TDxtLevel& level : Levels)
        if (level.Width == Width && level.Height == Height)
            return &level;
    return nullptr;
}

size_t DxtLevelBytes(TDxtKind kind, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return 0;
    // Sides round up to whole 4 x 4 blocks. A 5 x 3 level is 2 x 1 blocks, which is 16 bytes of
    // DXT1 or 32 bytes of DXT3 or DXT5.
    const size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    switch (kind)
    {
    case TDxtKind::DXT1:
        return blocks * 8;
    case TDxtKind::DXT3:
    case TDxtKind::DXT5:
        return blocks * 16;
    case TDxtKind::Palette8:
        // Palette levels take one index byte per pixel, with no block rounding.
        return size_t(width) * height;
    }
    return 0;
}

bool DxtKindOf(uint32_t format, TDxtKind& kind)
{
    // Two format numbers map to each of DXT1, DXT3 and Palette8; the reader keeps the number
    // itself in Format.
    switch (format)
    {
    case TDxtContainer::fmDXT1:
    case TDxtContainer::fmDXT1b:
        kind = TDxtKind::DXT1;
        return true;
    case TDxtContainer::fmDXT3:
    case TDxtContainer::fmDXT3Single:
        kind = TDxtKind::DXT3;
        return true;
    case TDxtContainer::fmDXT5:
        kind = TDxtKind::DXT5;
        return true;
    case TDxtContainer::fmPalette:
    case TDxtContainer::fmPaletteb:
        kind = TDxtKind::Palette8;
        return true;
    default:
        return false;
    }
}

int ReadDxtContainer(const uint8_t* data, size_t size, TDxtContainer& texture, std::string& error)
{
    // The texture is reset first, so earlier contents never survive; after a failure it may hold
    // the fields parsed before the error.
    texture = TDxtContainer{};
    error.clear();
    if (!data || size == 0)
    {
        error = "No texture data";
        return -1;
    }
    TReadBuffer in(data, int64_t(size));
    uint32_t tag = 0, format = 0, unused = 0;
    if (!in.ReadValue(tag) || !in.ReadValue(format) || !in.ReadValue(unused))
        return Fail(error, "Texture header cut short", in.Position());
    // A first tag of 1 makes the reader take a second header that replaces tag and format. Only
    // one such step is taken.
    if (tag == 1 && (!in.ReadValue(tag) || !in.ReadValue(format) || !in.ReadValue(unused)))
        return Fail(error, "Second texture header cut short", in.Position());
    if (!DxtKindOf(format, texture.Kind))
        return Fail(error, "Unknown texture format " + std::to_string(format), 4);
    texture.Format = format;
    if (texture.Kind == TDxtKind::Palette8)
    {
        for (uint32_t& entry : texture.Palette)
        {
            uint8_t bytes[4];
            if (in.Read(bytes, 4) != 4)
                return Fail(error, "Palette cut short", in.Position());
            // Stored red first: exchanged into blue, green, red, alpha order.
            entry = uint32_t(bytes[2]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[0]) << 16 |
                    uint32_t(bytes[3]) << 24;
        }
    }
    uint32_t levels = 0;
    if (!in.ReadValue(levels) || !in.ReadValue(texture.Width) || !in.ReadValue(texture.Height))
        return Fail(error, "Texture size cut short", in.Position());
    // Both sides are checked before any level is read. After the width and height reads, position
    // - 8 points back at the width field.
    if (texture.Width == 0 || texture.Height == 0 || texture.Width > TDxtContainer::MaxSide ||
        texture.Height > TDxtContainer::MaxSide)
        return Fail(error,
                    "Bad texture size " + std::to_string(texture.Width) + " x " +
                        std::to_string(texture.Height),
                    in.Position() - 8);
    // Only format fmDXT3Single treats a level count of 0 as one level.
    if (levels == 0 && format == TDxtContainer::fmDXT3Single)
        levels = 1;
    // Every level needs at least its 12-byte header: a count beyond that is damage.
    if (levels == 0 || uint64_t(levels) * 12 > uint64_t(in.Remaining()))
        return Fail(error, "Bad level count " + std::to_string(levels), in.Position() - 12);
    // The check above bounds this reservation to at most one entry per 12 remaining bytes.
    texture.Levels.reserve(levels);
    for (uint32_t i = 0; i < levels; ++i)
    {
        TDxtLevel level;
        uint32_t bytes = 0;
        // at marks the start of the level's header, so errors point there.
        const int64_t at = in.Position();
        if (!in.ReadValue(level.Width) || !in.ReadValue(level.Height) || !in.ReadValue(bytes))
            return Fail(error, "Level header cut short", at);
        // The stored byte count must equal what the kind and sides require; for example, a 4 x 4
        // DXT5 level must say 16.
        if (level.Width == 0 || level.Height == 0 || level.Width > TDxtContainer::MaxSide ||
            level.Height > TDxtContainer::MaxSide ||
            bytes != DxtLevelBytes(texture.Kind, level.Width, level.Height))
            return Fail(error, "Bad level " + std::to_string(i), at);
        // This runs after the exact-size test, so a count that matches but runs past the data
        // reports the level as cut short.
        if (int64_t(bytes) > in.Remaining())
            return Fail(error, "Level " + std::to_string(i) + " cut short", at);
        // The bytes are copied out of the input, so the container keeps no pointer into data.
        level.Bytes.assign(in.Current(), in.Current() + bytes);
        in.Seek(bytes, TSeekOrigin::Current);
        texture.Levels.push_back(std::move(level));
    }
    // A file with no level of the header's size is rejected even when all its levels are well
    // formed.
    if (!texture.MainLevel())
        return Fail(error, "No level of the texture's size", 0);
    return 0;
}

std::vector<uint8_t> WriteDxtContainer(uint32_t format, uint32_t width, uint32_t height,
                                       const std::vector<TDxtLevel>& levels,
                                       const std::array<uint32_t, 256>* palette)
{
    std::vector<uint8_t> out;
    // The header always carries tag 2, so the reader treats it as the only header.
    Put32(out, 2);
    Put32(out, format);
    Put32(out, 0);
    TDxtKind kind;
    // The palette is written only for a format that DxtKindOf maps to Palette8; an unknown format
    // gets none.
    if (DxtKindOf(format, kind) && kind == TDxtKind::Palette8)
        for (size_t i = 0; i < 256; ++i)
        {
            // ARGB in memory, stored red first as the reader expects.
            const uint32_t entry = palette ? (*palette)[i] : 0xff000000u;
            out.insert(out.end(), {uint8_t(entry >> 16), uint8_t(entry >> 8), uint8_t(entry),
                                   uint8_t(entry >> 24)});
        }
    // Counts and sizes go out as given. Levels whose byte counts differ from DxtLevelBytes produce
    // a file that ReadDxtContainer rejects.
    Put32(out, uint32_t(levels.size()));
    Put32(out, width);
    Put32(out, height);
    for (const TDxtLevel& level : levels)
    {
        Put32(out, level.Width);
        Put32(out, level.Height);
        Put32(out, uint32_t(level.Bytes.size()));
        out.insert(out.end(), level.Bytes.begin(), level.Bytes.end());
    }
    return out;
}
