// The game's MOT motion files, and the editor's own suspension-animation stream.
//
// A MOT file names its bones, then holds position tracks (one 16-byte key per frame: time,
// x, y, z) and rotation tracks (one key per frame: 4 bytes of time, then angle and axis as
// 8-bit or 16-bit values). TMOTfile keeps the whole file and decodes a bone's transform at a
// frame on request. Every count and length is checked against the bytes present when the
// file is loaded, so the lookups never leave the file.
//
// The suspension-animation stream is a 14-byte header, one 81-byte record per bone (playback
// channel and name) and the bone-major 4 x 4 matrices. TKexAnimation reads it; the writer
// below makes it for the demo content and the tests.
#pragma once

#include "core/MatrixMaths.h"
#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TStream;

class TMOTfile
{
public:
    // The versions this reader knows; any other value holds no bones and no frames.
    static constexpr int32_t Version7 = -7;
    static constexpr int32_t Version6 = -6;
    static constexpr int32_t Version3 = -3;
    // At most this many bone names; a longer name keeps this many characters.
    static constexpr int32_t MaxBones = 60;
    static constexpr size_t MaxNameLength = 79;
    static constexpr int64_t PositionKeySize = 16;
    static constexpr int64_t TrackHeaderSize = 8;

    static bool IsKnownVersion(int32_t version);

    // Reads a whole motion. Fails, saying why, for an unknown version (the version is kept,
    // with no bones and no frames), a file cut short, a negative count, more than MaxBones
    // bones, a name or track running past the end, or more frames than the longest track
    // has keys. A failed load holds no bones, frames or tracks.
    TResult LoadFromBuffer(const void* data, size_t size);
    // The same for the stream's bytes from its position to its end.
    TResult LoadFromStream(TStream& stream);
    void Clear();

    int32_t Version = 0;
    uint32_t Reserved = 0; // versions -7 and -6 only
    int32_t FrameCount = 0;
    int32_t BoneCount = 0;
    std::vector<std::string> BoneNames; // UTF-8
    float Duration = 0.0f;              // seconds
    bool WideKeys = false;
    bool SwapYZ = false;

    // Duration / FrameCount; 0 without frames.
    float TimePerFrame() const;
    int PositionTrackCount() const { return int(FPositionTracks.size()); }
    int RotationTrackCount() const { return int(FRotationTracks.size()); }
    // The bytes of one rotation key.
    int64_t RotationKeySize() const;

    // The key of the bone's first position track at the frame; (0, 0, 0) when there is none.
    TVector3f Position(int bone, int frame) const;
    // The rotation of the first of the bone's rotation tracks at the frame; the identity when
    // there is none or the key's axis is zero.
    TMatrix4f Rotation(int bone, int frame) const;
    // The rotation with its translation row replaced by the position.
    TMatrix4f Transform(int bone, int frame) const;

private:
    struct TTrack
    {
        int32_t Keys = 0;
        int32_t Bone = 0;
        size_t Offset = 0; // of key 0 in FData
    };
    const TTrack* FindTrack(const std::vector<TTrack>& tracks, int bone) const;

    std::vector<uint8_t> FData;
    std::vector<TTrack> FPositionTracks;
    std::vector<TTrack> FRotationTracks;
};

// --- writing ---

// One rotation key: an angle in radians about an axis (need not be unit length).
struct TMotRotation
{
    float Angle = 0.0f;
    TVector3f Axis{0.0f, 1.0f, 0.0f};
};

// A bone of a motion to write: one key per frame in each track it has; an empty list writes
// no track of that kind for the bone.
struct TMotBone
{
    std::string Name; // UTF-8; written as 8-bit text
    std::vector<TVector3f> Positions;
    std::vector<TMotRotation> Rotations;
};

struct TMotMotion
{
    int32_t FrameCount = 0;
    float Duration = 0.0f;
    std::vector<TMotBone> Bones;
};

struct TMotWriteOptions
{
    int32_t Version = TMOTfile::Version7;
    bool WideKeys = true;
    bool SwapYZ = false;
};

// The MOT file of the motion: the header, the names, every position track, then every
// rotation track, in bone order. Angles and axis components are rounded to the key's
// integers (narrow keys hold angles up to pi). Fails for an unknown version, more than
// MaxBones bones, or a track longer than FrameCount.
TResult WriteMotFile(const TMotMotion& motion, std::vector<uint8_t>& bytes,
                     const TMotWriteOptions& options = {});

// --- the suspension-animation stream ---

struct TSuspensionBone
{
    std::string Name;   // UTF-8; at most 80 bytes as 8-bit text
    int8_t Channel = 0; // the playback channel the bone follows
    std::vector<TMatrix4f> Frames;
};

struct TSuspensionAnimation
{
    uint16_t First = 0; // the header's first value, not used
    float Duration = 0.0f;
    uint32_t Kept = 0; // the header's last value, kept and not used
    std::vector<TSuspensionBone> Bones;
};

namespace suspensionanim
{
constexpr int64_t HeaderSize = 14;
constexpr int64_t NameSize = 80;
constexpr int64_t BoneRecordSize = 1 + NameSize;
constexpr int64_t MatrixSize = 64;

// Fails when the bones disagree on their frame count, a count exceeds 65535 or a name does
// not fit its 80 bytes.
TResult Write(const TSuspensionAnimation& animation, std::vector<uint8_t>& bytes);
} // namespace suspensionanim
