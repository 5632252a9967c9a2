/*
 * Turns Revs and Throttle into drive or braking torque through a curve of factors spaced RevsStep
 * revs apart, and SetRevs picks and drives one of three sounds from the revs and the clutch slip.
 */
#include "ride/KexEngine.h"

#include <algorithm>
#include <cmath>

TKexEngine::TKexEngine()
    : TKexEngine(10000, 140.0f,
                 {4 / 15.0f, 6 / 15.0f, 8 / 15.0f, 10 / 15.0f, 12 / 15.0f, 13 / 15.0f, 14 / 15.0f,
                  1.0f, 11 / 15.0f, 7 / 15.0f},
                 10.0f)
{
}

TKexEngine::TKexEngine(int maxRevs, float maxTorque, const std::vector<float>& curve,
                       float brakingFactor)
    : MaxRevs(std::max(1, maxRevs)), MaxTorque(maxTorque), BrakingFactor(brakingFactor)
{
    PointCount = int(std::min(curve.size(), size_t(MaxPoints)));
    for (int i = 0; i < PointCount; ++i)
        Curve[size_t(i)] = std::min(curve[size_t(i)], 1.0f);
    // With ten points and 10000 revs a step is 1000; with no points it is MaxRevs.
    RevsStep = PointCount > 0 ? std::max(1, int(std::lround(float(MaxRevs) / float(PointCount))))
                              : MaxRevs;
}

int TKexEngine::TargetRevs() const
{
    return int(std::lround(float(MaxRevs) * Throttle));
}

float TKexEngine::Torque() const
{
    const int target = TargetRevs();
    if (target < Revs)
    {
        // Engine braking, stronger for a smaller braking factor; none at idle.
        if (Revs <= IdleRevs || !(BrakingFactor > 0.0f))
            return 0.0f;
        // A braking factor of 10 gives a gain near 189.7, so target 0 at 5000 revs yields about
        // -94.9.
        const float gain = 600.0f * std::sqrt(1.0f / BrakingFactor);
        return float(target - Revs) * gain / float(MaxRevs);
    }
    const int step = std::max(1, RevsStep);
    // At 4500 revs and a step of 1000, i is 4 and r is 500: the default curve gives 0.8 + 0.5 x
    // 0.067, which times 140 is about 116.7.
    const int i = std::max(0, Revs) / step, r = std::max(0, Revs) % step;
    // Past the last point the factor is 0: at the cap that is the rev limiter.
    const auto factor = [&](int k) { return k < MaxPoints ? Curve[size_t(k)] : 0.0f; };
    float f = factor(i);
    if (r != 0 && i < PointCount - 1)
        f += float(r) / float(step) * (factor(i + 1) - factor(i));
    return f * MaxTorque;
}

void TKexEngine::SetRevs(int revs)
{
    Revs = std::min(revs, MaxRevs);
    const int before = Sound;
    // At or below idle the idle sound plays; above it the rev sound plays while the clutch slips,
    // and the low-torque sound otherwise.
    Sound = Revs <= IdleRevs ? SoundIdle : Slip ? SoundRev : SoundLowTorque;
    if (!Sounds)
        return;
    if (Sound != before)
    {
        if (before != SoundNone)
            Sounds->Stop(0, before);
        Sounds->Play(0, Sound);
    }
    if (Sound != SoundIdle)
        Sounds->SetFrequency(0, Sound, SoundFrequency());
}

void TKexEngine::SoundsStarted()
{
    if (Sounds)
        for (int slot = 0; slot < 3; ++slot)
            if (slot != Sound)
                Sounds->Stop(0, slot);
}

int TKexEngine::SoundFrequency() const
{
    const float r = float(Revs) / 10000.0f;
    // Scaled by a fixed 10000 rather than MaxRevs: 5000 revs give 0.25 x 16000 + 13000 = 17000.
    return int(std::lround(r * r * 16000.0f)) + 13000;
}

void TKexEngine::Reset()
{
    Revs = IdleRevs;
    Throttle = 0.0f;
    Slip = false;
    Sound = SoundNone;
    if (Sounds)
    {
        Sounds->Stop(0, SoundLowTorque);
        Sounds->Stop(0, SoundRev);
    }
}
