/*
 * Reads and writes MOT motion files, and writes suspension animations. LoadFromBuffer checks the
 * header, bone names and track headers, records where each track's keys start and how many there
 * are, and keeps a copy of the whole buffer. Position, Rotation and Transform then decode single
 * keys from that copy on demand, so they give zero or identity until a load has succeeded.
 * WriteMotFile lays out the same structure from a TMotMotion, and its reserved words, key sizes
 * and axis order match what the loader expects. suspensionanim::Write packs a separate layout: a
 * small header, each bone's channel and fixed-width name, then every bone's matrices.
 */
#include "ride/MotFile.h"

#include "core/StrUtils.h"
#include "core/Streams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace
{
constexpr float Pi = std::numbers::pi_v<float>;

// Copies through memcpy, so keys at any byte offset in the buffer can be read without an aligned
// access.
template <typename T> T At(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

void Put(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}
template <typename T> void Put(std::vector<uint8_t>& out, T v)
{
    Put(out, &v, sizeof(T));
}

// Scales and rounds, then clamps into T's range. For example, a narrow angle of 2π becomes 254 at
// 127/π and is clamped to 127. The r == r test is false only for NaN, which becomes 0.
template <typename T> T Quantise(float v, float scale)
{
    const float r = std::round(v * scale);
    if (!(r == r))
        return 0;
    return T(
        std::clamp(r, float(std::numeric_limits<T>::min()), float(std::numeric_limits<T>::max())));
}
} // namespace

bool TMOTfile::IsKnownVersion(int32_t version)
{
    // Version 3 files lack the reserved word after the version and have one reserved word after
    // the track count, where the others have three.
    return version == Version7 || version == Version6 || version == Version3;
}

void TMOTfile::Clear()
{
    Version = 0;
    Reserved = 0;
    FrameCount = 0;
    BoneCount = 0;
    BoneNames.clear();
    Duration = 0.0f;
    WideKeys = false;
    SwapYZ = false;
    FData.clear();
    FPositionTracks.clear();
    FRotationTracks.clear();
}

TResult TMOTfile::LoadFromStream(TStream& stream)
{
    // Reads only from the stream's current position to its end, so a motion embedded after other
    // data loads from where the stream stands.
    const int64_t left = std::max<int64_t>(0, stream.Size() - stream.Position());
    std::vector<uint8_t> bytes(size_t(left), 0);
    if (left > 0)
        stream.ReadBuffer(bytes.data(), left);
    return LoadFromBuffer(bytes.data(), bytes.size());
}

TResult TMOTfile::LoadFromBuffer(const void* data, size_t size)
{
    Clear();
    TReadBuffer in(data, int64_t(size));
    // Clears any partly read state but keeps the version that was read, so a caller can still see
    // which version failed.
    const auto fail = [this](const std::string& why)
    {
        const int32_t version = Version;
        Clear();
        Version = version;
        return TResult::Failure(why);
    };

    if (!in.ReadValue(Version))
        return fail("the file is too short to hold a version");
    if (!IsKnownVersion(Version))
        return fail("unknown version " + std::to_string(Version));
    if (Version != Version3 && !in.ReadValue(Reserved))
        return fail("the header is cut short");
    int32_t frames = 0, bones = 0;
    if (!in.ReadValue(frames) || !in.ReadValue(bones))
        return fail("the header is cut short");
    if (frames < 0)
        return fail("negative frame count " + std::to_string(frames));
    if (bones < 0)
        return fail("negative bone count " + std::to_string(bones));
    if (bones > MaxBones)
        return fail(std::to_string(bones) + " bones, more than the " + std::to_string(MaxBones) +
                    " a motion can hold");

    for (int32_t b = 0; b < bones; ++b)
    {
        int32_t length = 0;
        if (!in.ReadValue(length))
            return fail("the name of bone " + std::to_string(b) + " is cut short");
        // The length is checked against the bytes left before anything is read, so a damaged
        // length fails here instead of reading past the buffer.
        if (length < 0 || length > in.Remaining())
            return fail("the name of bone " + std::to_string(b) + " (" + std::to_string(length) +
                        " bytes) runs past the end of the file");
        // Names longer than MaxNameLength are cut short, but the seek below still skips the full
        // stored length, keeping the reader in step.
        const size_t kept = std::min<size_t>(size_t(length), MaxNameLength);
        BoneNames.push_back(
            AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(in.Current()), kept)));
        in.Seek(length, TSeekOrigin::Current);
    }

    int32_t wide = 0, swap = 0, positionTracks = 0;
    if (!in.ReadValue(Duration) || !in.ReadValue(wide) || !in.ReadValue(swap) ||
        !in.ReadValue(positionTracks))
        return fail("the header after the bone names is cut short");
    const int reservedWords = Version == Version3 ? 1 : 3;
    if (in.Remaining() < 4 * reservedWords)
        return fail("the header after the bone names is cut short");
    in.Seek(4 * reservedWords, TSeekOrigin::Current);
    WideKeys = wide != 0;
    SwapYZ = swap != 0;

    // Bounding the count by the bytes left keeps the reserve below from growing with a damaged
    // count.
    if (positionTracks < 0 || positionTracks > in.Remaining() / TrackHeaderSize)
        return fail("position track count " + std::to_string(positionTracks) +
                    " does not fit the file");
    // Offset is the position within data, and FData keeps all of data, so the same offset indexes
    // FData later. Each key count is bounded by the bytes left divided by the key size.
    const auto readTrack = [&](int64_t keySize, TTrack& track)
    {
        if (!in.ReadValue(track.Keys) || !in.ReadValue(track.Bone))
            return false;
        if (track.Keys < 0 || track.Keys > in.Remaining() / keySize)
            return false;
        track.Offset = size_t(in.Position());
        in.Seek(track.Keys * keySize, TSeekOrigin::Current);
        return true;
    };
    FPositionTracks.reserve(size_t(positionTracks));
    for (int32_t t = 0; t < positionTracks; ++t)
    {
        TTrack track;
        if (!readTrack(PositionKeySize, track))
            return fail("position track " + std::to_string(t) + " runs past the end of the file");
        FPositionTracks.push_back(track);
    }
    // One rotation track per animated bone follows, as many as there are bones at most.
    // Bytes too few for another track header end the list.
    const int64_t rotationKey = RotationKeySize();
    // The file stores no rotation track count, so reading stops at one track per bone or when
    // fewer bytes than one track header remain.
    while (int32_t(FRotationTracks.size()) < bones && in.Remaining() >= TrackHeaderSize)
    {
        TTrack track;
        if (!readTrack(rotationKey, track))
            return fail("rotation track " + std::to_string(FRotationTracks.size()) +
                        " runs past the end of the file");
        FRotationTracks.push_back(track);
    }

    // Keys are one per frame: a frame past every track's keys has nothing to say, and a
    // count beyond them is damage (it would size the frame store from nothing).
    int32_t longest = 1;
    for (const TTrack& t : FPositionTracks)
        longest = std::max(longest, t.Keys);
    for (const TTrack& t : FRotationTracks)
        longest = std::max(longest, t.Keys);
    // Because longest starts at 1, a file with no tracks still loads with a frame count of 0 or 1.
    if (frames > longest)
        return fail("frame count " + std::to_string(frames) + " exceeds the " +
                    std::to_string(longest) + " keys of the longest track");

    FrameCount = frames;
    BoneCount = bones;
    FData.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return {};
}

float TMOTfile::TimePerFrame() const
{
    // Duration spread evenly over the frames; WriteMotFile uses the same division for its key
    // times.
    return FrameCount > 0 ? Duration / float(FrameCount) : 0.0f;
}

int64_t TMOTfile::RotationKeySize() const
{
    // Each key begins with a four-byte time. Wide keys add four int16 values and narrow keys four
    // int8 values, and SwapYZ adds a four-byte word. Wide keys with SwapYZ therefore take 4 + 8 +
    // 4 = 16 bytes.
    return (WideKeys ? 12 : 8) + (SwapYZ ? 4 : 0);
}

const TMOTfile::TTrack* TMOTfile::FindTrack(const std::vector<TTrack>& tracks, int bone) const
{
    // Linear search that returns the first track naming this bone, so when two tracks name the
    // same bone the later one is never used.
    for (const TTrack& t : tracks)
        if (t.Bone == bone)
            return &t;
    return nullptr;
}

TVector3f TMOTfile::Position(int bone, int frame) const
{
    if (bone < 0 || bone >= BoneCount)
        return {};
    const TTrack* track = FindTrack(FPositionTracks, bone);
    if (!track || frame < 0 || frame >= track->Keys)
        return {};
    // Skips the key's four-byte time; x, y and z follow as floats.
    const uint8_t* key = FData.data() + track->Offset + size_t(frame) * PositionKeySize;
    return {At<float>(key + 4), At<float>(key + 8), At<float>(key + 12)};
}

TMatrix4f TMOTfile::Rotation(int bone, int frame) const
{
    const TTrack* track = bone < 0 ? nullptr : FindTrack(FRotationTracks, bone);
    if (!track || frame < 0 || frame >= track->Keys)
        return TMatrix4f::Identity();
    // The + 4 skips the key's time, so the angle and axis components follow directly.
    const uint8_t* key = FData.data() + track->Offset + size_t(frame) * RotationKeySize() + 4;
    float angle, x, second, third;
    if (WideKeys)
    {
        // The scales undo WriteMotFile's quantising. For example, a stored wide angle of 2047
        // gives π, and a stored component of 32767 gives 1.
        angle = float(At<int16_t>(key)) * Pi / 2047.0f;
        x = float(At<int16_t>(key + 2)) / 32767.0f;
        second = float(At<int16_t>(key + 4)) / 32767.0f;
        third = float(At<int16_t>(key + 6)) / 32767.0f;
    }
    else
    {
        angle = float(int8_t(key[0])) * Pi / 127.0f;
        x = float(int8_t(key[1])) / 127.0f;
        second = float(int8_t(key[2])) / 127.0f;
        third = float(int8_t(key[3])) / 127.0f;
    }
    // With SwapYZ the file holds z before y, so the second and third values are put back in axis
    // order here.
    const TVector3f axis = SwapYZ ? TVector3f{x, third, second} : TVector3f{x, second, third};
    // A zero axis names no rotation.
    if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f)
        return TMatrix4f::Identity();
    return MatrixRotationAxis(axis, angle);
}

TMatrix4f TMOTfile::Transform(int bone, int frame) const
{
    // The translation goes into row 3 over the rotation matrix, so the rotation is applied first
    // and then the position.
    TMatrix4f m = Rotation(bone, frame);
    const TVector3f p = Position(bone, frame);
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    return m;
}

TResult WriteMotFile(const TMotMotion& motion, std::vector<uint8_t>& bytes,
                     const TMotWriteOptions& options)
{
    // Bytes are cleared first, so on any failure the output is empty. Every check runs before the
    // first value is written.
    bytes.clear();
    if (!TMOTfile::IsKnownVersion(options.Version))
        return TResult::Failure("unknown version " + std::to_string(options.Version));
    if (motion.Bones.size() > size_t(TMOTfile::MaxBones))
        return TResult::Failure("more than " + std::to_string(TMOTfile::MaxBones) + " bones");
    if (motion.FrameCount < 0)
        return TResult::Failure("negative frame count");
    for (const TMotBone& b : motion.Bones)
        if (b.Positions.size() > size_t(motion.FrameCount) ||
            b.Rotations.size() > size_t(motion.FrameCount))
            return TResult::Failure("bone " + b.Name + " has more keys than frames");

    Put<int32_t>(bytes, options.Version);
    if (options.Version != TMOTfile::Version3)
        Put<uint32_t>(bytes, 0);
    Put<int32_t>(bytes, motion.FrameCount);
    Put<int32_t>(bytes, int32_t(motion.Bones.size()));
    for (const TMotBone& b : motion.Bones)
    {
        const std::string name = Utf8ToAnsi(b.Name);
        Put<int32_t>(bytes, int32_t(name.size()));
        Put(bytes, name.data(), name.size());
    }
    Put<float>(bytes, motion.Duration);
    Put<int32_t>(bytes, options.WideKeys ? 1 : 0);
    Put<int32_t>(bytes, options.SwapYZ ? 1 : 0);
    // Only bones that have position keys get a track. Each track stores its bone's index in
    // motion.Bones, which is the index FindTrack matches on load.
    const auto positionTracks =
        std::count_if(motion.Bones.begin(), motion.Bones.end(),
                      [](const TMotBone& b) { return !b.Positions.empty(); });
    Put<int32_t>(bytes, int32_t(positionTracks));
    // Writes one reserved word for version 3 and three for the others, the same counts
    // LoadFromBuffer skips.
    if (options.Version == TMOTfile::Version3)
        Put<int32_t>(bytes, 0);
    else
        for (const int32_t v : {1, 1, 0})
            Put<int32_t>(bytes, v);

    const float frameTime =
        motion.FrameCount > 0 ? motion.Duration / float(motion.FrameCount) : 0.0f;
    for (size_t b = 0; b < motion.Bones.size(); ++b)
    {
        const auto& keys = motion.Bones[b].Positions;
        if (keys.empty())
            continue;
        Put<int32_t>(bytes, int32_t(keys.size()));
        Put<int32_t>(bytes, int32_t(b));
        for (size_t f = 0; f < keys.size(); ++f)
        {
            Put<float>(bytes, float(f) * frameTime);
            Put<float>(bytes, keys[f].x);
            Put<float>(bytes, keys[f].y);
            Put<float>(bytes, keys[f].z);
        }
    }
    for (size_t b = 0; b < motion.Bones.size(); ++b)
    {
        const auto& keys = motion.Bones[b].Rotations;
        if (keys.empty())
            continue;
        Put<int32_t>(bytes, int32_t(keys.size()));
        Put<int32_t>(bytes, int32_t(b));
        for (size_t f = 0; f < keys.size(); ++f)
        {
            Put<float>(bytes, float(f) * frameTime);
            // The axis is normalised so each component lies within [-1, 1] before scaling to the
            // integer range. For a stored angle to come back exactly, it must lie within [-π, π].
            const TVector3f n = Vec3Normalize(keys[f].Axis);
            const float second = options.SwapYZ ? n.z : n.y;
            const float third = options.SwapYZ ? n.y : n.z;
            if (options.WideKeys)
            {
                Put<int16_t>(bytes, Quantise<int16_t>(keys[f].Angle, 2047.0f / Pi));
                for (const float c : {n.x, second, third})
                    Put<int16_t>(bytes, Quantise<int16_t>(c, 32767.0f));
            }
            else
            {
                Put<int8_t>(bytes, Quantise<int8_t>(keys[f].Angle, 127.0f / Pi));
                for (const float c : {n.x, second, third})
                    Put<int8_t>(bytes, Quantise<int8_t>(c, 127.0f));
            }
            // The extra four bytes that RotationKeySize counts for SwapYZ keys are written as
            // zero.
            if (options.SwapYZ)
                Put<uint32_t>(bytes, 0);
        }
    }
    return {};
}

namespace suspensionanim
{
TResult Write(const TSuspensionAnimation& animation, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // The first bone sets the frame count, and the loop below refuses any bone whose count
    // differs. With no bones, frames is 0.
    const size_t frames = animation.Bones.empty() ? 0 : animation.Bones.front().Frames.size();
    if (animation.Bones.size() > 0xFFFF || frames > 0xFFFF)
        return TResult::Failure("more than 65535 bones or frames");
    for (const TSuspensionBone& b : animation.Bones)
    {
        if (b.Frames.size() != frames)
            return TResult::Failure("bone " + b.Name + " has " + std::to_string(b.Frames.size()) +
                                    " frames where the first bone has " + std::to_string(frames));
        // The check uses the byte length after conversion to ANSI, since that is what fills the
        // fixed NameSize field. A name of exactly NameSize bytes fills the field with no zero
        // after it.
        if (Utf8ToAnsi(b.Name).size() > size_t(NameSize))
            return TResult::Failure("bone name " + b.Name + " is longer than 80 characters");
    }
    Put<uint16_t>(bytes, animation.First);
    Put<uint16_t>(bytes, uint16_t(animation.Bones.size()));
    Put<uint16_t>(bytes, uint16_t(frames));
    Put<float>(bytes, animation.Duration);
    Put<uint32_t>(bytes, animation.Kept);
    for (const TSuspensionBone& b : animation.Bones)
    {
        Put<int8_t>(bytes, b.Channel);
        char name[NameSize] = {};
        const std::string ansi = Utf8ToAnsi(b.Name);
        std::memcpy(name, ansi.data(), ansi.size());
        Put(bytes, name, sizeof(name));
    }
    // The matrices are written raw, all of one bone's frames before the next bone's,
    // sizeof(TMatrix4f) bytes per frame.
    for (const TSuspensionBone& b : animation.Bones)
        Put(bytes, b.Frames.data(), b.Frames.size() * sizeof(TMatrix4f));
    return {};
}
} // namespace suspensionanim
