// ze2 track info|pack|new and ze2 samples: the track document without windows.
#include "Ze2.h"
#include "Ze2TrackSession.h"

#include "SampleTracks.h"
#include "platform/NewTrackDialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ze2
{
namespace
{
int TrackInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    TTrackSession session(args);
    return session.Open(args.Positional[0], true) == 0 ? ExitOk : ExitFailed;
}

int TrackPack(const TArgs& args)
{
    if (args.Positional.size() != 2)
        return ExitUsage;
    TTrackSession session(args);
    if (session.Open(args.Positional[0], false) != 0)
        return ExitFailed;
    return session.Pack(args.Positional[1]);
}

int TrackNew(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    TFixedNewTrackDialog dialog;
    float tiles = float(dialog.Settings.Tiles);
    if (!ParseNumber(args, "--tiles", tiles, false) ||
        !ParseNumber(args, "--max", dialog.Settings.MaxElevation, false) ||
        !ParseNumber(args, "--grid", dialog.Settings.GridStrength, false) ||
        !ParseNumber(args, "--base", dialog.Settings.BaseLevel, false))
        return ExitUsage;
    dialog.Settings.Tiles = int(tiles);
    if (tiles != std::trunc(tiles) || !dialog.Settings.InRange())
    {
        Error("out of range: --tiles 2 to 7, --max 1 to 2000, --grid 0.1 to 15, --base 0 to 127");
        return ExitUsage;
    }
    TTrackSession session(args, &dialog);
    const int result = session.Document->NewTrack();
    session.Log.LogLines.clear();
    if (result != 0)
    {
        Error("cannot make the new track");
        return ExitFailed;
    }
    return session.Pack(args.Positional[0]);
}

int Samples(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    std::string error;
    if (!samples::WriteSampleTracks(args.Positional[0], error))
    {
        Error(error);
        return ExitFailed;
    }
    return ExitOk;
}
} // namespace

void AddTrackCommands(TCommandTable& table)
{
    table.push_back({"track info", "FILE", TrackInfo, {}});
    table.push_back({"track pack", "IN OUT", TrackPack, {}});
    table.push_back({"track new",
                     "OUT [--tiles N] [--max M] [--grid S] [--base B]",
                     TrackNew,
                     {"--tiles", "--max", "--grid", "--base"}});
    table.push_back({"samples", "DIR", Samples, {}});
}
} // namespace ze2
