// ze2: the editor's work without a window. Each subcommand prints machine-readable lines
// (TAB-separated) on stdout and diagnostics on stderr, and exits 0 on success, 1 when the work
// failed and 2 on bad usage.
#pragma once

#include "Ze2Args.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class THovTRNfile;
class TOstTerrain;

namespace ze2
{
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

struct TCommand
{
    std::string Name;  // "pak list"
    std::string Usage; // "FILE"
    std::function<int(const TArgs&)> Run;
    std::vector<std::string> ValueFlags; // flags that take the next word as their value
};

using TCommandTable = std::vector<TCommand>;

// Prints one line of TAB-separated fields on stdout.
void Line(const std::vector<std::string>& fields);
// A number with that many decimals ("%.3f" by default), as the output lines write them.
std::string Fixed(double v, int decimals = 3);

// Each module adds its subcommands.
void AddRegistryCommands(TCommandTable& table);
void AddIniCommands(TCommandTable& table);
void AddPakCommands(TCommandTable& table);
void AddResourceCommands(TCommandTable& table);
void AddPhysicsCommands(TCommandTable& table);
void AddVehicleCommands(TCommandTable& table);
void AddRideCommands(TCommandTable& table);
void AddTerrainFileCommands(TCommandTable& table);
void AddTgaCommands(TCommandTable& table);
void AddTerrainCommands(TCommandTable& table);
void AddActivityCommands(TCommandTable& table);
void AddSceneCommands(TCommandTable& table);
void AddTrackCommands(TCommandTable& table);
void AddSplineCommands(TCommandTable& table);
void AddRenderCommands(TCommandTable& table);
void AddModelCommands(TCommandTable& table);
void AddSkyCommands(TCommandTable& table);
void AddCollisionCommands(TCommandTable& table);
void AddMotionCommands(TCommandTable& table);
void AddSoundCommands(TCommandTable& table);
void AddParticleCommands(TCommandTable& table);
void AddEsbCommands(TCommandTable& table);
void AddGameCommands(TCommandTable& table);

// The bytes of the first entry of a package whose name contains text; false after printing
// "no " + what + " in " + the package's name.
bool ReadFirstEntry(const std::string& pakName, const std::string& text, const std::string& what,
                    std::vector<uint8_t>& bytes, std::string& entryName);
// The bytes of fileName itself, or of the first entry of a ".pak" whose name contains text;
// name is the file's or the entry's name. False after printing why.
bool ReadFileOrFirstEntry(const std::string& fileName, const std::string& text,
                          const std::string& what, std::vector<uint8_t>& bytes, std::string& name);
// Loads a ".trn", or the first entry of a ".pak" whose name contains ".trn"; false after
// printing why it cannot be used.
bool LoadTerrainFile(const std::string& fileName, THovTRNfile& file);
// The same loaded into the terrain model; false after printing why.
bool LoadTerrainModel(const std::string& fileName, TOstTerrain& ground);
} // namespace ze2
