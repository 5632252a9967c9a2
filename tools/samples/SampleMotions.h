// The demo content's ride animations, made by the editor's own writers: the rider's nine turn
// motions with their list, and the quad's suspension animation (steering and wheel travel)
// in the program's defaults. Every file is the same bytes on every run.
#pragma once

#include <string>

namespace samples
{
// The rider motions list, in the program folder's "models/".
constexpr const char* RiderMotionsList = "ATV_RiderMotions.mcf";
// The suspension animation's block container, in "defaults/", and its block.
constexpr const char* SuspensionFile = "atv_turn_spring.kex";
constexpr const char* SuspensionBlock = "ATV_turn_spring";
// Frames of every sample animation; frame AnimationFrames / 2 - 1 is the upright
// (straight-ahead) pose, as the ride plays them.
constexpr int AnimationFrames = 9;

// Writes the motions list and the nine motions into programFolder + "models/", and the
// suspension animation into programFolder + "defaults/" (programFolder ends with a
// separator). False with the reason in error when a file cannot be written.
bool WriteSampleMotions(const std::string& programFolder, std::string& error);
} // namespace samples
