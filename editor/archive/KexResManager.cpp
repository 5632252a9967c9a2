/*
 * Keeps an ordered list of mounted folders, directories scanned from disk and archive files listed
 * by file plug-ins, and resolves bare file names to folder/entry pairs; the first folder holding a
 * name wins. Types are matched against dot-separated extension lists, an extension's type being
 * the number of dots before it in the list. AddPath mounts a path, then one level of its
 * subdirectories when asked and the archive files in it, and folders that list nothing are
 * dropped. Reads go through OpenEntry to the folder's ReadEntry, which for archives calls the
 * plug-in. Registering plug-ins rebuilds the archive extension list, and unregistering one empties
 * the folders it served.
 */
#include "archive/KexResManager.h"

#include "core/Paths.h"
#include "core/StrUtils.h"
#include "platform/KexLog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// Name returns a reference, so an invalid index needs a string that outlives the call.
const std::string kEmpty;

std::string WithoutTrailingSeparator(std::string p)
{
    // Strips every trailing slash or backslash: "Data\\Tracks\\\\" gives "Data\\Tracks".
    while (!p.empty() && (p.back() == '\\' || p.back() == '/'))
        p.pop_back();
    return p;
}

// The path with a trailing separator of the kind it already uses ("\\" unless it uses "/"
// only), so that entry paths made from it stay in one style.
std::string WithTrailingSeparator(const std::string& path)
{
    // A path with only forward slashes gets "/". One with any backslash, or no separator at all,
    // gets "\\".
    if (path.find('\\') == std::string::npos && path.find('/') != std::string::npos)
        return IncludeTrailingSlash(path);
    return IncludeTrailingBackslash(path);
}

// The names in a directory, in name order (a listing's own order differs between file
// systems), split into subdirectories and regular files.
void ListDirectory(const std::string& path, std::vector<std::string>* dirs,
                   std::vector<std::pair<std::string, uint64_t>>* files)
{
    std::error_code ec;
    // An error opening or advancing the listing ends it quietly, keeping the names gathered so
    // far.
    for (fs::directory_iterator it(ResolvePath(path), ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name == "." || name == "..")
            continue;
        std::error_code e2;
        // An entry whose status cannot be read counts as neither kind and is skipped; so is a file
        // whose size cannot be read.
        if (it->is_directory(e2))
        {
            if (dirs)
                dirs->push_back(name);
        }
        else if (it->is_regular_file(e2) && files)
        {
            const uint64_t size = it->file_size(e2);
            if (!e2)
                files->emplace_back(name, size);
        }
    }
    if (dirs)
        std::sort(dirs->begin(), dirs->end());
    if (files)
        std::sort(files->begin(), files->end());
}
} // namespace

// ---- File plug-in ---------------------------------------------------------------------

int TKexFilePlugIn::OpenArchive(TKexCustomFolder& folder)
{
    std::string exts;
    Extensions(exts);
    // Both sides are lower-cased, so "Track.PAK" matches ".pak". No entries are listed here, so
    // AddFolder, which needs at least one entry, still refuses the folder unless an override lists
    // some.
    return TKexResManager::TypeIndex(LowerCase(ExtractFileExt(folder.Path)), LowerCase(exts)) >= 0
               ? 0
               : -1;
}

// ---- Folders ----------------------------------------------------------------------------

TKexCustomFolder::~TKexCustomFolder()
{
    // Runs FreeEntryData on each record while the plug-in pointer is still set.
    ClearEntries();
}

void TKexCustomFolder::MakeCaption()
{
    // Directory captions get a leading backslash and the last path part: "Game\\Tracks\\" gives
    // "\\Tracks".
    if (IsDirectory())
        Caption = "\\" + ExtractFileName(WithoutTrailingSeparator(Path));
    else
        Caption = ExtractFileName(Path);
}

const std::string& TKexCustomFolder::Name(int index) const
{
    return ValidIndex(index) ? FNames[size_t(index)] : kEmpty;
}

TKexEntryRecord* TKexCustomFolder::Entry(int index)
{
    return ValidIndex(index) ? FRecords[size_t(index)].get() : nullptr;
}

const TKexEntryRecord* TKexCustomFolder::Entry(int index) const
{
    return ValidIndex(index) ? FRecords[size_t(index)].get() : nullptr;
}

int TKexCustomFolder::IndexOf(const std::string& name) const
{
    // Lower-cased the same way as in AddEntry, so "TREE.DXG" finds "tree.dxg".
    const auto it = FIndex.find(LowerCase(name));
    return it == FIndex.end() ? -1 : it->second;
}

int TKexCustomFolder::AddEntry(const std::string& name, const TKexEntryRecord& record)
{
    const int index = Count();
    FNames.push_back(name);
    FRecords.push_back(std::make_unique<TKexEntryRecord>(record));
    // Names, records and the map are appended together, so Count, Name and Entry agree on every
    // index.
    FIndex.emplace(LowerCase(name), index); // keeps the first of equal names
    return index;
}

void TKexCustomFolder::ClearEntries()
{
    // Folders with no plug-in, such as directories or archives whose plug-in was unregistered,
    // drop their records without FreeEntryData.
    if (PlugIn)
        for (auto& r : FRecords)
            PlugIn->FreeEntryData(*r);
    FRecords.clear();
    FNames.clear();
    FIndex.clear();
}

int TKexRealFolder::ReadEntry(int index, TMemoryStream& stream)
{
    if (!ValidIndex(index))
        return -1;
    try
    {
        // The folder path with a separator, plus the entry name; any exception while loading the
        // file becomes -1.
        stream.LoadFromFile(WithTrailingSeparator(Path) + Name(index));
        stream.SetPosition(0);
        return 0;
    }
    catch (const std::exception&)
    {
        return -1;
    }
}

int TKexRealFolder::ScanFolder(const std::string& types, TKexFilePlugIn*)
{
    if (!DirectoryExists(Path))
        return -1;
    std::vector<std::pair<std::string, uint64_t>> files;
    ListDirectory(Path, nullptr, &files);
    for (const auto& [name, size] : files)
    {
        TKexEntryRecord r;
        // Files whose lower-cased extension is not in types are skipped; for the rest, the
        // extension's position in the list becomes the entry's type.
        r.TypeIndex = TKexResManager::TypeIndex(LowerCase(ExtractFileExt(name)), types);
        if (r.TypeIndex < 0)
            continue;
        // The record holds 32 bits, so larger files are clamped to UINT32_MAX. The scan returns 0
        // even when nothing matched, and AddFolder then refuses the empty folder.
        r.Size = uint32_t(std::min<uint64_t>(size, UINT32_MAX));
        AddEntry(name, r);
    }
    return 0;
}

int TKexVirtualFolder::ReadEntry(int index, TMemoryStream& stream)
{
    if (!ValidIndex(index) || !PlugIn)
        return -1;
    try
    {
        // Cleared first, so bytes from an earlier read never survive; the position is reset only
        // on success.
        stream.Clear();
        const int result = PlugIn->ReadArchiveEntry(*this, index, stream);
        if (result == 0)
            stream.SetPosition(0);
        return result;
    }
    catch (const std::exception&)
    {
        return -1;
    }
}

int TKexVirtualFolder::ScanFolder(const std::string&, TKexFilePlugIn* plugIn)
{
    if (!plugIn)
        return -1;
    // Set before OpenArchive because the plug-in lists entries into this folder and ClearEntries
    // frees them through PlugIn. On refusal, whatever was listed is freed through it before it is
    // cleared.
    PlugIn = plugIn;
    const int result = plugIn->OpenArchive(*this);
    if (result != 0)
    {
        ClearEntries();
        PlugIn = nullptr;
    }
    return result;
}

// ---- Manager ------------------------------------------------------------------------------

TKexResManager::TKexResManager(std::string knownTypes, uint32_t flags, const std::string& path)
    : FKnownTypes(LowerCase(knownTypes))
{
    // No plug-in can be registered yet, so the archive extension list is empty and archive files
    // in this path are not mounted here. The path itself is mounted without recursion.
    if (!path.empty())
        AddPath(path, {}, false, flags);
}

TKexResManager::~TKexResManager() = default;

int TKexResManager::TypeIndex(const std::string& ext, const std::string& list)
{
    // An empty extension would match at the start of every list.
    if (ext.empty())
        return -1;
    // ext is found as a substring, so it should carry its leading dot. In ".slb.slt.tga", ".tga"
    // is found at offset 8, with dots at 0 and 4 before it, giving type 2.
    const size_t at = list.find(ext);
    if (at == std::string::npos)
        return -1;
    return int(std::count(list.begin(), list.begin() + std::ptrdiff_t(at), '.'));
}

std::string TKexResManager::DisplayName(const std::string& fileName)
{
    const std::string name = ChangeFileExt(ExtractFileName(fileName), "");
    std::string out;
    for (size_t i = 0; i < name.size(); ++i)
    {
        // Cast to unsigned char because the character-class functions take values of that range;
        // bytes above 127 would otherwise be negative.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (i > 0)
        {
            const unsigned char prev = static_cast<unsigned char>(name[i - 1]);
            const bool digit = std::isdigit(c) != 0;
            // A space goes before the first digit of a run, and before a capital or underscore
            // that does not follow a capital. "DXG_Tree" gives "DXG Tree" and "my_track" gives "my
            // track".
            if ((digit && !std::isdigit(prev)) ||
                ((std::isupper(c) || c == '_') && !std::isupper(prev)))
                out += ' ';
        }
        // The first character is kept even when it is "-" or "_"; other dashes and underscores are
        // dropped.
        if (i == 0 || (c != '-' && c != '_'))
            out += char(c);
    }
    return out;
}

int TKexResManager::RegisterPlugIn(TKexFilePlugIn* plugIn)
{
    if (!plugIn)
        return -1;
    if (std::find(FPlugIns.begin(), FPlugIns.end(), plugIn) == FPlugIns.end())
        FPlugIns.push_back(plugIn);
    // Already-mounted folders are not rescanned; a new plug-in only affects folders mounted later.
    RebuildArchiveExtensions();
    return 0;
}

void TKexResManager::UnregisterPlugIn(TKexFilePlugIn* plugIn)
{
    const auto it = std::find(FPlugIns.begin(), FPlugIns.end(), plugIn);
    if (it == FPlugIns.end())
        return;
    FPlugIns.erase(it);
    // Its folders can no longer be read; their records are freed while it still exists.
    for (auto& f : FFolders)
        if (f->PlugIn == plugIn)
        {
            f->ClearEntries();
            // The folders stay mounted with no entries, so the indices of the other folders do not
            // move.
            f->PlugIn = nullptr;
        }
    RebuildArchiveExtensions();
}

void TKexResManager::RebuildArchiveExtensions()
{
    FArchiveExtensions.clear();
    for (TKexFilePlugIn* p : FPlugIns)
    {
        std::string exts;
        p->Extensions(exts);
        // Extensions are lower-cased and split on dots, and each is added once across all
        // plug-ins.
        for (const std::string& e : SplitString(LowerCase(exts), '.'))
            if (!e.empty() && TypeIndex("." + e, FArchiveExtensions) < 0)
                FArchiveExtensions += "." + e;
    }
}

int TKexResManager::AddFolder(const std::string& path, uint32_t flags, const std::string& caption)
{
    std::unique_ptr<TKexCustomFolder> folder;
    try
    {
        if (DirectoryExists(path))
        {
            folder = std::make_unique<TKexRealFolder>(WithTrailingSeparator(path));
            // The directory is scanned against the known types; one with no matching files is not
            // mounted.
            if (folder->ScanFolder(FKnownTypes, nullptr) != 0 || folder->Count() == 0)
                return -1;
        }
        else
        {
            if (!FileExists(path))
                return -1;
            folder = std::make_unique<TKexVirtualFolder>(path);
            bool accepted = false;
            // Plug-ins are tried in registration order; the first that both accepts the archive
            // and lists entries keeps it.
            for (TKexFilePlugIn* p : FPlugIns)
            {
                try
                {
                    if (folder->ScanFolder(FKnownTypes, p) == 0 && folder->Count() > 0)
                    {
                        accepted = true;
                        break;
                    }
                }
                catch (const std::exception& e)
                {
                    if (Log)
                        Log->Log("Can't read " + path + ": " + e.what(), TKexLog::lfFiles);
                }
                // A plug-in that refused, listed nothing or threw leaves the folder emptied and
                // unowned before the next one tries.
                folder->ClearEntries();
                folder->PlugIn = nullptr;
            }
            if (!accepted)
                return -1;
        }
    }
    catch (const std::exception&)
    {
        return -1;
    }
    // The caption comes from the path unless a non-empty caption is given; flags are OR-ed onto
    // any bits the scan set.
    folder->MakeCaption();
    if (!caption.empty())
        folder->Caption = caption;
    folder->Flags |= flags;
    FFolders.push_back(std::move(folder));
    return 0;
}

int TKexResManager::AddPath(const std::string& path, const std::string& caption, bool recurse,
                            uint32_t flags)
{
    // The result is ignored, so a directory with no known files is still searched for
    // subdirectories and archives. Mount order is the path, its subdirectories, then its archives,
    // so FindFile prefers files in the path itself.
    AddFolder(path, flags, caption);
    if (!DirectoryExists(path))
        return 0;
    const std::string dir = WithTrailingSeparator(path);
    std::vector<std::string> subdirs;
    std::vector<std::pair<std::string, uint64_t>> files;
    ListDirectory(path, recurse ? &subdirs : nullptr, &files);
    // Subdirectories are mounted with AddFolder, not AddPath, so only one level is added and
    // archives inside them are not.
    for (const std::string& name : subdirs)
        AddFolder(WithTrailingSeparator(dir + name), flags, {});
    for (const auto& file : files)
        if (TypeIndex(LowerCase(ExtractFileExt(file.first)), FArchiveExtensions) >= 0)
            AddFolder(dir + file.first, flags, {});
    return 0;
}

int TKexResManager::RemoveFolder(int index)
{
    if (!ValidFolder(index))
        return -1;
    // Later folders shift down by one, so folder/entry pairs saved for them now point at different
    // folders.
    FFolders.erase(FFolders.begin() + index);
    return 0;
}

int TKexResManager::FindFile(const std::string& name, int& folderIndex, int& entryIndex) const
{
    // The name must equal a whole entry name, up to case; nothing is stripped from it here.
    for (int f = 0; f < Count(); ++f)
    {
        const int e = FFolders[size_t(f)]->IndexOf(name);
        if (e >= 0)
        {
            folderIndex = f;
            entryIndex = e;
            return 0;
        }
    }
    return -1;
}

int TKexResManager::OpenFile(const std::string& name, std::unique_ptr<TMemoryStream>& stream,
                             bool stripPath)
{
    // Without stripPath the name is used exactly as given, untrimmed.
    const std::string look = stripPath ? Trim(ExtractFileName(name)) : name;
    int folder = -1, entry = -1;
    if (FindFile(look, folder, entry) != 0)
        return -1;
    return OpenEntry(folder, entry, stream);
}

int TKexResManager::OpenEntry(int folderIndex, int entryIndex,
                              std::unique_ptr<TMemoryStream>& stream)
{
    if (!ValidFolder(folderIndex) || !Folder(folderIndex).ValidIndex(entryIndex))
        return -1;
    // A caller's stream is reused after clearing; on failure it keeps whatever the read left in
    // it.
    if (!stream)
        stream = std::make_unique<TMemoryStream>();
    else
        stream->Clear();
    const int result = Folder(folderIndex).ReadEntry(entryIndex, *stream);
    if (result == 0)
        stream->SetPosition(0);
    return result;
}

std::string TKexResManager::EntryPath(int folderIndex, int entryIndex, bool nameOnly) const
{
    if (!ValidFolder(folderIndex) || !Folder(folderIndex).ValidIndex(entryIndex))
        return {};
    const TKexCustomFolder& f = Folder(folderIndex);
    // Directory paths end with a separator, so this yields the file's full path; archive entries
    // give their stored name.
    std::string path = f.IsDirectory() ? f.Path + f.Name(entryIndex) : f.Name(entryIndex);
    return nameOnly ? ExtractFileName(path) : path;
}

std::string TKexResManager::EntryName(int folderIndex, int entryIndex) const
{
    return ValidFolder(folderIndex) ? Folder(folderIndex).Name(entryIndex) : std::string();
}

int64_t TKexResManager::EntrySize(int folderIndex, int entryIndex) const
{
    if (!ValidFolder(folderIndex))
        return -1;
    const TKexEntryRecord* r = Folder(folderIndex).Entry(entryIndex);
    // The stored size, clamped to 32 bits for directory files.
    return r ? int64_t(r->Size) : -1;
}

int TKexResManager::EntryTypeIndex(int folderIndex, int entryIndex) const
{
    if (!ValidFolder(folderIndex))
        return -1;
    const TKexEntryRecord* r = Folder(folderIndex).Entry(entryIndex);
    return r ? r->TypeIndex : -1;
}

std::string TKexResManager::EntryDisplayName(int folderIndex, int entryIndex) const
{
    return DisplayName(EntryName(folderIndex, entryIndex));
}

std::string TKexResManager::FolderDisplayName(int folderIndex) const
{
    // Trailing separators are stripped, then the last part is taken: the caption "\\StartGate01"
    // gives "Start Gate 01".
    return ValidFolder(folderIndex)
               ? DisplayName(ExtractFileName(WithoutTrailingSeparator(Folder(folderIndex).Caption)))
               : std::string();
}

std::string TKexResManager::FolderPath(int index) const
{
    return ValidFolder(index) ? Folder(index).Path : std::string();
}

std::string TKexResManager::FolderCaption(int index) const
{
    return ValidFolder(index) ? Folder(index).Caption : std::string();
}

uint32_t TKexResManager::FolderFlags(int index) const
{
    return ValidFolder(index) ? Folder(index).Flags : 0;
}

int TKexResManager::FolderKind(int index) const
{
    return ValidFolder(index) ? Folder(index).FolderKind() : -1;
}

int TKexResManager::FolderFamily(int index) const
{
    if (!ValidFolder(index))
        return -1;
    const TKexFilePlugIn* p = Folder(index).PlugIn;
    // 0 for folders with no plug-in: directories, and archives whose plug-in was unregistered.
    return p ? p->FamilyId() : 0;
}

int TKexResManager::EntryCount(int index) const
{
    return ValidFolder(index) ? Folder(index).Count() : 0;
}

int TKexResManager::IndexOfFolderPath(const std::string& path) const
{
    // Searched from the end, so the most recently mounted folder with that path is found.
    // Directory paths are stored with their trailing separator, so the query must carry it too.
    for (int i = Count() - 1; i >= 0; --i)
        if (SameText(FFolders[size_t(i)]->Path, path))
            return i;
    return -1;
}

std::vector<int> TKexResManager::TypesOf(const std::string& exts) const
{
    std::vector<int> types;
    // Each extension is mapped to its index in the known types, and unknown ones are dropped. With
    // the default list, ".tga.xyz" gives {2}.
    for (const std::string& e : SplitString(LowerCase(exts), '.'))
        if (!e.empty())
            if (const int t = TypeIndex("." + e, FKnownTypes); t >= 0)
                types.push_back(t);
    return types;
}

bool TKexResManager::TypeMatches(const std::vector<int>& types, const TKexEntryRecord& r) const
{
    // An empty list matches every entry.
    return types.empty() || std::find(types.begin(), types.end(), r.TypeIndex) != types.end();
}

bool TKexResManager::FindFirstOfTypes(const std::string& exts, int& folderIndex,
                                      int& entryIndex) const
{
    folderIndex = 0;
    // -1, so the search starts at entry 0 of folder 0.
    entryIndex = -1;
    return FindNextOfTypes(exts, folderIndex, entryIndex);
}

bool TKexResManager::FindNextOfTypes(const std::string& exts, int& folderIndex,
                                     int& entryIndex) const
{
    const std::vector<int> types = TypesOf(exts);
    // When extensions were given but none is known, nothing matches, rather than falling back to
    // all entries.
    if (!exts.empty() && types.empty())
        return false;
    int f = std::max(folderIndex, 0);
    // The search resumes after the given entry, and each later folder starts from entry 0. From
    // folder 1, entry 4, it tries folder 1, entry 5, then folder 2, entry 0; a negative folder
    // index counts as 0.
    int e = entryIndex + 1;
    for (; f < Count(); ++f, e = 0)
    {
        const TKexCustomFolder& folder = *FFolders[size_t(f)];
        for (e = std::max(e, 0); e < folder.Count(); ++e)
            if (TypeMatches(types, *folder.Entry(e)))
            {
                folderIndex = f;
                entryIndex = e;
                return true;
            }
    }
    return false;
}
