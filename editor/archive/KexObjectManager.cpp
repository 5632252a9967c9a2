/*
 * Caches loaded models and shares each one among its users, with a reference count per record.
 * LoadModel first looks in the cache by trimmed name. On a miss it resolves the name with a ".dxg"
 * extension through the resource manager and passes the folder/entry pair to LoadModelFromEntry.
 * That method tries the registered plug-ins in registration order until one fills a record with a
 * model. AddReference and ReleaseModel move the count, and at zero the owning plug-in's FreeRecord
 * runs and the record is erased. Unregistering a plug-in frees its records' data but leaves the
 * records and their models cached, with no plug-in.
 */
#include "archive/KexObjectManager.h"

#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "platform/KexLog.h"

#include <algorithm>

// Resolves the trimmed name exactly as given, with no ".dxg" added as LoadModel does. Returns -1
// when no resource manager is set or no folder holds the name; otherwise it returns the plug-in's
// own load result for the first folder that has it.
int TKexObjPlugIn::LoadByName(const std::string& name, const TKexModelCallback& callback,
                              void* data, TKexModelRecord& record)
{
    TKexResManager* res = Resources;
    int folder = -1, entry = -1;
    if (!res || res->FindFile(Trim(name), folder, entry) != 0)
        return -1;
    return LoadFromEntry(folder, entry, callback, data, record);
}

TKexObjectManager::TKexObjectManager() = default;

TKexObjectManager::~TKexObjectManager()
{
    // Each record's plug-in gets to free its data before the unique_ptrs destroy the models.
    // Records whose plug-in was unregistered are skipped, since their FreeRecord already ran then.
    for (auto& r : FRecords)
        if (r->Record.PlugIn)
            r->Record.PlugIn->FreeRecord(r->Record);
}

void TKexObjectManager::RegisterPlugIn(TKexObjPlugIn* plugIn)
{
    // Null and repeated registrations are ignored, so a load tries each plug-in at most once, in
    // the order first registered.
    if (plugIn && std::find(FPlugIns.begin(), FPlugIns.end(), plugIn) == FPlugIns.end())
        FPlugIns.push_back(plugIn);
}

void TKexObjectManager::UnregisterPlugIn(TKexObjPlugIn* plugIn)
{
    FPlugIns.erase(std::remove(FPlugIns.begin(), FPlugIns.end(), plugIn), FPlugIns.end());
    // The records stay cached with their models. Clearing PlugIn keeps the destructor and
    // ReleaseModel from calling FreeRecord a second time through this plug-in.
    for (auto& r : FRecords)
        if (r->Record.PlugIn == plugIn)
        {
            plugIn->FreeRecord(r->Record);
            r->Record.PlugIn = nullptr;
        }
}

int TKexObjectManager::IndexOf(const std::string& name) const
{
    // Linear scan without regard to case; the first match wins.
    for (size_t i = 0; i < FRecords.size(); ++i)
        if (SameText(FRecords[i]->Name, name))
            return int(i);
    return -1;
}

int TKexObjectManager::IndexOf(const TKexModel* model) const
{
    if (!model)
        return -1;
    for (size_t i = 0; i < FRecords.size(); ++i)
        if (FRecords[i]->Record.Model.get() == model)
            return int(i);
    return -1;
}

std::string TKexObjectManager::ModelName(const TKexModel* model) const
{
    const int i = IndexOf(model);
    return i < 0 ? std::string() : FRecords[size_t(i)]->Name;
}

int TKexObjectManager::RefCount(const TKexModel* model) const
{
    const int i = IndexOf(model);
    return i < 0 ? 0 : FRecords[size_t(i)]->Record.RefCount;
}

int TKexObjectManager::LoadModel(const std::string& name, TKexModel*& model,
                                 const TKexModelCallback& callback, void* data)
{
    const std::string key = Trim(name);
    // Records carry the resource entry's name, so this hits only when the caller's trimmed name
    // equals it. Otherwise the lookup falls through and LoadModelFromEntry finds the cached record
    // by folder, entry and name.
    if (const int i = IndexOf(key); i >= 0)
    {
        TKexModelRecord& r = FRecords[size_t(i)]->Record;
        // A non-null model that differs from the cached one is refused without taking a reference;
        // null or the same pointer takes one.
        if (model && model != r.Model.get())
            return -1;
        ++r.RefCount;
        model = r.Model.get();
        return 0;
    }
    TKexResManager* res = Resources;
    int folder = -1, entry = -1;
    if (!res || res->FindFile(ChangeFileExt(key, ".dxg"), folder, entry) != 0)
    {
        if (Log)
            Log->Log("Model not found: " + key, TKexLog::lfModels);
        return -1;
    }
    return LoadModelFromEntry(folder, entry, callback, data, model);
}

int TKexObjectManager::LoadModelFromEntry(int folderIndex, int entryIndex,
                                          const TKexModelCallback& callback, void* data,
                                          TKexModel*& model)
{
    TKexResManager* res = Resources;
    // Empty when there is no resource manager, a bad folder index or a bad entry index; all of
    // these fail before any plug-in is tried.
    const std::string name = res ? res->EntryName(folderIndex, entryIndex) : std::string();
    if (name.empty())
        return -1;
    // Folder indices move when folders are unmounted, so the name must match as well.
    for (auto& r : FRecords)
        if (r->Record.FolderIndex == folderIndex && r->Record.EntryIndex == entryIndex &&
            SameText(r->Name, name))
        {
            ++r->Record.RefCount;
            model = r->Record.Model.get();
            return 0;
        }
    int result = -1;
    for (TKexObjPlugIn* p : FPlugIns)
    {
        // A fresh record for each plug-in, so a failed attempt leaves nothing behind in the next
        // one.
        auto named = std::make_unique<TNamedRecord>();
        named->Name = name;
        named->Record.FolderIndex = folderIndex;
        named->Record.EntryIndex = entryIndex;
        try
        {
            result = p->LoadFromEntry(folderIndex, entryIndex, callback, data, named->Record);
        }
        catch (const std::exception& e)
        {
            if (Log)
                Log->Log("Can't load model " + name + ": " + e.what(), TKexLog::lfModels);
            result = -1;
        }
        // Success needs both a 0 result and a model. A plug-in that returns 0 without setting
        // Model counts as failing, and its 0 is turned into -1 so the caller never gets 0 with
        // model unset.
        if (result == 0 && named->Record.Model)
        {
            named->Record.RefCount = 1;
            named->Record.PlugIn = p;
            named->Record.Model->Name = name;
            model = named->Record.Model.get();
            FRecords.push_back(std::move(named));
            if (Log)
                Log->Log("Loaded model " + name, TKexLog::lfModels);
            return 0;
        }
        p->FreeRecord(named->Record);
        if (result == 0)
            result = -1;
    }
    if (Log)
        Log->Log("Can't load model " + name, TKexLog::lfModels);
    // The last plug-in's failure code; -1 when no plug-in is registered.
    return result;
}

int TKexObjectManager::AddReference(const TKexModel* model)
{
    const int i = IndexOf(model);
    if (i < 0)
        return -1;
    ++FRecords[size_t(i)]->Record.RefCount;
    return 0;
}

int TKexObjectManager::ReleaseModel(const TKexModel* model)
{
    const int i = IndexOf(model);
    if (i < 0)
        return -1;
    TKexModelRecord& r = FRecords[size_t(i)]->Record;
    // The count never goes below zero.
    if (r.RefCount > 0)
        --r.RefCount;
    if (r.RefCount == 0)
    {
        if (r.PlugIn)
            r.PlugIn->FreeRecord(r);
        // FreeRecord has already run, so erasing the unique_ptr now destroys the model; later
        // records shift down one index.
        FRecords.erase(FRecords.begin() + i);
    }
    return 0;
}
