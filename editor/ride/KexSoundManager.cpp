/*
 * Keeps sound entries keyed by an (owner, slot) pair, each with its own OpenAL source, while
 * entries loaded under the same case-folded name share one buffer through the weak pointers in
 * FSounds. Load turns a name into a .wav file from the resource manager and passes the stream to
 * LoadFromStream, which reuses or builds a TSound in MakeSound and binds it to a new source.
 * StartAll and StopAll flip FStarted, which gates Play and makes a sound loaded mid-ride start at
 * once. Calls that touch OpenAL first make this manager's context current, since another may be
 * current.
 */
#include "ride/KexSoundManager.h"

#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "ride/WavFile.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>

struct TKexSoundManager::TSound
{
    ALuint Buffer = 0;
    int Rate = 0;
    // Runs when the last entry holding this sound lets go, or when MakeSound gives up on a sound
    // it just made; a buffer never generated stays zero and is not deleted.
    ~TSound()
    {
        if (Buffer)
            alDeleteBuffers(1, &Buffer);
    }
};

// The window handle is not used. Any failure leaves FDevice null, so Available() is false and the
// calls that check it do nothing.
TKexSoundManager::TKexSoundManager(uintptr_t, bool openDevice)
{
    if (!openDevice)
        return;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
        return;
    ALCcontext* context = alcCreateContext(device, nullptr);
    // A context that exists but cannot be made current is destroyed along with the device, so no
    // half-opened pair is kept.
    if (!context || !alcMakeContextCurrent(context))
    {
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        return;
    }
    FDevice = device;
    FContext = context;
    alListener3f(AL_POSITION, 0, 0, 0);
}

TKexSoundManager::~TKexSoundManager()
{
    // Sources and buffers are deleted while the context is still current, and only then are the
    // context and the device closed.
    StopAll();
    MakeCurrent();
    for (TEntry& e : FEntries)
        Release(e);
    FEntries.clear();
    FSounds.clear();
    if (FContext)
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(FContext));
    }
    if (FDevice)
        alcCloseDevice(static_cast<ALCdevice*>(FDevice));
}

void TKexSoundManager::MakeCurrent() const
{
    // Does nothing without a device, because FContext is then null.
    if (FContext && alcGetCurrentContext() != FContext)
        alcMakeContextCurrent(static_cast<ALCcontext*>(FContext));
}

void TKexSoundManager::Tell(const std::string& message)
{
    // The file log and the message box are each used only if the owner set them.
    if (Log)
        Log->Log("Sound: " + message, TKexLog::lfFiles);
    if (Messages)
        Messages->ShowMessageBox(message, Caption, false, false);
}

TKexSoundManager::TEntry* TKexSoundManager::Find(int owner, int slot)
{
    // Linear search returning the first match; LoadFromStream reuses an existing entry for a pair,
    // so each pair has at most one entry.
    for (TEntry& e : FEntries)
        if (e.Owner == owner && e.Slot == slot)
            return &e;
    return nullptr;
}

const TKexSoundManager::TEntry* TKexSoundManager::Find(int owner, int slot) const
{
    for (const TEntry& e : FEntries)
        if (e.Owner == owner && e.Slot == slot)
            return &e;
    return nullptr;
}

void TKexSoundManager::Release(TEntry& entry)
{
    // Stops and deletes the source, drops the entry's hold on its sound, then prunes every name
    // whose sound no entry holds any more, so SoundCount counts distinct sounds in use. The entry
    // stays in FEntries; Remove erases it.
    if (entry.Source)
    {
        alSourceStop(entry.Source);
        alDeleteSources(1, &entry.Source);
        entry.Source = 0;
    }
    entry.Sound.reset();
    // Sounds nobody holds any more go from the list.
    for (auto it = FSounds.begin(); it != FSounds.end();)
        it = it->second.expired() ? FSounds.erase(it) : std::next(it);
}

std::shared_ptr<TKexSoundManager::TSound> TKexSoundManager::MakeSound(TStream& stream,
                                                                      const std::string& name)
{
    // The cache key ignores case, so "Engine.wav" and "engine.wav" share one buffer while any
    // entry still holds it.
    const std::string key = LowerCase(name);
    if (auto it = FSounds.find(key); it != FSounds.end())
        if (std::shared_ptr<TSound> shared = it->second.lock())
            return shared;
    // Takes the rest of the stream from its current position; a short read empties the bytes
    // rather than passing part of a file on.
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, stream.Size() - stream.Position())));
    if (!bytes.empty() && stream.Read(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
        bytes.clear();
    TWavSound wav;
    TWavError error = TWavError::None;
    std::string detail;
    if (!ReadWav(bytes.data(), bytes.size(), wav, error, detail))
    {
        if (Log)
            Log->Log("Sound " + name + " refused: " + detail, TKexLog::lfFiles);
        // The detailed reason goes only to the log; the user sees one of these fixed messages.
        switch (error)
        {
        case TWavError::Unreadable:
            Tell("There was an error initializing the sound.");
            break;
        case TWavError::NotRiffWave:
            Tell("This sound is not in the expected RIFF format.");
            break;
        case TWavError::Corrupted:
            Tell("This sound file seems to be corrupted.");
            break;
        default:
            Tell("Sound loading error");
            break;
        }
        return nullptr;
    }
    // A stereo sound is kept; it plays without a place in the world.
    if (wav.Channels != 1)
        Tell("This sound is a stereo WAV file, you must set Force 2D to true.");
    // Any sample width other than 8 bits is sent as 16-bit.
    const ALenum format = wav.Channels == 1
                              ? (wav.BitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                              : (wav.BitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    auto sound = std::make_shared<TSound>();
    sound->Rate = wav.SampleRate;
    // Clears any pending error so the checks below see only the errors of these calls.
    alGetError();
    alGenBuffers(1, &sound->Buffer);
    if (alGetError() == AL_NO_ERROR)
        alBufferData(sound->Buffer, format, wav.Data.data(), ALsizei(wav.Data.size()),
                     wav.SampleRate);
    // A file with no sample data is refused too; the new TSound then goes out of scope and deletes
    // its buffer.
    if (alGetError() != AL_NO_ERROR || wav.Data.empty())
    {
        Tell("Sound loading error");
        return nullptr;
    }
    // Held only weakly here: the entries own the sound.
    FSounds[key] = sound;
    return sound;
}

bool TKexSoundManager::Load(int owner, int slot, const std::string& name)
{
    if (!Available() || !Resources)
        return false;
    // Trims the name and forces the extension, so " engine.mp3 " looks up "engine.wav"; the
    // sound's cache name is the file name without its path.
    const std::string file = ChangeFileExt(Trim(name), ".wav");
    std::unique_ptr<TMemoryStream> stream;
    if (Resources->OpenFile(file, stream, true) != 0 || !stream)
        return false; // not found: no message
    stream->SetPosition(0);
    return LoadFromStream(owner, slot, *stream, ExtractFileName(file));
}

bool TKexSoundManager::LoadFromStream(int owner, int slot, TStream& stream, const std::string& name)
{
    if (!Available())
        return false;
    MakeCurrent();
    TEntry* entry = Find(owner, slot);
    // The same name (case ignored) with a sound already loaded is a no-op that reports success.
    if (entry && SameText(entry->Name, name) && entry->Sound)
        return true;
    std::shared_ptr<TSound> sound = MakeSound(stream, name);
    if (!sound)
    {
        // A refused replacement removes the entry, so the old sound does not keep playing under
        // the slot.
        if (entry)
            Remove(owner, slot);
        return false;
    }
    if (!entry)
    {
        FEntries.push_back({});
        entry = &FEntries.back();
        entry->Owner = owner;
        entry->Slot = slot;
    }
    else
        Release(*entry);
    alGetError();
    alGenSources(1, &entry->Source);
    if (alGetError() != AL_NO_ERROR)
    {
        entry->Source = 0;
        Tell("Sound loading error");
        // An entry without a source is not kept.
        Remove(owner, slot);
        return false;
    }
    entry->Name = name;
    entry->Sound = std::move(sound);
    // Frequency starts at the file's own rate, which is pitch 1.
    entry->Frequency = entry->Sound->Rate;
    alSourcei(entry->Source, AL_BUFFER, ALint(entry->Sound->Buffer));
    // The engine's sounds are heard where the listener is.
    alSourcei(entry->Source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(entry->Source, AL_POSITION, 0, 0, 0);
    // A reloaded entry keeps the loop setting it had; a new one starts unlooped.
    alSourcei(entry->Source, AL_LOOPING, entry->Loop ? AL_TRUE : AL_FALSE);
    // Loaded during a ride, it starts at once.
    if (FStarted)
        alSourcePlay(entry->Source);
    return true;
}

void TKexSoundManager::SetLoop(int owner, int slot, bool loop)
{
    MakeCurrent();
    if (TEntry* e = Find(owner, slot))
    {
        e->Loop = loop;
        // Without a matching entry nothing happens, which is also the case on a manager without a
        // device.
        alSourcei(e->Source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    }
}

void TKexSoundManager::Play(int owner, int slot)
{
    MakeCurrent();
    // Ignored until StartAll has run; a sound already playing is not restarted.
    if (TEntry* e = Find(owner, slot); e && FStarted)
    {
        ALint state = 0;
        alGetSourcei(e->Source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
            alSourcePlay(e->Source);
    }
}

void TKexSoundManager::Stop(int owner, int slot)
{
    MakeCurrent();
    if (TEntry* e = Find(owner, slot))
        alSourceStop(e->Source);
}

void TKexSoundManager::SetFrequency(int owner, int slot, int hertz)
{
    MakeCurrent();
    TEntry* e = Find(owner, slot);
    // Zero or negative hertz, or a sound whose rate is unknown, leaves the pitch as it was.
    if (!e || !e->Sound || e->Sound->Rate <= 0 || hertz <= 0)
        return;
    e->Frequency = hertz;
    // OpenAL takes a pitch between 0.5 and 2 at most on some devices; keep within it.
    alSourcef(e->Source, AL_PITCH,
              std::clamp(float(hertz) / float(e->Sound->Rate), 0.0625f, 16.0f));
}

void TKexSoundManager::Remove(int owner, int slot)
{
    MakeCurrent();
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
        if (it->Owner == owner && it->Slot == slot)
        {
            Release(*it);
            FEntries.erase(it);
            return;
        }
}

void TKexSoundManager::StartAll()
{
    // Calling it again while started does nothing, so sources already playing are not restarted.
    if (FStarted)
        return;
    MakeCurrent();
    for (TEntry& e : FEntries)
    {
        // The loop flag is set again before each play.
        alSourcei(e.Source, AL_LOOPING, e.Loop ? AL_TRUE : AL_FALSE);
        alSourcePlay(e.Source);
    }
    FStarted = true;
}

void TKexSoundManager::StopAll()
{
    // Only a started manager stops its sources, so the destructor's call is harmless when no ride
    // ran.
    if (!FStarted)
        return;
    MakeCurrent();
    for (TEntry& e : FEntries)
        alSourceStop(e.Source);
    FStarted = false;
}

void TKexSoundManager::SetListenerPosition(float x, float y, float z)
{
    if (!Available())
        return;
    MakeCurrent();
    // Positions in feet become metres: 10 ft is sent as 3.048.
    alListener3f(AL_POSITION, x * DistanceFactor, y * DistanceFactor, z * DistanceFactor);
}

void TKexSoundManager::SetMuted(bool muted)
{
    // The flag is kept even without a device, so Muted() still reports what was asked.
    FMuted = muted;
    if (!Available())
        return;
    MakeCurrent();
    // Listener gain silences every source at once; their play state is untouched.
    alListenerf(AL_GAIN, muted ? 0.0f : 1.0f);
}

bool TKexSoundManager::HasEntry(int owner, int slot) const
{
    return Find(owner, slot) != nullptr;
}

std::string TKexSoundManager::EntryName(int owner, int slot) const
{
    const TEntry* e = Find(owner, slot);
    return e ? e->Name : std::string();
}

bool TKexSoundManager::Playing(int owner, int slot) const
{
    const TEntry* e = Find(owner, slot);
    // An entry without a source reports not playing without asking OpenAL.
    if (!e || !e->Source)
        return false;
    MakeCurrent();
    ALint state = 0;
    alGetSourcei(e->Source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

int TKexSoundManager::Frequency(int owner, int slot) const
{
    const TEntry* e = Find(owner, slot);
    return e ? e->Frequency : 0;
}

void LoadEngineSounds(TKexSoundManager& sounds, TKexEngine& engine)
{
    // The engine is pointed at the manager before the loads, so it is set even when a sound is not
    // found; a missing file leaves its slot empty and SetLoop on it does nothing.
    engine.Sounds = &sounds;
    for (int slot = 0; slot < 3; ++slot)
    {
        sounds.Load(0, slot, TKexEngine::SoundNames[slot]);
        sounds.SetLoop(0, slot, true);
    }
}
