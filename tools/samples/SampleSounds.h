// The demo content's engine sounds: "Idle", "LowTorque" and "Rev", one-second loops that
// sound like a single-cylinder engine when their pitch follows the revs. Every file is the
// same bytes on every run.
#pragma once

#include <string>

namespace samples
{
// Writes Idle.wav, LowTorque.wav and Rev.wav into programFolder + "models/" (programFolder
// ends with a separator). False with the reason in error when a file cannot be written.
bool WriteSampleSounds(const std::string& programFolder, std::string& error);
} // namespace samples
