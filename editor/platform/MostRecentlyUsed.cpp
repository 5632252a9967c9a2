/*
 * Keeps the recent-files list in memory, most recent first, and mirrors it into menu items. It
 * loads from the registry store when constructed and saves when destroyed. Every change goes
 * through RebuildMenus, which fires OnMenusChanged. Menu tags index FEntries, so MenuItemClick
 * maps a chosen item straight back to its entry.
 */
#include "platform/MostRecentlyUsed.h"

#include "core/StrUtils.h"
#include "platform/RegistryStore.h"

TMostRecentlyUsed::TMostRecentlyUsed(int maximum, std::string keyPath, TRegistryStore* store)
    : FMaximum(maximum < 1 ? 1 : maximum), FKeyPath(std::move(keyPath)), FStore(store)
{
    // Set first so the menus read "Empty" if loading adds nothing; any AddRecent during loading
    // rebuilds them.
    FMenuItems.push_back({"Empty", -1});
    LoadRecent();
}

TMostRecentlyUsed::~TMostRecentlyUsed()
{
    SaveRecent();
}

TRegistryStore& TMostRecentlyUsed::Store()
{
    // Without a store of its own, the program's registry store is used.
    return FStore ? *FStore : Registry();
}

void TMostRecentlyUsed::LoadRecent()
{
    TRegistryStore& store = Store();
    if (!store.KeyExists(FKeyPath))
        store.CreateKey(FKeyPath);
    const std::vector<std::string> names = store.ValueNames(FKeyPath);
    // Read backwards because each AddRecent puts its path on top: with names "1", "2", "3" holding
    // A, B, C, the adds go C, B, A and leave A, B, C.
    for (auto name = names.rbegin(); name != names.rend(); ++name)
    {
        const auto value = store.ReadValue(FKeyPath, *name);
        // Only file paths belong here; anything else in the key is ignored.
        if (value && value->Type == TRegValueType::String && !value->Text.empty())
            AddRecent(value->Text, false);
    }
}

void TMostRecentlyUsed::SaveRecent()
{
    TRegistryStore& store = Store();
    if (!store.KeyExists(FKeyPath))
        store.CreateKey(FKeyPath);
    for (size_t i = 0; i < FEntries.size(); ++i)
        store.WriteString(FKeyPath, std::to_string(i + 1), FEntries[i].Path);
}

int TMostRecentlyUsed::IndexOf(const std::string& path) const
{
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (SameText(FEntries[i].Path, path))
            return int(i);
    return -1;
}

void TMostRecentlyUsed::AddRecent(const std::string& path, bool hidden)
{
    const int at = IndexOf(path);
    if (at < 0)
    {
        // Dropping from the back before inserting keeps the size at most FMaximum: with maximum 3,
        // [A,B,C] plus D gives [D,A,B].
        if (int(FEntries.size()) >= FMaximum)
            FEntries.pop_back();
        FEntries.insert(FEntries.begin(), TMruEntry{path, false});
    }
    else
    {
        // A moved entry keeps its stored spelling and is shown again; with hidden it is hidden at
        // once on the line below.
        TMruEntry moved{FEntries[size_t(at)].Path, false};
        FEntries.erase(FEntries.begin() + at);
        FEntries.insert(FEntries.begin(), std::move(moved));
    }
    if (hidden)
        FEntries.front().Hidden = true;
    RebuildMenus();
}

void TMostRecentlyUsed::AppendRecent(const std::string& path)
{
    // An empty path, a path already listed and a full list are all ignored, and the menus are not
    // rebuilt.
    if (path.empty() || IndexOf(path) >= 0 || int(FEntries.size()) >= FMaximum)
        return;
    FEntries.push_back(TMruEntry{path, false});
    RebuildMenus();
}

void TMostRecentlyUsed::PromoteRecent(const std::string& path)
{
    const int at = IndexOf(path);
    if (at < 0)
        return;
    // The promoted entry is hidden, as the file now open.
    TMruEntry moved{FEntries[size_t(at)].Path, true};
    FEntries.erase(FEntries.begin() + at);
    FEntries.insert(FEntries.begin(), std::move(moved));
    RebuildMenus();
}

void TMostRecentlyUsed::Clear()
{
    FEntries.clear();
    RebuildMenus();
}

void TMostRecentlyUsed::RebuildMenus()
{
    FMenuItems.clear();
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (!FEntries[i].Hidden)
            FMenuItems.push_back({ExtractFileName(FEntries[i].Path), int(i)});
    // "Empty" appears only for an empty list; a list whose entries are all hidden gives no items.
    if (FEntries.empty())
        FMenuItems.push_back({"Empty", -1});
    if (OnMenusChanged)
        OnMenusChanged(*this);
}

void TMostRecentlyUsed::MenuItemClick(int tag)
{
    // This also rejects -1 ("Empty") and tags left over from an older menu.
    if (tag < 0 || tag >= int(FEntries.size()))
        return;
    // A copy: the callback may change the list (the main window adds what it opened).
    const std::string path = FEntries[size_t(tag)].Path;
    // Starts false, so a callback that never sets it counts as not opened.
    bool opened = false;
    if (OnOpen)
        OnOpen(*this, path, opened);
    if (opened)
        PromoteRecent(path);
}

std::vector<std::string> TMostRecentlyUsed::Paths() const
{
    std::vector<std::string> paths;
    // Hidden entries are included.
    for (const TMruEntry& e : FEntries)
        paths.push_back(e.Path);
    return paths;
}
