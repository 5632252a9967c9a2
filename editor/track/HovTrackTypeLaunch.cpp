// Testing the track in the game: the game's program started on the package, the editor kept
// responsive while it runs, and a report when it did not end cleanly.
#include "track/HovTrackType.h"

#include "archive/HovFolder.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "platform/MessageBoxService.h"
#include "platform/Process.h"
#include "platform/WukOptions.h"
#include "track/Services.h"

#include <QCoreApplication>

#include <cstdio>

std::vector<std::string> THOVTrackType::GameCommandLine() const
{
    // The launcher's words first (on Linux the game runs through one, e.g. a compatibility
    // layer), then the program file and the track's name. No shell sees these words, so
    // blanks and any letters in the name arrive as they are.
    std::vector<std::string> argv =
        SplitCommandLine(FServices.Options().ReadStringDef(GameLauncherKey, GameSection, ""));
    argv.push_back(GamePath + GameProgram);
    argv.push_back(FPackage ? ChangeFileExt(ExtractFileName(FPackage->FileName()), "") : "");
    return argv;
}

std::string THOVTrackType::GameExitText(uint32_t code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X", code);
    return std::string("Hov didn't close properly, error[0x") + hex + "]:" + std::to_string(code);
}

bool THOVTrackType::LaunchGame()
{
    if (GamePath.empty() || !FPackage)
        return false;
    if (IsModified() &&
        MsgBox().ShowMessageBox("The track has been modified, do you want to save it before "
                                "testing?",
                                "Test Track", false, true))
        PackTrack("");
    LastGameExitCode = -1;
    const int pid = StartProcess(GameCommandLine(), GamePath);
    if (pid < 0)
        return false;
    // The editor goes on drawing and answering while the game runs.
    const int code = WaitForProcess(
        pid,
        [](void*)
        {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
        },
        nullptr);
    LastGameExitCode = code;
    if (code != 1)
        MsgBox().ShowMessageBox(GameExitText(uint32_t(code)), "Hov Error", false, false);
    return true;
}
