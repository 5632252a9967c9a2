// ze2 terrain height|export-displacement|import-displacement: the terrain model.
#include "Ze2.h"
#include "platform/MessageBoxService.h"

#include "codec/VellqTarga.h"
#include "core/StrUtils.h"
#include "terrain/OstTerrain.h"
#include "track/TrackEdits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ze2
{
// Reads the terrain file, then hands it to the ground model by moving the owning pointer; false
// after an error message when either the read or the model's take-over fails.
bool LoadTerrainModel(const std::string& fileName, TOstTerrain& ground)
{
    auto file = std::make_unique<THovTRNfile>();
    if (!LoadTerrainFile(fileName, *file))
        return false;
    if (const TResult taken = ground.LoadTerrain(std::move(file)); !taken)
    {
        Error("cannot use the terrain file " + fileName + ": " + taken.Text());
        return false;
    }
    return true;
}

namespace
{
// A point on the ground, and a section's column or row.
constexpr TNumberRule kCoordinate = NumberRule(-1000000, 1000000);
// Keeps section indices non-negative and below MaxSections; InGrid narrows them to the loaded
// terrain.
constexpr TNumberRule kSection = IntegerRule(0, THovTRNfile::MaxSections - 1);

// Only upper bounds are checked because kSection already rules out negatives; a 4 x 3 terrain
// accepts column 3, row 2 but refuses column 4.
bool InGrid(const TOstTerrain& ground, int sx, int sz)
{
    if (sx < ground.SectionsX() && sz < ground.SectionsY())
        return true;
    Error("no section at column " + std::to_string(sx) + ", row " + std::to_string(sz) +
          " (the terrain has " + std::to_string(ground.SectionsX()) + " x " +
          std::to_string(ground.SectionsY()) + ")");
    return false;
}

int TerrainHeight(const TArgs& args)
{
    // Parsed as double within plus or minus one million, then narrowed to float for GetHeight.
    double x, z;
    if (args.Positional.size() != 3 || !ParseWord("X", args.Positional[1], kCoordinate, x) ||
        !ParseWord("Z", args.Positional[2], kCoordinate, z))
        return ExitUsage;
    TOstTerrain ground;
    ground.Messages = args.Messages;
    if (!LoadTerrainModel(args.Positional[0], ground))
        return ExitFailed;
    char text[64];
    // The height is printed with four decimals.
    std::snprintf(text, sizeof text, "%.4f", double(ground.GetHeight(float(x), float(z))));
    Line({text});
    return ExitOk;
}

int ExportDisplacement(const TArgs& args)
{
    int sx, sz;
    if (args.Positional.size() != 4 || !ParseWord("SX", args.Positional[1], kSection, sx) ||
        !ParseWord("SZ", args.Positional[2], kSection, sz))
        return ExitUsage;
    TOstTerrain ground;
    ground.Messages = args.Messages;
    if (!LoadTerrainModel(args.Positional[0], ground) || !InGrid(ground, sx, sz))
        return ExitFailed;
    // The height map mode is set before the image is made, because it decides how
    // DisplacementMapImage fills it.
    ground.SetHeightMapMode(args.Has("--16bit"));
    // The row comes first, then the column, the reverse of the command line's SX SZ.
    const QImage image = ground.DisplacementMapImage(sz, sx);
    TVellqTarga tga;
    // A null image is reported as a write failure; the map is always written as a 24-bit targa.
    if (image.isNull() || !tga.SaveToFile(args.Positional[3], image, TVellqTarga::td24))
    {
        Error("cannot write " + args.Positional[3]);
        return ExitFailed;
    }
    return ExitOk;
}

int ImportDisplacement(const TArgs& args)
{
    int sx, sz;
    if (args.Positional.size() != 5 || !ParseWord("SX", args.Positional[1], kSection, sx) ||
        !ParseWord("SZ", args.Positional[2], kSection, sz))
        return ExitUsage;
    TOstTerrain ground;
    ground.Messages = args.Messages;
    if (!LoadTerrainModel(args.Positional[0], ground) || !InGrid(ground, sx, sz))
        return ExitFailed;
    TVellqTarga tga;
    QImage map;
    // The map is read with tmKeep as its reading mode.
    if (!tga.LoadFromFile(args.Positional[3], TVellqTarga::tmKeep, map))
    {
        Error(args.Positional[3] + ": " + tga.ErrorText());
        return ExitFailed;
    }
    // The same edit the editor makes; the model reports its own refusals in the message box
    // (stderr here).
    TTrackParts parts;
    // Only the terrain is filled in, so the edit works on this ground model and nothing else.
    parts.Terrain = &ground;
    // Row first again, as in the export; Apply's false result ends the command with no message of
    // its own.
    if (!TrackEdits::ImportDisplacementMap(sz, sx, map)->Apply(parts))
        return ExitFailed;
    // Saves the file the model took over at load, now holding the edit, with 8-bit heights when
    // --8bit is given.
    ground.File()->SaveToFile(args.Positional[4], args.Has("--8bit"));
    return ExitOk;
}
} // namespace

void AddTerrainCommands(TCommandTable& table)
{
    table.push_back({"terrain height", "FILE.trn|FILE.pak X Z", TerrainHeight, {}});
    // --16bit is a flag, so the value-taking list stays empty.
    table.push_back(
        {"terrain export-displacement", "FILE SX SZ OUT.tga [--16bit]", ExportDisplacement, {}});
    table.push_back({"terrain import-displacement",
                     "FILE SX SZ MAP.tga OUT.trn [--8bit]",
                     ImportDisplacement,
                     {}});
}
} // namespace ze2
