// The new track settings dialog as a service: the editor shows its Qt dialog, tests and ze2
// answer with fixed values. The document asks it once per new track.
#pragma once

#include <string>

// The four values of the dialog, with the values it shows every time it opens.
struct TNewTrackSettings
{
    float MaxElevation = 100.0f; // "Max. Elevation", 1 to 2000
    float GridStrength = 4.5f;   // "Grid Strength", 0.1 to 15
    int Tiles = 5;               // "Number of Tiles", 2 to 7
    float BaseLevel = 20.0f;     // "Base terrain level", 0 to 127

    static constexpr float MinElevation = 1.0f, MaxElevationLimit = 2000.0f;
    static constexpr float MinGrid = 0.1f, MaxGrid = 15.0f;
    static constexpr int MinTiles = 2, MaxTiles = 7;
    static constexpr float MinBase = 0.0f, MaxBase = 127.0f;

    // Every value inside its range (what the dialog's edit boxes let through).
    bool InRange() const;
    // The base level the terrain is made with: never above the maximum elevation.
    float UsedBaseLevel() const { return BaseLevel > MaxElevation ? MaxElevation : BaseLevel; }
    // The grey level of the base in the displacement map, round(base x 256 / max) in 8 bits,
    // and the label's text "(g,g,g)".
    int GreyLevel() const;
    std::string GreyText() const;
};

class TNewTrackDialog
{
public:
    virtual ~TNewTrackDialog() = default;
    // Resets settings to the dialog's values, lets the user change them and answers true for
    // OK. A dialog that is already showing answers false.
    virtual bool Execute(TNewTrackSettings& settings) = 0;
};

// Answers every Execute with Settings (OK) or cancels; counts the calls.
class TFixedNewTrackDialog : public TNewTrackDialog
{
public:
    bool Execute(TNewTrackSettings& settings) override
    {
        ++Calls;
        if (Cancel)
            return false;
        settings = Settings;
        return true;
    }

    TNewTrackSettings Settings;
    bool Cancel = false;
    int Calls = 0;
};
