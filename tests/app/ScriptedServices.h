// What the window tests build their document over: the program's services with a scripted
// message box and dialogs in place of the author, and copies of the program's sample tracks.
#pragma once

#include "core/Paths.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "track/Services.h"

#include "TestUtil.h"

#include <filesystem>
#include <string>

inline TServiceSetup ScriptedServiceSetup(TScriptedMsgBox& box, TScriptedFileDialogs& files)
{
    TServiceSetup setup;
    setup.MsgBox = &box;
    setup.Dialogs = &files;
    return setup;
}

// A copy of the program folder's sample track of that name in dir; empty when the build has
// no such sample.
inline std::string CopySampleTrack(TTempDir& dir, const std::string& name)
{
    const std::string sample = ProgramFolder() + "tracks/" + name;
    if (!FileExists(sample))
        return {};
    const std::string copy = dir.MakeDir("work") + "/" + name;
    std::filesystem::copy_file(sample, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}
