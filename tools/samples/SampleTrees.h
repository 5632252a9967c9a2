// The demo content's trees: a conifer and a broadleaf model with alpha-tested foliage and a
// bark trunk, their leaf and bark textures, a billboard atlas holding both trees' side views
// with its material, and the eco-system file that defines the two trees for a track. Every
// file is the same bytes on every run.
#pragma once

#include "scene/HovEsbFile.h"

#include <string>

namespace samples
{
// The eco-system file, as a scene names it.
constexpr const char* EcoSystemFile = "NatForest.esb";
// The tree models, without folder: the conifer is about 28 units tall, the broadleaf 22,
// both standing on y = 0 round the y axis.
constexpr const char* EcoConifer = "EcoConifer.dxg";
constexpr const char* EcoBroadleaf = "EcoBroadleaf.dxg";
// The billboard atlas the definitions name; its material is the same name with ".dxm". The
// conifer's side view fills the left half, the broadleaf's the right half.
constexpr const char* EcoBillboards = "EcoBillboards.dxt";

// The texture rectangle (u0, v0, u1, v1) of each tree's cell in the atlas.
constexpr float ConiferBillboard[4] = {0.0f, 0.0f, 0.5f, 1.0f};
constexpr float BroadleafBillboard[4] = {0.5f, 0.0f, 1.0f, 1.0f};

// The definition of the sample conifer (kind 0) or broadleaf (any other kind) as the
// eco-system file holds it: the model, the billboard atlas and its cell, the size ranges.
TTreeDef SampleTreeDef(int kind);

// Writes the models, materials, textures and the eco-system file into folder (the program
// folder's models folder). False with the reason in error when a file cannot be written.
bool WriteSampleTrees(const std::string& folder, std::string& error);
} // namespace samples
