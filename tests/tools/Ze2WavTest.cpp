// ze2 wav info on the demo content's engine sounds, and on a sound the editor refuses.
#include "TestUtil.h"
#include "core/StrUtils.h"
#include "ride/WavFile.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(Ze2Wav, TheEngineSoundsAreOneSecondLoopsAndOtherFormatsAreRefused)
{
    // The engine sounds are read from the models folder next to the ze2 binary.
    const std::string models = ExtractFilePath(ZE2_BINARY) + "models/";
    for (const char* name : {"Idle.wav", "LowTorque.wav", "Rev.wav"})
    {
        const TRunResult r = RunZe2({"wav", "info", models + name});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        // 22050 frames at 22050 Hz is exactly one second of mono 16-bit PCM.
        EXPECT_EQ(r.Out, "format\tPCM\nbits\t16\nchannels\t1\nrate\t22050\nframes\t22050\n")
            << name;
    }

    TTempDir dir;
    TWavSound wide{1, 44100, 16, std::vector<uint8_t>(300, 1)};
    std::vector<uint8_t> bytes = WriteWav(wide);
    // In the standard RIFF layout the bits-per-sample field starts at byte 34; only that byte
    // changes, so the rest of the header still describes the original sound.
    bytes[34] = 24; // 24 bits a sample
    const std::string file = dir.File("studio.wav");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const TRunResult r = RunZe2({"wav", "info", file});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("is not a sound the editor plays: 24-bit"), std::string::npos) << r.Err;
    // info without a file path is a usage error.
    EXPECT_EQ(RunZe2({"wav", "info"}).ExitCode, 2);
}
