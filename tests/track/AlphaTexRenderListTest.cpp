// The frame's transparent items: the cut-off, distances from a point, and far-to-near order.
#include "track/AlphaTexRenderList.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST(AlphaTexRenderList, KeepsItemsWithinTheCutOffAndSortsThemFarFirst)
{
    TAlphaTexRenderList list;
    const TVector3f camera{0, 100, 0};
    EXPECT_TRUE(list.Add(10.0f, TAlphaItemKind::SceneObject, 0));
    EXPECT_FALSE(list.Add(800.5f, TAlphaItemKind::SceneObject, 1)); // beyond the cut-off
    EXPECT_TRUE(list.Add(800.0f, TAlphaItemKind::TreeModel, 2));
    // 300 across and 400 down: 500 away, or 300 without the height.
    EXPECT_TRUE(list.Add({300, -300, 0}, camera, TAlphaItemKind::Emitter, 3));
    EXPECT_TRUE(list.Add({300, -300, 0}, camera, TAlphaItemKind::TreeBillboard, 4, true));
    EXPECT_FALSE(list.Add({0, 100, 900}, camera, TAlphaItemKind::ParticleEffect, 5));
    EXPECT_TRUE(list.Add(10.0f, TAlphaItemKind::ParticleEffect, 6)); // ties keep their order
    EXPECT_FALSE(list.Add(std::numeric_limits<float>::quiet_NaN(), TAlphaItemKind::SceneObject, 7));

    list.Sort();
    std::vector<int> order;
    for (const TAlphaTexItem& item : list.Items())
        order.push_back(item.Index);
    EXPECT_EQ(order, (std::vector<int>{2, 3, 4, 0, 6}));
    EXPECT_FLOAT_EQ(list[1].Distance, 500.0f);
    EXPECT_EQ(list[1].Kind, TAlphaItemKind::Emitter);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}
