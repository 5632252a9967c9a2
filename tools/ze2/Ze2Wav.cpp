// ze2 wav info: the sound files a ride plays.
#include "Ze2.h"

#include "ride/WavFile.h"

namespace ze2
{
namespace
{
// Accepts exactly one positional argument. ReadFileOrFirstEntry supplies the bytes and the name
// used in messages. A wrong argument count gives ExitUsage, and a failed read or parse gives
// ExitFailed.
int WavInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    std::vector<uint8_t> bytes;
    std::string name;
    if (!ReadFileOrFirstEntry(args.Positional[0], ".wav", "WAV sound", bytes, name))
        return ExitFailed;
    TWavSound sound;
    TWavError error = TWavError::None;
    std::string detail;
    if (!ReadWav(bytes.data(), bytes.size(), sound, error, detail))
    {
        Error(name + " is not a sound the editor plays: " + detail);
        return ExitFailed;
    }
    // The format line is fixed text; the only check behind it is that ReadWav succeeded.
    Line({"format", "PCM"});
    Line({"bits", std::to_string(sound.BitsPerSample)});
    Line({"channels", std::to_string(sound.Channels)});
    Line({"rate", std::to_string(sound.SampleRate)});
    Line({"frames", std::to_string(sound.Frames())});
    return ExitOk;
}
} // namespace

void AddSoundCommands(TCommandTable& table)
{
    // The empty braces mean wav info declares no flags that take a value.
    table.push_back({"wav info", "FILE.wav|FILE.pak", WavInfo, {}});
}
} // namespace ze2
