/*
 * Caches textures by trimmed name, compared without regard to case, with a reference count per
 * record. LoadTexture answers from the cache, or fetches the file's bytes through the resource
 * manager and passes them to LoadTextureFromStream. That method tries each registered plug-in of
 * the requested family, in order, until one returns a texture. Releasing, by name or by texture
 * pointer, erases the record and destroys its texture when the count reaches zero or the caller
 * forces it. Plug-ins are only borrowed; unregistering one clears it from the records but keeps
 * their textures.
 */
#include "archive/KexGfxManager.h"

#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "platform/KexLog.h"

#include <algorithm>

TKexGfxManager::TKexGfxManager() = default;
TKexGfxManager::~TKexGfxManager() = default;

void TKexGfxManager::RegisterPlugIn(TKexGfxPlugIn* plugIn)
{
    if (plugIn && std::find(FPlugIns.begin(), FPlugIns.end(), plugIn) == FPlugIns.end())
        FPlugIns.push_back(plugIn);
}

void TKexGfxManager::UnregisterPlugIn(TKexGfxPlugIn* plugIn)
{
    FPlugIns.erase(std::remove(FPlugIns.begin(), FPlugIns.end(), plugIn), FPlugIns.end());
    // Records keep their textures; only the pointer to the plug-in that read them is cleared.
    for (auto& r : FRecords)
        if (r->PlugIn == plugIn)
            r->PlugIn = nullptr;
}

int TKexGfxManager::IndexOf(const std::string& name) const
{
    // Linear scan comparing names regardless of case; callers trim the name before asking.
    for (size_t i = 0; i < FRecords.size(); ++i)
        if (SameText(FRecords[i]->Name, name))
            return int(i);
    return -1;
}

int TKexGfxManager::RefCount(const std::string& name) const
{
    const int i = IndexOf(Trim(name));
    return i < 0 ? 0 : FRecords[size_t(i)]->RefCount;
}

TKexTexture* TKexGfxManager::Find(const std::string& name) const
{
    const int i = IndexOf(Trim(name));
    return i < 0 ? nullptr : FRecords[size_t(i)]->Texture.get();
}

int TKexGfxManager::LoadTexture(int familyId, const std::string& name, TKexTexture*& texture)
{
    const std::string key = Trim(name);
    // A cached texture is returned whatever familyId is asked for.
    if (const int i = IndexOf(key); i >= 0)
    {
        ++FRecords[size_t(i)]->RefCount;
        texture = FRecords[size_t(i)]->Texture.get();
        return 0;
    }
    TKexResManager* res = Resources;
    if (!res)
        return -1;
    std::unique_ptr<TMemoryStream> stream;
    // A failed open is logged, and its code is returned unchanged.
    const int result = res->OpenFile(key, stream, false);
    if (result != 0)
    {
        if (Log)
            Log->Log("Texture not found: " + key, TKexLog::lfTextures);
        return result;
    }
    stream->SetPosition(0);
    return LoadTextureFromStream(familyId, key, texture, *stream);
}

int TKexGfxManager::LoadTextureFromStream(int familyId, const std::string& name,
                                          TKexTexture*& texture, TStream& stream)
{
    const std::string key = Trim(name);
    // Called directly, this method needs its own cache check, so a name already held is shared
    // rather than read again.
    if (const int i = IndexOf(key); i >= 0)
    {
        ++FRecords[size_t(i)]->RefCount;
        texture = FRecords[size_t(i)]->Texture.get();
        return 0;
    }
    int result = -1;
    for (TKexGfxPlugIn* p : FPlugIns)
    {
        // Only plug-ins of the requested family are tried, in the order they were registered.
        if (p->FamilyId() != familyId)
            continue;
        std::unique_ptr<TKexTexture> made;
        int format = 0;
        try
        {
            // Each attempt starts from the beginning of the stream, since an earlier plug-in may
            // have read part of it.
            stream.SetPosition(0);
            result = p->ReadTexture(format, stream, made);
        }
        catch (const std::exception& e)
        {
            if (Log)
                Log->Log("Can't read texture " + key + ": " + e.what(), TKexLog::lfTextures);
            result = -1;
        }
        // Success needs both a zero result and a texture; a zero result with no texture counts as
        // -1.
        if (result == 0 && made)
        {
            auto r = std::make_unique<TRecord>();
            r->Name = key;
            // The record and the texture both carry the trimmed name that later lookups compare
            // against.
            made->Name = key;
            r->Texture = std::move(made);
            r->RefCount = 1;
            r->Format = format;
            r->PlugIn = p;
            texture = r->Texture.get();
            FRecords.push_back(std::move(r));
            if (Log)
                Log->Log("Loaded texture " + key, TKexLog::lfTextures);
            return 0;
        }
        if (result == 0)
            result = -1;
    }
    // When no plug-in of the family is registered, result is still -1 here.
    if (Log)
        Log->Log("Can't read texture " + key, TKexLog::lfTextures);
    return result;
}

int TKexGfxManager::Release(int index, bool force)
{
    // IndexOf's -1 arrives here as the index, so an unknown name gives -1.
    if (index < 0)
        return -1;
    TRecord& r = *FRecords[size_t(index)];
    if (r.RefCount > 0)
        --r.RefCount;
    // Erasing the record destroys its texture through the unique_ptr, so callers' pointers to it
    // must not be used afterwards; with force, a texture whose count is 3 is freed at once.
    if (r.RefCount == 0 || force)
        FRecords.erase(FRecords.begin() + index);
    return 0;
}

int TKexGfxManager::ReleaseTexture(const std::string& name, bool force)
{
    return Release(IndexOf(Trim(name)), force);
}

int TKexGfxManager::ReleaseTexture(const TKexTexture* texture, bool force)
{
    if (!texture)
        return -1;
    for (size_t i = 0; i < FRecords.size(); ++i)
        if (FRecords[i]->Texture.get() == texture)
            return Release(int(i), force);
    return -1;
}
