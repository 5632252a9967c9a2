/*
 * Holds node animation as a bone-major block of bones x frames matrices, with a name and playback
 * channel for each bone and a table that maps the first NodeTableSize model nodes to bones by
 * case-insensitive name. Loading runs from LoadAnimationByName to LoadAnimationEntry to a format
 * reader (the suspension stream's ReadAnimation or THovAnimation's LoadMotion), which allocates
 * the store, adds names, binds to the model and fills the matrices. Reads go from node to bone to
 * channel to frame, blending two frames by the channel's fraction. Allocate wipes the names and
 * the binding, so names and BindToModel must come after it.
 */
#include "ride/KexAnimation.h"

#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "model/DXGmodel.h"
#include "ride/MotFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

TMatrix4f Blend(const TMatrix4f& a, const TMatrix4f& b, float t)
{
    if (t >= 1.0f)
        return b;
    if (t <= 0.0f)
        return a;
    TMatrix4f out;
    for (int r = 0; r < 4; ++r)
    {
        // Only the first three columns blend: with a = 2, b = 6 and t = 0.25, a component becomes
        // 3.
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = a.m[r][c] + (b.m[r][c] - a.m[r][c]) * t;
        out.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    return out;
}

TKexCustomAnimation::TKexCustomAnimation()
{
    // Filled with -1 so every node reads as unbound until BindToModel runs; the zeroed initializer
    // would bind them all to bone 0.
    FNodeBones.fill(-1);
}

TKexCustomAnimation::~TKexCustomAnimation() = default;

bool TKexCustomAnimation::Allocate(int bones, int frames)
{
    // Cleared first, so even a failed call leaves no store, names or binding.
    ClearFrames();
    if (bones < 1 || frames < 1)
        return false;
    try
    {
        // Three bones of ten frames make 30 identity matrices; a size too large to allocate throws
        // bad_alloc here.
        FMatrices.assign(size_t(bones) * size_t(frames), TMatrix4f::Identity());
    }
    catch (const std::bad_alloc&)
    {
        FMatrices.clear();
        return false;
    }
    FBoneCount = bones;
    FFrameCount = frames;
    return true;
}

void TKexCustomAnimation::ClearFrames()
{
    FMatrices.clear();
    FMatrices.shrink_to_fit();
    FBoneCount = 0;
    FFrameCount = 0;
    FNames.clear();
    FChannels.clear();
    FNodeBones.fill(-1);
}

int TKexCustomAnimation::AddBoneName(const std::string& name, int channel)
{
    // Names and channels grow together so the same index reaches both; a repeated name is kept,
    // but IndexOfBone finds only the first.
    FNames.push_back(name);
    FChannels.push_back(int8_t(channel));
    return int(FNames.size()) - 1;
}

int TKexCustomAnimation::IndexOfBone(const std::string& name) const
{
    for (size_t i = 0; i < FNames.size(); ++i)
        if (SameText(FNames[i], name))
            return int(i);
    return -1;
}

int TKexCustomAnimation::BoneChannel(int bone) const
{
    // Checked against the names, which can outnumber the store's bones.
    if (bone < 0 || size_t(bone) >= FChannels.size())
        return -1;
    return FChannels[size_t(bone)];
}

bool TKexCustomAnimation::BindToModel(const TDXGmodel* model)
{
    // Reset first so a previous model's bindings never linger.
    FNodeBones.fill(-1);
    if (!model)
        return false;
    bool bound = false;
    // A model of 100 nodes has only nodes 0..79 bound.
    const size_t nodes = std::min<size_t>(model->Nodes.size(), NodeTableSize);
    for (size_t i = 0; i < nodes; ++i)
    {
        const int bone = IndexOfBone(model->Nodes[i].Name);
        // Bones above MaxBoundBone are skipped because the table holds int8_t.
        if (bone >= 0 && bone <= MaxBoundBone)
        {
            FNodeBones[i] = int8_t(bone);
            bound = true;
        }
    }
    return bound;
}

int TKexCustomAnimation::NodeBone(int node) const
{
    if (node < 0 || node >= NodeTableSize)
        return -1;
    return FNodeBones[size_t(node)];
}

const TMatrix4f* TKexCustomAnimation::Matrix(int bone, int frame) const
{
    // An unbound node's -1 fails here, as does any read of an empty store.
    if (bone < 0 || bone >= FBoneCount || frame < 0 || frame >= FFrameCount || FMatrices.empty())
        return nullptr;
    // With ten frames, bone 2 at frame 5 sits at index 25.
    return &FMatrices[size_t(bone) * size_t(FFrameCount) + size_t(frame)];
}

TMatrix4f* TKexCustomAnimation::Matrix(int bone, int frame)
{
    return const_cast<TMatrix4f*>(std::as_const(*this).Matrix(bone, frame));
}

void TKexCustomAnimation::GetNodeMatrix(int node, int frame, TMatrix4f& out) const
{
    const TMatrix4f* m = NodeMatrixAt(node, frame);
    out = m ? *m : TMatrix4f::Identity();
}

const TMatrix4f* TKexCustomAnimation::NodeMatrixAt(int node, int frame) const
{
    return Matrix(NodeBone(node), frame);
}

bool TKexCustomAnimation::ReadAnimation(TStream* stream, const TDXGmodel* model)
{
    (void)stream;
    return BindToModel(model);
}

bool TKexCustomAnimation::LoadAnimationEntry(TKexResManager& resources, int folderIndex,
                                             int entryIndex, const TDXGmodel* model)
{
    std::unique_ptr<TMemoryStream> stream;
    if (resources.OpenEntry(folderIndex, entryIndex, stream) != 0 || !stream)
    {
        FError = "cannot read " + resources.EntryName(folderIndex, entryIndex);
        return false;
    }
    return ReadAnimation(stream.get(), model);
}

bool TKexCustomAnimation::LoadAnimationByName(TKexResManager& resources, const std::string& name,
                                              const TDXGmodel* model)
{
    int folder = -1, entry = -1;
    if (resources.FindFile(name, folder, entry) != 0)
    {
        FError = name + " not found";
        return false;
    }
    return LoadAnimationEntry(resources, folder, entry, model);
}

bool TKexCustomAnimation::InterpolatedNodeMatrix(TMatrix4f& out, int node,
                                                 std::span<const TKexChannel> channels) const
{
    const int bone = NodeBone(node);
    if (bone < 0)
        return false;
    const int channel = BoneChannel(bone);
    // The bone check guards against names added beyond the allocated bones.
    if (channel < 0 || size_t(channel) >= channels.size() || bone >= FBoneCount)
        return false;
    const TKexChannel& state = channels[size_t(channel)];
    const TMatrix4f* m = Matrix(bone, state.Frame);
    if (!m)
        return false;
    out = *m;
    // With ten frames, frame 3 at fraction 0.5 lands halfway to frame 4; at frame 9 the fraction
    // is ignored. The first Matrix call already proved the frame is at least 0, so the next frame
    // exists.
    if (state.Fraction != 0.0f && state.Frame < FFrameCount - 1)
        out = Blend(*m, *Matrix(bone, state.Frame + 1), state.Fraction);
    return true;
}

bool TKexAnimation::ReadAnimation(TStream* stream, const TDXGmodel* model)
{
    FError.clear();
    if (!stream || !model)
    {
        FError = !stream ? "no stream" : "no model";
        return false;
    }
    const auto fail = [this, model](const std::string& why)
    {
        // Clearing and then binding leaves every node unbound, since the names are gone.
        ClearFrames();
        BindToModel(model);
        FError = why;
        return false;
    };
    uint8_t header[suspensionanim::HeaderSize];
    if (stream->Read(header, sizeof(header)) != int64_t(sizeof(header)))
        return fail("the suspension animation's header is cut short");
    uint16_t bones, frames;
    float duration;
    uint32_t kept;
    // Bytes 0 and 1 are not read; the fields are copied in host byte order.
    std::memcpy(&bones, header + 2, 2);
    std::memcpy(&frames, header + 4, 2);
    std::memcpy(&duration, header + 6, 4);
    std::memcpy(&kept, header + 10, 4);
    // Both counts are 16-bit, so the sizes below cannot overflow.
    const int64_t needed = int64_t(bones) * suspensionanim::BoneRecordSize +
                           int64_t(bones) * int64_t(frames) * suspensionanim::MatrixSize;
    // Checked before allocating, so a damaged count cannot claim a huge store or overrun the reads
    // below.
    if (stream->Size() - stream->Position() < needed)
        return fail("the suspension animation holds " + std::to_string(bones) + " bones of " +
                    std::to_string(frames) + " frames, more than its bytes");
    if (!Allocate(bones, frames))
        return fail("the suspension animation has no bones or no frames");
    Duration = duration;
    // Frames is at least 1 after Allocate: 2 seconds over 50 frames gives 0.04.
    TimePerFrame = duration / float(frames);
    HeaderValue = kept;
    for (int b = 0; b < bones; ++b)
    {
        uint8_t record[suspensionanim::BoneRecordSize];
        stream->ReadBuffer(record, sizeof(record));
        // Byte 0 is the channel; the name follows and ends at a zero byte or after NameSize bytes.
        const char* name = reinterpret_cast<const char*>(record + 1);
        const size_t length = strnlen(name, size_t(suspensionanim::NameSize));
        AddBoneName(AnsiToUtf8(std::string_view(name, length)), int8_t(record[0]));
    }
    // One read fills the whole contiguous store, so the stream's matrices must be bone-major like
    // it.
    stream->ReadBuffer(Matrix(0, 0), int64_t(bones) * frames * suspensionanim::MatrixSize);
    return BindToModel(model);
}

bool THovAnimation::LoadAnimationEntry(TKexResManager& resources, int folderIndex, int entryIndex,
                                       const TDXGmodel* model)
{
    std::unique_ptr<TMemoryStream> stream;
    if (resources.OpenEntry(folderIndex, entryIndex, stream) != 0 || !stream)
    {
        FError = "cannot read " + resources.EntryName(folderIndex, entryIndex);
        return false;
    }
    return LoadMotion(*stream, model);
}

bool THovAnimation::LoadMotion(TStream& stream, const TDXGmodel* model)
{
    FError.clear();
    TMOTfile mot;
    const TResult read = mot.LoadFromStream(stream);
    if (!read)
    {
        ClearFrames();
        FError = read.Text();
        return false;
    }
    if (!Allocate(mot.BoneCount, mot.FrameCount))
    {
        FError = "the motion has no bones or no frames";
        return false;
    }
    for (const std::string& name : mot.BoneNames)
        AddBoneName(name);
    Duration = mot.Duration;
    TimePerFrame = mot.TimePerFrame();
    // The binding's result is ignored, so a motion that matches no node still loads.
    BindToModel(model);
    for (int b = 0; b < mot.BoneCount; ++b)
        for (int f = 0; f < mot.FrameCount; ++f)
            *Matrix(b, f) = mot.Transform(b, f);
    return true;
}
