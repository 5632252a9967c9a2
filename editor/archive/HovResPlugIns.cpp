/*
 * Adapts the game's archives and texture files to the resource and graphics managers. OpenArchive
 * puts each entry of a plain-layout archive into the folder, with its offset, its size and a type
 * index found from its lower-cased extension. ReadArchiveEntry later reopens the archive file and
 * copies one entry's byte range into a memory stream. TextureToBitmap and ReadTexture both read
 * the whole stream and first parse it as a DXT container, trying the TGA reader when that parse
 * fails. TextureToBitmap decodes the pixels into a QImage; ReadTexture keeps only the bytes, with
 * the container's format and size.
 */
#include "archive/HovResPlugIns.h"

#include "archive/HovFolder.h"
#include "codec/DxtContainer.h"
#include "codec/VellqTarga.h"
#include "core/MatrixMaths.h"
#include "core/StrUtils.h"
#include "platform/KexLog.h"

#include <squish.h>

// ---- Archives -----------------------------------------------------------------------------

int THovFilePlugIn::OpenArchive(TKexCustomFolder& folder)
{
    // The base class's open must succeed first; any nonzero result becomes -1 before the archive
    // is read.
    if (TKexFilePlugIn::OpenArchive(folder) != 0)
        return -1;
    // The archive reader checks the directory against the file; a damaged one raises.
    const std::unique_ptr<THovFolder> pak = THovFolder::CreateFromFile(folder.Path, true);
    // Any layout other than plain is refused, since ReadArchiveEntry copies raw byte ranges with
    // no decoding.
    if (pak->Layout() != THovLayout::Plain)
        return -1;
    // Entries are typed against the manager's known types when one is set, otherwise against the
    // program-wide default list.
    std::string types = TKexResManager::DefaultKnownTypes;
    if (Resources)
        types = Resources->KnownTypes();
    for (int i = 0; i < pak->Count(); ++i)
    {
        const TVirtualEntry* e = pak->Entry(i);
        TKexEntryRecord r;
        r.Offset = e->Offset;
        r.Size = e->Size;
        // Directory parts of the entry's name are dropped, so the folder lists the bare file name;
        // the extension is lower-cased before lookup, so "Road.DXT" and "road.dxt" get the same
        // type index.
        const std::string name = ExtractFileName(e->Name);
        r.TypeIndex = TKexResManager::TypeIndex(LowerCase(ExtractFileExt(name)), types);
        folder.AddEntry(name, r);
    }
    return 0;
}

int THovFilePlugIn::ReadArchiveEntry(TKexCustomFolder& folder, int index, TMemoryStream& stream)
{
    // An index the folder does not hold gives no record and -1.
    const TKexEntryRecord* r = folder.Entry(index);
    if (!r)
        return -1;
    TFileStream file(folder.Path, TFileStream::fmOpenRead);
    // The sum is taken in 64 bits so offset plus size cannot wrap; an entry reaching past the
    // file's end is refused before anything is read, e.g. offset 900 and size 200 in a 1000-byte
    // file.
    if (int64_t(r->Offset) + r->Size > file.Size())
        return -1;
    file.SetPosition(r->Offset);
    stream.Clear();
    // The stream is sized first so that Memory() points at r->Size bytes to read into.
    stream.SetSize(r->Size);
    if (file.Read(stream.Memory(), r->Size) != int64_t(r->Size))
    {
        // A short read leaves the caller an empty stream rather than a partly filled one.
        stream.Clear();
        return -1;
    }
    // Rewound so the caller reads the entry from its first byte.
    stream.SetPosition(0);
    return 0;
}

// ---- Textures -----------------------------------------------------------------------------

int THovGfxPlugIn::TextureToBitmap(TStream& stream, QImage& bitmap)
{
    const int64_t size = stream.Size();
    if (size <= 0)
        return -1;
    // The whole stream is copied from position 0, whatever its current position, because both
    // readers parse from one buffer.
    std::vector<uint8_t> bytes(size_t(size), 0);
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), size);

    TDxtContainer container;
    std::string error;
    // Any container error sends the bytes to the TGA reader; only when that also fails or gives a
    // null image is -2 returned.
    if (ReadDxtContainer(bytes.data(), bytes.size(), container, error) != 0)
    {
        TVellqTarga tga;
        QImage image;
        if (!tga.LoadFromMemory(bytes.data(), bytes.size(), TVellqTarga::tmKeep, image) ||
            image.isNull())
            return -2;
        bitmap = image;
        return 0;
    }
    // Only the main level is decoded; a missing level, or one with zero width or height, counts as
    // an unreadable file.
    const TDxtLevel* level = container.MainLevel();
    if (!level || level->Width == 0 || level->Height == 0)
        return -2;
    const int width = int(level->Width), height = int(level->Height);
    // Allocating the picture can fail for a very large size; that is reported as -4.
    QImage argb(width, height, QImage::Format_ARGB32);
    if (argb.isNull())
        return -4;
    // Each byte of the level indexes the container's palette, row after row with no padding, and
    // the palette entry is stored as the pixel's ARGB word unchanged; in a 4-wide level, pixel (1,
    // 2) reads byte 2 * 4 + 1 = 9.
    if (container.Kind == TDxtKind::Palette8)
    {
        for (int y = 0; y < height; ++y)
        {
            auto* line = reinterpret_cast<uint32_t*>(argb.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = container.Palette[level->Bytes[size_t(y) * size_t(width) + size_t(x)]];
        }
        bitmap = argb;
        return 0;
    }
    // The container has checked that the level holds all of its blocks.
    const int flags = container.Kind == TDxtKind::DXT1   ? squish::kDxt1
                      : container.Kind == TDxtKind::DXT3 ? squish::kDxt3
                                                         : squish::kDxt5;
    // squish writes 4 bytes per pixel, red, green, blue, alpha, into this tightly packed buffer.
    std::vector<squish::u8> rgba(size_t(width) * size_t(height) * 4);
    squish::DecompressImage(rgba.data(), width, height, level->Bytes.data(), flags);
    for (int y = 0; y < height; ++y)
    {
        auto* line = reinterpret_cast<uint32_t*>(argb.scanLine(y));
        // p starts at row y of the packed buffer; its bytes p[0..3] are red, green, blue and
        // alpha, passed to MakeARGB with alpha first.
        const squish::u8* p = rgba.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, p += 4)
            line[x] = MakeARGB(p[3], p[0], p[1], p[2]);
    }
    // Converting to a premultiplied format scales each colour by its alpha, so a fully transparent
    // texel's colour becomes zero.
    switch (container.Kind)
    {
    case TDxtKind::DXT1:
        bitmap = argb.convertToFormat(QImage::Format_ARGB8555_Premultiplied);
        break;
    case TDxtKind::DXT3:
        bitmap = argb.convertToFormat(QImage::Format_ARGB4444_Premultiplied);
        break;
    default:
        bitmap = argb;
        break;
    }
    // convertToFormat returns a null image when it fails; that is reported as -4.
    return bitmap.isNull() ? -4 : 0;
}

int THovGfxPlugIn::ReadTexture(int& format, TStream& stream, std::unique_ptr<TKexTexture>& texture)
{
    const int64_t size = stream.Size();
    if (size <= 0)
        return -1;
    // The texture keeps the file's bytes exactly as read, so the whole stream is copied from
    // position 0.
    auto t = std::make_unique<TKexTexture>();
    t->Bytes.resize(size_t(size));
    stream.SetPosition(0);
    stream.ReadBuffer(t->Bytes.data(), size);
    // The whole container is checked here, so a damaged file is refused at once instead of
    // being cached and failing when it is drawn.
    TDxtContainer container;
    std::string error;
    // The container's error code is kept in result, so if the TGA attempt also fails the caller
    // gets the container's code.
    if (const int result = ReadDxtContainer(t->Bytes.data(), t->Bytes.size(), container, error);
        result != 0)
    {
        // Not a texture container: a TGA image is taken as it is (format 0).
        QImage image;
        TVellqTarga tga;
        if (tga.LoadFromMemory(t->Bytes.data(), t->Bytes.size(), TVellqTarga::tmKeep, image) &&
            !image.isNull())
        {
            t->Width = image.width();
            t->Height = image.height();
            format = t->Format = 0;
            texture = std::move(t);
            return 0;
        }
        // Only the container's error text is logged; the failed TGA attempt adds nothing to it.
        if (Log)
            Log->Log("Texture file error: " + error, TKexLog::lfTextures);
        return result;
    }
    // For a container, the format number and size come from its header, not from the main level as
    // in TextureToBitmap.
    t->Format = int(container.Format);
    t->Width = int(container.Width);
    t->Height = int(container.Height);
    // format is set only on success; every failure returns without touching the caller's value.
    format = t->Format;
    texture = std::move(t);
    return 0;
}
