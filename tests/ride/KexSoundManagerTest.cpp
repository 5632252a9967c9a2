// The WAV reader and the sound manager on OpenAL's null device: entries by owner and slot,
// shared samples, play only while started, frequency, the messages for refused files, and
// the engine's sounds following its revs.
#include "ride/KexSoundManager.h"
#include "TestUtil.h"
#include "core/Streams.h"
#include "platform/MessageBoxService.h"
#include "ride/KexEngine.h"
#include "ride/WavFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Tone builds a 22050 Hz sound of `frames` frames, each BlockAlign() bytes long, and fills it with
// a byte ramp (i × 7, kept to 8 bits). Any reordering or dropping of samples then shows up when
// Data is compared.
TWavSound Tone(int channels, int bits, int frames = 400)
{
    TWavSound s{channels, 22050, bits, {}};
    s.Data.resize(size_t(frames) * size_t(s.BlockAlign()));
    for (size_t i = 0; i < s.Data.size(); ++i)
        s.Data[i] = uint8_t(i * 7);
    return s;
}

// A WAV file with one 32-bit field of its format chunk changed.
std::vector<uint8_t> WithFormatField(size_t offset, uint16_t value)
{
    std::vector<uint8_t> bytes = WriteWav(Tone(1, 16));
    bytes[20 + offset] = uint8_t(value);
    bytes[21 + offset] = uint8_t(value >> 8);
    return bytes;
}
} // namespace

TEST(WavFile, PcmOfEightOrSixteenBitsMonoOrStereoReadsBackAndTheRestIsRefused)
{
    for (const auto& [channels, bits] : {std::pair{1, 8}, {1, 16}, {2, 8}, {2, 16}})
    {
        const TWavSound tone = Tone(channels, bits, 33);
        TWavSound read;
        TWavError error = TWavError::Unreadable;
        std::string detail;
        // When the read fails, the detail string is printed with the failure.
        ASSERT_TRUE(ReadWav(WriteWav(tone).data(), WriteWav(tone).size(), read, error, detail))
            << detail;
        EXPECT_EQ(read.Channels, channels);
        EXPECT_EQ(read.BitsPerSample, bits);
        EXPECT_EQ(read.SampleRate, 22050);
        EXPECT_EQ(read.Frames(), 33u);
        EXPECT_EQ(read.Data, tone.Data);
    }

    const std::vector<uint8_t> good = WriteWav(Tone(1, 16));
    std::vector<uint8_t> notRiff = good, noData = good, longData = good, longOuter = good;
    // Bytes 8 to 11 hold the form type, so the file still starts with RIFF but is no longer WAVE.
    std::memcpy(notRiff.data() + 8, "AVI ", 4);
    noData.resize(44 - 8); // the format chunk and nothing after it
    // The outer size is set to 36 − 8 = 28, so that only the missing data chunk is at fault and
    // not the outer length.
    noData[4] = uint8_t(noData.size() - 8);
    // Bytes 40 and 41 are the low half of the data chunk's size field, which sits at 40 to 43.
    longData[40] = 0xFF; // the data chunk claims more than the file holds
    longData[41] = 0xFF;
    longOuter[4] = 0xFF; // an outer chunk claiming too much reads only what is there
    longOuter[5] = 0xFF;
    // Read says whether ReadWav must succeed, and Error gives the code it must leave behind.
    const struct
    {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool Read;
        TWavError Error;
    } cases[] = {
        {"empty", {}, false, TWavError::Unreadable},
        {"not WAVE", notRiff, false, TWavError::NotRiffWave},
        {"float samples", WithFormatField(0, 3), false, TWavError::Corrupted},
        {"24 bits", WithFormatField(14, 24), false, TWavError::Unsupported},
        {"6 channels", WithFormatField(2, 6), false, TWavError::Unsupported},
        {"no data", noData, false, TWavError::Corrupted},
        {"data past the end", longData, false, TWavError::Corrupted},
        {"outer chunk too long", longOuter, true, TWavError::None},
    };
    for (const auto& c : cases)
    {
        TWavSound read;
        // Because error starts as None, a failing case passes only if ReadWav writes its code.
        // Detail must be empty exactly when the read succeeds.
        TWavError error = TWavError::None;
        std::string detail;
        EXPECT_EQ(ReadWav(c.Bytes.data(), c.Bytes.size(), read, error, detail), c.Read) << c.Name;
        EXPECT_EQ(error, c.Error) << c.Name;
        EXPECT_EQ(detail.empty(), c.Read) << c.Name;
    }
}

namespace
{
class SoundManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Sounds.Available())
            GTEST_SKIP() << "no OpenAL device, not even the null one";
        // The messages the manager raises are collected in Box.Shown, where the tests read their
        // text and caption.
        Sounds.Messages = &Box;
    }
    // The name given here is what the manager compares when the same owner and slot are loaded
    // again.
    bool Load(int owner, int slot, const std::string& name, const std::vector<uint8_t>& bytes)
    {
        TMemoryStream stream(bytes);
        return Sounds.LoadFromStream(owner, slot, stream, name);
    }

    TScriptedMsgBox Box;
    TKexSoundManager Sounds;
};
} // namespace

TEST_F(SoundManager, EntriesAreKeptByOwnerAndSlotAndPlayOnlyWhileStarted)
{
    const std::vector<uint8_t> a = WriteWav(Tone(1, 16)), b = WriteWav(Tone(1, 8));
    ASSERT_TRUE(Load(0, 0, "a.wav", a));
    // Three entries but a SoundCount of 2 show that a name differing only in case shares the
    // samples already loaded.
    ASSERT_TRUE(Load(0, 1, "A.WAV", a)); // the same sound in another slot shares its samples
    ASSERT_TRUE(Load(1, 0, "b.wav", b));
    EXPECT_EQ(Sounds.EntryCount(), 3);
    EXPECT_EQ(Sounds.SoundCount(), 2);
    EXPECT_TRUE(Load(0, 0, "a.wav", a)); // the same name again changes nothing
    EXPECT_EQ(Sounds.EntryCount(), 3);
    // After the replacement, (0,1) shares b with (1,0) and (0,0) keeps a, so there are still two
    // sounds.
    ASSERT_TRUE(Load(0, 1, "b.wav", b)); // another name replaces the sound
    EXPECT_EQ(Sounds.EntryName(0, 1), "b.wav");
    EXPECT_EQ(Sounds.SoundCount(), 2);

    // A 400-frame tone at 22050 Hz lasts about 18 ms, so looping keeps each sound playing until it
    // is checked.
    for (const auto& [owner, slot] : {std::pair{0, 0}, {0, 1}, {1, 0}})
        Sounds.SetLoop(owner, slot, true);
    Sounds.Play(0, 0); // not started: nothing plays
    EXPECT_FALSE(Sounds.Playing(0, 0));
    // StartAll also starts (0,0), whose earlier Play was refused, and (1,0), which was never asked
    // to play.
    Sounds.StartAll();
    EXPECT_TRUE(Sounds.Playing(0, 0));
    EXPECT_TRUE(Sounds.Playing(1, 0));
    // Stop affects only its own slot; (0,1) keeps playing.
    Sounds.Stop(0, 0);
    EXPECT_FALSE(Sounds.Playing(0, 0));
    EXPECT_TRUE(Sounds.Playing(0, 1));
    Sounds.Play(0, 0);
    EXPECT_TRUE(Sounds.Playing(0, 0));
    ASSERT_TRUE(Load(2, 0, "late.wav", a)); // loaded during a ride: starts at once
    EXPECT_TRUE(Sounds.Playing(2, 0));
    Sounds.SetFrequency(0, 0, 29000);
    EXPECT_EQ(Sounds.Frequency(0, 0), 29000);
    Sounds.StopAll();
    EXPECT_FALSE(Sounds.Playing(0, 1));

    // Before the removal there were four entries, counting (2,0), so one removed leaves three.
    Sounds.Remove(1, 0);
    EXPECT_FALSE(Sounds.HasEntry(1, 0));
    EXPECT_EQ(Sounds.EntryCount(), 3);
    // None of these loads raised a message.
    EXPECT_TRUE(Box.Shown.empty());
}

TEST_F(SoundManager, RefusedFilesSayWhyAndTakeTheirEntryAlong)
{
    const std::vector<uint8_t> good = WriteWav(Tone(1, 16));
    std::vector<uint8_t> notRiff = good;
    std::memcpy(notRiff.data(), "RIFX", 4);
    const struct
    {
        std::vector<uint8_t> Bytes;
        const char* Message;
    } cases[] = {
        {{1, 2}, "There was an error initializing the sound."},
        {notRiff, "This sound is not in the expected RIFF format."},
        {WithFormatField(0, 2), "This sound file seems to be corrupted."},
        {WithFormatField(14, 32), "Sound loading error"},
    };
    // Each round first puts good.wav into (0,0), so a refusal has an entry to take away.
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Load(0, 0, "good.wav", good));
        // Clearing the box ensures that only the refusal's message is counted.
        Box.Shown.clear();
        EXPECT_FALSE(Load(0, 0, "bad.wav", c.Bytes));
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(Box.Shown[0].Text, c.Message);
        EXPECT_EQ(Box.Shown[0].Caption, "Wuk Sound manager");
        // A refused file does not leave the previous sound in place; the entry is gone.
        EXPECT_FALSE(Sounds.HasEntry(0, 0));
    }
    // A stereo sound is told of and kept.
    Box.Shown.clear();
    EXPECT_TRUE(Load(0, 0, "stereo.wav", WriteWav(Tone(2, 16))));
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Text, "This sound is a stereo WAV file, you must set Force 2D to true.");
    // A name the resources do not have: no message, nothing loaded.
    Box.Shown.clear();
    // This loads by name rather than from a stream; a missing name returns false without a
    // message.
    EXPECT_FALSE(Sounds.Load(3, 0, "missing"));
    EXPECT_TRUE(Box.Shown.empty());
}

TEST_F(SoundManager, TheEngineSwitchesItsSoundWithTheRevsAndPitchesItUp)
{
    const std::vector<uint8_t> tone = WriteWav(Tone(1, 16));
    // The same tone is loaded in three slots of owner 0, each looping so that it stays audible
    // while checked.
    for (int slot = 0; slot < 3; ++slot)
    {
        ASSERT_TRUE(Load(0, slot, "engine" + std::to_string(slot) + ".wav", tone));
        Sounds.SetLoop(0, slot, true);
    }
    TKexEngine engine;
    // The engine starts, stops and pitches its sounds through this manager.
    engine.Sounds = &Sounds;
    engine.Reset();
    Sounds.StartAll();
    engine.SetRevs(900);
    // The choice follows the revs already set: at 900, only the idle sound starts.
    engine.SoundsStarted(); // only the idle goes on
    EXPECT_TRUE(Sounds.Playing(0, TKexEngine::SoundIdle));
    EXPECT_FALSE(Sounds.Playing(0, TKexEngine::SoundLowTorque));
    EXPECT_FALSE(Sounds.Playing(0, TKexEngine::SoundRev));

    engine.SetRevs(5000);
    EXPECT_FALSE(Sounds.Playing(0, TKexEngine::SoundIdle));
    EXPECT_TRUE(Sounds.Playing(0, TKexEngine::SoundLowTorque));
    EXPECT_EQ(Sounds.Frequency(0, TKexEngine::SoundLowTorque), 17000); // 0.25 x 16000 + 13000
    // With Slip set, 10000 revs switch from the low-torque sound to the rev sound.
    engine.Slip = true;
    engine.SetRevs(10000);
    EXPECT_FALSE(Sounds.Playing(0, TKexEngine::SoundLowTorque));
    EXPECT_TRUE(Sounds.Playing(0, TKexEngine::SoundRev));
    EXPECT_EQ(Sounds.Frequency(0, TKexEngine::SoundRev), 29000);
    // Reset stops the rev sound that was playing.
    engine.Reset();
    EXPECT_FALSE(Sounds.Playing(0, TKexEngine::SoundRev));
}
