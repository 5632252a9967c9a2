// ze2 tdf info|resave: spline files.
#include "Ze2.h"
#include "platform/MessageBoxService.h"

#include "archive/KexIniFile.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "layout/OstSpline.h"

#include <cstdio>

namespace ze2
{
namespace
{
// Loads a ".tdf", or the first entry of a ".pak" whose name contains ".tdf". False after
// printing why when there is nothing to read; damaged tells whether the spline stopped short
// (it then keeps what came before the damage, as the editor does).
bool LoadSpline(const std::string& fileName, TOstSpline& spline, bool& damaged)
{
    std::vector<uint8_t> bytes;
    std::string name;
    if (!ReadFileOrFirstEntry(fileName, ".tdf", "spline file", bytes, name))
        return false;
    spline.FileName = ExtractFileName(name);
    const TResult read = spline.LoadFromMemory(bytes.data(), bytes.size());
    damaged = !read;
    if (damaged)
        Error(name + ": " + read.Text() + "; the spline keeps what came before it");
    return true;
}

int TdfInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    TOstSpline spline;
    spline.Messages = args.Messages;
    bool damaged = false;
    if (!LoadSpline(args.Positional[0], spline, damaged))
        return ExitFailed;
    char scale[64];
    std::snprintf(scale, sizeof scale, "%.6f", double(spline.Scale));
    Line({"scale", scale});
    Line({"sections", std::to_string(spline.SectionCount())});
    Line({"nodes", std::to_string(spline.NodeCount())});
    for (int k = 0; k < spline.SectionCount(); ++k)
    {
        const TSplineSection* s = spline.Section(k);
        const int count = s->FirstNode < 0 ? 0 : s->LastNode - s->FirstNode + 1;
        Line({"section", std::to_string(k), std::to_string(count)});
    }
    return damaged ? ExitFailed : ExitOk;
}

int TdfResave(const TArgs& args)
{
    // The scale is the grid spacing of the track's terrain.
    float scale = 0.0f;
    if (args.Positional.size() != 2 || !ParseNumber(args, "--scale", NumberRule(0.01, 1000), scale))
        return ExitUsage;
    TOstSpline spline;
    spline.Messages = args.Messages;
    bool damaged = false;
    if (!LoadSpline(args.Positional[0], spline, damaged))
        return ExitFailed;
    if (damaged && !args.Has("--force"))
    {
        Error("not written: the input is damaged (--force writes what could be read)");
        return ExitFailed;
    }
    // The model says in the message box (stderr here) why it cannot write.
    return spline.SaveToFile(args.Positional[1], scale) ? ExitOk : ExitFailed;
}
} // namespace

void AddSplineCommands(TCommandTable& table)
{
    table.push_back({"tdf info", "FILE.tdf|FILE.pak", TdfInfo, {}});
    table.push_back({"tdf resave", "IN OUT [--scale S] [--force]", TdfResave, {"--scale"}});
}
} // namespace ze2
