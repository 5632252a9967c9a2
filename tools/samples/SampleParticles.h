// The demo content's particle effects: an atlas of dust puffs and grass blades, its
// material, the definition naming the "Dust 1" and "GrassSpray" groups, and the tyre
// emitter files that size them. Every file is the same bytes on every run.
#pragma once

#include <string>

namespace samples
{
// The definition's name without extension, as a scene names it.
constexpr const char* ParticleEffects = "kexparticles";
// The emitter file of the dust, as an environment file's emitter names it.
constexpr const char* DustEmitter = "ATVtireDust.emt";
// The grass spray's emitter file.
constexpr const char* GrassEmitter = "ATVtireGrassSpray.emt";

// Writes the atlas, material, definition and emitter files into folder (ending with a
// separator). False with the reason in error when a file cannot be written.
bool WriteSampleParticles(const std::string& folder, std::string& error);
} // namespace samples
