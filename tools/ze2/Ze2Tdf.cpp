// ze2 tdf info|resave|minimap: spline files and the race mini-map.
#include "Ze2.h"
#include "Ze2TrackSession.h"
#include "platform/MessageBoxService.h"

#include "archive/KexIniFile.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "layout/OstSpline.h"
#include "track/RaceMiniMap.h"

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
    // Only the file-name part of the read name is kept, set before loading.
    spline.FileName = ExtractFileName(name);
    const TResult read = spline.LoadFromMemory(bytes.data(), bytes.size());
    // A damaged read still returns true, so callers work on the partial spline and decide
    // themselves whether that is a failure.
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
    // The scale is printed with six decimals, for example 0.5 as "0.500000".
    char scale[64];
    std::snprintf(scale, sizeof scale, "%.6f", double(spline.Scale));
    Line({"scale", scale});
    Line({"sections", std::to_string(spline.SectionCount())});
    Line({"nodes", std::to_string(spline.NodeCount())});
    for (int k = 0; k < spline.SectionCount(); ++k)
    {
        const TSplineSection* s = spline.Section(k);
        // A section with a negative FirstNode counts no nodes; otherwise the range is inclusive,
        // so FirstNode 4 and LastNode 9 give 6.
        const int count = s->FirstNode < 0 ? 0 : s->LastNode - s->FirstNode + 1;
        Line({"section", std::to_string(k), std::to_string(count)});
    }
    // A damaged spline still has everything it kept printed, but the exit code reports the
    // failure.
    return damaged ? ExitFailed : ExitOk;
}

int TdfResave(const TArgs& args)
{
    // The scale is the grid spacing of the track's terrain.
    float scale = 0.0f;
    // --scale must lie between 0.01 and 1000; a value outside that range, or a wrong count of
    // paths, is a usage error.
    if (args.Positional.size() != 2 || !ParseNumber(args, "--scale", NumberRule(0.01, 1000), scale))
        return ExitUsage;
    TOstSpline spline;
    spline.Messages = args.Messages;
    bool damaged = false;
    if (!LoadSpline(args.Positional[0], spline, damaged))
        return ExitFailed;
    // Without --force, a damaged input is never written, so a cut-short spline cannot silently
    // replace a whole one.
    if (damaged && !args.Has("--force"))
    {
        Error("not written: the input is damaged (--force writes what could be read)");
        return ExitFailed;
    }
    // The model says in the message box (stderr here) why it cannot write.
    return spline.SaveToFile(args.Positional[1], scale) ? ExitOk : ExitFailed;
}

// Opens the track, optionally switches to the spline named by --spline, and writes the race
// mini-map of the track's current spline as a PNG of the chosen size.
int TdfMinimap(const TArgs& args)
{
    int size = 128;
    if (args.Positional.size() != 2 || !ParseNumber(args, "--size", IntegerRule(128, 256), size))
        return ExitUsage;
    // IntegerRule admits every integer from 128 to 256; this narrows it to the two sizes, so
    // --size 200 passes the rule but is refused here.
    if (size != 128 && size != 256)
    {
        Error("--size: expected 128 or 256, got " + std::to_string(size));
        return ExitUsage;
    }
    TTrackSession session(args);
    // Opened without info, so the load log is not printed.
    if (session.Open(args.Positional[0], false) != 0)
        return ExitFailed;
    THOVTrackType& track = *session.Document;
    if (const auto wanted = args.Find("--spline"))
    {
        // The option is reduced to a bare name without folder or extension, so "maps/Main.tdf"
        // looks for "Main"; the match ignores case and the last matching entry wins.
        const std::string name = ChangeFileExt(ExtractFileName(*wanted), "");
        int index = -1;
        for (size_t i = 0; i < track.SplineNames.size(); ++i)
            if (SameText(track.SplineNames[i], name))
                index = int(i);
        // An unknown name and a spline that fails to load give the same message.
        if (index < 0 || track.LoadSelectedSpline(index) != 0)
        {
            Error("the track has no spline called " + *wanted);
            return ExitFailed;
        }
    }
    // Without --spline this is whichever spline the opened track made current.
    if (!track.Spline())
    {
        Error("the track has no spline");
        return ExitFailed;
    }
    raceminimap::TMiniMap map;
    std::string error;
    if (!raceminimap::Generate(*track.Spline(), size, map, error))
    {
        Error(error);
        return ExitFailed;
    }
    if (!map.Picture.save(QString::fromStdString(args.Positional[1]), "PNG"))
    {
        Error("cannot write " + args.Positional[1]);
        return ExitFailed;
    }
    // On success prints the output path with the picture's width and height.
    Line({args.Positional[1], std::to_string(map.Picture.width()),
          std::to_string(map.Picture.height())});
    return ExitOk;
}
} // namespace

void AddSplineCommands(TCommandTable& table)
{
    table.push_back({"tdf info", "FILE.tdf|FILE.pak", TdfInfo, {}});
    // Only value-taking options are listed; the flag --force is absent from the list.
    table.push_back({"tdf resave", "IN OUT [--scale S] [--force]", TdfResave, {"--scale"}});
    table.push_back({"tdf minimap",
                     "TRACK.pak OUT.png [--size 128|256] [--spline NAME]",
                     TdfMinimap,
                     {"--size", "--spline"}});
}
} // namespace ze2
