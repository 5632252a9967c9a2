// A 2D path into a MOT motion: keys evenly spaced along the path by frame count or by speed,
// straight or smoothed, open or closed, and what is refused.
#include "ride/MotConverter.h"
#include "TestUtil.h"
#include "core/Streams.h"
#include "layout/KexSplinePath.h"
#include "ride/MotFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TKexSplinePath PathOf(const std::vector<std::pair<float, float>>& points)
{
    TKexSplinePath path;
    path.Name = "Camera";
    for (const auto& [a, b] : points)
        path.AddPoint(a, b);
    return path;
}

// Converts with the parameters, reading the result back.
bool Convert(const TKexSplinePath& path, const TMotConvertParams& params, TMOTfile& mot)
{
    TMOTConverter converter;
    converter.AskParameters = [&params](TMotConvertParams& p)
    {
        p = params;
        return true;
    };
    TMemoryStream out;
    if (!converter.ConvertPath(path, out))
    {
        EXPECT_EQ(out.Size(), 0);
        return false;
    }
    const std::vector<uint8_t> bytes = out.TakeBytes();
    const TResult read = mot.LoadFromBuffer(bytes.data(), bytes.size());
    EXPECT_TRUE(Succeeded(read));
    return bool(read);
}
} // namespace

TEST(MotConverter, AnOpenPathByFramesHasEvenlySpacedKeysAtTheGivenHeight)
{
    TMotConvertParams p;
    p.Closed = p.Smooth = p.FollowGround = false;
    p.Height = 3.0f;
    p.Frames = 500;
    TMOTfile mot;
    // 1000 feet in two legs of 600 and 400.
    ASSERT_TRUE(Convert(PathOf({{0, 0}, {600, 0}, {600, 400}}), p, mot));
    EXPECT_EQ(mot.Version, -7);
    EXPECT_EQ(mot.BoneNames, std::vector<std::string>{"Camera"});
    EXPECT_EQ(mot.FrameCount, 500);
    EXPECT_FLOAT_EQ(mot.Duration, 499 * 0.143f);
    EXPECT_TRUE(mot.WideKeys);
    EXPECT_EQ(mot.PositionTrackCount(), 1);
    EXPECT_EQ(mot.RotationTrackCount(), 0);
    EXPECT_NEAR_VECTOR(mot.Position(0, 0), 0.0f, 3.0f, 0.0f, 1e-4f);
    EXPECT_NEAR_VECTOR(mot.Position(0, 150), 300.0f, 3.0f, 0.0f, 1e-3f);
    EXPECT_NEAR_VECTOR(mot.Position(0, 300), 600.0f, 3.0f, 0.0f, 1e-3f);
    EXPECT_NEAR_VECTOR(mot.Position(0, 499), 600.0f, 3.0f, 398.0f, 1e-3f); // at 998 feet
}

TEST(MotConverter, BySpeedTheStepIsTheDistanceOfOneIntervalAndTheFramesFollow)
{
    TMotConvertParams p;
    p.Closed = p.Smooth = p.FollowGround = false;
    p.ByFrames = false;
    p.SpeedMph = 10.0f; // 14.67 feet a second, 2.097 feet a frame of 0.143 s
    TMOTfile mot;
    ASSERT_TRUE(Convert(PathOf({{0, 0}, {0, 100}}), p, mot));
    const float step = 10.0f * 5280.0f / 3600.0f * 0.143f;
    EXPECT_EQ(mot.FrameCount, int(100.0f / step)); // 47
    EXPECT_NEAR(mot.Position(0, 10).z, 10 * step, 1e-3f);

    // A path shorter than one step makes no frames: nothing is written.
    EXPECT_FALSE(Convert(PathOf({{0, 0}, {0, 1}}), p, mot));
}

TEST(MotConverter, AClosedSmoothPathPassesThroughItsPointsAndComesBackToTheFirst)
{
    TMotConvertParams p;
    p.FollowGround = false;
    p.Frames = 400; // 100 a side of the square
    const TKexSplinePath square = PathOf({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    TMOTfile mot;
    ASSERT_TRUE(Convert(square, p, mot));
    EXPECT_EQ(mot.FrameCount, 400);
    for (int corner = 0; corner < 4; ++corner)
    {
        SCOPED_TRACE(corner);
        const TSplinePathPoint& at = *square.Point(corner);
        EXPECT_NEAR_VECTOR(mot.Position(0, corner * 100), at.A, 0.0f, at.B, 1e-3f);
    }
    // Between the corners the curve bulges outward; the last key is one step short of the
    // first point.
    EXPECT_LT(mot.Position(0, 50).z, -1.0f);
    const TVector3f end = mot.Position(0, 399);
    EXPECT_GT(std::hypot(end.x, end.z), 0.1f);
    EXPECT_LT(std::hypot(end.x, end.z), 1.0f);
    // The caller's path is not changed by the conversion.
    EXPECT_EQ(square.Count(), 4);
}

TEST(MotConverter, NothingIsWrittenForAnEmptyPathACancelOrTooManyFrames)
{
    TMOTConverter converter;
    TMemoryStream out;
    EXPECT_FALSE(converter.ConvertPath(TKexSplinePath(), out));
    converter.AskParameters = [](TMotConvertParams&) { return false; };
    EXPECT_FALSE(converter.ConvertPath(PathOf({{0, 0}, {10, 0}}), out));
    converter.AskParameters = [](TMotConvertParams& p)
    {
        p.ByFrames = false;
        p.SpeedMph = 1.0f;
        p.Interval = 0.0001f;
        return true;
    };
    EXPECT_FALSE(converter.ConvertPath(PathOf({{0, 0}, {100000, 0}}), out));
    EXPECT_EQ(out.Size(), 0);

    // Without a question the defaults hold: closed, smooth, 500 frames.
    converter.AskParameters = nullptr;
    ASSERT_TRUE(converter.ConvertPath(PathOf({{0, 0}, {10, 0}}), out));
    TMOTfile mot;
    const std::vector<uint8_t> bytes = out.TakeBytes();
    ASSERT_TRUE(Succeeded(mot.LoadFromBuffer(bytes.data(), bytes.size())));
    EXPECT_EQ(mot.FrameCount, 500);
}
