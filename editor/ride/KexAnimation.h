// Node animations of the ride's models: one 4 x 4 matrix per bone and frame, bound to a
// model's nodes by name.
//
// TKexAnimation reads the editor's suspension-animation stream (the vehicle's steering and
// wheel travel; each bone follows one playback channel), THovAnimation the game's MOT
// motions (the rider's turns). Both are found by name through the resource manager.
#pragma once

#include "core/MatrixMaths.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TDXGmodel;
class TKexResManager;
class TStream;

// Where a playback channel stands: a frame and the fraction of the way to the next one.
struct TKexChannel
{
    int32_t Frame = 0;
    float Fraction = 0.0f;
};

// Row-wise linear blend: t >= 1 gives b, t <= 0 gives a; otherwise the first three
// components of each row are a + (b - a) * t and the fourth column is (0, 0, 0, 1).
TMatrix4f Blend(const TMatrix4f& a, const TMatrix4f& b, float t);

class TKexCustomAnimation
{
public:
    // One binding entry per model node; nodes past the table stay unanimated.
    static constexpr int NodeTableSize = 80;
    // Bones past this index cannot be bound.
    static constexpr int MaxBoundBone = 127;

    TKexCustomAnimation();
    virtual ~TKexCustomAnimation();
    TKexCustomAnimation(const TKexCustomAnimation&) = delete;
    TKexCustomAnimation& operator=(const TKexCustomAnimation&) = delete;

    int BoneCount() const { return FBoneCount; }
    int FrameCount() const { return FFrameCount; }
    float Duration = 0.0f;     // seconds
    float TimePerFrame = 0.0f; // Duration / FrameCount
    uint32_t HeaderValue = 0;  // the suspension stream's last header value, kept

    // A store of bones x frames identity matrices, replacing the previous store, names and
    // binding. False (and an empty animation) when either count is below 1 or the memory
    // cannot be had.
    bool Allocate(int bones, int frames);
    // Frees the store; no bones, frames or names.
    void ClearFrames();
    bool HasStore() const { return !FMatrices.empty(); }

    // Appends a bone name (with the playback channel it follows); returns its index.
    int AddBoneName(const std::string& name, int channel = 0);
    const std::vector<std::string>& BoneNames() const { return FNames; }
    // The first bone named name without regard to case; -1 when none.
    int IndexOfBone(const std::string& name) const;
    // The bone's playback channel; -1 when there is no such bone.
    int BoneChannel(int bone) const;

    // Every node of the model whose name is a bone's (without regard to case) is bound to
    // it, for the first NodeTableSize nodes and bones 0 .. MaxBoundBone. True when any node
    // was bound; no model binds nothing.
    bool BindToModel(const TDXGmodel* model);
    // The bone bound to the node; -1 when none.
    int NodeBone(int node) const;

    // The matrix of bone b at frame f; null out of range.
    TMatrix4f* Matrix(int bone, int frame);
    const TMatrix4f* Matrix(int bone, int frame) const;

    // The matrix of the node's bone at the frame; the identity when there is none.
    virtual void GetNodeMatrix(int node, int frame, TMatrix4f& out) const;
    // The same matrix in the store; null when the node is unbound or bone or frame is out
    // of range.
    virtual const TMatrix4f* NodeMatrixAt(int node, int frame) const;
    // Reads the animation from the stream (this class has no format of its own and only
    // binds), then binds it to the model.
    virtual bool ReadAnimation(TStream* stream, const TDXGmodel* model);
    // Reads the entry through the resource manager.
    virtual bool LoadAnimationEntry(TKexResManager& resources, int folderIndex, int entryIndex,
                                    const TDXGmodel* model);
    // Finds name through the resource manager and loads that entry; false when not found.
    virtual bool LoadAnimationByName(TKexResManager& resources, const std::string& name,
                                     const TDXGmodel* model);

    // The node's matrix as its bone's channel stands: the channel's frame, blended toward
    // the next frame by its fraction (not past the last frame). False, leaving out alone,
    // when the node is unbound, its bone's channel is not among channels, or the frame is
    // out of range.
    bool InterpolatedNodeMatrix(TMatrix4f& out, int node,
                                std::span<const TKexChannel> channels) const;

    // Why the last load failed; empty after a good one.
    const std::string& LastError() const { return FError; }

protected:
    std::string FError;

private:
    int FBoneCount = 0;
    int FFrameCount = 0;
    std::vector<TMatrix4f> FMatrices; // bone-major: bone b, frame f at b * frames + f
    std::vector<std::string> FNames;
    std::vector<int8_t> FChannels; // one per name
    std::array<int8_t, NodeTableSize> FNodeBones{};
};

// The suspension-animation stream (a block of the program's defaults): header, bones with
// their playback channels, matrices.
class TKexAnimation : public TKexCustomAnimation
{
public:
    // Without a stream or a model, or when the stream is cut short or sizes no store: false
    // with nothing bound. Otherwise true when any node was bound.
    bool ReadAnimation(TStream* stream, const TDXGmodel* model) override;
};

// A MOT motion, decoded at load into one matrix per bone and frame.
class THovAnimation : public TKexCustomAnimation
{
public:
    bool LoadAnimationEntry(TKexResManager& resources, int folderIndex, int entryIndex,
                            const TDXGmodel* model) override;
    // Reads a MOT file from the stream's position: false (with the reason in LastError) for
    // an unknown version, a damaged file or a motion without bones or frames. Binds to the
    // model (which may be null) and fills every bone's frames.
    bool LoadMotion(TStream& stream, const TDXGmodel* model);
};
