// The vehicle's engine: a torque curve over the revs, engine braking when the throttle asks
// for fewer revs than it turns, and which of its three sounds plays.
#pragma once

#include <array>
#include <vector>

// Where the engine's sounds play: the sound manager (owner 0, a slot a sound).
class TKexEngineSounds
{
public:
    virtual ~TKexEngineSounds() = default;
    virtual void Play(int owner, int slot) = 0;
    virtual void Stop(int owner, int slot) = 0;
    virtual void SetFrequency(int owner, int slot, int hertz) = 0;
};

class TKexEngine
{
public:
    static constexpr int IdleRevs = 900;
    static constexpr int MaxPoints = 20;
    // The sounds: none, "Idle", "LowTorque", "Rev".
    static constexpr int SoundNone = -1;
    static constexpr int SoundIdle = 0;
    static constexpr int SoundLowTorque = 1;
    static constexpr int SoundRev = 2;

    // The default quad engine: ten points, 140 at factor 1, 10000 revs, braking factor 10.
    TKexEngine();
    // curve: up to MaxPoints torque factors, each kept at 1.0 at most.
    TKexEngine(int maxRevs, float maxTorque, const std::vector<float>& curve, float brakingFactor);

    // round(MaxRevs x Throttle).
    int TargetRevs() const;
    // The drive torque at the present revs and throttle; negative while the engine brakes.
    float Torque() const;
    // The revs (at most MaxRevs) and the sound they call for.
    void SetRevs(int revs);
    // The playback frequency of the sound playing, in Hz (revs 0..10000 give 13000..29000).
    int SoundFrequency() const;
    // Idle revs, no throttle, no slip, no sound; the revving sounds stopped.
    void Reset();

    // The names of the three sounds, by slot.
    static constexpr const char* SoundNames[3] = {"Idle", "LowTorque", "Rev"};
    // Where the three sounds play (see LoadEngineSounds); none: silent.
    TKexEngineSounds* Sounds = nullptr;
    // After the manager started every sound: only the one the revs call for goes on.
    void SoundsStarted();

    int MaxRevs = 10000;
    int Revs = IdleRevs;
    std::array<float, MaxPoints> Curve{};
    int PointCount = 0;
    int RevsStep = 1000; // round(MaxRevs / PointCount)
    float MaxTorque = 140.0f;
    float Throttle = 0.0f;
    bool Slip = false; // the clutch slips: the revving sound
    int Sound = SoundNone;
    float BrakingFactor = 10.0f;
};
