// Turns a 2D path (a camera or vehicle path of the editor) into a MOT motion of one bone
// with one position key per frame, spaced evenly along the path, optionally smoothed and
// following the ground.
#pragma once

#include <functional>

class TKexSplinePath;
class TOstTerrain;
class TStream;

// The spline creation parameters the conversion takes.
struct TMotConvertParams
{
    bool Closed = true;       // "Closed Loop Spline": back to the first point
    bool Smooth = true;       // "Smooth path": a Hermite curve through the points
    bool FollowGround = true; // "Follow the ground": heights above the terrain
    float Height = 0.0f;      // "Feet off the ground"
    float Interval = 0.143f;  // seconds per frame
    bool ByFrames = true;     // the frame count given, else the speed
    int Frames = 500;
    float SpeedMph = 10.0f;
};

class TMOTConverter
{
public:
    // Frames past this are refused (a slow speed over a long path).
    static constexpr int MaxFrames = 100000;

    // Asks for the parameters, which it may change; false cancels. Without it the defaults
    // are taken.
    std::function<bool(TMotConvertParams&)> AskParameters;
    // The ground that "Follow the ground" follows; without it heights are the height alone.
    const TOstTerrain* Terrain = nullptr;

    // Writes the path as a MOT file into stream. False, with nothing written, for a path
    // without points, a cancelled question, parameters that make no frames (or too many),
    // or numbers that are not finite.
    bool ConvertPath(const TKexSplinePath& path, TStream& stream);
};
