/*
 * Reads a .prt particle definition (texture atlas, frame rectangles, named groups), builds one
 * billboard of the frames shared by all its effects, and makes an effect of each group listed in
 * the emitter table, sized from that group's emitter file. Live particles sit in a fixed array,
 * newest first: EmitParticle shifts them right and writes index 0, dropping the oldest when the
 * array is full, and UpdateParticles ages, expires, moves, grows, fades and steps the frame of
 * each one. Particles point at their effect, so clearing the effects also drops every live
 * particle.
 */
#include "ride/KexParticleSystem.h"

#include "archive/KexGfxManager.h"
#include "archive/KexIniFile.h"
#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "model/DXMmaterial.h"
#include "model/KexCustomModel.h"
#include "platform/KexLog.h"

#include <algorithm>
#include <cmath>

namespace
{
// The effects the game's tyres throw up, each with the emitter file that sizes it.
struct TEmitterName
{
    const char* Effect;
    const char* File;
};
// Matched by exact case: a group not listed here gets no emitter file, and ReadEffects skips it.
constexpr TEmitterName EmitterTable[] = {
    {"Chunks 1", "ATVtirechunks.emt"},
    {"Chunks 2", "ATVtirechunks.emt"},
    {"Dirt 1", "ATVtireDirtspray.emt"},
    {"Dust 1", "ATVtireDust.emt"},
    {"WaterMist", "ATVtireWaterRoost.emt"},
    {"WaterSpray", "ATVtireWaterSpray.emt"},
    // The grass spray has a preview of its own in the view, so it needs an emitter file too.
    {"GrassSpray", "ATVtireGrassSpray.emt"},
};

// Returns a + b x t, one Euler step when t is the time step.
TVector3f Add(const TVector3f& a, const TVector3f& b, float t)
{
    return {a.x + b.x * t, a.y + b.y * t, a.z + b.z * t};
}
} // namespace

bool ReadParticleDefinition(const TKexIniFile& file, TParticleDefinition& definition)
{
    // Reset so a rejected file leaves an empty definition.
    definition = {};
    definition.TextureMap = Trim(file.ReadString("General Info", "TextureMap"));
    const int groups = file.ReadIntegerDef("General Info", "NumGroups", 0);
    const int frames = file.ReadIntegerDef("General Info", "NumFrames", 0);
    // A missing atlas name, or a count outside 1 to the system's maximum, rejects the file.
    if (definition.TextureMap.empty() || groups <= 0 || frames <= 0 ||
        groups > TKexParticleSystem::MaxGroups || frames > TKexParticleSystem::MaxFrames)
        return false;
    for (int i = 0; i < frames; ++i)
    {
        const std::string section = "Frame" + std::to_string(i);
        // A missing Frame section gives the rectangle 0, 0, 1, 1.
        definition.Frames.push_back({file.ReadIntegerDef(section, "uvleft", 0),
                                     file.ReadIntegerDef(section, "uvtop", 0),
                                     file.ReadIntegerDef(section, "uvright", 1),
                                     file.ReadIntegerDef(section, "uvbottom", 1)});
    }
    for (int g = 0; g < groups; ++g)
    {
        const std::string section = "Group" + std::to_string(g);
        definition.Groups.push_back({StripQuotes(Trim(file.ReadString(section, "Name"))),
                                     file.ReadIntegerDef(section, "FirstFrame", 0),
                                     file.ReadIntegerDef(section, "LastFrame", 0)});
    }
    return true;
}

int TParticleEffect::NextFrame(int frame) const
{
    // The count is at least 1 so the modulo never divides by zero; with FirstFrame 0 and three
    // frames, frame 2 wraps to 0.
    const int count = std::max(FrameCount, 1);
    // Computed wide: a damaged definition's frames cannot overflow.
    const int64_t next = (int64_t(frame) + 1) % count;
    return int(std::clamp<int64_t>(next + FirstFrame, INT32_MIN, INT32_MAX));
}

TKexParticleSystem::TKexParticleSystem() = default;
TKexParticleSystem::~TKexParticleSystem() = default;

std::string TKexParticleSystem::EmitterFileOf(const std::string& effectName)
{
    for (const TEmitterName& e : EmitterTable)
        if (effectName == e.Effect)
            return e.File;
    return {};
}

bool TKexParticleSystem::LoadEffects(const std::string& name, bool append)
{
    std::unique_ptr<TMemoryStream> stream;
    // The name's extension becomes .prt. A missing manager or file, and a failed read below, still
    // return true.
    if (!Resources || Resources->OpenFile(ChangeFileExt(Trim(name), ".prt"), stream, true) != 0 ||
        !stream)
        return true;
    stream->SetPosition(0);
    ReadEffects(*stream, append);
    return true;
}

bool TKexParticleSystem::ReadEffects(TStream& stream, bool append)
{
    TKexIniFile file;
    file.LoadFromStream(stream);
    // Reset before parsing, so a failed read leaves no preview; the preview frames stay -1 even
    // after a good read.
    DustPreview = DustPreviewFrame = GrassPreview = GrassPreviewFrame = -1;
    TParticleDefinition definition;
    if (!ReadParticleDefinition(file, definition))
        return false;
    // Cleared after the definition parses but before the material loads, so a material or
    // billboard failure leaves no effects when not appending.
    if (!append)
        ClearEffects();

    // One quad a frame, a unit wide and tall standing on its base point, cut from the atlas.
    auto material =
        std::make_unique<TDXMmaterial>(ChangeFileExt(definition.TextureMap, ".dxm"), Graphics, Log);
    if (!Resources || !Graphics || !material->Load(*Resources))
    {
        if (Log)
            Log->Log("Particles: the material " + material->Name() + " could not be loaded",
                     TKexLog::lfTextures);
        return false;
    }
    const TShaderPass* pass = material->Pass(0);
    // Taken from the first pass's texture; without one the divisor is 1 and pixel values pass
    // through unchanged.
    const int atlasWidth = pass && pass->Texture ? pass->Texture->Width : 0;
    const int atlasHeight = pass && pass->Texture ? pass->Texture->Height : 0;
    std::vector<TBillboardQuad> quads;
    for (const TParticleDefinition::TFrame& f : definition.Frames)
    {
        TBillboardQuad q;
        // The frame's rectangle in the atlas's pixels, as texture coordinates.
        const float w = atlasWidth > 0 ? float(atlasWidth) : 1.0f;
        const float h = atlasHeight > 0 ? float(atlasHeight) : 1.0f;
        // A 256-wide atlas and a left edge of 64 give U0 = 0.25.
        q.U0 = float(f.Left) / w;
        q.V0 = float(f.Top) / h;
        q.U1 = float(f.Right) / w;
        q.V1 = float(f.Bottom) / h;
        quads.push_back(q);
    }
    // Shared by every effect of this file.
    auto billboard = std::make_shared<TKexBillboard>();
    std::string error;
    if (!billboard->Build(std::move(material), quads, error))
    {
        if (Log)
            Log->Log("Particles: " + error, TKexLog::lfTextures);
        return false;
    }

    for (const TParticleDefinition::TGroup& g : definition.Groups)
    {
        // When appending, a name already loaded (in any case) keeps its earlier effect.
        if (g.Name.empty() || IndexOfEffect(g.Name) >= 0)
            continue;
        const std::string emitterName = EmitterFileOf(g.Name);
        std::unique_ptr<TMemoryStream> emitterStream;
        TKexIniFile emitter;
        if (emitterName.empty() || Resources->OpenFile(emitterName, emitterStream, false) != 0 ||
            !emitterStream || !emitter.LoadFromStream(*emitterStream))
            continue;
        // An unreadable or non-finite size falls back to 0.
        float s = 0.0f;
        if (!IniTextToFloat(Trim(emitter.ReadString("General Info", "MinimumInitialSize")), s) ||
            !std::isfinite(s))
            s = 0.0f;
        auto effect = std::make_unique<TParticleEffect>();
        effect->InitialSize = {s, s, s};
        effect->Billboard = billboard;
        effect->FirstFrame = g.FirstFrame;
        // FirstFrame 2 and LastFrame 5 give 4 frames; a LastFrame before FirstFrame gives 1; the
        // count never exceeds MaxFrames.
        effect->FrameCount = std::max(
            1, int(std::clamp<int64_t>(int64_t(g.LastFrame) - g.FirstFrame + 1, 1, MaxFrames)));
        FEffects.emplace_back(g.Name, std::move(effect));
    }
    DustPreview = IndexOfEffect("Dust 1");
    GrassPreview = IndexOfEffect("GrassSpray");
    return true;
}

void TKexParticleSystem::ClearEffects()
{
    // The live particles are of these effects: they go with them.
    FCount = 0;
    FEffects.clear();
}

const std::string& TKexParticleSystem::EffectName(int index) const
{
    // A static empty string, so a bad index can still return a reference.
    static const std::string none;
    return index >= 0 && index < EffectCount() ? FEffects[size_t(index)].first : none;
}

const TParticleEffect* TKexParticleSystem::Effect(int index) const
{
    return index >= 0 && index < EffectCount() ? FEffects[size_t(index)].second.get() : nullptr;
}

int TKexParticleSystem::IndexOfEffect(const std::string& name) const
{
    for (size_t i = 0; i < FEffects.size(); ++i)
        if (SameText(FEffects[i].first, name))
            return int(i);
    return -1;
}

std::vector<std::string> TKexParticleSystem::EffectNames() const
{
    std::vector<std::string> names;
    for (const auto& e : FEffects)
        names.push_back(e.first);
    return names;
}

void TKexParticleSystem::EmitParticle(const std::string& effectName, const TVector3f& position)
{
    const TParticleEffect* effect = Effect(IndexOfEffect(effectName));
    // An unknown name gives index -1 and so no effect, and nothing is emitted.
    if (!effect)
        return;
    // With 4 slots all full, kept is 3: slots 0..2 move to 1..3 and the oldest particle is
    // overwritten.
    const int kept = std::min(FCount, MaxParticles - 1);
    // move_backward, because the ranges overlap while shifting right.
    std::move_backward(FParticles.begin(), FParticles.begin() + kept,
                       FParticles.begin() + kept + 1);
    TParticle& p = FParticles[0];
    p.Effect = effect;
    p.Position = position;
    p.Size = effect->InitialSize;
    p.Velocity = effect->InitialVelocity;
    p.Growth = effect->Growth;
    p.Alpha = 1.0f;
    p.Age = 0.0f;
    p.Frame = effect->FirstFrame;
    FCount = kept + 1;
}

void TKexParticleSystem::RemoveAt(int i)
{
    // Closes the gap so the order stays newest first.
    std::move(FParticles.begin() + i + 1, FParticles.begin() + FCount, FParticles.begin() + i);
    --FCount;
}

void TKexParticleSystem::UpdateParticles(float dt)
{
    // A non-finite step is skipped so it cannot spread into every particle.
    if (!std::isfinite(dt))
        return;
    for (int i = 0; i < FCount;)
    {
        TParticle& p = FParticles[size_t(i)];
        const TParticleEffect& e = *p.Effect;
        p.Age += dt;
        if ((e.Flags & TParticleEffect::FlagExpire) && p.Age >= e.Lifetime)
        {
            RemoveAt(i); // the next older one moves into i
            continue;
        }
        if (e.Flags & TParticleEffect::FlagMove)
        {
            // The position moves by the old velocity before the acceleration changes it.
            p.Position = Add(p.Position, p.Velocity, dt);
            if (e.Flags & TParticleEffect::FlagAccelerate)
                p.Velocity = Add(p.Velocity, e.Acceleration, dt);
        }
        if (e.Flags & TParticleEffect::FlagGrow)
        {
            p.Size = Add(p.Size, p.Growth, dt);
            if (e.Flags & TParticleEffect::FlagChangeGrowth)
                p.Growth = Add(p.Growth, e.GrowthChange, dt);
        }
        if (e.Flags & TParticleEffect::FlagFade)
            p.Alpha -= dt * e.Fade;
        // Each pass shows the next frame of the effect's animation.
        p.Frame = e.NextFrame(p.Frame);
        ++i;
    }
}

TParticle TKexParticleSystem::GetParticle(int i) const
{
    // An index out of range gives a default-constructed particle.
    return i >= 0 && i < FCount ? FParticles[size_t(i)] : TParticle{};
}
