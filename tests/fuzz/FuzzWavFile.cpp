// Fuzzes the WAV reader: the input is a RIFF file. What it accepts must hold together: a
// format the sound manager plays and whole sample frames.
#include "ride/WavFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWavSound sound;
    TWavError error = TWavError::None;
    std::string detail;
    if (!ReadWav(data, size, sound, error, detail))
    {
        if (error == TWavError::None || detail.empty() || !sound.Data.empty())
            std::abort();
        return 0;
    }
    if ((sound.BitsPerSample != 8 && sound.BitsPerSample != 16) ||
        (sound.Channels != 1 && sound.Channels != 2) || sound.SampleRate < 1 ||
        sound.Data.size() % size_t(sound.BlockAlign()) != 0 || sound.Data.size() > size)
        std::abort();
    return 0;
}
