// ze2 pak list|cat|extract|create|add|rm: the entries of archives.
#include "Ze2.h"

#include "archive/HovFolder.h"
#include "core/Paths.h"
#include "core/StrUtils.h"

#include <cstdio>

namespace ze2
{
namespace
{
// Splits "NAME=PATH"; false when there is no '=' or the name is empty.
bool SplitPair(const std::string& word, std::string& name, std::string& path)
{
    // Only the first '=' splits, so a path may itself hold '=': "a=b=c" gives name "a" and path
    // "b=c", while "=x" is refused.
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    name = word.substr(0, eq);
    path = word.substr(eq + 1);
    return true;
}

// The entry name as a path below the extraction folder, folders separated by "/"; empty when
// the name is absolute, names a drive, or climbs out with "..".
std::string SafeRelativePath(const std::string& name)
{
    if (name.empty() || name[0] == '\\' || name[0] == '/')
        return {};
    std::string normalised = name;
    // Backslashes become slashes first, so ".." and drive names are caught with either separator.
    for (char& c : normalised)
        if (c == '\\')
            c = '/';
    std::string out;
    bool first = true;
    for (const std::string& part : SplitString(normalised, '/'))
    {
        if (part == "..")
            return {};
        // Only the first part may name a drive, so "C:x" and "c:/x" are refused, while a colon in
        // a later part is kept.
        if (first && part.find(':') != std::string::npos)
            return {};
        first = false;
        // Empty and "." parts are dropped, so "a//./b" becomes "a/b"; a name made only of such
        // parts gives empty and is refused.
        if (part.empty() || part == ".")
            continue;
        out += (out.empty() ? "" : "/") + part;
    }
    return out;
}

int PakList(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    // Each line gives the entry's index, its size in bytes and its name.
    const auto folder = THovFolder::CreateFromFile(args.Positional[0], true);
    for (int i = 0; i < folder->Count(); ++i)
        Line({std::to_string(i), std::to_string(folder->EntrySize(i)), folder->EntryName(i)});
    return ExitOk;
}

int PakCat(const TArgs& args)
{
    if (args.Positional.size() != 2)
        return ExitUsage;
    const auto folder = THovFolder::CreateFromFile(args.Positional[0], true);
    // Only the exact entry name is looked up here, without the file-name fallback of
    // ReadModelFile.
    const int index = folder->IndexOfName(args.Positional[1]);
    if (index < 0)
    {
        Error("no entry \"" + args.Positional[1] + "\" in " + args.Positional[0]);
        return ExitFailed;
    }
    const uint8_t* data = folder->EntryData(index);
    const uint32_t size = folder->EntrySize(index);
    // A zero-size entry writes nothing; a short write is an error, and stdout is flushed so the
    // bytes are out before the command returns.
    if (size > 0 && std::fwrite(data, 1, size, stdout) != size)
    {
        Error("cannot write to standard output");
        return ExitFailed;
    }
    std::fflush(stdout);
    return ExitOk;
}

int PakExtract(const TArgs& args)
{
    if (args.Positional.size() != 2)
        return ExitUsage;
    const auto folder = THovFolder::CreateFromFile(args.Positional[0], true);
    const std::string dir = IncludeTrailingSlash(args.Positional[1]);
    bool allDone = true;
    for (int i = 0; i < folder->Count(); ++i)
    {
        const std::string name = folder->EntryName(i);
        // A refused name is reported and skipped; the other entries are still extracted, and the
        // command fails at the end.
        const std::string rel = SafeRelativePath(name);
        if (rel.empty())
        {
            Error("refused entry \"" + name + "\": its name leads outside " + args.Positional[1]);
            allDone = false;
            continue;
        }
        const std::string path = dir + rel;
        try
        {
            const uint8_t* data = folder->EntryData(i);
            // Folder creation failure is thrown as an EFCreateError naming the folder.
            if (!ForceDirectories(ExtractFilePath(path)))
                throw EFCreateError("Cannot create folder \"" + ExtractFilePath(path) + "\"");
            WriteFileAtomically(path, data, folder->EntrySize(i));
            // Each entry's data is released once it has been written, before the next entry is
            // read.
            folder->ReleaseEntryData(i);
        }
        catch (const EStreamError& e)
        {
            Error(name + ": " + e.what());
            allDone = false;
        }
    }
    return allDone ? ExitOk : ExitFailed;
}

// Adds every NAME=PATH of words to the folder; false (after a message) on a malformed word.
bool AddPairs(THovFolder& folder, const std::vector<std::string>& words, size_t from)
{
    // Words before from are skipped. The first malformed pair or failed add stops the loop, and
    // pairs added before it stay in the folder in memory.
    for (size_t i = from; i < words.size(); ++i)
    {
        std::string name;
        std::string path;
        if (!SplitPair(words[i], name, path))
        {
            Error("\"" + words[i] + "\" is not NAME=PATH");
            return false;
        }
        if (!folder.AddFile(name, path))
        {
            Error("cannot add \"" + name + "\"");
            return false;
        }
    }
    return true;
}

int PakCreate(const TArgs& args)
{
    if (args.Positional.empty())
        return ExitUsage;
    const auto folder = THovFolder::CreateEmpty(args.Positional[0]);
    // A failed pair returns before SaveAs, so the output file is not written; with no pairs at all
    // an empty archive is saved.
    if (!AddPairs(*folder, args.Positional, 1))
        return ExitUsage;
    folder->SaveAs(args.Positional[0]);
    return ExitOk;
}

int PakAdd(const TArgs& args)
{
    if (args.Positional.size() < 2)
        return ExitUsage;
    const auto folder = THovFolder::CreateFromFile(args.Positional[0], false);
    if (!AddPairs(*folder, args.Positional, 1))
        return ExitUsage;
    folder->SaveAs(args.Positional[0]);
    return ExitOk;
}

int PakRm(const TArgs& args)
{
    if (args.Positional.size() < 2)
        return ExitUsage;
    const auto folder = THovFolder::CreateFromFile(args.Positional[0], false);
    // All or nothing: a name that is not there leaves the archive as it was.
    bool allThere = true;
    // Every name is checked before any is deleted, so all missing names are reported in a single
    // run.
    for (size_t i = 1; i < args.Positional.size(); ++i)
        if (folder->IndexOfName(args.Positional[i]) < 0)
        {
            Error("no entry \"" + args.Positional[i] + "\" in " + args.Positional[0]);
            allThere = false;
        }
    if (!allThere)
        return ExitFailed;
    for (size_t i = 1; i < args.Positional.size(); ++i)
        folder->DeleteByName(args.Positional[i]);
    folder->SaveAs(args.Positional[0]);
    return ExitOk;
}
} // namespace

// FindEntry with text picks the entry, and the message names what was looked for: col info gives
// "no collision mesh in a.pak".
bool ReadFirstEntry(const std::string& pakName, const std::string& text, const std::string& what,
                    std::vector<uint8_t>& bytes, std::string& entryName)
{
    const auto folder = THovFolder::CreateFromFile(pakName, true);
    const int index = folder->FindEntry(text);
    if (index < 0)
    {
        Error("no " + what + " in " + pakName);
        return false;
    }
    const uint8_t* data = folder->EntryData(index);
    bytes.assign(data, data + (data ? folder->EntrySize(index) : 0));
    entryName = folder->EntryName(index);
    return true;
}

bool ReadFileOrFirstEntry(const std::string& fileName, const std::string& text,
                          const std::string& what, std::vector<uint8_t>& bytes, std::string& name)
{
    // Only a ".pak" extension, compared by SameText, switches to the entry search; any other file
    // is read whole and named by its path.
    if (SameText(ExtractFileExt(fileName), ".pak"))
        return ReadFirstEntry(fileName, text, what, bytes, name);
    bytes = ReadWholeFile(fileName);
    name = fileName;
    return true;
}

void AddPakCommands(TCommandTable& table)
{
    // Each row gives the command words, the usage text, the handler and a flag list, which is
    // empty here while esb's rows put "--extent" there.
    table.push_back({"pak list", "FILE", PakList, {}});
    table.push_back({"pak cat", "FILE NAME", PakCat, {}});
    table.push_back({"pak extract", "FILE DIR", PakExtract, {}});
    table.push_back({"pak create", "OUT [NAME=PATH...]", PakCreate, {}});
    table.push_back({"pak add", "FILE NAME=PATH...", PakAdd, {}});
    table.push_back({"pak rm", "FILE NAME...", PakRm, {}});
}
} // namespace ze2
