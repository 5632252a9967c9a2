// Spline files built record by record, and the checks every loaded spline must pass.
#pragma once

#include "core/Streams.h"
#include "layout/OstSpline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace splinefixture
{
// Little-endian records: a tag byte and its payload.
struct TTdf
{
    std::vector<uint8_t> Bytes;

    TTdf& Tag(uint8_t tag)
    {
        Bytes.push_back(tag);
        return *this;
    }
    TTdf& Int(uint8_t tag, int32_t v) { return Raw(tag, &v, 4); }
    TTdf& Float(uint8_t tag, float v) { return Raw(tag, &v, 4); }
    TTdf& Vec(uint8_t tag, float x, float y, float z)
    {
        const float f[3] = {x, y, z};
        return Raw(tag, f, 12);
    }
    TTdf& Gate(uint8_t tag, TVector3f position, TVector3f direction, float width)
    {
        const TVector3f side = VectorCross(direction, MakeVector(0.0f, 1.0f, 0.0f));
        const float f[10] = {position.x,  position.y, position.z, direction.x, direction.y,
                             direction.z, side.x,     side.y,     side.z,      width};
        return Raw(tag, f, 40);
    }
    // A header of count sections at scale 1 and no offset.
    TTdf& Header(int32_t sections = 1, float scale = 1.0f)
    {
        return Int(1, sections).Float(2, 0.0f).Float(3, 0.0f).Float(4, scale);
    }
    // A node of the current section with its centre at (x, z), edges 5 units to the sides.
    TTdf& Node(float x, float z)
    {
        return Tag(8).Vec(9, x, 0, z).Vec(10, x + 5, 0, z).Vec(11, x - 5, 0, z);
    }

private:
    TTdf& Raw(uint8_t tag, const void* data, size_t size)
    {
        Bytes.push_back(tag);
        const auto* p = static_cast<const uint8_t*>(data);
        Bytes.insert(Bytes.end(), p, p + size);
        return *this;
    }
};

inline std::vector<uint8_t> Save(TOstSpline& spline, float scale)
{
    TMemoryStream out;
    EXPECT_TRUE(spline.SaveToStream(out, scale));
    return out.Bytes();
}

inline TResult Load(TOstSpline& spline, const std::vector<uint8_t>& bytes)
{
    return spline.LoadFromMemory(bytes.data(), bytes.size());
}

// Sections are numbered by position, their nodes follow one another in section order, and
// every index the spline holds names a node.
inline void ExpectWellFormed(const TOstSpline& spline)
{
    int expectedFirst = 0;
    for (int k = 0; k < spline.SectionCount(); ++k)
    {
        const TSplineSection* s = spline.Section(k);
        ASSERT_EQ(s->Index, k);
        if (s->FirstNode < 0)
        {
            EXPECT_EQ(s->LastNode, -1);
            continue;
        }
        ASSERT_EQ(s->FirstNode, expectedFirst);
        ASSERT_LE(s->FirstNode, s->LastNode);
        for (int n = s->FirstNode; n <= s->LastNode; ++n)
            ASSERT_EQ(spline.Node(n)->SectionIndex, k);
        expectedFirst = s->LastNode + 1;
    }
    ASSERT_EQ(expectedFirst, spline.NodeCount());
    EXPECT_GE(spline.SelectedNode, -1);
    EXPECT_LT(spline.SelectedNode, spline.NodeCount());
    for (int index : {spline.StartNode, spline.FinishNode, spline.LoopStartNode})
        EXPECT_TRUE(spline.NodeCount() == 0 ? index <= 0
                                            : index >= 0 && index < spline.NodeCount());
}

// A straight line along +z from (0, 0): count nodes 100 units apart, half width 10.
inline void MakeLine(TOstSpline& spline, int count)
{
    for (int i = 0; i < count; ++i)
        spline.AppendNode(0.0f, 100.0f * float(i), 10.0f);
}
} // namespace splinefixture
