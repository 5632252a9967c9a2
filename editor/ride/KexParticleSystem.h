// The particle system of the track's effects and the vehicle's tyres: the effects of a
// particle definition (".prt": one texture atlas cut into frames, and named groups of
// frames), up to 255 live particles that rise, grow, fade and expire, and the two previews.
//
// The system keeps the particles; the rendering layer draws them (each one quad of its
// effect's billboard, facing the camera) and the environment's emitters.
#pragma once

#include "core/MatrixMaths.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class TKexBillboard;
class TKexGfxManager;
class TKexIniFile;
class TKexLog;
class TKexResManager;
class TStream;

// What a particle definition says, before any of it is loaded.
struct TParticleDefinition
{
    struct TFrame
    {
        int Left = 0, Top = 0, Right = 1, Bottom = 1; // in the atlas's pixels
    };
    struct TGroup
    {
        std::string Name;
        int FirstFrame = 0, LastFrame = 0;
    };
    std::string TextureMap;
    std::vector<TFrame> Frames;
    std::vector<TGroup> Groups;
};

// Reads the definition's sections; false (a definition of no use) when it names no texture,
// or has no groups or no frames. Counts beyond MaxFrames or MaxGroups are refused.
bool ReadParticleDefinition(const TKexIniFile& file, TParticleDefinition& definition);

struct TParticleEffect
{
    enum : uint32_t
    {
        FlagMove = 1,
        FlagGrow = 2,
        FlagAccelerate = 4,
        FlagChangeGrowth = 8,
        FlagFade = 16,
        FlagExpire = 32,
    };
    uint32_t Flags = FlagMove | FlagGrow | FlagChangeGrowth | FlagFade | FlagExpire;
    TVector3f InitialSize{0, 0, 0};
    TVector3f Growth{2.5f, 2.5f, 2.5f};
    TVector3f InitialVelocity{0, 0.4f, 0};
    float Lifetime = 2.9f;
    float Fade = 0.4f;
    TVector3f Acceleration{0, 0, 0};
    TVector3f GrowthChange{-0.125f, -0.125f, -0.125f};
    std::shared_ptr<TKexBillboard> Billboard; // shared by the effects of one definition
    int FirstFrame = 0;
    int FrameCount = 1;

    // The frame after frame: ((frame + 1) mod count) + first.
    int NextFrame(int frame) const;
};

struct TParticle
{
    const TParticleEffect* Effect = nullptr;
    TVector3f Position{0, 0, 0};
    TVector3f Size{0, 0, 0};
    TVector3f Velocity{0, 0, 0};
    TVector3f Growth{0, 0, 0};
    float Alpha = 0.0f;
    float Age = 0.0f;
    int Frame = 0;
};

class TKexParticleSystem
{
public:
    static constexpr int MaxParticles = 255;
    static constexpr int MaxFrames = 4096;
    static constexpr int MaxGroups = 256;

    TKexParticleSystem();
    ~TKexParticleSystem();
    TKexParticleSystem(const TKexParticleSystem&) = delete;
    TKexParticleSystem& operator=(const TKexParticleSystem&) = delete;

    // Where definitions, emitter files and the atlas's material are read from; set by the
    // owner. Without graphics no billboard (and so no effect) can be made.
    TKexResManager* Resources = nullptr;
    TKexGfxManager* Graphics = nullptr;
    TKexLog* Log = nullptr;

    // The definition name (its extension made ".prt") through the resources. A file that
    // cannot be opened changes nothing and counts as loaded (true).
    bool LoadEffects(const std::string& name, bool append);
    // Reads a definition: true when it gave effects (see the algorithm in the .cpp).
    bool ReadEffects(TStream& stream, bool append);
    // Frees every effect (and the particles of them).
    void ClearEffects();

    int EffectCount() const { return int(FEffects.size()); }
    const std::string& EffectName(int index) const;
    const TParticleEffect* Effect(int index) const;
    // Without regard to case; -1 when absent.
    int IndexOfEffect(const std::string& name) const;
    std::vector<std::string> EffectNames() const;

    // A new particle of the named effect at position, the newest at index 0; the oldest goes
    // when 255 are live. An effect that is not loaded emits nothing.
    void EmitParticle(const std::string& effectName, const TVector3f& position);
    // Ages every particle by dt: moves, grows, fades, expires, and steps its frame.
    void UpdateParticles(float dt);
    int ParticleCount() const { return FCount; }
    // A copy of particle i; all zero out of range.
    TParticle GetParticle(int i) const;
    void ClearParticles() { FCount = 0; }

    // The two previews' effect indices and frame counters (-1 until a definition was read).
    int DustPreview = -1, DustPreviewFrame = -1;
    int GrassPreview = -1, GrassPreviewFrame = -1;

    // The emitter file of an effect name (compared with letter case); empty when none.
    static std::string EmitterFileOf(const std::string& effectName);

private:
    void RemoveAt(int i);

    std::vector<std::pair<std::string, std::unique_ptr<TParticleEffect>>> FEffects;
    std::array<TParticle, MaxParticles + 1> FParticles{};
    int FCount = 0;
};
