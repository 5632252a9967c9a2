// ze2 track info|pack|new and ze2 samples: the track document without windows.
#include "Ze2.h"

#include "SampleTracks.h"
#include "archive/KexGraphicsManager.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResourceManager.h"
#include "platform/KexLog.h"
#include "platform/NewTrackDialog.h"
#include "terrain/OstTrn.h"
#include "track/HOVTrackType.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ze2
{
namespace
{
// The shared managers the main window would make, a log that keeps every line, and the
// document over them.
class TTrackSession
{
public:
    TTrackSession()
    {
        Publish(&Res);
        Publish(&Gfx);
        Publish(&Objects);
        Publish(&Ground);
        Log.SetLogMask(0xFFFFFFFFu);
        Publish(&Log);
        Document = std::make_unique<THOVTrackType>();
        Document->FindGame();
        Document->Initialise(nullptr, nullptr);
    }
    ~TTrackSession()
    {
        Document->Finalise();
        Document.reset();
        Publish<TKexLog>(nullptr);
        Publish<TOstTerrain>(nullptr);
        Publish<TKexObjectManager>(nullptr);
        Publish<TKexGfxManager>(nullptr);
        Publish<TKexResManager>(nullptr);
    }
    TTrackSession(const TTrackSession&) = delete;
    TTrackSession& operator=(const TTrackSession&) = delete;

    // Prints the log's lines and empties it.
    void PrintLog()
    {
        for (const std::string& line : Log.LogLines)
            std::printf("%s\n", line.c_str());
        Log.LogLines.clear();
    }

    // Opens the track; with info, prints its load log and the result line. A failure
    // prints the load error on stderr.
    int Open(const std::string& fileName, bool info)
    {
        const int result = Document->OpenTrack(fileName);
        if (info)
        {
            PrintLog();
            Line({"result", std::to_string(result)});
        }
        Log.LogLines.clear();
        if (result != 0)
        {
            std::string text;
            Document->GetErrorText(result, text);
            std::fprintf(stderr, "There was a problem loading the track.\n%s\n", text.c_str());
        }
        return result;
    }

    int Pack(const std::string& fileName)
    {
        Log.LogLines.clear();
        const int result = Document->PackTrack(fileName);
        PrintLog();
        return result == 0 ? ExitOk : ExitFailed;
    }

    TKexResManager Res;
    TKexGfxManager Gfx;
    TKexObjectManager Objects;
    TOstTerrain Ground;
    TKexLog Log;
    std::unique_ptr<THOVTrackType> Document;
};

int TrackInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    TTrackSession session;
    return session.Open(args.Positional[0], true) == 0 ? ExitOk : ExitFailed;
}

int TrackPack(const TArgs& args)
{
    if (args.Positional.size() != 2)
        return ExitUsage;
    TTrackSession session;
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
    TTrackSession session;
    Publish<TNewTrackDialog>(&dialog);
    const int result = session.Document->NewTrack();
    Publish<TNewTrackDialog>(nullptr);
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
