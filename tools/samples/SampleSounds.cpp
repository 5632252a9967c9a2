#include "SampleSounds.h"
#include "SampleMesh.h"

#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "ride/WavFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace samples
{
namespace
{
constexpr int Rate = 22050;

// One second of engine: period samples a firing stroke (a whole number of strokes fills the
// second, so the loop joins without a click). Each stroke is a burst of harmonics that dies
// away, a little louder or softer from stroke to stroke, over a low rumble at the firing
// rate; roughness adds noise to the burst.
TWavSound Engine(int period, double roughness, uint32_t seed)
{
    TWavSound sound{1, Rate, 16, {}};
    const int strokes = Rate / period;
    std::vector<double> samples(size_t(strokes * period));
    constexpr double pi = 3.14159265358979323846;
    for (int s = 0; s < strokes; ++s)
    {
        const double level = 0.75 + 0.25 * double(Hash(uint32_t(s), 1, seed) % 1000) / 1000.0;
        for (int i = 0; i < period; ++i)
        {
            const double t = double(i) / double(period); // 0..1 through the stroke
            double v = 0.0;
            for (int h = 1; h <= 10; ++h)
                v += std::sin(2.0 * pi * h * t + 0.7 * h) / std::pow(double(h), 0.9);
            const double burst = std::exp(-5.0 * t);
            const double noise =
                double(int(Hash(uint32_t(s * period + i), 2, seed) % 2001) - 1000) / 1000.0;
            const double rumble = 0.35 * std::sin(2.0 * pi * t);
            samples[size_t(s * period + i)] =
                level * burst * (v * 0.35 + roughness * noise) + rumble * 0.5;
        }
    }
    double peak = 1e-9;
    for (double v : samples)
        peak = std::max(peak, std::fabs(v));
    for (double v : samples)
    {
        const auto value = int16_t(std::lround(v / peak * 0.6 * 32767.0));
        sound.Data.push_back(uint8_t(value & 0xFF));
        sound.Data.push_back(uint8_t((value >> 8) & 0xFF));
    }
    return sound;
}
} // namespace

bool WriteSampleSounds(const std::string& programFolder, std::string& error)
{
    std::string dir;
    if (!ModelsFolder(programFolder, dir, error))
        return false;
    // Idle thumps slowly; under load the engine fires faster, revving harder and rougher.
    const struct
    {
        const char* Name;
        int Period;
        double Roughness;
    } sounds[] = {{"Idle.wav", 735, 0.08}, {"LowTorque.wav", 441, 0.12}, {"Rev.wav", 315, 0.2}};
    uint32_t seed = 31;
    for (const auto& s : sounds)
    {
        if (!WriteFile(dir, s.Name, WriteWav(Engine(s.Period, s.Roughness, seed++)), error))
            return false;
    }
    return true;
}
} // namespace samples
