/*
 * Checks the new-track settings against the dialog's limits and derives the base level's grey
 * value with its label.
 */
#include "platform/NewTrackDialog.h"

#include <cmath>

bool TNewTrackSettings::InRange() const
{
    // isfinite rejects NaN and infinities, which would otherwise slip past the comparisons; bounds
    // are inclusive.
    const auto within = [](float v, float lo, float hi)
    { return std::isfinite(v) && v >= lo && v <= hi; };
    return within(MaxElevation, MinElevation, MaxElevationLimit) &&
           within(GridStrength, MinGrid, MaxGrid) && Tiles >= MinTiles && Tiles <= MaxTiles &&
           within(BaseLevel, MinBase, MaxBase);
}

int TNewTrackSettings::GreyLevel() const
{
    // Also catches NaN and zero, which would otherwise be divided by.
    if (!(MaxElevation > 0.0f))
        return 0;
    // Defaults: 20 × 256 / 100 = 51.2, rounded to 51, giving "(51,51,51)".
    return int(std::lround(double(BaseLevel) * 256.0 / double(MaxElevation))) & 0xFF;
}

std::string TNewTrackSettings::GreyText() const
{
    const std::string g = std::to_string(GreyLevel());
    return "(" + g + "," + g + "," + g + ")";
}
