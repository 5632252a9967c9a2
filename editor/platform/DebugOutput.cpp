/*
 * Writes diagnostics to stderr, flushing after each line, and drops Debug lines unless
 * BRAKKENTIV_DEBUG is non-empty and not "0".
 */
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool DebugLinesShown()
{
    const char* value = std::getenv("BRAKKENTIV_DEBUG");
    return value && *value && std::strcmp(value, "0") != 0;
}

void DebugOutput(const std::string& text, TDebugLevel level)
{
    if (level == TDebugLevel::Debug && !DebugLinesShown())
        return;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}
