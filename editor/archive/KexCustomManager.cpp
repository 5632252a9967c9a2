/*
 * Keeps items read from resource files by registered plug-ins, and shares one item among all loads
 * of the same entry path. Load resolves a name through the resource manager and reuses an item
 * whose path matches regardless of case. Otherwise it offers the entry to each plug-in whose
 * extension list contains the name's extension, until one reads it. Release and the destructor
 * hand items back to the plug-in that read them through FreeItem. UnregisterPlugIn frees that
 * plug-in's items at once but leaves them listed, with no plug-in.
 */
#include "archive/KexCustomManager.h"

#include "archive/KexResManager.h"
#include "core/StrUtils.h"

#include <algorithm>
#include <utility>

TKexCustomManager::TKexCustomManager() = default;

TKexCustomManager::~TKexCustomManager()
{
    // Items whose plug-in was unregistered have a null PlugIn and were freed then, so they are
    // skipped here.
    for (auto& i : FItems)
        if (i->Item.PlugIn)
            i->Item.PlugIn->FreeItem(i->Item);
}

void TKexCustomManager::RegisterPlugIn(TKexPlugIn* plugIn)
{
    // Null and duplicate registrations are ignored, so each plug-in is tried at most once per
    // Load.
    if (plugIn && std::find(FPlugIns.begin(), FPlugIns.end(), plugIn) == FPlugIns.end())
        FPlugIns.push_back(plugIn);
}

void TKexCustomManager::UnregisterPlugIn(TKexPlugIn* plugIn)
{
    FPlugIns.erase(std::remove(FPlugIns.begin(), FPlugIns.end(), plugIn), FPlugIns.end());
    for (auto& i : FItems)
        if (i->Item.PlugIn == plugIn)
        {
            // The item stays listed with its count, so its key still finds it, but with PlugIn
            // cleared it is not freed a second time by Release or the destructor.
            plugIn->FreeItem(i->Item);
            i->Item.PlugIn = nullptr;
        }
}

TKexCustomItem* TKexCustomManager::Item(intptr_t key)
{
    // Reuses the const lookup; the result points into an item owned by this non-const manager.
    return const_cast<TKexCustomItem*>(std::as_const(*this).Item(key));
}

const TKexCustomItem* TKexCustomManager::Item(intptr_t key) const
{
    // Linear search by key; if two items share a key, the earlier-loaded one is returned.
    for (const auto& i : FItems)
        if (i->Item.Key == key)
            return &i->Item;
    return nullptr;
}

int TKexCustomManager::Load(const std::string& name, intptr_t& key, int64_t value)
{
    TKexResManager* res = Resources;
    int folder = -1, entry = -1;
    const std::string look = Trim(name);
    if (!res || res->FindFile(look, folder, entry) != 0)
        return -1;
    // Items are matched on the entry's full path, so the same file reached through different names
    // is read once.
    const std::string path = res->EntryPath(folder, entry, false);
    for (auto& i : FItems)
        if (SameText(i->Name, path))
        {
            ++i->Item.RefCount;
            key = i->Item.Key;
            return 0;
        }
    const std::string ext = LowerCase(ExtractFileExt(look));
    int result = -1;
    for (TKexPlugIn* p : FPlugIns)
    {
        std::string exts;
        p->Extensions(exts);
        // A negative index means the extension is not in this plug-in's lower-cased list, so the
        // plug-in does not serve the file.
        if (TKexResManager::TypeIndex(ext, LowerCase(exts)) < 0)
            continue;
        std::unique_ptr<TMemoryStream> stream;
        // A fresh stream is opened for each plug-in tried; an open failure ends the whole search
        // with its code.
        if ((result = res->OpenEntry(folder, entry, stream)) != 0)
            return result;
        auto item = std::make_unique<TNamedItem>();
        item->Name = path;
        item->Item.FolderIndex = folder;
        item->Item.EntryIndex = entry;
        item->Item.UserValue = value;
        // A negative ItemDataSize gives an empty data area.
        item->Item.Data.assign(size_t(std::max(p->ItemDataSize(), 0)), 0);
        try
        {
            // An exception from the plug-in counts as failure (-1), and the next plug-in is tried.
            result = p->ReadItem(*stream, item->Item);
        }
        catch (const std::exception&)
        {
            result = -1;
        }
        if (result == 0)
        {
            item->Item.RefCount = 1;
            item->Item.PlugIn = p;
            key = item->Item.Key;
            FItems.push_back(std::move(item));
            return 0;
        }
        // After a failed read the plug-in frees whatever it made, and the search goes on; the last
        // failure's code is returned, or -1 when no plug-in matched.
        p->FreeItem(item->Item);
    }
    return result;
}

int TKexCustomManager::Release(intptr_t key)
{
    for (size_t n = 0; n < FItems.size(); ++n)
    {
        TKexCustomItem& i = FItems[n]->Item;
        if (i.Key != key)
            continue;
        // The count never goes below zero; an item already at zero is freed on this Release.
        if (i.RefCount > 0)
            --i.RefCount;
        if (i.RefCount == 0)
        {
            if (i.PlugIn)
                i.PlugIn->FreeItem(i);
            FItems.erase(FItems.begin() + std::ptrdiff_t(n));
        }
        return 0;
    }
    return -1;
}
