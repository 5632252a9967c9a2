#include "archive/HovResPlugIns.h"

#include "archive/HovFolder.h"
#include "codec/DxtContainer.h"
#include "codec/VellqTarga.h"
#include "core/StrUtils.h"
#include "platform/KexLog.h"

// ---- Archives -----------------------------------------------------------------------------

int THovFilePlugIn::OpenArchive(TKexCustomFolder& folder)
{
    if (TKexFilePlugIn::OpenArchive(folder) != 0)
        return -1;
    // The archive reader checks the directory against the file; a damaged one raises.
    const std::unique_ptr<THovFolder> pak = THovFolder::CreateFromFile(folder.Path, true);
    if (pak->Layout() != THovLayout::Plain)
        return -1;
    std::string types = TKexResManager::DefaultKnownTypes;
    if (Resources)
        types = Resources->KnownTypes();
    for (int i = 0; i < pak->Count(); ++i)
    {
        const TVirtualEntry* e = pak->Entry(i);
        TKexEntryRecord r;
        r.Offset = e->Offset;
        r.Size = e->Size;
        const std::string name = ExtractFileName(e->Name);
        r.TypeIndex = TKexResManager::TypeIndex(LowerCase(ExtractFileExt(name)), types);
        folder.AddEntry(name, r);
    }
    return 0;
}

int THovFilePlugIn::ReadArchiveEntry(TKexCustomFolder& folder, int index, TMemoryStream& stream)
{
    const TKexEntryRecord* r = folder.Entry(index);
    if (!r)
        return -1;
    TFileStream file(folder.Path, TFileStream::fmOpenRead);
    if (int64_t(r->Offset) + r->Size > file.Size())
        return -1;
    file.SetPosition(r->Offset);
    stream.Clear();
    stream.SetSize(r->Size);
    if (file.Read(stream.Memory(), r->Size) != int64_t(r->Size))
    {
        stream.Clear();
        return -1;
    }
    stream.SetPosition(0);
    return 0;
}

// ---- Textures -----------------------------------------------------------------------------

int THovGfxPlugIn::TextureToBitmap(TStream&, QImage&)
{
    return -4;
}

int THovGfxPlugIn::ReadTexture(int& format, TStream& stream, std::unique_ptr<TKexTexture>& texture)
{
    const int64_t size = stream.Size();
    if (size <= 0)
        return -1;
    auto t = std::make_unique<TKexTexture>();
    t->Bytes.resize(size_t(size));
    stream.SetPosition(0);
    stream.ReadBuffer(t->Bytes.data(), size);
    // The whole container is checked here, so a damaged file is refused at once instead of
    // being cached and failing when it is drawn.
    TDxtContainer container;
    std::string error;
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
        if (Log)
            Log->Log("Texture file error: " + error, TKexLog::lfTextures);
        return result;
    }
    t->Format = int(container.Format);
    t->Width = int(container.Width);
    t->Height = int(container.Height);
    format = t->Format;
    texture = std::move(t);
    return 0;
}

// ---- Models -------------------------------------------------------------------------------

int THovObjPlugIn::LoadFromEntry(int folderIndex, int entryIndex, const TKexModelCallback& callback,
                                 void* data, TKexModelRecord& record)
{
    if (callback)
    {
        callback(data, *this, record);
        if (!record.Model)
            return -3;
    }
    else
        record.Model = CreateModel();
    TKexResManager* res = Resources;
    std::unique_ptr<TMemoryStream> stream;
    if (!res || res->OpenEntry(folderIndex, entryIndex, stream) != 0)
    {
        record.Model.reset();
        return -2;
    }
    record.Model->Name = res->EntryName(folderIndex, entryIndex);
    record.Model->Bytes = stream->TakeBytes();
    return 0;
}
