// ze2 scn info|resave: scene files.
#include "Ze2.h"
#include "platform/MessageBoxService.h"

#include "archive/HovFolder.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "scene/HovScene.h"

#include <cstdio>

namespace ze2
{
namespace
{
// Fills scene from a loose ".scn" or the first matching entry of a ".pak", reading the settings
// and the objects from two separate streams over the same bytes; false when the bytes cannot be
// read or either part fails to load.
bool LoadScene(const std::string& fileName, THOVScene& scene)
{
    std::vector<uint8_t> bytes;
    std::string name;
    if (!ReadFileOrFirstEntry(fileName, ".scn", "scene file", bytes, name))
        return false;
    // The header stream is built from a copy before the bytes are moved into the objects stream;
    // swapping these two lines would give the header stream the emptied vector.
    TMemoryStream header(bytes);
    TMemoryStream objects(std::move(bytes));
    // The objects are only read when the settings load, and the message names the path as given,
    // not the entry inside a ".pak".
    if (!scene.LoadSettings(header) || !scene.LoadObjects(objects))
    {
        Error("Error loading the SCN file. (" + fileName + ")");
        return false;
    }
    return true;
}

int ScnInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    THOVScene scene;
    // Set before loading so that anything the scene reports while loading goes to the command's
    // message sink.
    scene.Messages = args.Messages;
    if (!LoadScene(args.Positional[0], scene))
        return ExitFailed;
    Line({"name", scene.SceneName});
    Line({"objects", std::to_string(scene.ObjectCount())});
    Line({"sky", scene.CubeFile});
    Line({"ecosystem", scene.EcoSystemFile});
    Line({"terrain",
          std::to_string(scene.TerrainWidth) + "x" + std::to_string(scene.TerrainBreadth)});
    // One line per object: its index, name and position, each coordinate through Fixed.
    for (int i = 0; i < scene.ObjectCount(); ++i)
    {
        const TSceneObject* o = scene.Object(i);
        Line({"object", std::to_string(i), o->Name, Fixed(o->Position.x), Fixed(o->Position.y),
              Fixed(o->Position.z)});
    }
    return ExitOk;
}

int ScnResave(const TArgs& args)
{
    if (args.Positional.size() != 2)
        return ExitUsage;
    THOVScene scene;
    scene.Messages = args.Messages;
    if (!LoadScene(args.Positional[0], scene))
        return ExitFailed;
    TMemoryStream out;
    // The whole scene is built in memory first, so nothing reaches the output path unless loading
    // succeeded.
    scene.Save(out, false, nullptr, nullptr);
    WriteFileAtomically(args.Positional[1], out.Memory(), size_t(out.Size()));
    return ExitOk;
}
} // namespace

void AddSceneCommands(TCommandTable& table)
{
    // The fourth field lists the options that take a value; these commands take none.
    table.push_back({"scn info", "FILE.scn|FILE.pak", ScnInfo, {}});
    table.push_back({"scn resave", "IN.scn|IN.pak OUT.scn", ScnResave, {}});
}
} // namespace ze2
