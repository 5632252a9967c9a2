/*
 * Reads a DXG model from a stream into the model's node, material, sub-mesh, vertex, index and
 * blend-index arrays, then works out its bounds and node world matrices. LoadFromStream copies the
 * bytes left in the stream and walks them with TDxgReader, a cursor that checks its bounds.
 * ReadBlockHead and the vertex-size helpers decode each sub-mesh head and step past the lower
 * detail levels. Damage up to the model info clears everything; damage after it keeps what was
 * read and returns ErrPartial. TDxgSubModel keeps a rest pose and RefreshVertices moves it by the
 * node world matrices as they stand, so UpdateNodes has to run first for a new pose to show.
 */
#include "model/DXGmodel.h"

#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "core/Streams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The smallest sub-mesh block: material index, flags, scale count and its two bytes,
// vertex and index counts.
constexpr int64_t MinBlockSize = 4 + 4 + 4 + 2 + 2 + 2;
// Bytes stepped over in a packed block head: these before the scale count, the next constant after
// the scales.
constexpr int64_t PackedHeadSkip = 32;
constexpr int64_t PackedTailSkip = 16;

// A bounds-checked cursor over the model's bytes.
class TDxgReader
{
public:
    explicit TDxgReader(const std::vector<uint8_t>& bytes)
        : FBuffer(bytes.data(), int64_t(bytes.size()))
    {
    }

    template <typename T> bool Value(T& v) { return FBuffer.ReadValue(v); }
    // Negative counts are refused, so a computed size below zero never seeks backwards.
    bool Skip(int64_t count)
    {
        if (count < 0 || FBuffer.Remaining() < count)
            return false;
        FBuffer.Seek(count, TSeekOrigin::Current);
        return true;
    }
    // A NUL-terminated 8-bit name in a field of size bytes, at most maxChars long.
    bool Name(int64_t size, size_t maxChars, std::string& name)
    {
        // The whole field must be present, and the cursor always moves by the full field size, so
        // a short name still leaves the next field in place: "steel" in a 64-byte field gives five
        // characters and moves 64 bytes.
        if (FBuffer.Remaining() < size)
            return false;
        const char* p = reinterpret_cast<const char*>(FBuffer.Current());
        // strnlen stops at the field's end when there is no NUL, and maxChars trims further: a
        // 128-byte node field keeps at most 127 characters.
        const size_t length = std::min<size_t>(strnlen(p, size_t(size)), maxChars);
        name = AnsiToUtf8(std::string_view(p, length));
        FBuffer.Seek(size, TSeekOrigin::Current);
        return true;
    }
    const uint8_t* Current() const { return FBuffer.Current(); }
    int64_t Position() const { return FBuffer.Position(); }
    int64_t Remaining() const { return FBuffer.Remaining(); }

private:
    TReadBuffer FBuffer;
};

// The head of a sub-mesh block, up to its indices.
struct TBlockHead
{
    uint32_t MaterialIndex = 0;
    uint32_t Flags = 0;
    std::vector<float> Scales;
    uint16_t VertexCount = 0;
    uint16_t IndexCount = 0;

    bool Packed() const { return (Flags & TDXGmodel::FlagPacked) != 0; }
    // A missing scale reads as 1, so a block with a scale count of 0 decodes packed normals and
    // UVs unscaled.
    float Scale(size_t i) const { return i < Scales.size() ? Scales[i] : 1.0f; }
};

// Reads the material index, the flags, (packed: 32 skipped bytes), the scale count, 2 skipped
// bytes, up to three scales, the rest of the scales, (packed: 16 skipped bytes), then the vertex
// and index counts. A packed head with 5 scales takes 4+4+32+4+2+12+8+16+2+2 = 86 bytes. Returns
// false when a checked field runs past the end.
bool ReadBlockHead(TDxgReader& r, TBlockHead& head)
{
    uint32_t scaleCount = 0;
    if (!r.Value(head.MaterialIndex) || !r.Value(head.Flags))
        return false;
    if (head.Packed() && !r.Skip(PackedHeadSkip))
        return false;
    if (!r.Value(scaleCount) || !r.Skip(2))
        return false;
    // Checking the whole declared scale array here bounds the unchecked scale reads and the skip
    // that follows.
    if (int64_t(scaleCount) * 4 > r.Remaining())
        return false;
    // Only the first three are used; the rest are read past.
    head.Scales.resize(std::min<uint32_t>(scaleCount, 3));
    for (float& s : head.Scales)
        r.Value(s);
    r.Skip((int64_t(scaleCount) - int64_t(head.Scales.size())) * 4);
    if (head.Packed() && !r.Skip(PackedTailSkip))
        return false;
    return r.Value(head.VertexCount) && r.Value(head.IndexCount);
}

// Bytes per vertex of a level-1 block.
int64_t VertexSize(uint32_t flags)
{
    // Packed: three int16 positions (6), three int8 normals (3), optional colour (4), two uint16
    // UVs (4), optional blend value (4); there is no second UV. Flags 0x2048 give 6+3+4+4+4 = 21.
    if (flags & TDXGmodel::FlagPacked)
        return 6 + 3 + ((flags & TDXGmodel::FlagColours) ? 4 : 0) + 4 +
               ((flags & TDXGmodel::FlagBlendIndex) ? 4 : 0);
    // Unpacked: position 12, normal 12, UV 8, plus the optional colour, second UV and blend value;
    // with all three, 32+4+8+4 = 48.
    return 12 + 12 + ((flags & TDXGmodel::FlagColours) ? 4 : 0) + 8 +
           ((flags & TDXGmodel::FlagSecondUV) ? 8 : 0) +
           ((flags & TDXGmodel::FlagBlendIndex) ? 4 : 0);
}

// Bytes per vertex of a block of a lower detail level: packed ones are taken as 21 bytes
// when the last level-1 sub-mesh has colours and 13 otherwise.
int64_t LowerLevelVertexSize(uint32_t flags, uint32_t lastLevel1Flags)
{
    if (flags & TDXGmodel::FlagPacked)
        return (lastLevel1Flags & TDXGmodel::FlagColours) ? 21 : 13;
    // 32 is VertexSize's unpacked base (position, normal, UV), so unpacked lower-level vertices
    // have the same size as level-1 ones with the same flags.
    return 32 + ((flags & TDXGmodel::FlagColours) ? 4 : 0) +
           ((flags & TDXGmodel::FlagSecondUV) ? 8 : 0) +
           ((flags & TDXGmodel::FlagBlendIndex) ? 4 : 0);
}

// memcpy reads from any alignment; the value is taken in host byte order.
template <typename T> T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Rounds to the nearest byte and clamps: 3.6 gives 4, 300 gives 255, -1 gives 0.
uint8_t BlendByte(float value)
{
    if (!(value > 0.0f)) // negative or NaN
        return 0;
    if (value >= 255.0f)
        return 255;
    return uint8_t(std::lround(value));
}

// Message suffix; offsets count from the stream position at which loading began, since only the
// bytes from there are copied.
std::string At(int64_t offset)
{
    return " at byte " + std::to_string(offset);
}

void Grow(TVector3f& min, TVector3f& max, const TVector3f& p)
{
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}
} // namespace

TDXGmodel::TDXGmodel() = default;
TDXGmodel::~TDXGmodel() = default;

// Bumping VertexVersion marks device copies of the earlier vertices as stale. Min and Max become
// zero here; LoadFromStream sets its own starting values after calling this.
void TDXGmodel::Clear()
{
    Nodes.clear();
    MaterialNames.clear();
    SubMeshes.clear();
    Vertices.clear();
    Indices.clear();
    BlendIndices.clear();
    BoneTable.clear();
    Min = Max = Centre = {};
    Radius = 0.0f;
    HasAlphaBlend = false;
    Carried = 0;
    ++VertexVersion;
}

TResult TDXGmodel::LoadFromStream(TStream& stream, const TDxgLoadContext& context)
{
    Clear();
    // Starting values for the box: the first vertex that Grow sees replaces them on every axis;
    // with no vertices the box is set to zero at the end.
    Min = {1e6f, 1e6f, 1e6f};
    Max = {-1e7f, -1e7f, -1e7f};

    std::vector<uint8_t> bytes;
    {
        // A position past the end gives zero bytes, which then fails the 12-byte header check.
        const int64_t left = std::max<int64_t>(0, stream.Size() - stream.Position());
        bytes.resize(size_t(left));
        if (left > 0 && stream.Read(bytes.data(), left) != left)
            return TResult::Failure("The model file cannot be read", ErrDamaged);
    }
    TDxgReader r(bytes);

    // Header.
    uint8_t magic[4] = {};
    uint32_t nodeCount = 0;
    // Header: 4 magic bytes, Carried, node count.
    if (r.Remaining() < 12)
        return TResult::Failure("Not a DXG model: the file is shorter than its header", ErrNotDxg);
    r.Value(magic);
    // The first three bytes are compared with "dxg" regardless of case, and the fourth must be
    // zero.
    if (LowerCase(std::string_view(reinterpret_cast<const char*>(magic), 3)) != "dxg" ||
        magic[3] != 0)
        return TResult::Failure("Not a DXG model: the file does not start with \"dxg\"", ErrNotDxg);
    r.Value(Carried);
    r.Value(nodeCount);

    // Failures from here empty the model but keep Carried, which came from a header already
    // accepted.
    const auto damaged = [this](const std::string& text)
    {
        const uint32_t carried = Carried;
        Clear();
        Carried = carried;
        return TResult::Failure(text, ErrDamaged);
    };

    // Nodes.
    if (int64_t(nodeCount) * NodeRecordSize > r.Remaining())
        return damaged("The node table (" + std::to_string(nodeCount) +
                       " nodes) runs past the end of the file" + At(r.Position()));
    // The check above proved nodeCount × 224 bytes remain, so the unchecked reads in this loop
    // stay in the buffer: a 128-byte name, the matrix, offset, scale, Carried and Parent fill one
    // record.
    Nodes.resize(nodeCount);
    for (TDxgNode& n : Nodes)
    {
        r.Name(128, 127, n.Name);
        for (auto& row : n.LocalMatrix.m)
            for (float& f : row)
                r.Value(f);
        r.Value(n.Offset.x);
        r.Value(n.Offset.y);
        r.Value(n.Offset.z);
        r.Value(n.Scale.x);
        r.Value(n.Scale.y);
        r.Value(n.Scale.z);
        r.Value(n.Carried);
        r.Value(n.Parent);
        // World stays the local matrix until UpdateNodes composes it at the end.
        n.World = n.LocalMatrix;
    }

    // Material names.
    uint32_t materialCount = 0;
    if (!r.Value(materialCount) || int64_t(materialCount) * MaterialNameSize > r.Remaining())
        return damaged("The material table (" + std::to_string(materialCount) +
                       " names) runs past the end of the file" + At(r.Position()));
    MaterialNames.resize(materialCount);
    for (std::string& name : MaterialNames)
        r.Name(MaterialNameSize, size_t(MaterialNameSize - 1), name);

    // Model info.
    uint8_t levelCount = 0, carried8 = 0;
    uint32_t carried32 = 0, subMeshCount = 0;
    // Model info: level count, one byte, 2 skipped bytes, a 32-bit value, then the level-1
    // sub-mesh count.
    if (!r.Value(levelCount) || !r.Value(carried8) || !r.Skip(2) || !r.Value(carried32) ||
        !r.Value(subMeshCount))
        return damaged("The model information is cut short" + At(r.Position()));

    // Level 1: the sub-meshes that are drawn. Nothing is reserved by the declared count: a
    // block takes at least MinBlockSize bytes, so a count beyond the bytes ends in a cut.
    std::string partial;
    // Flags of the last level-1 head read; they set the packed vertex size of lower levels and
    // decide whether bone groups are read.
    uint32_t lastFlags = 0;
    bool cut = false;
    for (uint32_t k = 0; k < subMeshCount && !cut; ++k)
    {
        const int64_t blockStart = r.Position();
        TBlockHead head;
        const bool headRead = r.Remaining() >= MinBlockSize && ReadBlockHead(r, head);
        if (headRead)
            lastFlags = head.Flags;
        // Packed positions use node 0's scale and offset, so this case fails the whole load rather
        // than keeping a part.
        if (headRead && head.Packed() && Nodes.empty())
            return damaged("Sub-mesh " + std::to_string(k) +
                           " has packed vertices, which need node 0, and the model has no node");
        // When no head was read, head keeps flag 0 and zero counts; the sizes stay harmless and
        // the branch below records the cut.
        const int64_t vertexSize = VertexSize(head.Flags);
        const int64_t indexBytes = int64_t(head.IndexCount) * 2;
        const int64_t vertexBytes = int64_t(head.VertexCount) * vertexSize;
        // For example, 100 unpacked vertices with colours (36 bytes each) and 300 indices need 600
        // + 3600 = 4200 bytes.
        if (!headRead || indexBytes + vertexBytes > r.Remaining())
        {
            partial = "Sub-mesh " + std::to_string(k) + " of " + std::to_string(subMeshCount) +
                      " is cut short" + At(blockStart) + "; the model keeps the " +
                      std::to_string(k) + " before it";
            cut = true;
            break;
        }

        TDxgSubMesh sub;
        sub.Flags = head.Flags;
        // The bases are taken before anything is appended, so a sub-mesh without geometry still
        // records where the arrays stood.
        sub.VertexBase = uint32_t(Vertices.size());
        sub.IndexBase = uint32_t(Indices.size());
        if (materialCount > 0)
        {
            // The index wraps: index 7 among 5 names takes name 2. No material is kept when the
            // name is empty, there are no resources or the load fails.
            std::string name = MaterialNames[head.MaterialIndex % materialCount];
            if (OnMaterialName)
                OnMaterialName(name);
            if (context.Resources && !name.empty())
            {
                auto material = std::make_unique<TDXMmaterial>(name, context.Graphics, context.Log);
                material->SubstituteScreenTexture = context.SubstituteScreenTexture;
                if (material->Load(*context.Resources))
                {
                    HasAlphaBlend = HasAlphaBlend || material->HasAlphaBlend();
                    sub.Material = std::move(material);
                }
            }
        }

        // Indices come before vertices; the check above proved both spans lie in the buffer, so
        // these skips succeed.
        const uint8_t* indexData = r.Current();
        r.Skip(indexBytes);
        const uint8_t* vertexData = r.Current();
        r.Skip(vertexBytes);

        const uint32_t vertexCount = head.VertexCount;
        const uint32_t indexCount = head.IndexCount;
        bool indicesFit = true;
        // The scan stops at the first index not below the vertex count.
        for (uint32_t i = 0; i < indexCount && indicesFit; ++i)
            indicesFit = Get<uint16_t>(indexData + 2 * i) < vertexCount;
        // A sub-mesh with a bad index is still pushed, with zero counts, so sub-mesh numbers keep
        // matching the file; only the first problem's message is kept.
        if (vertexCount > 0 && indexCount > 0 && !indicesFit)
        {
            if (partial.empty())
                partial = "Sub-mesh " + std::to_string(k) + " has an index past its " +
                          std::to_string(vertexCount) + " vertices" + At(blockStart) +
                          "; it is not drawn";
        }
        else if (vertexCount > 0 && indexCount > 0)
        {
            sub.VertexCount = vertexCount;
            sub.IndexCount = indexCount;
            for (uint32_t i = 0; i < indexCount; ++i)
                Indices.push_back(Get<uint16_t>(indexData + 2 * i));

            // The planar arrays, one after another.
            const uint8_t* p = vertexData;
            const size_t base = Vertices.size();
            Vertices.resize(base + vertexCount);
            TDxgVertex* v = Vertices.data() + base;
            const bool packed = head.Packed();
            // A packed position is int16 / 32767 × node 0's Scale.x + Offset: 16384 with scale 10
            // and offset x 2 gives about 7.0002.
            const float nodeScale = packed ? Nodes[0].Scale.x : 1.0f;
            const TVector3f nodeOffset = packed ? Nodes[0].Offset : TVector3f{};
            const float normalScale = head.Scale(1);
            const float uvScale = head.Scale(2);
            for (uint32_t i = 0; i < vertexCount; ++i, p += packed ? 6 : 12)
                if (packed)
                    v[i].Position = {
                        float(Get<int16_t>(p)) / 32767.0f * nodeScale + nodeOffset.x,
                        float(Get<int16_t>(p + 2)) / 32767.0f * nodeScale + nodeOffset.y,
                        float(Get<int16_t>(p + 4)) / 32767.0f * nodeScale + nodeOffset.z};
                else
                    v[i].Position = {Get<float>(p), Get<float>(p + 4), Get<float>(p + 8)};
            for (uint32_t i = 0; i < vertexCount; ++i, p += packed ? 3 : 12)
                if (packed)
                    v[i].Normal = {float(int8_t(p[0])) * normalScale / 127.0f,
                                   float(int8_t(p[1])) * normalScale / 127.0f,
                                   float(int8_t(p[2])) * normalScale / 127.0f};
                else
                    v[i].Normal = {Get<float>(p), Get<float>(p + 4), Get<float>(p + 8)};
            // Colours are stepped over, 4 bytes per vertex, and kept nowhere.
            if (head.Flags & FlagColours)
                p += 4 * vertexCount;
            for (uint32_t i = 0; i < vertexCount; ++i, p += packed ? 4 : 8)
                if (packed)
                {
                    // 2047 maps to uvScale, so larger values go past it: 4094 with scale 1 gives
                    // 2.0.
                    v[i].U = float(Get<uint16_t>(p)) * uvScale / 2047.0f;
                    v[i].V = float(Get<uint16_t>(p + 2)) * uvScale / 2047.0f;
                }
                else
                {
                    v[i].U = Get<float>(p);
                    v[i].V = Get<float>(p + 4);
                }
            // Only unpacked blocks carry a second UV, matching VertexSize.
            if (!packed && (head.Flags & FlagSecondUV))
                p += 8 * vertexCount;
            if (head.Flags & FlagBlendIndex)
            {
                // Pads with zeros for earlier vertices without blend data, so BlendIndices[i]
                // stays aligned with Vertices[i].
                BlendIndices.resize(base); // zeros for the vertices before
                for (uint32_t i = 0; i < vertexCount; ++i, p += 4)
                    BlendIndices.push_back(BlendByte(Get<float>(p)));
            }
            for (uint32_t i = 0; i < vertexCount; ++i)
                Grow(Min, Max, v[i].Position);
        }
        SubMeshes.push_back(std::move(sub));
    }
    // Pads vertices added after the last blended sub-mesh.
    if (!BlendIndices.empty())
        BlendIndices.resize(Vertices.size());

    // Lower detail levels: read past.
    for (int level = 2; level <= levelCount && !cut; ++level)
    {
        const int64_t levelStart = r.Position();
        uint32_t ignored = 0, count = 0;
        // A level starts with a value that is skipped and its block count.
        bool ok = r.Value(ignored) && r.Value(count);
        for (uint32_t k = 0; ok && k < count; ++k)
        {
            TBlockHead head;
            // Lower-level blocks share the level-1 head format and are only stepped over; any
            // overrun ends the walk.
            ok = r.Remaining() >= MinBlockSize && ReadBlockHead(r, head) &&
                 r.Skip(int64_t(head.IndexCount) * 2) &&
                 r.Skip(int64_t(head.VertexCount) * LowerLevelVertexSize(head.Flags, lastFlags));
        }
        if (!ok)
        {
            if (partial.empty())
                partial = "Detail level " + std::to_string(level) + " is cut short" +
                          At(levelStart) + "; the model keeps its first level";
            cut = true;
        }
    }

    // Bone groups: which nodes the blend indices name.
    if (!cut && (lastFlags & FlagBlendIndex) && r.Remaining() >= 2)
    {
        // Bone groups: group count, mode, then for each group a byte count and that many node
        // numbers.
        const int64_t groupsStart = r.Position();
        uint16_t groupCount = 0, mode = 0;
        bool ok = r.Value(groupCount) && r.Value(mode);
        for (uint32_t g = 0; ok && g < groupCount; ++g)
        {
            uint32_t n = 0;
            ok = r.Value(n) && int64_t(n) <= r.Remaining();
            if (!ok)
                break;
            const uint8_t* listed = r.Current();
            r.Skip(n);
            for (uint32_t i = 0; i < n; ++i)
            {
                // Out-of-range node numbers still enter the table but mark no node.
                if (listed[i] < Nodes.size())
                    Nodes[listed[i]].Referenced = true;
                if (BoneTable.size() < MaxBoneTable)
                    BoneTable.push_back(listed[i]);
            }
        }
        // The groups read before a cut are still used in the mapping below.
        if (!ok && partial.empty())
            partial = "The bone groups are cut short" + At(groupsStart);

        // Mode 0x8000: each sub-mesh's indices count from where the previous one's ended.
        std::vector<int> shifted(BlendIndices.begin(), BlendIndices.end());
        // For example, if the first blended sub-mesh's largest index is 3, the offset becomes 4
        // and the next one's index 0 becomes 4.
        if (mode == 0x8000 && !BlendIndices.empty())
        {
            int offset = 0;
            for (const TDxgSubMesh& s : SubMeshes)
            {
                if (!(s.Flags & FlagBlendIndex) || s.VertexCount == 0)
                    continue;
                int largest = 0;
                for (uint32_t i = s.VertexBase; i < s.VertexBase + s.VertexCount; ++i)
                {
                    largest = std::max(largest, shifted[i]);
                    shifted[i] += offset;
                }
                offset += largest + 1;
            }
        }
        // Every blend index becomes the node the table names; one past the table keeps its
        // value (clamped to a byte) and names no node unless the model has that many.
        for (const TDxgSubMesh& s : SubMeshes)
        {
            if (!(s.Flags & FlagBlendIndex))
                continue;
            // With the table {5, 9, 2}, index 1 becomes node 9 and index 3 stays 3.
            for (uint32_t i = s.VertexBase; i < s.VertexBase + s.VertexCount; ++i)
                BlendIndices[i] = size_t(shifted[i]) < BoneTable.size()
                                      ? BoneTable[size_t(shifted[i])]
                                      : uint8_t(std::min(shifted[i], 255));
        }
    }

    if (Vertices.empty())
        Min = Max = {};
    // The distances of the corners Min and Max from the origin, not from Centre: Min (-1,0,0) and
    // Max (3,4,0) give 5.
    Radius = std::max(VectorLength(Min), VectorLength(Max));
    Centre = (Min + Max) * 0.5f;
    // Runs on partial loads too, so the kept nodes have world matrices.
    UpdateNodes();
    // ErrPartial leaves the loaded data in place for the caller.
    if (!partial.empty())
        return TResult::Failure(partial, ErrPartial);
    return {};
}

int TDXGmodel::FindNode(const std::string& name) const
{
    for (size_t i = 0; i < Nodes.size(); ++i)
        if (SameText(Nodes[i].Name, name))
            return int(i);
    return -1;
}

void TDXGmodel::UpdateNodes()
{
    // Parents may come after their children in the list, and a damaged file may make a
    // parent loop: a node whose parent is missing or lies on its own chain counts as a root.
    const size_t count = Nodes.size();
    // Each pass walks from start up through parents, then sets World from the top of that chain
    // downward, so a parent's World is ready before its children use it.
    std::vector<uint8_t> state(count, 0); // 0 to do, 1 on the current chain, 2 done
    std::vector<size_t> chain;
    for (size_t start = 0; start < count; ++start)
    {
        if (state[start] == 2)
            continue;
        chain.clear();
        size_t i = start;
        for (;;)
        {
            chain.push_back(i);
            state[i] = 1;
            const int32_t p = Nodes[i].Parent;
            // A parent in state 2 is already done; one in state 1 is on this chain, which means a
            // loop.
            if (p < 0 || size_t(p) >= count || state[size_t(p)] != 0)
                break;
            i = size_t(p);
        }
        // From the top of the chain down to start.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        {
            TDxgNode& n = Nodes[*it];
            const int32_t p = n.Parent;
            // Only a finished parent counts. For 0→1→0, the chain is [0, 1]: node 1 sees parent 0
            // still in state 1 and takes its local matrix; node 0 then builds on node 1.
            const bool hasParent = p >= 0 && size_t(p) < count && state[size_t(p)] == 2;
            n.World =
                hasParent ? MatrixMultiply(n.LocalMatrix, Nodes[size_t(p)].World) : n.LocalMatrix;
            // The handler may change World before any child reads it.
            if (OnNodeAnimate)
                OnNodeAnimate(int(*it), n.World);
            state[*it] = 2;
        }
    }
}

bool TDXGmodel::IsDropGate() const
{
    for (const char* name : {"g00", "g01", "g02", "g03", "g04", "g05"})
    {
        // Every one of the six names must match some node; the first one missing gives false.
        const bool found =
            std::any_of(Nodes.begin(), Nodes.end(),
                        [name](const TDxgNode& n) { return SameText(Trim(n.Name), name); });
        if (!found)
            return false;
    }
    return true;
}

void TDXGmodel::GetBounds(TVector3f& min, TVector3f& max) const
{
    if (Vertices.empty())
    {
        min = max = {};
        return;
    }
    min = Min;
    max = Max;
}

void TDXGmodel::GetSubMeshBounds(int subMesh, TVector3f& min, TVector3f& max) const
{
    min = max = {};
    if (subMesh < 0 || size_t(subMesh) >= SubMeshes.size())
        return;
    const TDxgSubMesh& s = SubMeshes[size_t(subMesh)];
    // An index out of range, an empty sub-mesh or a span past Vertices gives zero bounds.
    if (s.VertexCount == 0 || size_t(s.VertexBase) + s.VertexCount > Vertices.size())
        return;
    min = {1e6f, 1e6f, 1e6f};
    max = {-1e7f, -1e7f, -1e7f};
    for (uint32_t i = s.VertexBase; i < s.VertexBase + s.VertexCount; ++i)
        Grow(min, max, Vertices[i].Position);
}

std::vector<std::string> TDXGmodel::TextureNames() const
{
    std::vector<std::string> names;
    for (const TDxgSubMesh& s : SubMeshes)
    {
        if (!s.Material)
            continue;
        // Duplicates are dropped regardless of case, keeping the first spelling in sub-mesh order.
        for (const std::string& name : s.Material->TextureNames())
            if (std::none_of(names.begin(), names.end(),
                             [&name](const std::string& n) { return SameText(n, name); }))
                names.push_back(name);
    }
    return names;
}

// ---- Skinned parts ------------------------------------------------------------------------

TResult TDxgSubModel::LoadFromStreamKeepingPose(TStream& stream, const TDxgLoadContext& context)
{
    // The rest pose is taken whatever the result; after a failure that cleared the model, it is
    // empty.
    TResult result = LoadFromStream(stream, context);
    FRestPositions.clear();
    FRestNormals.clear();
    for (const TDxgVertex& v : Vertices)
    {
        FRestPositions.push_back(v.Position);
        FRestNormals.push_back(v.Normal);
    }
    return result;
}

void TDxgSubModel::RefreshVertices()
{
    // Loaded without keeping the pose: the vertices as they are now are the rest pose.
    if (FRestPositions.size() != Vertices.size())
    {
        FRestPositions.clear();
        FRestNormals.clear();
        for (const TDxgVertex& v : Vertices)
        {
            FRestPositions.push_back(v.Position);
            FRestNormals.push_back(v.Normal);
        }
    }
    const TMatrix4f identity = TMatrix4f::Identity();
    for (const TDxgSubMesh& s : SubMeshes)
    {
        // Blending applies only when BlendIndices covers every vertex; otherwise the sub-mesh goes
        // back to its rest pose.
        const bool blended = (s.Flags & FlagBlendIndex) && BlendIndices.size() == Vertices.size();
        for (uint32_t i = s.VertexBase; i < s.VertexBase + s.VertexCount && i < Vertices.size();
             ++i)
        {
            const TMatrix4f* m = &identity;
            // A blend index that names no node leaves the vertex at its rest position.
            if (blended && BlendIndices[i] < Nodes.size())
                m = &Nodes[BlendIndices[i]].World;
            // Working from the rest pose each time keeps repeated calls from piling transforms on
            // top of each other.
            Vertices[i].Position = Vec3TransformCoord(FRestPositions[i], *m);
            // Renormalised because node matrices may scale.
            Vertices[i].Normal = Vec3Normalize(Vec3TransformNormal(FRestNormals[i], *m));
        }
    }
    ++VertexVersion;
}
