// RIFF WAVE files of PCM sound, read from memory: 8 or 16 bits a sample, one or two
// channels. Every chunk size is checked against the bytes present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TWavSound
{
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;
    std::vector<uint8_t> Data; // the samples as stored (8-bit unsigned, 16-bit signed LE)

    int BlockAlign() const { return Channels * BitsPerSample / 8; }
    size_t Frames() const { return BlockAlign() > 0 ? Data.size() / size_t(BlockAlign()) : 0; }
};

// Why a file was refused.
enum class TWavError
{
    None,
    Unreadable,  // not even a first chunk header
    NotRiffWave, // the outer chunk is not "RIFF" of form "WAVE", or there is no "fmt " chunk
    Corrupted,   // "fmt " cut short or not PCM, no "data" chunk, or a chunk past the end
    Unsupported, // PCM, but not 8 or 16 bits or not one or two channels, or no rate
};

// Reads the file's format and samples. False with the reason (error, and a line for the log
// in detail) when the file is refused.
bool ReadWav(const uint8_t* bytes, size_t size, TWavSound& sound, TWavError& error,
             std::string& detail);

// A PCM WAVE file of the sound (16 bytes of "fmt ", then "data").
std::vector<uint8_t> WriteWav(const TWavSound& sound);
