// The track document as ze2 runs it: the services the main window would make, a log that
// keeps every line, and the document over them.
#pragma once

#include "Ze2.h"

#include "archive/KexResManager.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include <cstdio>
#include <memory>
#include <string>

namespace ze2
{
class TTrackSession
{
public:
    // The services as the window makes them, with ze2's console message box and, for a new
    // track, the settings given on the command line.
    explicit TTrackSession(const TArgs& args, TNewTrackDialog* newTrackDialog = nullptr)
        : Services(Setup(args, newTrackDialog)),
          Res((Services.CreateManagers(), *Services.Resources())), Log(*Services.Log())
    {
        Log.SetLogMask(0xFFFFFFFFu);
        Document = std::make_unique<THOVTrackType>(Services);
        Document->FindGame();
        Document->Initialise(nullptr, nullptr);
    }
    ~TTrackSession()
    {
        Document->Finalise();
        Document.reset();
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

    TOstTerrain& Ground() { return *Document->Terrain(); }

    TServices Services;
    TKexResManager& Res;
    TKexLog& Log;
    std::unique_ptr<THOVTrackType> Document;

private:
    static TServiceSetup Setup(const TArgs& args, TNewTrackDialog* newTrackDialog)
    {
        TServiceSetup setup;
        setup.Sound = false; // nothing is played here
        setup.MsgBox = args.Messages;
        setup.NewTrackDialog = newTrackDialog;
        return setup;
    }
};
} // namespace ze2
