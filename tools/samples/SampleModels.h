// The demo content's models, materials, textures and skies, made by the editor's own
// writers: a hay bale, a tyre stack (stored with packed vertices), a banner whose cloth is
// alpha blended, and a start gate whose nodes g00 .. g05 make it a drop gate, each with its
// collision shape (".col" beside the ".dxg"); the ground's detail texture; two sky cubes. Every
// file is the same bytes on every run.
#pragma once

#include <string>
#include <vector>

namespace samples
{
// The models' file names, without folder.
constexpr const char* HayBale = "haybale.dxg";
constexpr const char* TyreStack = "tyrestack.dxg";
constexpr const char* Banner = "banner.dxg";
constexpr const char* StartGate = "startgate.dxg";
// The ground's detail texture, under the name a new track takes its detail texture from.
constexpr const char* DetailTexture = "Cus01_d.dxt";
// The skies as the scene names them, and their files.
constexpr const char* DaySky = "sky01.cub";
constexpr const char* DuskSky = "sky02.cub";

// Writes every model, collision shape, material, texture and sky file into folder. False with the
// reason in error when a file cannot be written.
bool WriteSampleModels(const std::string& folder, std::string& error);
} // namespace samples
