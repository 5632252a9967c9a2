// The sound manager plays the engine and effect sounds of a ride through OpenAL: PCM WAV
// files found through the resource manager, kept by owner and slot, started and stopped
// together with the ride, their frequency following the engine's revs.
//
// Without a sound device (or on the null one) the editor goes on: the manager says it is
// not available, keeps no entries, and a ride runs silent.
#pragma once

#include "ride/KexEngine.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TKexResManager;
class TMessageBoxService;
class TKexLog;
class TStream;

class TKexSoundManager : public TKexEngineSounds
{
public:
    // World units are feet.
    static constexpr float DistanceFactor = 0.3048f;
    static constexpr const char* Caption = "Wuk Sound manager";

    // Without openDevice the manager has no device: not available, as on a machine without
    // sound.
    explicit TKexSoundManager(uintptr_t windowHandle = 0, bool openDevice = true);
    ~TKexSoundManager() override;
    TKexSoundManager(const TKexSoundManager&) = delete;
    TKexSoundManager& operator=(const TKexSoundManager&) = delete;

    // Where sounds are found, what is told and where messages go; set by the owner.
    TKexResManager* Resources = nullptr;
    TMessageBoxService* Messages = nullptr;
    TKexLog* Log = nullptr;

    // A device was opened.
    bool Available() const { return FDevice != nullptr; }

    // Loads name (its extension made ".wav") into the entry of (owner, slot): a new entry, or
    // a different sound for an existing one; the same name again changes nothing. A sound
    // already loaded shares its samples. False when the file is not found or refused (the
    // entry then goes), or without a device.
    bool Load(int owner, int slot, const std::string& name);
    // The same from a stream holding the file.
    bool LoadFromStream(int owner, int slot, TStream& stream, const std::string& name);
    void SetLoop(int owner, int slot, bool loop);
    // Only while started: plays the entry from where it stands.
    void Play(int owner, int slot) override;
    void Stop(int owner, int slot) override;
    // The entry's playback frequency in Hz (its pitch against the file's own rate).
    void SetFrequency(int owner, int slot, int hertz) override;
    void Remove(int owner, int slot);
    // Plays every entry (looping where set); stops every entry.
    void StartAll();
    void StopAll();
    bool Started() const { return FStarted; }
    void SetListenerPosition(float x, float y, float z);
    // Every sound off (the Quiet button), or on again.
    void SetMuted(bool muted);
    bool Muted() const { return FMuted; }

    // --- what an entry holds, for the tests and ze2 ---
    int EntryCount() const { return int(FEntries.size()); }
    bool HasEntry(int owner, int slot) const;
    std::string EntryName(int owner, int slot) const;
    bool Playing(int owner, int slot) const;
    int Frequency(int owner, int slot) const;
    // The sample buffers held: one per distinct sound.
    int SoundCount() const { return int(FSounds.size()); }

private:
    struct TSound; // one OpenAL buffer and its rate, shared by name
    struct TEntry
    {
        std::string Name;
        int Owner = 0, Slot = 0;
        bool Loop = false;
        unsigned Source = 0;
        std::shared_ptr<TSound> Sound;
        int Frequency = 0;
    };
    TEntry* Find(int owner, int slot);
    const TEntry* Find(int owner, int slot) const;
    void Release(TEntry& entry);
    std::shared_ptr<TSound> MakeSound(TStream& stream, const std::string& name);
    void Tell(const std::string& message);
    void MakeCurrent() const;

    void* FDevice = nullptr;
    void* FContext = nullptr;
    std::vector<TEntry> FEntries;
    std::map<std::string, std::weak_ptr<TSound>> FSounds; // by lower-case name
    bool FStarted = false;
    bool FMuted = false;
};

// Loads the engine's three sounds into owner 0's slots, each looping, and lets the engine
// play them through the manager from now on.
void LoadEngineSounds(TKexSoundManager& sounds, TKexEngine& engine);
