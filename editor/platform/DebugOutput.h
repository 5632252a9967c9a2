#pragma once

#include <string>

// Diagnostics for developers, never shown to the user. Warnings and errors (device and
// physics faults) go to stderr. Debug lines (what the device and the physics report as they
// go about their work) are left out unless the environment variable BRAKKENTIV_DEBUG is set
// to something other than "0".
enum class TDebugLevel
{
    Debug,
    Warning,
    Error,
};
void DebugOutput(const std::string& text, TDebugLevel level = TDebugLevel::Warning);
// True when debug lines are written.
bool DebugLinesShown();
