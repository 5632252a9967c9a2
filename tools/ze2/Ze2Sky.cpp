// ze2 cub info: sky files.
#include "Ze2.h"

#include "model/HovSky.h"

namespace ze2
{
namespace
{
// Counts the quads that have a texture, then lists each textured quad with its size and point
// count; quads without a texture are only counted in "quads".
int CubInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    std::vector<uint8_t> bytes;
    std::string name;
    if (!ReadFileOrFirstEntry(args.Positional[0], ".cub", "sky file", bytes, name))
        return ExitFailed;
    THovSky sky;
    const TResult read = sky.LoadFromMemory(bytes.data(), bytes.size());
    if (!read)
    {
        // The name is the loose file or the ".pak" entry that was read.
        Error(name + ": " + read.Text());
        return ExitFailed;
    }
    // Counted in a first pass so the "textures" total comes before the per-texture lines; a sky
    // with 6 quads, 4 of them textured, prints quads 6, textures 4, then four texture lines.
    int textured = 0;
    for (int q = 0; q < sky.QuadCount(); ++q)
        textured += sky.Texture(q).isNull() ? 0 : 1;
    Line({"quads", std::to_string(sky.QuadCount())});
    Line({"textures", std::to_string(textured)});
    for (int q = 0; q < sky.QuadCount(); ++q)
    {
        const QImage& texture = sky.Texture(q);
        if (texture.isNull())
            continue;
        Line({"texture", std::to_string(q),
              std::to_string(texture.width()) + "x" + std::to_string(texture.height()),
              std::to_string(sky.PointCount(q))});
    }
    return ExitOk;
}
} // namespace

void AddSkyCommands(TCommandTable& table)
{
    table.push_back({"cub info", "FILE.cub|FILE.pak", CubInfo, {}});
}
} // namespace ze2
