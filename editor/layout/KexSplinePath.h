// A path of points in the ground plane: the camera and vehicle paths the user clicks in or
// imports from a VUE animation export, turned into motion files by the motion converter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TSplinePathPoint
{
    float A = 0.0f; // first horizontal coordinate
    float B = 0.0f; // second horizontal coordinate
    float Value = 0.0f;
    float Vector[2] = {0.0f, 0.0f};
};

class TKexSplinePath
{
public:
    // The most two points may differ in each coordinate and still be found as the same.
    static constexpr float FindTolerance = 5.0f;

    // Returns the new point's index.
    int AddPoint(float a, float b);
    // Does nothing for an index outside the path.
    void SetPoint(int index, float a, float b);
    // The highest index whose two coordinates both lie within FindTolerance; -1 when none.
    int FindPoint(float a, float b) const;
    void Clear();

    int Count() const { return int(FPoints.size()); }
    const TSplinePathPoint* Point(int index) const;
    TSplinePathPoint* Point(int index);

    // Reads a VUE export: each "transform" line gives an object name (kept as the path's
    // name) and a 4 x 3 matrix, whose translation row adds a point. False when the file cannot
    // be read or holds no path; the path is emptied first either way.
    bool LoadVue(const std::string& fileName);
    bool LoadVueText(std::string_view text);

    std::string Name;

private:
    std::vector<TSplinePathPoint> FPoints;
};
