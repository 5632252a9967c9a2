// Ride animations: the MOT motion reader and its keys, the suspension-animation stream, the
// binding of bones to model nodes, the interpolated lookup, and the sample motions and
// suspension animation of the demo content.
#include "ride/KexAnimation.h"
#include "ride/MotFile.h"

#include "SampleMotions.h"
#include "TestUtil.h"
#include "archive/KexFileStream.h"
#include "archive/KexIniFile.h"
#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "model/DXGmodel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace
{
constexpr float Pi = std::numbers::pi_v<float>;
using TBytes = std::vector<uint8_t>;

// Little-endian values appended to a byte list, for files built by hand.
struct TBuilder
{
    TBytes Bytes;
    template <typename T> TBuilder& Add(T v)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        Bytes.insert(Bytes.end(), p, p + sizeof(T));
        return *this;
    }
    TBuilder& Name(const std::string& s)
    {
        Add<int32_t>(int32_t(s.size()));
        Bytes.insert(Bytes.end(), s.begin(), s.end());
        return *this;
    }
};

// A model of bare nodes with these names (models do not copy).
struct ModelOf : TDXGmodel
{
    explicit ModelOf(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
        {
            TDxgNode node;
            node.Name = name;
            Nodes.push_back(node);
        }
    }
};

void ExpectNear(const TMatrix4f& a, const TMatrix4f& b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "row " << r << " column " << c;
}

// A -3 file of one bone "b" with one narrow or wide rotation key of the given raw values.
TBytes OneKeyFile(bool wide, bool swap, int angle, int x, int second, int third)
{
    TBuilder f;
    f.Add<int32_t>(-3).Add<int32_t>(1).Add<int32_t>(1).Name("b");
    f.Add<float>(0.5f).Add<int32_t>(wide).Add<int32_t>(swap).Add<int32_t>(0).Add<int32_t>(0);
    f.Add<int32_t>(1).Add<int32_t>(0).Add<float>(0.0f);
    for (const int v : {angle, x, second, third})
        wide ? (void)f.Add<int16_t>(int16_t(v)) : (void)f.Add<int8_t>(int8_t(v));
    if (swap)
        f.Add<uint32_t>(0xDEADBEEF);
    return f.Bytes;
}

TMotMotion TwoBoneMotion()
{
    TMotMotion m;
    m.FrameCount = 3;
    m.Duration = 0.6f;
    m.Bones = {{"Pelvis", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {}},
               {"spine", {}, {{0.5f, {0, 0, 1}}, {0.0f, {0, 1, 0}}, {-1.0f, {1, 0, 0}}}}};
    return m;
}
} // namespace

TEST(MotFile, EachVersionAndKeyLayoutReadsBackWhatWasWritten)
{
    const struct
    {
        TMotWriteOptions Options;
        float Tolerance; // of the rotation, from the keys' rounding
    } cases[] = {
        {{TMOTfile::Version7, true, false}, 2e-3f},  {{TMOTfile::Version7, true, true}, 2e-3f},
        {{TMOTfile::Version6, false, false}, 3e-2f}, {{TMOTfile::Version6, true, false}, 2e-3f},
        {{TMOTfile::Version3, false, true}, 3e-2f},  {{TMOTfile::Version3, true, false}, 2e-3f}};
    const TMotMotion motion = TwoBoneMotion();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Options.Version) + (c.Options.WideKeys ? " wide" : "") +
                     (c.Options.SwapYZ ? " swapped" : ""));
        TBytes bytes;
        ASSERT_TRUE(Succeeded(WriteMotFile(motion, bytes, c.Options)));
        TMOTfile mot;
        ASSERT_TRUE(Succeeded(mot.LoadFromBuffer(bytes.data(), bytes.size())));
        EXPECT_EQ(mot.Version, c.Options.Version);
        EXPECT_EQ(mot.BoneNames, (std::vector<std::string>{"Pelvis", "spine"}));
        EXPECT_EQ(mot.FrameCount, 3);
        EXPECT_FLOAT_EQ(mot.Duration, 0.6f);
        EXPECT_FLOAT_EQ(mot.TimePerFrame(), 0.2f);
        EXPECT_EQ(mot.PositionTrackCount(), 1);
        EXPECT_EQ(mot.RotationTrackCount(), 1);
        // The pelvis moves and does not turn; the spine turns and does not move.
        ExpectNear(mot.Transform(0, 1), MatrixTranslation(4, 5, 6));
        ExpectNear(mot.Transform(1, 0), MatrixRotationAxis({0, 0, 1}, 0.5f), c.Tolerance);
        ExpectNear(mot.Transform(1, 1), TMatrix4f::Identity());
        ExpectNear(mot.Transform(1, 2), MatrixRotationAxis({1, 0, 0}, -1.0f), c.Tolerance);
        // Past the tracks, and for bones that are not there: nothing.
        ExpectNear(mot.Transform(0, 3), TMatrix4f::Identity());
        ExpectNear(mot.Transform(2, 0), TMatrix4f::Identity());
        ExpectNear(mot.Transform(-1, 0), TMatrix4f::Identity());

        // The same file as an animation: every frame decoded into the store.
        THovAnimation animation;
        TMemoryStream stream(bytes);
        const ModelOf model({"root", "PELVIS", "Spine"});
        ASSERT_TRUE(animation.LoadMotion(stream, &model)) << animation.LastError();
        EXPECT_EQ(animation.BoneCount(), 2);
        EXPECT_EQ(animation.FrameCount(), 3);
        EXPECT_FLOAT_EQ(animation.TimePerFrame, 0.2f);
        TMatrix4f m;
        animation.GetNodeMatrix(1, 2, m);
        ExpectNear(m, MatrixTranslation(7, 8, 9));
        animation.GetNodeMatrix(2, 0, m);
        ExpectNear(m, mot.Transform(1, 0));
        animation.GetNodeMatrix(0, 0, m); // the root is no bone
        EXPECT_EQ(m, TMatrix4f::Identity());
    }
}

TEST(MotFile, RotationKeysDecodeTheirAngleAndAxis)
{
    // Pi about y, from the narrow and the wide key, with the axis in either order.
    const TMatrix4f halfTurnY = MatrixRotationY(Pi);
    const struct
    {
        const char* Name;
        TBytes File;
    } cases[] = {{"narrow", OneKeyFile(false, false, 127, 0, 127, 0)},
                 {"narrow swapped", OneKeyFile(false, true, 127, 0, 0, 127)},
                 {"wide", OneKeyFile(true, false, 2047, 0, 32767, 0)},
                 {"wide swapped", OneKeyFile(true, true, 2047, 0, 0, 32767)}};
    for (const auto& c : cases)
    {
        TMOTfile mot;
        ASSERT_TRUE(Succeeded(mot.LoadFromBuffer(c.File.data(), c.File.size()))) << c.Name;
        ExpectNear(mot.Rotation(0, 0), halfTurnY);
        ExpectNear(mot.Transform(0, 0), halfTurnY); // no position track: no move
    }
    // Without the swap the third axis byte is z: a quarter turn about z.
    const TBytes z = OneKeyFile(false, false, -64, 0, 0, 127);
    TMOTfile mot;
    ASSERT_TRUE(Succeeded(mot.LoadFromBuffer(z.data(), z.size())));
    ExpectNear(mot.Rotation(0, 0), MatrixRotationAxis({0, 0, 1}, -64.0f * Pi / 127.0f));
    // A zero axis turns nothing.
    const TBytes none = OneKeyFile(true, false, 1000, 0, 0, 0);
    ASSERT_TRUE(Succeeded(mot.LoadFromBuffer(none.data(), none.size())));
    EXPECT_EQ(mot.Rotation(0, 0), TMatrix4f::Identity());
}

TEST(MotFile, ALongNameKeeps79CharactersAndTheNextFieldFollowsIt)
{
    const std::string longName(100, 'n');
    TBuilder f;
    f.Add<int32_t>(-7).Add<uint32_t>(0).Add<int32_t>(1).Add<int32_t>(2);
    f.Name(longName).Name("second");
    f.Add<float>(2.5f).Add<int32_t>(1).Add<int32_t>(0).Add<int32_t>(0);
    f.Add<int32_t>(1).Add<int32_t>(1).Add<int32_t>(0);
    TMOTfile mot;
    ASSERT_TRUE(Succeeded(mot.LoadFromBuffer(f.Bytes.data(), f.Bytes.size())));
    EXPECT_EQ(mot.BoneNames, (std::vector<std::string>{std::string(79, 'n'), "second"}));
    EXPECT_FLOAT_EQ(mot.Duration, 2.5f);
    EXPECT_TRUE(mot.WideKeys);
    EXPECT_EQ(mot.RotationTrackCount(), 0);
}

TEST(MotFile, OtherVersionsAndDamagedFilesAreRefusedHoldingNothing)
{
    TBytes good;
    ASSERT_TRUE(Succeeded(WriteMotFile(TwoBoneMotion(), good)));
    // Offsets in the -7 file: frames 8, bones 12, the first name's length 16.
    const auto with = [&](size_t at, int32_t value)
    {
        TBytes b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    const size_t names = 16 + 4 + 6 + 4 + 5;
    const size_t positionTracks = names + 12;
    const size_t firstTrack = positionTracks + 16;
    const struct
    {
        const char* Name;
        TBytes File;
        const char* Reason;
    } cases[] = {
        {"version -5", TBuilder().Add<int32_t>(-5).Add<int32_t>(0).Bytes, "unknown version -5"},
        {"empty", {}, "too short"},
        {"negative frames", with(8, -1), "negative frame count"},
        {"61 bones", with(12, 61), "more than the 60"},
        {"name past the end", with(16, 0x7FFFFFFF), "runs past the end"},
        {"position tracks past the end", with(positionTracks, 0x10000000), "does not fit"},
        {"keys past the end", with(firstTrack, 0x7FFFFFFF), "position track 0 runs past"},
        {"more frames than keys", with(8, 0x7FFFFFFF), "exceeds the 3 keys"},
        {"cut in a rotation key", TBytes(good.begin(), good.end() - 3), "rotation track 0"},
        {"cut in the header", TBytes(good.begin(), good.begin() + 10), "cut short"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TMOTfile mot;
        const TResult read = mot.LoadFromBuffer(c.File.data(), c.File.size());
        ASSERT_FALSE(read);
        EXPECT_NE(read.Text().find(c.Reason), std::string::npos) << read.Text();
        EXPECT_EQ(mot.BoneCount, 0);
        EXPECT_EQ(mot.FrameCount, 0);
        EXPECT_TRUE(mot.BoneNames.empty());

        THovAnimation animation;
        TMemoryStream stream(c.File);
        EXPECT_FALSE(animation.LoadMotion(stream, nullptr));
        EXPECT_FALSE(animation.HasStore());
        EXPECT_EQ(animation.LastError(), read.Text());
    }
    TMOTfile mot;
    const TBytes minus5 = cases[0].File;
    mot.LoadFromBuffer(minus5.data(), minus5.size());
    EXPECT_EQ(mot.Version, -5); // kept, for the message
}

TEST(KexAnimation, BindsNodesToBonesByNameWithinTheTableAndBoneLimits)
{
    TKexCustomAnimation a;
    ASSERT_TRUE(a.Allocate(130, 1));
    for (int b = 0; b < 130; ++b)
        a.AddBoneName("bone" + std::to_string(b), b % 5);
    EXPECT_EQ(a.IndexOfBone("BONE7"), 7);
    EXPECT_EQ(a.IndexOfBone("bone"), -1);
    EXPECT_EQ(a.BoneChannel(7), 2);
    EXPECT_EQ(a.BoneChannel(130), -1);

    // Nodes 0 .. 79 bind; node 80 is past the table. Bone 127 binds, bone 128 does not.
    std::vector<std::string> names(81, "unnamed");
    names[0] = "Bone127";
    names[1] = "bone128";
    names[2] = "BONE3";
    names[79] = "bone79";
    names[80] = "bone80";
    const ModelOf model(names);
    EXPECT_TRUE(a.BindToModel(&model));
    EXPECT_EQ(a.NodeBone(0), 127);
    EXPECT_EQ(a.NodeBone(1), -1);
    EXPECT_EQ(a.NodeBone(2), 3);
    EXPECT_EQ(a.NodeBone(3), -1);
    EXPECT_EQ(a.NodeBone(79), 79);
    EXPECT_EQ(a.NodeBone(80), -1);
    EXPECT_EQ(a.NodeMatrixAt(80, 0), nullptr);
    EXPECT_EQ(a.NodeMatrixAt(2, 1), nullptr); // past the frames
    EXPECT_EQ(a.NodeMatrixAt(2, 0), a.Matrix(3, 0));

    // A model without a matching name binds nothing, and rebinding forgets the old table.
    const ModelOf other({"chassis"});
    EXPECT_FALSE(a.BindToModel(&other));
    EXPECT_EQ(a.NodeBone(0), -1);
    EXPECT_FALSE(a.BindToModel(nullptr));

    // No store without bones or frames.
    EXPECT_FALSE(a.Allocate(0, 5));
    EXPECT_FALSE(a.Allocate(5, 0));
    EXPECT_FALSE(a.HasStore());
    EXPECT_EQ(a.BoneCount(), 0);
}

TEST(KexAnimation, SuspensionStreamRoundTripsAndPlaysItsChannels)
{
    // The steering bone on channel 0 and one wheel on channel 2, over 6 frames; frame f of
    // the wheel moves it up by f.
    TSuspensionAnimation source;
    source.Duration = 1.5f;
    source.Kept = 0xA1B2C3D4;
    TSuspensionBone bars{"Handlebars", 0, {}}, wheel{"wheelleftfront", 2, {}};
    for (int f = 0; f < 6; ++f)
    {
        bars.Frames.push_back(MatrixRotationY(0.1f * float(f)));
        wheel.Frames.push_back(MatrixTranslation(0, float(f), 0));
    }
    source.Bones = {bars, wheel};
    TBytes bytes;
    ASSERT_TRUE(Succeeded(suspensionanim::Write(source, bytes)));
    ASSERT_EQ(bytes.size(), size_t(14 + 2 * 81 + 2 * 6 * 64));

    const ModelOf quad({"chassis", "handlebars", "WheelLeftFront", "wheelrightfront"});
    TKexAnimation a;
    TMemoryStream stream(bytes);
    ASSERT_TRUE(a.ReadAnimation(&stream, &quad)) << a.LastError();
    EXPECT_EQ(a.BoneCount(), 2);
    EXPECT_EQ(a.FrameCount(), 6);
    EXPECT_EQ(a.BoneNames(), (std::vector<std::string>{"Handlebars", "wheelleftfront"}));
    EXPECT_EQ(a.BoneChannel(0), 0);
    EXPECT_EQ(a.BoneChannel(1), 2);
    EXPECT_FLOAT_EQ(a.Duration, 1.5f);
    EXPECT_FLOAT_EQ(a.TimePerFrame, 0.25f);
    EXPECT_EQ(a.HeaderValue, 0xA1B2C3D4u);
    for (int f = 0; f < 6; ++f)
    {
        EXPECT_EQ(*a.NodeMatrixAt(1, f), bars.Frames[size_t(f)]);
        EXPECT_EQ(*a.NodeMatrixAt(2, f), wheel.Frames[size_t(f)]);
    }

    // The wheel plays channel 2: frame 3 a quarter of the way to frame 4.
    std::vector<TKexChannel> channels(5);
    channels[2] = {3, 0.25f};
    TMatrix4f m;
    ASSERT_TRUE(a.InterpolatedNodeMatrix(m, 2, channels));
    ExpectNear(m, MatrixTranslation(0, 3.25f, 0));
    // At the last frame the fraction is ignored; past it, or before frame 0, nothing.
    channels[2] = {5, 0.75f};
    ASSERT_TRUE(a.InterpolatedNodeMatrix(m, 2, channels));
    EXPECT_EQ(m, wheel.Frames[5]);
    const TMatrix4f untouched = MatrixScaling(2, 2, 2);
    for (const int frame : {6, -1})
    {
        channels[2] = {frame, 0.0f};
        m = untouched;
        EXPECT_FALSE(a.InterpolatedNodeMatrix(m, 2, channels));
        EXPECT_EQ(m, untouched);
    }
    // A channel the caller does not have, and nodes without a bone, give nothing.
    EXPECT_FALSE(a.InterpolatedNodeMatrix(m, 2, std::span(channels).first(2)));
    EXPECT_FALSE(a.InterpolatedNodeMatrix(m, 0, channels));
    EXPECT_FALSE(a.InterpolatedNodeMatrix(m, 3, channels));
    // The steering bone follows channel 0.
    channels[0] = {1, 0.5f};
    ASSERT_TRUE(a.InterpolatedNodeMatrix(m, 1, channels));
    ExpectNear(m, Blend(bars.Frames[1], bars.Frames[2], 0.5f));

    // Without a stream or model, cut short, or sizing no store: false with nothing kept.
    TMemoryStream again(bytes);
    EXPECT_FALSE(a.ReadAnimation(&again, nullptr));
    EXPECT_FALSE(a.ReadAnimation(nullptr, &quad));
    const struct
    {
        const char* Name;
        TBytes Stream;
    } bad[] = {{"cut in the matrices", TBytes(bytes.begin(), bytes.end() - 1)},
               {"cut in the header", TBytes(bytes.begin(), bytes.begin() + 13)},
               {"huge counts",
                [&]
                {
                    TBytes b(bytes.begin(), bytes.begin() + 14);
                    b[2] = b[3] = b[4] = b[5] = 0xFF;
                    return b;
                }()},
               {"no frames", [&]
                {
                    TBytes b = bytes;
                    b[4] = b[5] = 0;
                    return b;
                }()}};
    for (const auto& c : bad)
    {
        TMemoryStream s(c.Stream);
        EXPECT_FALSE(a.ReadAnimation(&s, &quad)) << c.Name;
        EXPECT_FALSE(a.HasStore()) << c.Name;
        EXPECT_EQ(a.NodeBone(1), -1) << c.Name;
        EXPECT_FALSE(a.LastError().empty()) << c.Name;
    }
}

TEST(KexAnimation, BlendIsRowWiseAndClampsItsWeight)
{
    TMatrix4f a = MatrixTranslation(0, 0, 0), b = MatrixTranslation(4, 8, -4);
    a.m[0][3] = 7.0f; // the fourth column is not blended
    const TMatrix4f half = Blend(a, b, 0.5f);
    ExpectNear(half, MatrixTranslation(2, 4, -2));
    EXPECT_EQ(Blend(a, b, 1.5f), b);
    EXPECT_EQ(Blend(a, b, -0.5f), a);
}

TEST(KexAnimation, MotionsLoadByNameThroughTheResourceManager)
{
    TTempDir dir;
    TBytes bytes;
    ASSERT_TRUE(Succeeded(WriteMotFile(TwoBoneMotion(), bytes)));
    dir.Write("turn.mot", bytes);
    dir.Write("old.mot", TBuilder().Add<int32_t>(-5).Add<int32_t>(0).Bytes);
    TKexResManager res;
    ASSERT_EQ(res.AddPath(dir.Path() + "/", "test", false, 0), 0);
    const ModelOf model({"spine"});

    THovAnimation motion;
    ASSERT_TRUE(motion.LoadAnimationByName(res, "TURN.mot", &model)) << motion.LastError();
    EXPECT_EQ(motion.FrameCount(), 3);
    EXPECT_EQ(motion.NodeBone(0), 1);
    EXPECT_FALSE(motion.LoadAnimationByName(res, "old.mot", &model));
    EXPECT_NE(motion.LastError().find("unknown version -5"), std::string::npos);
    EXPECT_FALSE(motion.LoadAnimationByName(res, "missing.mot", &model));
}

TEST(SampleMotions, TheRiderMotionsAndTheSuspensionAnimationReadBack)
{
    TTempDir dir;
    std::string error;
    ASSERT_TRUE(samples::WriteSampleMotions(dir.Path() + "/", error)) << error;
    const std::string models = dir.File("models/");

    // The list names the nine turn motions, one per slot keyword.
    TKexIniFile list;
    list.LoadFromFile(models + samples::RiderMotionsList);
    ASSERT_EQ(list.ReadInteger("General info", "NumberOfMotions"), 9);
    const std::vector<std::string> bones = {"pelvis",    "spine",   "head",      "arm_l",
                                            "forearm_l", "arm_r",   "forearm_r", "thigh_l",
                                            "shin_l",    "thigh_r", "shin_r"};
    const ModelOf rider(bones);
    int k = 1;
    for (const char* row : {"stop", "still", "riding"})
        for (const char* column : {"fwd", "mid", "bck"})
        {
            const std::string keyword = std::string("turn_") + row + "_" + column;
            SCOPED_TRACE(keyword);
            const std::string section = "Motion " + std::to_string(k++);
            EXPECT_NE(list.ReadString(section, "name").find(keyword), std::string::npos);
            const std::string file = list.ReadString(section, "vue");
            EXPECT_EQ(file, "ATV_rider_" + keyword + ".mot");

            TMOTfile mot;
            const TBytes bytes = ReadWholeFile(models + file);
            ASSERT_TRUE(Succeeded(mot.LoadFromBuffer(bytes.data(), bytes.size())));
            EXPECT_EQ(mot.Version, -7);
            EXPECT_EQ(mot.BoneNames, bones);
            ASSERT_EQ(mot.FrameCount, 9);

            THovAnimation motion;
            TMemoryStream stream(bytes);
            ASSERT_TRUE(motion.LoadMotion(stream, &rider));
            // The pelvis and the spine lean one way at frame 0, the other way at twice the
            // middle frame (9 div 2 - 1 = 3) and after, and not at all in the middle frame.
            for (int node : {0, 1})
            {
                TMatrix4f first, middle, last;
                motion.GetNodeMatrix(node, 0, first);
                motion.GetNodeMatrix(node, 3, middle);
                motion.GetNodeMatrix(node, 6, last);
                TMatrix4f after;
                motion.GetNodeMatrix(node, 8, after);
                ExpectNear(after, last, 1e-5f);
                const float up0 = Vec3TransformNormal({0, 1, 0}, first).x;
                const float up8 = Vec3TransformNormal({0, 1, 0}, last).x;
                EXPECT_NEAR(Vec3TransformNormal({0, 1, 0}, middle).x, 0.0f, 1e-4f);
                EXPECT_GT(std::fabs(up0), 0.05f);
                EXPECT_NEAR(up0, -up8, 1e-3f);
            }
            if (std::string(column) == "mid")
            {
                TMatrix4f spine;
                motion.GetNodeMatrix(1, 3, spine);
                ExpectNear(spine, TMatrix4f::Identity(), 1e-4f);
            }
        }

    // The suspension animation is a named block of the defaults' container, found by name
    // when the container is mounted.
    TKexFileStreamPlugIn plugIn;
    TKexResManager res;
    res.RegisterPlugIn(&plugIn);
    ASSERT_EQ(res.AddFolder(dir.File("defaults/") + samples::SuspensionFile, 0, {}), 0);
    const ModelOf quad({"chassis", "handlebars", "suspleftfront", "susprightfront", "suspleftrear",
                        "susprightrear"});
    TKexAnimation spring;
    ASSERT_TRUE(spring.LoadAnimationByName(res, samples::SuspensionBlock, &quad))
        << spring.LastError();
    EXPECT_EQ(spring.FrameCount(), 9);
    EXPECT_EQ(spring.BoneNames(),
              (std::vector<std::string>{"handlebars", "suspleftfront", "susprightfront",
                                        "suspleftrear", "susprightrear"}));
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(spring.BoneChannel(b), b);
    EXPECT_EQ(spring.NodeBone(0), -1);
    const float turn = 15.0f * Pi / 180.0f;
    ExpectNear(*spring.NodeMatrixAt(1, 0), MatrixRotationY(turn));
    ExpectNear(*spring.NodeMatrixAt(1, 3), TMatrix4f::Identity());
    ExpectNear(*spring.NodeMatrixAt(1, 6), MatrixRotationY(-turn));
    // The front wheels go down from the top of their travel, the rear wheels up to it.
    for (int node = 2; node < 6; ++node)
    {
        const float top = node < 4 ? 0.25f : -0.25f;
        EXPECT_FLOAT_EQ(spring.NodeMatrixAt(node, 0)->m[3][1], top);
        EXPECT_FLOAT_EQ(spring.NodeMatrixAt(node, 8)->m[3][1], -top);
    }

    // The same bytes on every run.
    TTempDir again;
    ASSERT_TRUE(samples::WriteSampleMotions(again.Path() + "/", error)) << error;
    for (const std::string name :
         {"models/ATV_RiderMotions.mcf", "models/ATV_rider_turn_riding_mid.mot",
          "models/ATV_rider_turn_stop_bck.mot", "defaults/atv_turn_spring.kex"})
        EXPECT_EQ(ReadWholeFile(dir.File(name)), ReadWholeFile(again.File(name))) << name;
}
