// ze2 prt info on the demo content's particle definition, and the dust a ride throws up.
#include "TestUtil.h"
#include "core/StrUtils.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(Ze2Prt, TheSampleEffectsAndTheirAtlasAlsoFromAPackage)
{
    // The sample content lies beside the ze2 binary, under models/ and tracks/.
    const std::string bin = ExtractFilePath(ZE2_BINARY);
    const std::string expected = "texture\tkexparticles.tga\natlas\t128x64\nframes\t8\n"
                                 "effect\tDust 1\t0\t4\tATVtireDust.emt\n"
                                 "effect\tGrassSpray\t4\t4\tATVtireGrassSpray.emt\n";
    // The loose .prt file and the track package must produce the same report.
    for (const std::string& file : {bin + "models/kexparticles.prt", bin + "tracks/kexTestNat.pak"})
    {
        const TRunResult r = RunZe2({"prt", "info", file});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Out, expected) << file;
    }
    // A sound file is not a particle definition, so the command exits with 1.
    EXPECT_EQ(RunZe2({"prt", "info", bin + "models/Idle.wav"}).ExitCode, 1);
}

TEST(Ze2Ride, SpinningWheelsThrowUpDustThatStaysUnderTheCap)
{
    const TRunResult run = RunZe2({"ride", ExtractFilePath(ZE2_BINARY) + "tracks/kexTestNat.pak",
                                   "--seconds", "3", "--throttle", "1", "--dust"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::istringstream in(run.Out);
    std::string line;
    std::vector<int> counts;
    // Each line before the one starting with "end" carries a particle count in its last
    // tab-separated field. With --seconds 3, three such lines are expected.
    while (std::getline(in, line) && line.rfind("end", 0) != 0)
        counts.push_back(std::stoi(line.substr(line.rfind('\t') + 1)));
    ASSERT_EQ(counts.size(), 3u);
    // Dust must be present in the second line, and no count may exceed 255.
    EXPECT_GT(counts[1], 0);
    for (int c : counts)
        EXPECT_LE(c, 255);
}
