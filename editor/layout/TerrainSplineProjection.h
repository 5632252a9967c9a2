// A spline's projection over a terrain: heights come from the ground, and positions stay in
// world units (whoever draws the spline projects them itself, or it is never drawn).
#pragma once

#include "layout/OstSpline.h"
#include "terrain/OstTerrain.h"

class TTerrainSplineProjection : public TSplineProjection
{
public:
    explicit TTerrainSplineProjection(const TCustomTerrain& terrain) : FTerrain(terrain) {}
    float GetHeight(float x, float z) const override { return FTerrain.GetHeight(x, z); }
    TVector3f Project(const TVector3f& world) const override { return world; }

private:
    const TCustomTerrain& FTerrain;
};
