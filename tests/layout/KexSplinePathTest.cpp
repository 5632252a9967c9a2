/*
 * Tests TKexSplinePath, first as an indexed point list with add, nearest-point search,
 * bounds-checked set and clear, then as a loader for text files of frames whose transform lines
 * give one point each. Frame and transform keywords are matched in any case, and both CRLF and LF
 * line ends are read.
 */
#include "layout/KexSplinePath.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

TEST(KexSplinePath, PointsAndFinding)
{
    TKexSplinePath path;
    EXPECT_EQ(path.AddPoint(0.0f, 0.0f), 0);
    EXPECT_EQ(path.AddPoint(3.0f, 3.0f), 1);
    EXPECT_EQ(path.AddPoint(100.0f, 0.0f), 2);
    // Both close points are within 5 of (1, 1): the later one is found.
    EXPECT_EQ(path.FindPoint(1.0f, 1.0f), 1);
    // The search radius is strict: at 4.9 away point 0 is found, at exactly 5 away nothing is.
    EXPECT_EQ(path.FindPoint(-4.9f, 0.0f), 0);
    EXPECT_EQ(path.FindPoint(-5.0f, 0.0f), -1);
    path.SetPoint(2, 7.0f, 8.0f);
    // An index past the end is ignored; the count stays 3, so Point(3) is null.
    path.SetPoint(9, 1.0f, 1.0f);
    EXPECT_EQ(path.Point(2)->A, 7.0f);
    EXPECT_EQ(path.Point(2)->B, 8.0f);
    EXPECT_EQ(path.Point(3), nullptr);
    path.Clear();
    EXPECT_EQ(path.Count(), 0);
}

TEST(KexSplinePath, ReadsTheTranslationOfEveryTransform)
{
    TTempDir dir;
    const std::string vue =
        dir.Write("path.vue", std::string("// exported path\r\n"
                                          "frame 0\r\n"
                                          "transform \"Quad Rider\" 1 0 0 0 1 0 "
                                          "0 0 1 10.5 -20 3\r\n"
                                          "camera \"Quad Rider\" 1.0\r\n"
                                          "\r\n"
                                          "FRAME 1\r\n"
                                          "Transform Quad 1 0 0 0 1 0 0 0 1 "
                                          "12 x 3\r\n"
                                          "frame 2\n"
                                          "transform Quad 1 0 0 0 1 0 0 0 1 "
                                          "14\n"));
    TKexSplinePath path;
    ASSERT_TRUE(path.LoadVue(vue));
    ASSERT_EQ(path.Count(), 3);
    EXPECT_EQ(path.Name, "Quad");
    // The second point's "x" and the third point's missing values both read as 0.
    const float expected[3][2] = {{10.5f, -20.0f}, {12.0f, 0.0f}, {14.0f, 0.0f}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(path.Point(i)->A, expected[i][0]) << i;
        EXPECT_EQ(path.Point(i)->B, expected[i][1]) << i;
    }
    // A file that is missing or has no path fails, and leaves the path empty.
    EXPECT_FALSE(path.LoadVue(dir.File("none.vue")));
    EXPECT_EQ(path.Count(), 0);
    // Frames with no transform line fail too.
    EXPECT_FALSE(path.LoadVue(dir.Write("empty.vue", std::string("frame 0\n"))));
}
