/*
 * Reads and writes RIFF WAVE files of PCM sound held in memory. ReadWav walks the chunks after the
 * 12-byte RIFF/WAVE header, takes the format from the "fmt " chunk and the samples from the first
 * "data" chunk after it, and skips every other chunk. On any refusal the sound is cleared and the
 * reason returned. WriteWav writes the canonical layout of a 16-byte format chunk followed by the
 * data chunk.
 */
#include "ride/WavFile.h"

#include <cstring>

namespace
{
// Little-endian, as RIFF stores its numbers.
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
} // namespace

bool ReadWav(const uint8_t* bytes, size_t size, TWavSound& sound, TWavError& error,
             std::string& detail)
{
    sound = {};
    const auto fail = [&](TWavError why, const std::string& text)
    {
        error = why;
        detail = text;
        sound = {};
        return false;
    };
    if (!bytes || size < 8)
        return fail(TWavError::Unreadable, "shorter than a chunk header");
    if (std::memcmp(bytes, "RIFF", 4) != 0 || size < 12 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return fail(TWavError::NotRiffWave, "not a RIFF file of form WAVE");
    // The outer chunk may claim more than is there; only the bytes present are read.
    const size_t end = std::min<size_t>(size, size_t(8) + U32(bytes + 4));
    bool haveFormat = false;
    size_t at = 12;
    // Stops as soon as a whole 8-byte chunk header no longer fits before the end.
    while (at + 8 <= end)
    {
        const uint8_t* head = bytes + at;
        const uint32_t length = U32(head + 4);
        // Written as a subtraction so that a huge length cannot wrap at + 8 + length past the end.
        if (length > end - at - 8)
            return fail(TWavError::Corrupted, std::string(reinterpret_cast<const char*>(head), 4) +
                                                  " chunk runs past the end of the file");
        const uint8_t* body = head + 8;
        // A later format chunk overwrites the values of an earlier one.
        if (std::memcmp(head, "fmt ", 4) == 0)
        {
            if (length < 16)
                return fail(TWavError::Corrupted, "the format chunk is cut short");
            if (U16(body) != 1)
                return fail(TWavError::Corrupted,
                            "format " + std::to_string(U16(body)) + " is not PCM");
            sound.Channels = U16(body + 2);
            sound.SampleRate = int(U32(body + 4));
            sound.BitsPerSample = U16(body + 14);
            haveFormat = true;
        }
        else if (std::memcmp(head, "data", 4) == 0)
        {
            // The sample layout must be known before the data can be cut to whole frames.
            if (!haveFormat)
                return fail(TWavError::NotRiffWave, "no format chunk before the data");
            if ((sound.BitsPerSample != 8 && sound.BitsPerSample != 16) ||
                (sound.Channels != 1 && sound.Channels != 2) || sound.SampleRate < 1 ||
                sound.SampleRate > 384000)
                return fail(TWavError::Unsupported,
                            std::to_string(sound.BitsPerSample) + "-bit " +
                                std::to_string(sound.Channels) + "-channel PCM at " +
                                std::to_string(sound.SampleRate) +
                                " Hz: only 8 or 16 bits, mono or stereo, are played");
            // Whole sample frames only.
            const size_t usable = length - length % size_t(sound.BlockAlign());
            // For example, 16-bit stereo has a block align of 4, so a data length of 1003 keeps
            // 1000 bytes, 250 frames.
            sound.Data.assign(body, body + usable);
            error = TWavError::None;
            detail.clear();
            return true;
        }
        // A chunk of length 5 is followed by one pad byte, so the walk moves 8 + 5 + 1 = 14 bytes.
        at += 8 + size_t(length) + (length & 1); // chunks are padded to even sizes
    }
    // The walk ended without meeting a data chunk; which error is reported depends on whether a
    // format was seen.
    return haveFormat ? fail(TWavError::Corrupted, "no data chunk")
                      : fail(TWavError::NotRiffWave, "no format chunk");
}

std::vector<uint8_t> WriteWav(const TWavSound& sound)
{
    std::vector<uint8_t> out;
    const auto data = uint32_t(sound.Data.size());
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts "WAVE" (4), the format chunk with its header (24), the data header (8),
    // the data and its pad byte; 1001 data bytes give 1046.
    Put32(out, 4 + 24 + 8 + data + (data & 1));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, uint16_t(sound.Channels));
    Put32(out, uint32_t(sound.SampleRate));
    // The byte rate is the rate times the block align: 44100 Hz of 16-bit stereo gives 176400.
    Put32(out, uint32_t(sound.SampleRate * sound.BlockAlign()));
    Put16(out, uint16_t(sound.BlockAlign()));
    Put16(out, uint16_t(sound.BitsPerSample));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, data);
    out.insert(out.end(), sound.Data.begin(), sound.Data.end());
    // An odd-sized data chunk takes one pad byte, matching the size written above.
    if (data & 1)
        out.push_back(0);
    return out;
}
