/*
 * Keeps transparent items tagged with their distance. Each Add drops items past CutOff, and Sort
 * orders the rest from far to near.
 */
#include "track/AlphaTexRenderList.h"

#include <algorithm>
#include <cmath>

bool TAlphaTexRenderList::Add(float distance, TAlphaItemKind kind, int32_t index)
{
    // The test is written negated so that a NaN distance is also refused.
    if (!(distance <= CutOff))
        return false;
    FItems.push_back({distance, kind, index});
    return true;
}

bool TAlphaTexRenderList::Add(const TVector3f& point, const TVector3f& camera, TAlphaItemKind kind,
                              int32_t index, bool ignoreHeight)
{
    const float dx = point.x - camera.x, dz = point.z - camera.z;
    // With ignoreHeight the distance is horizontal only: point (3,9,4) seen from a camera at the
    // origin gives 5.
    const float dy = ignoreHeight ? 0.0f : point.y - camera.y;
    return Add(std::sqrt(dx * dx + dy * dy + dz * dz), kind, index);
}

void TAlphaTexRenderList::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const TAlphaTexItem& a, const TAlphaTexItem& b)
                     { return a.Distance > b.Distance; });
}
