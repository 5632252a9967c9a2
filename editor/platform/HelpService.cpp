/*
 * Maps a help page name to its .htm file in the help folder.
 */
#include "platform/HelpService.h"

#include "core/Paths.h"

std::string HelpPageFile(const std::string& page)
{
    return ProgramFolder() + "help/" + (page.empty() ? std::string("index") : page) + ".htm";
}
