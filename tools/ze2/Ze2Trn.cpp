// ze2 trn info|flat|resave: terrain files.
#include "Ze2.h"

#include "core/StrUtils.h"
#include "terrain/HovTRNfile.h"

#include <cstdio>

namespace ze2
{
namespace
{
// Formats with six decimals, for example 0.5 as "0.500000".
std::string Fixed6(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

// Prints the terrain's variant, section grid, tile and texture counts, tile spacing and height
// scale.
int TrnInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    THovTRNfile file;
    if (!LoadTerrainFile(args.Positional[0], file))
        return ExitFailed;
    Line({"variant", TrnVariantName(file.Variant())});
    Line({"sections",
          std::to_string(file.SectionColumns()) + "x" + std::to_string(file.SectionRows())});
    Line({"tiles", std::to_string(file.TileCount())});
    Line({"textures", std::to_string(file.TextureCount())});
    Line({"spacing", Fixed6(file.TileSpacing())});
    Line({"heightscale", Fixed6(file.HeightScale())});
    return ExitOk;
}

int TrnFlat(const TArgs& args)
{
    int tiles = 0;
    float base = 0, max = 0, grid = 0;
    // All four options are required here; --tiles runs from 1 to MaxSections and --max and --grid
    // must be at least 0.1.
    if (args.Positional.size() != 1 ||
        !ParseNumber(args, "--tiles", IntegerRule(1, THovTRNfile::MaxSections), tiles, true) ||
        !ParseNumber(args, "--base", NumberRule(0, 10000), base, true) ||
        !ParseNumber(args, "--max", NumberRule(0.1, 10000), max, true) ||
        !ParseNumber(args, "--grid", NumberRule(0.1, 100), grid, true))
        return ExitUsage;
    THovTRNfile file;
    // CreateFlat's false result is reported with the message about --max and --grid.
    if (!file.CreateFlat(tiles, base, max, grid))
    {
        Error("cannot make a flat terrain: --max and --grid must be above 0");
        return ExitFailed;
    }
    // --8bit chooses the written height depth; the file is made in memory and written only at this
    // point.
    file.SaveToFile(args.Positional[0], args.Has("--8bit"));
    return ExitOk;
}

// Loads a terrain, from a loose file or a ".pak", and writes it back out, optionally with 8-bit
// heights.
int TrnResave(const TArgs& args)
{
    if (args.Positional.size() != 2)
        return ExitUsage;
    THovTRNfile file;
    if (!LoadTerrainFile(args.Positional[0], file))
        return ExitFailed;
    file.SaveToFile(args.Positional[1], args.Has("--8bit"));
    return ExitOk;
}
} // namespace

// Loads a ".trn", or the first entry of a ".pak" whose name contains ".trn".
bool LoadTerrainFile(const std::string& fileName, THovTRNfile& file)
{
    // The extension test ignores case, so ".PAK" also takes the archive path; any other extension
    // is read directly as a terrain file.
    if (SameText(ExtractFileExt(fileName), ".pak"))
    {
        std::vector<uint8_t> bytes;
        std::string name;
        // Unlike the other loaders this reads the archive entry only; a loose file never reaches
        // this branch.
        if (!ReadFirstEntry(fileName, ".trn", "terrain file", bytes, name))
            return false;
        if (const TResult read = file.LoadFromMemory(bytes.data(), bytes.size()); !read)
        {
            // The message names the entry inside the archive rather than the ".pak".
            Error("cannot use the terrain file " + name + ": " + read.Text());
            return false;
        }
        return true;
    }
    if (const TResult read = file.LoadFromFile(fileName); !read)
    {
        Error("cannot use the terrain file " + fileName + ": " + read.Text());
        return false;
    }
    return true;
}

void AddTerrainFileCommands(TCommandTable& table)
{
    table.push_back({"trn info", "FILE.trn|FILE.pak", TrnInfo, {}});
    table.push_back({"trn flat",
                     "OUT.trn --tiles N --base B --max M --grid S [--8bit]",
                     TrnFlat,
                     {"--tiles", "--base", "--max", "--grid"}});
    table.push_back({"trn resave", "IN OUT [--8bit]", TrnResave, {}});
}
} // namespace ze2
