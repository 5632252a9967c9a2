// ze2 mot info: the header and bone names of a MOT motion; other versions and damaged files
// refused with the reason.
#include "TestUtil.h"
#include "ride/MotFile.h"

#include <gtest/gtest.h>

TEST(Ze2Mot, InfoListsVersionBonesFramesAndDuration)
{
    // Three frames over 0.1 seconds. pelvis has three position keys and no rotations; spine has no
    // positions and three rotation keys.
    TMotMotion motion;
    motion.FrameCount = 3;
    motion.Duration = 0.1f;
    motion.Bones = {{"pelvis", {{0, 1, 0}, {0, 1.1f, 0}, {0, 1.2f, 0}}, {}},
                    {"spine", {}, {{0.2f, {0, 0, 1}}, {0.0f, {0, 1, 0}}, {-0.2f, {0, 0, 1}}}}};
    TTempDir dir;
    // The same motion is written in both versions. Only the version line differs, and the duration
    // prints with three decimals.
    for (const int32_t version : {TMOTfile::Version7, TMOTfile::Version3})
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(Succeeded(WriteMotFile(motion, bytes, {version, false, true})));
        const TRunResult r = RunZe2({"mot", "info", dir.Write("turn.mot", bytes)});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Out, "version\t" + std::to_string(version) +
                             "\nbones\t2\nbone\t0\tpelvis\nbone\t1\tspine\nframes\t3\n"
                             "duration\t0.100\n");
    }
}

TEST(Ze2Mot, OtherVersionsAndDamagedFilesExitOneWithTheReason)
{
    TTempDir dir;
    std::vector<uint8_t> good;
    TMotMotion motion;
    motion.FrameCount = 1;
    // One bone whose only data is a one-key rotation track, so cutting two bytes from the end
    // lands inside that track.
    motion.Bones = {{"b", {}, {{1.0f, {1, 0, 0}}}}};
    ASSERT_TRUE(Succeeded(WriteMotFile(motion, good)));
    const std::vector<uint8_t> minus5 = {0xFB, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    const struct
    {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Reason;
    } cases[] = {{"old.mot", minus5, "unknown version -5"},
                 {"cut.mot", std::vector<uint8_t>(good.begin(), good.end() - 2),
                  "rotation track 0 runs past the end of the file"}};
    for (const auto& c : cases)
    {
        const std::string path = dir.Write(c.Name, c.Bytes);
        const TRunResult r = RunZe2({"mot", "info", path});
        EXPECT_EQ(r.ExitCode, 1) << c.Name;
        EXPECT_EQ(r.Out, "") << c.Name;
        // stderr must match exactly: "ze2:", the path, and the reason, while stdout stays empty.
        EXPECT_EQ(r.Err, "ze2: " + path + " is not a MOT motion: " + c.Reason + "\n") << c.Name;
    }
}
