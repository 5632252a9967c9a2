// The game's resource plug-ins: its plain ".pak" archives as resource folders and its ".dxt"
// textures. The texture reader keeps the file's bytes and name; the rendering layer makes
// device textures of them. (The ".dxg" model plug-in is the model layer's THovObjPlugIn.)
#pragma once

#include "archive/KexGfxManager.h"
#include "archive/KexResManager.h"

// Plain-layout archives only; compressed and scrambled archives are not accepted.
class THovFilePlugIn : public TKexFilePlugIn
{
public:
    void Extensions(std::string& text) const override { text = ".pak"; }
    int FamilyId() const override { return 2; }
    int PlugInVersion() const override { return 256; }
    // 0 when all of the entry's bytes were copied, -1 otherwise.
    int ReadArchiveEntry(TKexCustomFolder& folder, int index, TMemoryStream& stream) override;
    int OpenArchive(TKexCustomFolder& folder) override;

    // The manager whose known types an archive's entries are typed by (none: the program's
    // list); set by the owner.
    const TKexResManager* Resources = nullptr;
};

class THovGfxPlugIn : public TKexGfxPlugIn
{
public:
    // The texture as a picture: DXT1 as Format_ARGB8555_Premultiplied (15-bit colour, alpha
    // only 0 or 255), DXT3 as Format_ARGB4444_Premultiplied (4-bit alpha), DXT5 and palette
    // textures as Format_ARGB32; a TGA image as the TGA reader gives it. 0, or -1 for an
    // empty stream, -2 for a file that is neither, -4 when the picture cannot be made.
    int TextureToBitmap(TStream& stream, QImage& bitmap) override;
    // Keeps the file's bytes after checking the whole container, with its format number and
    // size; a TGA image is kept too (format 0). -1 for an empty stream, -2 for an unknown
    // format or a damaged file.
    int ReadTexture(int& format, TStream& stream, std::unique_ptr<TKexTexture>& texture) override;

    // Where damaged texture files are told; set by the owner.
    TKexLog* Log = nullptr;
};
