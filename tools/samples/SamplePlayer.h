// The test ride's vehicle and rider as demo content, made by the editor's own writers: a quad
// bike whose wheel nodes carry the wheels' half sizes, its handlebars as a sub-assembly, a
// skinned rider sitting on it, the sub-assembly lists and model descriptions that name them
// (with a material substitution each), and the speed dial's face and needle. Every file is
// the same bytes on every run.
#pragma once

#include <string>

namespace samples
{
// The vehicle: its sub-assembly list names the description, whose model file is the body.
constexpr const char* QuadList = "ATV_Quad.slt";
constexpr const char* QuadDescription = "ATV_Quad.mcf";
constexpr const char* QuadBody = "ATV_Quad_body.dxg";
constexpr const char* QuadBars = "ATV_Quad_bars.dxg";
// The rider: the list names "Rider.mcf", found with the prefix "m".
constexpr const char* RiderList = "ATV_Rider.slt";
constexpr const char* RiderDescription = "mRider.mcf";
constexpr const char* RiderBody = "ATV_Rider_body.dxg";
// The speed dial.
constexpr const char* SpeedoFace = "SpeedoFace.dxt";
constexpr const char* SpeedoNeedle = "speedometer_needle.dxt";

// Writes the vehicle, the rider, their lists, descriptions, materials and textures, and the
// dial's textures into programFolder/models/. False with the reason in error when a file
// cannot be written.
bool WriteSamplePlayer(const std::string& programFolder, std::string& error);
} // namespace samples
