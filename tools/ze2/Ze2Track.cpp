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
// Opens the track with info on, which prints the load log and a "result" line; the exit code
// follows the open result.
int TrackInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    TTrackSession session(args);
    return session.Open(args.Positional[0], true) == 0 ? ExitOk : ExitFailed;
}

// Opens the track quietly and repacks it; Pack already returns an exit code.
int TrackPack(const TArgs& args)
{
    if (args.Positional.size() != 2)
        return ExitUsage;
    TTrackSession session(args);
    if (session.Open(args.Positional[0], false) != 0)
        return ExitFailed;
    return session.Pack(args.Positional[1]);
}

// Makes a new track from the command-line settings and packs it to OUT.
int TrackNew(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    // The ranges of the new track dialog's boxes (TNewTrackSettings).
    TFixedNewTrackDialog dialog;
    TNewTrackSettings& s = dialog.Settings;
    // The first option out of range stops the parsing; InRange then checks the settings together
    // after each field passed its own range.
    if (!ParseNumber(args, "--tiles", IntegerRule(2, 7), s.Tiles) ||
        !ParseNumber(args, "--max", NumberRule(1, 2000), s.MaxElevation) ||
        !ParseNumber(args, "--grid", NumberRule(0.1, 15), s.GridStrength) ||
        !ParseNumber(args, "--base", NumberRule(0, 127), s.BaseLevel) || !s.InRange())
        return ExitUsage;
    // The dialog goes into the services so the document's NewTrack takes these settings rather
    // than asking for them.
    TTrackSession session(args, &dialog);
    const int result = session.Document->NewTrack();
    // The log of making the track is dropped so only the pack's log is printed.
    session.Log.LogLines.clear();
    if (result != 0)
    {
        Error("cannot make the new track");
        return ExitFailed;
    }
    return session.Pack(args.Positional[0]);
}

// Writes the sample tracks into DIR, printing the error text it reports on failure.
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
    // Every option of "track new" takes a value, so all four are listed.
    table.push_back({"track new",
                     "OUT [--tiles N] [--max M] [--grid S] [--base B]",
                     TrackNew,
                     {"--tiles", "--max", "--grid", "--base"}});
    table.push_back({"samples", "DIR", Samples, {}});
}
} // namespace ze2
