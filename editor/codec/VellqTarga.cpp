/*
 * Loads and saves Targa images through QImage. LoadFromMemory parses the 18-byte header and builds
 * a working palette at 6 bits per channel: grey by default, overwritten by any colour map. It
 * expands raw or run-length data into a zero-filled buffer, then writes each pixel into an image
 * whose format follows the mode or the file's depth, undoing bottom-up and mirrored order. Encode
 * picks a depth from the request or the image format and writes an uncompressed bottom-up file,
 * with a 24-bit palette for 8-bit images and a closing footer. Every failed load leaves a 1 x 1
 * black image and InvalidText.
 */
#include "codec/VellqTarga.h"

#include "core/Streams.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// Filled field by field from fixed byte offsets, so the struct's own memory layout does not
// matter.
struct TTgaHeader
{
    uint8_t IdLength = 0;
    uint8_t ColourMapType = 0;
    uint8_t ImageType = 0;
    uint16_t MapStart = 0;
    uint16_t MapLength = 0;
    uint8_t MapEntrySize = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t Depth = 0;
    uint8_t Descriptor = 0;
};

// A little-endian 16-bit read; p must have two readable bytes.
uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Three 6-bit channels.
struct TRgb6
{
    uint8_t R = 0, G = 0, B = 0;
};

// The grey index of a true-colour pixel.
uint8_t GreyIndex(int r, int g, int b)
{
    // The weights sum to 108, so white (255, 255, 255) gives 255 and black gives 0, with green
    // weighted most.
    return uint8_t((32 * r + 64 * g + 12 * b) / 108);
}

// Every decoded pixel of the file, one per position, as true colour (ARGB) or an index.
struct TPixels
{
    bool Indexed = false;
    std::vector<uint32_t> Values; // width * height, in file order
};
} // namespace

// No exception from ReadWholeFile is caught here, so any passes to the caller.
bool TVellqTarga::LoadFromFile(const std::string& fileName, int mode, QImage& bitmap)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(fileName);
    return LoadFromMemory(bytes.data(), bytes.size(), mode, bitmap);
}

bool TVellqTarga::LoadFromMemory(const void* data, size_t size, int mode, QImage& bitmap)
{
    FErrorText.clear();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Every failure path goes through this, so the caller gets a usable 1 x 1 black image and
    // InvalidText rather than an untouched bitmap.
    auto invalid = [&]()
    {
        FErrorText = InvalidText;
        bitmap = QImage(1, 1, QImage::Format_BGR888);
        bitmap.fill(0);
        return false;
    };
    // 18 bytes is the fixed header; bytes 8 to 11, the image origin, are never read.
    if (!bytes || size < 18)
        return invalid();
    TTgaHeader h;
    h.IdLength = bytes[0];
    h.ColourMapType = bytes[1];
    h.ImageType = bytes[2];
    h.MapStart = Le16(bytes + 3);
    h.MapLength = Le16(bytes + 5);
    h.MapEntrySize = bytes[7];
    h.Width = Le16(bytes + 12);
    h.Height = Le16(bytes + 14);
    h.Depth = bytes[16];
    h.Descriptor = bytes[17];

    // Types 9 to 11 are the run-length forms of types 1 to 3; the check accepts only 1 to 3 and 9
    // to 11.
    const bool rle = h.ImageType >= 9;
    const int baseType = rle ? h.ImageType - 8 : h.ImageType;
    if (baseType < 1 || baseType > 3 || (h.ImageType > 3 && h.ImageType < 9) || h.ImageType > 11)
        return invalid();
    // Depth 1 is accepted alongside the standard depths; its pixels are packed eight to a byte,
    // highest bit first.
    if (h.Depth != 1 && h.Depth != 8 && h.Depth != 16 && h.Depth != 24 && h.Depth != 32)
        return invalid();
    if (h.Width == 0 || h.Height == 0)
        return invalid();

    // The image ID field is skipped unread.
    size_t pos = 18 + size_t(h.IdLength);
    // Working palette, 6 bits per channel.
    std::array<TRgb6, 256> palette{};
    // A 1-bit image starts with black and white, and other depths with a 256-step grey ramp in
    // which 255 maps to 63.
    if (h.Depth == 1)
        palette[1] = {63, 63, 63};
    else
        for (int i = 0; i < 256; ++i)
        {
            const uint8_t g = uint8_t(i * 63 / 255);
            palette[size_t(i)] = {g, g, g};
        }
    if (h.ColourMapType == 1)
    {
        // Entry bytes round up: 15 and 16 bits take 2 bytes, 24 bits take 3 and 32 bits take 4.
        const size_t entryBytes = (size_t(h.MapEntrySize) + 7) / 8;
        if (h.MapEntrySize != 15 && h.MapEntrySize != 16 && h.MapEntrySize != 24 &&
            h.MapEntrySize != 32)
            return invalid();
        // The whole map must lie inside the data; pos > size is tested first so that size - pos
        // cannot wrap.
        if (pos > size || size_t(h.MapLength) * entryBytes > size - pos)
            return invalid();
        for (size_t i = 0; i < h.MapLength; ++i)
        {
            const size_t index = size_t(h.MapStart) + i;
            const uint8_t* e = bytes + pos + i * entryBytes;
            // Entries whose index reaches 256 are skipped but still consumed, since pos later
            // advances past the whole map.
            if (index >= 256)
                continue;
            // A 2-byte entry holds 5-bit red, green and blue from the top bits, doubled to 6 bits
            // (31 becomes 62). Longer entries are blue, green, red, each cut from 8 to 6 bits,
            // with any fourth byte ignored.
            if (entryBytes == 2)
            {
                const uint16_t p = Le16(e);
                palette[index] = {uint8_t(((p >> 10) & 31) * 2), uint8_t(((p >> 5) & 31) * 2),
                                  uint8_t((p & 31) * 2)};
            }
            else
                palette[index] = {uint8_t(e[2] >> 2), uint8_t(e[1] >> 2), uint8_t(e[0] >> 2)};
        }
        pos += size_t(h.MapLength) * entryBytes;
    }
    else if (h.ColourMapType != 0)
        return invalid();
    // Without a map, the ID length alone can move pos past the end.
    if (pos > size)
        return invalid();

    // The pixel data: units of whole bytes (a 1-bit image is handled by the byte).
    const int width = h.Width, height = h.Height;
    // A unit is one pixel, or for 1-bit data one byte of eight pixels, so a 20-pixel 1-bit row is
    // 3 units.
    const size_t unit = h.Depth == 1 ? 1 : size_t(h.Depth) / 8;
    const size_t rowUnits = h.Depth == 1 ? (size_t(width) + 7) / 8 : size_t(width);
    const size_t totalUnits = rowUnits * size_t(height);
    // Nothing decodes to more than a run-length packet can give from the bytes present.
    if (totalUnits * unit > (size - pos) * 128 + 1024)
        return invalid();

    // raw is zero-filled, so pixels that a short file or a stopped run never reaches decode as 0.
    std::vector<uint8_t> raw(totalUnits * unit, 0);
    if (!rle)
    {
        // Uncompressed data may be short; only the bytes present are copied.
        const size_t n = std::min(raw.size(), size - pos);
        if (n)
            std::memcpy(raw.data(), bytes + pos, n);
    }
    else
    {
        size_t out = 0;
        while (out < totalUnits && pos < size)
        {
            const uint8_t packet = bytes[pos++];
            // A packet count is the low 7 bits plus one, 1 to 128 units, cut to the units still
            // needed, so a run never writes past raw.
            const size_t count = std::min<size_t>((packet & 127) + 1, totalUnits - out);
            if (packet & 128)
            {
                // A repeat packet needs one whole unit after its header byte, or decoding stops.
                if (unit > size - pos)
                    break;
                for (size_t k = 0; k < count; ++k)
                    std::memcpy(raw.data() + (out + k) * unit, bytes + pos, unit);
                pos += unit;
                out += count;
            }
            else
            {
                const size_t avail = (size - pos) / unit;
                const size_t n = std::min(count, avail);
                if (n)
                    std::memcpy(raw.data() + out * unit, bytes + pos, n * unit);
                // pos advances by the packet's full length even when fewer units were copied; a
                // pos beyond size just ends the loop.
                pos += ((packet & 127) + 1) * unit;
                out += n;
                if (n < count)
                    break;
            }
        }
    }

    // Depths 1 and 8 are palette indices; every other depth carries its colour in the pixel.
    const bool paletted = h.Depth <= 8;
    // Descriptor bit 5 set means rows are stored top first, and bit 4 set means pixels run right
    // to left.
    const bool topDown = h.Descriptor & 0x20;
    const bool mirrored = h.Descriptor & 0x10;
    QImage::Format format;
    // tmEight and tmTrue force the output format; any other mode follows the depth, with 16 and 24
    // bits both giving BGR888.
    if (mode == tmEight)
        format = QImage::Format_Indexed8;
    else if (mode == tmTrue)
        format = QImage::Format_BGR888;
    else
        format = h.Depth == 1    ? QImage::Format_Mono
                 : h.Depth == 8  ? QImage::Format_Indexed8
                 : h.Depth == 32 ? QImage::Format_ARGB32
                                 : QImage::Format_BGR888;
    QImage image(width, height, format);
    if (image.isNull())
        return invalid();
    // The fill matters for Mono output, whose bits below are only ever set, never cleared.
    image.fill(0);
    if (format == QImage::Format_Mono)
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    else if (format == QImage::Format_Indexed8)
    {
        // 6-bit palette entries are scaled by 4 here, so 63 becomes 252.
        QList<QRgb> table;
        for (int i = 0; i < 256; ++i)
        {
            if (paletted)
            {
                const TRgb6& p = palette[size_t(i)];
                table.push_back(qRgb(p.R * 4, p.G * 4, p.B * 4));
            }
            else
            {
                // True colour delivered with a palette gets the fixed colour cube: entry
                // 32 j + 4 k + l is (8 j + 7, 8 k + 7, 16 l + 15) in 6-bit units.
                const int j = i >> 5, k = (i >> 2) & 7, l = i & 3;
                table.push_back(qRgb((8 * j + 7) * 4, (8 * k + 7) * 4, (16 * l + 15) * 4));
            }
        }
        image.setColorTable(table);
    }

    for (int fy = 0; fy < height; ++fy)
    {
        // Bottom-up files fill the image from its last row.
        const int y = topDown ? fy : height - 1 - fy;
        uint8_t* line = image.scanLine(y);
        // The source row follows file order fy, so flipping only changes where the row lands.
        const uint8_t* src = raw.data() + size_t(fy) * rowUnits * unit;
        for (int fx = 0; fx < width; ++fx)
        {
            const int x = mirrored ? width - 1 - fx : fx;
            int r = 0, g = 0, b = 0, a = 255, index = 0;
            // 1-bit pixels are read highest bit first; for example, pixel 9 is bit 6 of byte 1.
            if (h.Depth == 1)
                index = (src[fx / 8] >> (7 - fx % 8)) & 1;
            else if (h.Depth == 8)
                index = src[fx];
            else if (h.Depth == 16)
            {
                const uint16_t p = Le16(src + 2 * size_t(fx));
                // 16-bit pixels have 5 bits per channel, scaled by 8, so 31 becomes 248.
                r = ((p >> 10) & 31) * 8;
                g = ((p >> 5) & 31) * 8;
                b = (p & 31) * 8;
            }
            else
            {
                const uint8_t* p = src + unit * size_t(fx);
                // 24-bit and 32-bit pixels are stored blue, green, red, with alpha fourth for 32
                // bits.
                b = p[0], g = p[1], r = p[2];
                if (h.Depth == 32)
                    a = p[3];
            }
            switch (format)
            {
            case QImage::Format_Mono:
                // Mono bits are set highest first within each output byte.
                if (index)
                    line[x / 8] |= uint8_t(0x80 >> (x % 8));
                break;
            case QImage::Format_Indexed8:
                // In indexed output a paletted pixel keeps its index, while a true-colour pixel
                // becomes its GreyIndex.
                line[x] = paletted ? uint8_t(index) : GreyIndex(r, g, b);
                break;
            case QImage::Format_ARGB32:
            {
                // The pixel is built as one ARGB value and copied whole, so its byte order in
                // memory is the platform's native order, as Format_ARGB32 stores it.
                const uint32_t v =
                    uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
                std::memcpy(line + 4 * size_t(x), &v, 4);
                break;
            }
            default: // BGR888
                // Indices are looked up in the 6-bit palette and widened with 4 x + 3, so 63
                // becomes 255 and 0 becomes 3.
                if (paletted)
                {
                    const TRgb6& p = palette[size_t(index)];
                    r = p.R * 4 + 3, g = p.G * 4 + 3, b = p.B * 4 + 3;
                }
                // Any alpha read from a 32-bit file is dropped in this format.
                line[3 * x] = uint8_t(b);
                line[3 * x + 1] = uint8_t(g);
                line[3 * x + 2] = uint8_t(r);
                break;
            }
        }
    }
    bitmap = std::move(image);
    return true;
}

std::vector<uint8_t> TVellqTarga::Encode(const QImage& source, int depth)
{
    if (source.isNull())
        return {};
    QImage image;
    // td16 and td24 force the depth; any other value keeps formats the writer handles and converts
    // the rest to the nearest one.
    if (depth == td16)
        image = source.convertToFormat(QImage::Format_RGB555);
    else if (depth == td24)
        image = source.convertToFormat(QImage::Format_BGR888);
    else
        switch (source.format())
        {
        case QImage::Format_Mono:
        case QImage::Format_Indexed8:
        case QImage::Format_RGB555:
        case QImage::Format_BGR888:
        case QImage::Format_ARGB32:
            image = source;
            break;
        case QImage::Format_MonoLSB:
            image = source.convertToFormat(QImage::Format_Mono);
            break;
        case QImage::Format_Grayscale8:
            image = source.convertToFormat(QImage::Format_Indexed8);
            break;
        case QImage::Format_RGB16:
        case QImage::Format_RGB444:
        case QImage::Format_ARGB4444_Premultiplied:
            image = source.convertToFormat(QImage::Format_RGB555);
            break;
        case QImage::Format_RGB888:
        case QImage::Format_RGB666:
            image = source.convertToFormat(QImage::Format_BGR888);
            break;
        default:
            image = source.convertToFormat(QImage::Format_ARGB32);
            break;
        }
    if (image.isNull())
        return {};
    const int width = image.width(), height = image.height();
    // Targa sides are 16-bit fields.
    if (width > 65535 || height > 65535)
        return {};
    int bits = 0;
    // After the conversions above, ARGB32 is the only format that can reach the default case.
    switch (image.format())
    {
    case QImage::Format_Mono:
        bits = 1;
        break;
    case QImage::Format_Indexed8:
        bits = 8;
        break;
    case QImage::Format_RGB555:
        bits = 16;
        break;
    case QImage::Format_BGR888:
        bits = 24;
        break;
    default:
        bits = 32;
        break;
    }

    std::vector<uint8_t> out(18, 0);
    // Type 1 is colour-mapped and type 2 is true colour; a 1-bit image goes out as type 2 with
    // depth 1, which the loader accepts.
    out[2] = bits == 8 ? 1 : 2;
    if (bits == 8)
    {
        // These bytes form the map header: map type 1, first entry 0, length 256 (bytes 5 and 6,
        // little-endian) and 24-bit entries.
        out[1] = 1;
        out[5] = 0; // 256 entries from 0
        out[6] = 1;
        out[7] = 24;
    }
    out[12] = uint8_t(width), out[13] = uint8_t(width >> 8);
    out[14] = uint8_t(height), out[15] = uint8_t(height >> 8);
    out[16] = uint8_t(bits);
    if (bits == 8)
    {
        const QList<QRgb> table = image.colorTable();
        for (int i = 0; i < 256; ++i)
        {
            // Entries beyond the image's colour table are written black.
            const QRgb c = i < table.size() ? table[i] : 0;
            // Six bits per channel, expanded again to eight.
            auto channel = [](int v) { return uint8_t((v >> 2) * 255 / 63); };
            // For example, 200 becomes 50 and then 202, so the saved palette matches what the
            // loader's 6-bit palette keeps.
            out.push_back(channel(qBlue(c)));
            out.push_back(channel(qGreen(c)));
            out.push_back(channel(qRed(c)));
        }
    }
    // Row bytes come from the width, so any padding QImage adds to its scanlines is left out.
    const size_t rowBytes = bits == 1 ? (size_t(width) + 7) / 8 : size_t(width) * size_t(bits / 8);
    // Rows go out last first, the bottom-up order that the zero descriptor byte declares.
    for (int y = height - 1; y >= 0; --y)
    {
        const uint8_t* line = image.constScanLine(y);
        out.insert(out.end(), line, line + rowBytes);
    }
    static const char footer[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
    out.insert(out.end(), footer, footer + 26); // includes the closing zero byte
    return out;
}

bool TVellqTarga::SaveToFile(const std::string& fileName, const QImage& bitmap, int depth)
{
    const std::vector<uint8_t> bytes = Encode(bitmap, depth);
    // Empty output means the image could not be encoded, so nothing is written.
    if (bytes.empty())
        return false;
    WriteFileAtomically(fileName, bytes.data(), bytes.size());
    return true;
}
