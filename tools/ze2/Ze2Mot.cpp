// ze2 mot info: the game's MOT motions.
#include "Ze2.h"

#include "ride/MotFile.h"

namespace ze2
{
namespace
{
int MotInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    std::vector<uint8_t> bytes;
    std::string name;
    if (!ReadFileOrFirstEntry(args.Positional[0], ".mot", "MOT motion", bytes, name))
        return ExitFailed;
    TMOTfile mot;
    // Any failed load ends the command, and nothing of a partial read is printed.
    const TResult read = mot.LoadFromBuffer(bytes.data(), bytes.size());
    if (!read)
    {
        Error(name + " is not a MOT motion: " + read.Text());
        return ExitFailed;
    }
    Line({"version", std::to_string(mot.Version)});
    Line({"bones", std::to_string(mot.BoneCount)});
    // The bones line shows BoneCount, while these lines walk BoneNames, so the two are printed
    // independently.
    for (size_t b = 0; b < mot.BoneNames.size(); ++b)
        Line({"bone", std::to_string(b), mot.BoneNames[b]});
    Line({"frames", std::to_string(mot.FrameCount)});
    Line({"duration", Fixed(mot.Duration)});
    return ExitOk;
}
} // namespace

void AddMotionCommands(TCommandTable& table)
{
    table.push_back({"mot info", "FILE.mot|FILE.pak", MotInfo, {}});
}
} // namespace ze2
