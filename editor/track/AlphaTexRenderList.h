// The frame's transparent items: collected while the opaque geometry is drawn, sorted far to
// near once, then drawn back to front. Items beyond the cut-off distance are not kept.
#pragma once

#include "core/MatrixMaths.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class TAlphaItemKind : uint8_t
{
    TreeBillboard = 0,
    TreeModel = 1,
    SceneObject = 2,
    Emitter = 3,
    ParticleEffect = 4,
};

struct TAlphaTexItem
{
    float Distance = 0.0f;
    TAlphaItemKind Kind = TAlphaItemKind::SceneObject;
    int32_t Index = -1; // into the owner of that kind
};

class TAlphaTexRenderList
{
public:
    static constexpr float DefaultCutOff = 800.0f;
    float CutOff = DefaultCutOff;

    // Adds an item at a known distance; false (nothing added) beyond the cut-off.
    bool Add(float distance, TAlphaItemKind kind, int32_t index);
    // Adds an item at a point, its distance taken from the camera (without the height
    // difference when ignoreHeight).
    bool Add(const TVector3f& point, const TVector3f& camera, TAlphaItemKind kind, int32_t index,
             bool ignoreHeight = false);
    // Far first; items at the same distance keep the order they were added in.
    void Sort();
    void Clear() { FItems.clear(); }

    int Count() const { return int(FItems.size()); }
    const TAlphaTexItem& operator[](int index) const { return FItems[size_t(index)]; }
    const std::vector<TAlphaTexItem>& Items() const { return FItems; }

private:
    std::vector<TAlphaTexItem> FItems;
};
