// ze2 aty info and ze2 toy info: a track's activities and its environment file.
#include "Ze2.h"
#include "platform/MessageBoxService.h"

#include "archive/HovFolder.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "layout/HovAtyList.h"
#include "scene/HovToyFile.h"

namespace ze2
{
namespace
{
// A file counts as a package by its extension alone, compared without regard to case.
bool IsPackage(const std::string& fileName)
{
    return SameText(ExtractFileExt(fileName), ".pak");
}

// The package entry whose file name is name (without regard to case); -1 when none.
int EntryByFileName(const THovFolder& folder, const std::string& name)
{
    // Only the last part of each entry's name is compared, so a folder inside an entry name does
    // not stop a match; the first match wins.
    for (int i = 0; i < folder.Count(); ++i)
        if (SameText(ExtractFileName(folder.EntryName(i)), name))
            return i;
    return -1;
}

// The first package entry whose name contains text; prints why when there is none.
std::unique_ptr<TMemoryStream> FindEntryStream(THovFolder& folder, const std::string& text,
                                               const std::string& what)
{
    const int index = folder.FindEntry(text);
    if (index < 0)
    {
        Error("no " + what + " in " + folder.FileName());
        return nullptr;
    }
    return folder.ExtractEntry(index);
}

int AtyInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    const std::string& fileName = args.Positional[0];
    std::unique_ptr<THovFolder> folder;
    std::unique_ptr<TMemoryStream> listStream;
    if (IsPackage(fileName))
    {
        // The folder lives outside this branch because the notification handler below takes
        // activity entries out of it while the activities load.
        folder = THovFolder::CreateFromFile(fileName, true);
        listStream = FindEntryStream(*folder, ".atylist", "activity list");
        if (!listStream)
            return ExitFailed;
    }
    else
    {
        // A path that is not a package is read whole as the list itself.
        listStream = std::make_unique<TMemoryStream>();
        listStream->LoadFromFile(fileName);
    }

    THOVAtyList list;
    list.Messages = args.Messages;
    // The activity files: entries of the package, or files beside the list.
    list.OnNotify = [&](int code, TAtyNotification& arg)
    {
        // Notifications other than LoadAty, and indexes with no activity, are ignored.
        if (code != AtyNotify::LoadAty || !list.Activity(arg.Index))
            return;
        // The folder part of the stored activity path is dropped; the name is looked up among the
        // package's entries, or beside the list file.
        const std::string atyName = ExtractFileName(list.Activity(arg.Index)->AtyFile);
        std::unique_ptr<TMemoryStream> aty;
        if (folder)
        {
            const int index = EntryByFileName(*folder, atyName);
            if (index >= 0)
                aty = folder->ExtractEntry(index);
        }
        else
        {
            const std::string path = ResolvePath(ExtractFilePath(fileName) + atyName);
            if (FileExists(path))
            {
                aty = std::make_unique<TMemoryStream>();
                aty->LoadFromFile(path);
            }
        }
        // A missing activity file is reported on stderr, but the command still lists the
        // activities and exits 0.
        if (!aty)
            Error("activity file not found: " + atyName);
        else
            list.LoadAtyFile(arg.Index, aty.get());
    };
    // Both calls read the same stream, the list first and then the activities; activity files
    // reach the list through the handler above.
    list.LoadList(*listStream);
    list.LoadActivities(*listStream);

    // The output is a count line, then one line per activity with its index, type name, name and
    // spline.
    Line({"activities", std::to_string(list.Count())});
    for (int i = 0; i < list.Count(); ++i)
    {
        const TActivity& a = *list.Activity(i);
        Line({"activity", std::to_string(i), ActivityTypeName(a.Type), a.ActivityName, a.Spline});
    }
    return ExitOk;
}

int ToyInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    const std::string& fileName = args.Positional[0];
    std::vector<uint8_t> bytes;
    std::string name;
    // The argument may be a ".toy" file or a package, whose first entry with ".toy" in its name is
    // used.
    if (!ReadFileOrFirstEntry(fileName, ".toy", "environment file", bytes, name))
        return ExitFailed;
    TMemoryStream stream(std::move(bytes));
    THovToyFile toy;
    toy.LoadFromStream(&stream);
    // The loader's notes go to stderr and do not make the command fail.
    for (const std::string& note : toy.LoadNotes())
        Error(note);
    Line({"zones", std::to_string(toy.ZoneCount())});
    Line({"emitters", std::to_string(toy.EmitterCount())});
    Line({"pco", std::to_string(toy.PhysicsCollectionCount())});
    return ExitOk;
}
} // namespace

void AddActivityCommands(TCommandTable& table)
{
    // Neither command takes flags with values.
    table.push_back({"aty info", "FILE.atylist|FILE.pak", AtyInfo, {}});
    table.push_back({"toy info", "FILE.toy|FILE.pak", ToyInfo, {}});
}
} // namespace ze2
