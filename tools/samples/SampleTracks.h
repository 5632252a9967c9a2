// The demo content's sample tracks, made by the editor's own code: a new track from the new
// track settings, shaped by displacement maps, packed like any other track. The files are the
// same bytes on every run.
#pragma once

#include <string>

class THOVTrackType;

namespace samples
{
// The time every sample is stamped with (activity list stamps).
constexpr const char* FixedTime = "2026-01-01T12:00:00";

// Writes programFolder/tracks/kexTestNat.pak and kexTestSX.pak. False with the reason in
// error when a track cannot be made or written.
bool WriteSampleTracks(const std::string& programFolder, std::string& error);

// The natural track (rolling hills over 2 x 2 sections) and the stadium track (a flat floor
// with rows of jumps) as the document's open track, ready to pack. False when the new
// track cannot be made.
bool MakeNaturalTrack(THOVTrackType& document);
bool MakeStadiumTrack(THOVTrackType& document);
} // namespace samples
