/*
 * Keeps a track spline as a list of nodes, each with left, centre and right points, grouped into
 * sections, together with start, finish and holeshot gates. It moves the spline between that form
 * and a file of tagged binary records. Loading turns file coordinates into world coordinates
 * through the file's offset and scale, and saving maps them back. The editing calls insert, delete
 * and move nodes. They keep every stored node index, such as SelectedNode, in step through
 * InsertNodeAt, DeleteNode and Rebuild, and they set FModified. Nodes whose three points are equal
 * stand for one junction shared by several sections, so they are moved together. While a load or a
 * structural edit runs, FBusy is held through TBusy, and Draw skips painting.
 */
#include "layout/OstSpline.h"

#include "core/Streams.h"
#include "platform/MessageBoxService.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <utility>

const TSplineFlag SplineFlags[7] = {
    {"No Reset", 0x0001},        {"Pullback", 0x0008}, {"Elevated", 0x0080}, {"No ALOD", 0x0004},
    {"No Track Offset", 0x0010}, {"Clutch", 0x0100},   {"Preload", 0x0040},
};

namespace
{
// Record tags of the spline file.
enum : uint8_t
{
    tagSectionCount = 1,
    tagOffsetX = 2,
    tagOffsetZ = 3,
    tagScale = 4,
    tagSection = 5,
    tagNextSection = 6,
    tagSectionLength = 7,
    tagNode = 8,
    tagCenter = 9,
    tagLeft = 10,
    tagRight = 11,
    tagSegmentLength = 12,
    tagConnectionCount = 13,
    tagConnection = 14,
    tagStartGate = 15,
    tagFinishGate = 16,
    // Tags 19 to 22 are the four Tuning values, but only the first and last of them have names
    // here.
    tagSpeed = 18,
    tagT1 = 19,
    tagT4 = 22,
    tagNodeFlags = 23,
    tagValueC = 24,
    tagHoleshot = 25,
    tagValueA = 26,
    tagValueB = 27,
    tagAIDrift = 40,
    tagFlags = 41,
    tagDistance = 42,
    tagValueD = 43,
    tagFunnelConv = 44,
};

// Bytes in a gate record: ten floats holding position, direction, side and width, in the order
// TRecordWriter::Gate writes them and readGate reads them.
constexpr int GateSize = 40;

// Payload size of a tag; -1 for a tag the format does not have.
int PayloadSize(uint8_t tag)
{
    // Node records are bare markers with no payload. The vector records hold three floats and the
    // connection record holds two ints.
    switch (tag)
    {
    case tagNode:
        return 0;
    case tagCenter:
    case tagLeft:
    case tagRight:
        return 12;
    case tagConnection:
        return 8;
    case tagStartGate:
    case tagFinishGate:
    case tagHoleshot:
        return GateSize;
    case tagSectionCount:
    case tagOffsetX:
    case tagOffsetZ:
    case tagScale:
    case tagSection:
    case tagNextSection:
    case tagSectionLength:
    case tagSegmentLength:
    case tagConnectionCount:
    case tagSpeed:
    case 19:
    case 20:
    case 21:
    case tagT4:
    case tagNodeFlags:
    case tagValueC:
    case tagValueA:
    case tagValueB:
    case tagAIDrift:
    case tagFlags:
    case tagDistance:
    case tagValueD:
    case tagFunnelConv:
        return 4;
    default:
        return -1;
    }
}

bool NeedsSection(uint8_t tag)
{
    // These tags write into the current section, so they are refused until a tagSection record has
    // opened one. tagNode is among them because a new node takes its section from the current one.
    switch (tag)
    {
    case tagNextSection:
    case tagSectionLength:
    case tagValueC:
    case tagValueD:
    case tagConnectionCount:
    case tagConnection:
    case tagNode:
        return true;
    default:
        return false;
    }
}

bool NeedsNode(uint8_t tag)
{
    // These tags fill in the latest node read, so they are refused while no tagNode record has
    // come.
    switch (tag)
    {
    case tagCenter:
    case tagLeft:
    case tagRight:
    case tagSegmentLength:
    case tagSpeed:
    case tagNodeFlags:
    case tagValueA:
    case tagValueB:
    case tagDistance:
        return true;
    default:
        return false;
    }
}

// Tags only the newer writer emits; a file without any of them is of the old kind.
bool IsNewFormatTag(uint8_t tag)
{
    return tag == tagSpeed || tag == tagNodeFlags || tag == tagValueC || tag == tagValueA ||
           tag == tagValueB || (tag >= tagAIDrift && tag <= tagFunnelConv);
}

float HorizontalDistance(const TVector3f& a, const TVector3f& b)
{
    // Only the ground plane counts and heights (y) are ignored, so two points stacked vertically
    // are at distance 0.
    return std::hypot(a.x - b.x, a.z - b.z);
}

TVector3f Midpoint(const TVector3f& a, const TVector3f& b)
{
    return VectorLerp(a, b, 0.5f);
}

// The nine coordinates of a node as an exact key for finding coincident nodes; none when a
// coordinate is not a number (such a node coincides with nothing).
using TNodeKey = std::array<uint32_t, 9>;
std::optional<TNodeKey> KeyOf(const TSplineNode& n)
{
    const float v[9] = {n.Left.x,   n.Left.y,  n.Left.z,  n.Center.x, n.Center.y,
                        n.Center.z, n.Right.x, n.Right.y, n.Right.z};
    TNodeKey key;
    for (int i = 0; i < 9; ++i)
    {
        if (std::isnan(v[i]))
            return std::nullopt;
        const float f = v[i] == 0.0f ? 0.0f : v[i]; // -0 and 0 are equal
        // The float's bit pattern goes into the key, so the map orders keys by bits rather than by
        // value, which is enough for exact matching.
        std::memcpy(&key[size_t(i)], &f, 4);
    }
    return key;
}

bool SamePoints(const TSplineNode& a, const TSplineNode& b)
{
    return a.Left == b.Left && a.Center == b.Center && a.Right == b.Right;
}

// Little-endian record writer.
class TRecordWriter
{
public:
    void Tag(uint8_t tag) { FBytes.push_back(tag); }
    void Int(uint8_t tag, int32_t v) { Put(tag, &v, 4); }
    void UInt(uint8_t tag, uint32_t v) { Put(tag, &v, 4); }
    void Float(uint8_t tag, float v) { Put(tag, &v, 4); }
    void Vector(uint8_t tag, const TVector3f& v)
    {
        const float f[3] = {v.x, v.y, v.z};
        Put(tag, f, 12);
    }
    void Gate(uint8_t tag, const TSplineGate& g, const TVector3f& position)
    {
        const float f[10] = {position.x,    position.y, position.z, g.Direction.x, g.Direction.y,
                             g.Direction.z, g.Side.x,   g.Side.y,   g.Side.z,      g.Width};
        Put(tag, f, GateSize);
    }
    void Pair(uint8_t tag, int32_t a, int32_t b)
    {
        const int32_t v[2] = {a, b};
        Put(tag, v, 8);
    }
    const std::vector<uint8_t>& Bytes() const { return FBytes; }

private:
    // Each record is the tag byte followed by the value's bytes as they lie in memory.
    void Put(uint8_t tag, const void* data, size_t size)
    {
        FBytes.push_back(tag);
        const auto* p = static_cast<const uint8_t*>(data);
        FBytes.insert(FBytes.end(), p, p + size);
    }
    std::vector<uint8_t> FBytes;
};

// Scope guard that sets the flag on construction and clears it when the scope ends, even when an
// exception leaves it. Guards do not nest: the first one to end clears the flag.
class TBusy
{
public:
    explicit TBusy(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TBusy() { FFlag = false; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    bool& FFlag;
};

std::string OffsetText(int64_t offset)
{
    return "offset " + std::to_string(offset);
}
} // namespace

TOstSpline::TOstSpline()
{
    // A new spline starts from the file defaults and counts as modified until it is first saved.
    Clear();
    SetFileDefaults();
    FModified = true;
}

void TOstSpline::SetFileDefaults()
{
    // These are the values a file starts from before its records are read. A record for any of
    // them overrides the default, and a file with no AI tags keeps these.
    SectionCountField = 2;
    Flags = 0;
    Tuning[0] = 100.0f;
    Tuning[1] = 0.9f;
    Tuning[2] = 1.5f;
    Tuning[3] = 0.5f;
    AIDrift = 4.0f;
    AIFunnelConv = 6.0f;
    FunnelPresent = true;
}

void TOstSpline::Clear()
{
    // Empties the spline and zeroes every field, including the ones SetFileDefaults fills, and
    // resets the drag state so no gesture outlives it.
    FNodes.clear();
    FSections.clear();
    SelectedNode = -1;
    StartNode = FinishNode = LoopStartNode = 0;
    SectionCountField = 0;
    OffsetX = OffsetZ = Scale = 0.0f;
    Flags = 0;
    FinishGate = StartGate = Holeshot = TSplineGate{};
    std::fill(std::begin(Tuning), std::end(Tuning), 0.0f);
    AIDrift = AIFunnelConv = 0.0f;
    FunnelPresent = false;
    StartGatePresent = false;
    FDragNode = -1;
    FPressedWithoutMoving = FDeadZoneArmed = false;
}

const TSplineNode* TOstSpline::Node(int index) const
{
    return ValidNode(index) ? &FNodes[size_t(index)] : nullptr;
}

TSplineNode* TOstSpline::Node(int index)
{
    return ValidNode(index) ? &FNodes[size_t(index)] : nullptr;
}

const TSplineSection* TOstSpline::Section(int index) const
{
    return index >= 0 && index < SectionCount() ? &FSections[size_t(index)] : nullptr;
}

TSplineSection* TOstSpline::Section(int index)
{
    return index >= 0 && index < SectionCount() ? &FSections[size_t(index)] : nullptr;
}

bool TOstSpline::Coincide(int a, int b) const
{
    // False when either index is out of range, so callers may pass -1.
    return ValidNode(a) && ValidNode(b) && SamePoints(FNodes[size_t(a)], FNodes[size_t(b)]);
}

float TOstSpline::UnitScale() const
{
    // Returns Scale, or 1 when Scale is zero or not finite, so the conversions never divide by
    // zero. For example, Scale is 0 after Clear, so this gives 1.
    return std::isfinite(Scale) && Scale != 0.0f ? Scale : 1.0f;
}

void TOstSpline::Progress(const std::string& text) const
{
    if (OnProgress)
        OnProgress(text, -1);
}

void TOstSpline::Changed()
{
    if (OnChange)
        OnChange(*this);
}

float TOstSpline::HeightAt(float x, float z, float def) const
{
    // Terrain height at x, z from the projection, or def when no projection is set.
    return Projection ? Projection->GetHeight(x, z) : def;
}

// ---------------------------------------------------------------------------------------
// Reading and writing

TResult TOstSpline::LoadFromMemory(const void* data, size_t size)
{
    Clear();
    std::string error;
    // The spline stays busy for the whole load, so Draw never paints a half-read spline.
    TBusy busy(FBusy);
    Progress("Loading Spline data");
    // The defaults are restored after Clear, so a record absent from the file leaves its default
    // in place.
    SetFileDefaults();
    Holeshot = TSplineGate{};
    // FinishNode stays -1 until a finish gate record places it, or until the fallback after the
    // loop does.
    FinishNode = -1;
    LoopStartNode = 0;
    StartGatePresent = false;

    TReadBuffer in(data, int64_t(size));
    bool newFormat = false;
    bool firstLengthSeen = false;
    int current = -1; // the section being read
    // Converts file coordinates to world: x and z are scaled and offset, and y stays as stored.
    // With Scale 2 and OffsetX 100, a file x of 3 becomes 106. Offsets and scale are taken as they
    // stand when each point record is reached.
    auto toWorld = [this](TVector3f v)
    {
        v.x = v.x * UnitScale() + OffsetX;
        v.z = v.z * UnitScale() + OffsetZ;
        return v;
    };
    // Reads a whole gate record. Only its position is turned into world coordinates; direction,
    // side and width stay as stored.
    auto readGate = [&](TSplineGate& gate)
    {
        float f[10];
        in.Read(f, GateSize);
        gate.Position = toWorld(MakeVector(f[0], f[1], f[2]));
        gate.Direction = MakeVector(f[3], f[4], f[5]);
        gate.Side = MakeVector(f[6], f[7], f[8]);
        gate.Width = f[9];
    };

    while (in.Remaining() > 0)
    {
        const int64_t offset = in.Position();
        uint8_t tag = 0;
        in.ReadValue(tag);
        const int payload = PayloadSize(tag);
        auto where = [&]
        { return " (tag " + std::to_string(tag) + " at " + OffsetText(offset) + ")"; };
        // The four checks below stop parsing at the first bad record. The records already read are
        // kept and are still normalised after the loop.
        if (payload < 0)
        {
            error = "unknown record" + where();
            break;
        }
        if (in.Remaining() < payload)
        {
            error = "record cut short" + where() + ": it needs " + std::to_string(payload) +
                    " bytes, " + std::to_string(in.Remaining()) + " are left";
            break;
        }
        if (NeedsSection(tag) && current < 0)
        {
            error = "record before any section" + where();
            break;
        }
        if (NeedsNode(tag) && FNodes.empty())
        {
            error = "record before any point" + where();
            break;
        }
        // A single new-format tag anywhere in the file marks the whole file as new.
        newFormat = newFormat || IsNewFormatTag(tag);
        // Node records apply to the latest node and section records apply to the current section.
        // The checks above guarantee that the pointer each case uses is set.
        TSplineNode* node = FNodes.empty() ? nullptr : &FNodes.back();
        TSplineSection* section = current >= 0 ? &FSections[size_t(current)] : nullptr;
        int32_t i = 0;
        uint32_t u = 0;
        float f = 0.0f;
        float v[3] = {};
        // Every 4-byte payload is read once and viewed as int, unsigned and float, so each case
        // takes the reading its field needs.
        if (payload == 4)
        {
            in.Read(&i, 4);
            std::memcpy(&u, &i, 4);
            std::memcpy(&f, &i, 4);
        }
        else if (payload == 12)
            in.Read(v, 12);
        switch (tag)
        {
        case tagSectionCount:
            SectionCountField = i;
            break;
        case tagOffsetX:
            OffsetX = f;
            break;
        case tagOffsetZ:
            OffsetZ = f;
            break;
        case tagScale:
            Scale = f;
            break;
        case tagFlags:
            Flags = u;
            break;
        case tagSection:
            // Past MaxSections, the error ends the loop once the switch is left.
            if (SectionCount() >= MaxSections)
            {
                error = "more than " + std::to_string(MaxSections) + " sections" + where();
                break;
            }
            // The stored Index is the number from the file, not the section's position. FirstNode
            // marks where its nodes will begin.
            current = AddSection();
            FSections[size_t(current)].Index = i;
            FSections[size_t(current)].FirstNode = NodeCount();
            FSections[size_t(current)].ValueDPresent = false; // until its record comes
            break;
        case tagNextSection:
            section->NextSection = i;
            break;
        case tagSectionLength:
            section->Length = f;
            break;
        case tagValueC:
            section->ValueC = i;
            break;
        case tagValueD:
            section->ValueD = i;
            section->ValueDPresent = true;
            break;
        case tagConnectionCount:
            // Connections[0] holds the count. Each connection record then overwrites [1] and [2],
            // so only the last pair read is kept.
            section->Connections[0] = i;
            break;
        case tagConnection:
        {
            int32_t pair[2];
            in.Read(pair, 8);
            section->Connections[1] = pair[0];
            section->Connections[2] = pair[1];
            // Marks the latest node read as the section's last. Rebuild later recomputes every
            // range anyway.
            section->LastNode = NodeCount() - 1;
            break;
        }
        case tagNode:
        {
            if (NodeCount() >= MaxNodes)
            {
                error = "more than " + std::to_string(MaxNodes) + " points" + where();
                break;
            }
            // The node belongs to the section the current one names; a name that is no
            // section keeps it in the current one.
            const int32_t owner = section->Index;
            TSplineNode n;
            // For example, a current section whose record said 3 puts the node in section 3 once 5
            // sections have been read, but keeps it in the current section when only 2 have been
            // read.
            n.SectionIndex = owner >= 0 && owner < SectionCount() ? owner : current;
            // The distance stays unknown until a tagDistance record for this node comes.
            n.DistanceKnown = false;
            FNodes.push_back(n);
            break;
        }
        case tagCenter:
            node->Center = toWorld(MakeVector(v[0], v[1], v[2]));
            break;
        case tagLeft:
            node->Left = toWorld(MakeVector(v[0], v[1], v[2]));
            break;
        case tagRight:
            node->Right = toWorld(MakeVector(v[0], v[1], v[2]));
            break;
        case tagSegmentLength:
            node->SegmentLength = f;
            // On the first segment length read, the start gate is placed on node 0's centre; a
            // later start gate record replaces it.
            if (!firstLengthSeen)
            {
                firstLengthSeen = true;
                StartGate.Position = FNodes[0].Center;
            }
            break;
        case tagSpeed:
            node->Speed = f;
            break;
        case tagNodeFlags:
            node->Flags = u;
            break;
        case tagValueA:
            node->ValueA = u;
            break;
        case tagValueB:
            node->ValueB = f;
            break;
        case tagDistance:
            node->Distance = f;
            node->DistanceKnown = true;
            break;
        case tagStartGate:
            readGate(StartGate);
            StartGatePresent = true;
            break;
        case tagFinishGate:
        {
            readGate(FinishGate);
            // The node nearest the gate (the later one on a tie).
            float best = 0.0f;
            int nearest = -1;
            for (int n = 0; n < NodeCount(); ++n)
            {
                const TSplineNode& nd = FNodes[size_t(n)];
                const float d =
                    HorizontalDistance(Midpoint(nd.Left, nd.Right), FinishGate.Position);
                // Using <= lets a later node at the same distance win. The first node always takes
                // the place, because nearest starts at -1.
                if (nearest < 0 || d <= best)
                {
                    best = d;
                    nearest = n;
                }
            }
            if (nearest >= 0)
                FinishNode = nearest;
            const TVector3f& p = FinishGate.Position;
            const TVector3f& s = FinishGate.Side;
            // The gate's height becomes the lower of the terrain heights at its two ends, the
            // position plus and minus Side. Without a projection, it keeps the height read.
            FinishGate.Position.y =
                std::min(HeightAt(p.x + s.x, p.z + s.z, p.y), HeightAt(p.x - s.x, p.z - s.z, p.y));
            break;
        }
        case tagHoleshot:
            readGate(Holeshot);
            break;
        case tagAIDrift:
            AIDrift = f;
            break;
        case tagFunnelConv:
            AIFunnelConv = f;
            FunnelPresent = true;
            break;
        default: // T1..T4
            // Tags 19 to 22 fill Tuning[0] to Tuning[3]. The size check has already refused any
            // tag outside the cases handled.
            Tuning[tag - tagT1] = f;
            break;
        }
        if (!error.empty())
            break;
    }

    // With no finish gate record, the last node is the finish. With no nodes this gives -1, which
    // Rebuild then maps to 0.
    if (FinishNode < 0)
        FinishNode = NodeCount() - 1;
    // A holeshot with no direction was never read, so it takes the finish gate.
    if (Holeshot.Direction == TVector3f{})
        Holeshot = FinishGate;
    SelectedNode = -1;
    // Regroups the nodes read so that each section owns one contiguous run, and renumbers the
    // sections by position. Sections of one node are kept.
    Normalise(false);
    if (!newFormat)
    {
        // Files of the old writer: no AI values, and lengths to be worked out again.
        SectionCountField = 2;
        Holeshot = FinishGate;
        // Each segment length is measured afresh, and distances restart at 0 at each section's
        // first node. For example, three nodes of one section, 4 and then 6 apart, get distances
        // 0, 4 and 10.
        for (int n = 0; n < NodeCount(); ++n)
        {
            UpdateSegmentLength(n, false);
            TSplineNode& nd = FNodes[size_t(n)];
            const bool first = n == 0 || FNodes[size_t(n - 1)].SectionIndex != nd.SectionIndex;
            nd.Distance =
                first ? 0.0f : FNodes[size_t(n - 1)].Distance + FNodes[size_t(n - 1)].SegmentLength;
            nd.DistanceKnown = true;
        }
    }
    // An old file counts as modified, since its lengths and distances were worked out again; a new
    // one loads unmodified.
    FModified = !newFormat;
    // A failed load still leaves whatever was read before the bad record.
    return error.empty() ? TResult() : TResult::Failure(error);
}

bool TOstSpline::SaveToStream(TStream& stream, float scale)
{
    // A positive, finite scale argument replaces the stored one, and any other value keeps the
    // stored scale. A save without a usable scale is refused before anything is built.
    if (scale > 0.0f && std::isfinite(scale))
        Scale = scale;
    if (!std::isfinite(Scale) || Scale == 0.0f)
    {
        MsgBox().ShowMessageBox("The spline has no scale to store its points with. Save it "
                                "with the scale of the track's terrain.",
                                "Spline save error");
        return false;
    }
    Progress("Saving Spline data");
    // Segment lengths, the section count and the ranges are brought up to date first, because the
    // records below are built from them.
    for (int n = 0; n < NodeCount(); ++n)
        UpdateSegmentLength(n, false);
    SectionCountField = SectionCount();
    RecomputeRanges();

    const float s = Scale;
    // The inverse of the load's toWorld. With Scale 2 and OffsetX 100, a world x of 106 is stored
    // as 3.
    auto toFile = [&](TVector3f v)
    {
        v.x = (v.x - OffsetX) / s;
        v.z = (v.z - OffsetZ) / s;
        return v;
    };
    // Keyed by the exact points of each section's first node, so the sections that begin where
    // another ends can be found. A section with no nodes, or with a first node that is not a
    // number, is not listed.
    std::map<TNodeKey, std::vector<int>> startsAt; // sections by their first node
    for (int k = 0; k < SectionCount(); ++k)
        if (FSections[size_t(k)].FirstNode >= 0)
            if (const auto key = KeyOf(FNodes[size_t(FSections[size_t(k)].FirstNode)]))
                startsAt[*key].push_back(k);
    TRecordWriter w;
    w.Int(tagSectionCount, SectionCountField);
    w.Float(tagOffsetX, OffsetX);
    w.Float(tagOffsetZ, OffsetZ);
    w.Float(tagScale, Scale);
    w.UInt(tagFlags, Flags);
    for (int k = 0; k < SectionCount(); ++k)
    {
        const TSplineSection& sec = FSections[size_t(k)];
        w.Int(tagSection, sec.Index);
        w.Int(tagNextSection, sec.NextSection);
        // ValueD is written only when the section holds one, so a file without it stays without
        // it.
        if (sec.ValueDPresent)
            w.Int(tagValueD, sec.ValueD);
        float length = 0.0f;
        // Section length is the sum of its nodes' segment lengths, turned into file units. A
        // section with no nodes (FirstNode -1) gets 0.
        for (int n = sec.FirstNode; n >= 0 && n <= sec.LastNode; ++n)
            length += FNodes[size_t(n)].SegmentLength;
        w.Float(tagSectionLength, length / s);
        w.Int(tagValueC, sec.ValueC);
        for (int n = sec.FirstNode; n >= 0 && n <= sec.LastNode; ++n)
        {
            Progress("Saving Spline point [" + std::to_string(n) + "]");
            TSplineNode& nd = FNodes[size_t(n)];
            const bool first = n == sec.FirstNode, last = n == sec.LastNode;
            // Distances are recomputed as running sums of segment lengths, starting at 0 on the
            // section's first node. They are kept in the nodes as well as written.
            if (first)
                nd.Distance = 0.0f;
            else
                nd.Distance = FNodes[size_t(n - 1)].SegmentLength + FNodes[size_t(n - 1)].Distance;
            w.Tag(tagNode);
            w.UInt(tagNodeFlags, nd.Flags);
            w.Vector(tagCenter, toFile(nd.Center));
            w.Vector(tagLeft, toFile(nd.Left));
            w.Vector(tagRight, toFile(nd.Right));
            // A section's last node writes 0 for its segment length and for ValueB.
            w.Float(tagSegmentLength, last ? 0.0f : nd.SegmentLength / s);
            w.Float(tagSpeed, nd.Speed);
            w.UInt(tagValueA, nd.ValueA);
            w.Float(tagValueB, last ? 0.0f : nd.ValueB);
            // Distance is written only for nodes marked known, that is, nodes read with a distance
            // record or nodes of an old-format file.
            if (nd.DistanceKnown)
                w.Float(tagDistance, nd.Distance / s);
        }
        // The sections that start where this one ends.
        const auto key = sec.LastNode >= 0 ? KeyOf(FNodes[size_t(sec.LastNode)]) : std::nullopt;
        // A last node with a coordinate that is not a number has no key, so it writes no
        // connection records.
        const auto next = key ? startsAt.find(*key) : startsAt.end();
        if (next != startsAt.end())
        {
            // The list is informational (the editor works from the points, not from it), so a
            // file with thousands of sections meeting at one point writes a bounded list
            // rather than one growing with the square of the section count.
            const size_t listed = std::min(next->second.size(), MaxConnectionsWritten);
            w.Int(tagConnectionCount, int32_t(listed));
            for (size_t j = 0; j < listed; ++j)
                w.Pair(tagConnection, int32_t(j), FSections[size_t(next->second[j])].Index);
        }
    }
    // Gates, tuning and AI values are written only for a spline of two or more nodes.
    if (NodeCount() > 1)
    {
        w.Gate(tagStartGate, StartGate, toFile(StartGate.Position));
        w.Gate(tagFinishGate, FinishGate, toFile(FinishGate.Position));
        w.Gate(tagHoleshot, Holeshot, toFile(Holeshot.Position));
        for (int t = 0; t < 4; ++t)
            w.Float(uint8_t(tagT1 + t), Tuning[t]);
        w.Float(tagAIDrift, AIDrift);
        if (FunnelPresent)
            w.Float(tagFunnelConv, AIFunnelConv);
    }
    // The whole file goes to the stream in one write, after it has been built in memory.
    stream.WriteBuffer(w.Bytes().data(), int64_t(w.Bytes().size()));
    FModified = false;
    Progress("Spline saved");
    return true;
}

bool TOstSpline::SaveToFile(const std::string& fileName, float scale)
{
    // The file is written only after SaveToStream succeeds, so a refused save leaves the file on
    // disk as it was.
    TMemoryStream stream;
    if (!SaveToStream(stream, scale))
        return false;
    WriteFileAtomically(fileName, stream.Memory(), size_t(stream.Size()));
    return true;
}

// ---------------------------------------------------------------------------------------
// Structure

int TOstSpline::AddSection()
{
    // A new section is appended at the end, numbered by its position, and leads to itself until
    // something links it on.
    TSplineSection s;
    s.Index = SectionCount();
    s.NextSection = s.Index;
    FSections.push_back(s);
    return s.Index;
}

void TOstSpline::RecomputeRanges()
{
    // Each section's range runs from the first node naming it to the last one. A section with no
    // nodes keeps -1 for both ends, and nodes naming no existing section are skipped.
    for (TSplineSection& s : FSections)
        s.FirstNode = s.LastNode = -1;
    for (int n = 0; n < NodeCount(); ++n)
    {
        const int k = FNodes[size_t(n)].SectionIndex;
        if (k < 0 || k >= SectionCount())
            continue;
        TSplineSection& s = FSections[size_t(k)];
        if (s.FirstNode < 0)
            s.FirstNode = n;
        s.LastNode = n;
    }
}

bool TOstSpline::IsSectionEnd(int index) const
{
    // index must be a valid node. The only node of a one-node section counts as an end.
    const TSplineSection* s = Section(FNodes[size_t(index)].SectionIndex);
    return s && (index == s->FirstNode || index == s->LastNode);
}

bool TOstSpline::CoincidesWithOtherSectionEnd(int index) const
{
    // True when the node lies on the first or last node of another section, that is, at a
    // junction.
    const int own = FNodes[size_t(index)].SectionIndex;
    for (int k = 0; k < SectionCount(); ++k)
    {
        const TSplineSection& s = FSections[size_t(k)];
        if (k != own && s.FirstNode >= 0 &&
            (Coincide(index, s.FirstNode) || Coincide(index, s.LastNode)))
            return true;
    }
    return false;
}

std::vector<int> TOstSpline::CoincidentWith(int index) const
{
    // Every other node on the same three points, in index order.
    std::vector<int> out;
    for (int n = 0; n < NodeCount(); ++n)
        if (n != index && Coincide(n, index))
            out.push_back(n);
    return out;
}

void TOstSpline::SetPointsOfCoincident(const std::vector<int>& nodes, int from)
{
    // Copies from's three points to each listed node and measures the segments into and out of
    // each. This keeps a junction joined after one of its copies moved.
    const TSplineNode& src = FNodes[size_t(from)];
    for (int n : nodes)
    {
        TSplineNode& nd = FNodes[size_t(n)];
        nd.Left = src.Left;
        nd.Center = src.Center;
        nd.Right = src.Right;
        UpdateSegmentLength(n, true);
    }
}

void TOstSpline::InsertNodeAt(int at, const TSplineNode& node, std::initializer_list<int*> follow)
{
    // Inserts the node at at and moves every stored node index at or past it up by one. This
    // covers the member indices and the caller's indices passed in follow, while -1 stays -1. The
    // node's SectionIndex must already be set, because the ranges are rebuilt at the end.
    FNodes.insert(FNodes.begin() + at, node);
    auto shift = [at](int& i)
    {
        if (i >= at)
            ++i;
    };
    for (int* ref : {&SelectedNode, &StartNode, &FinishNode, &LoopStartNode, &FDragNode})
        shift(*ref);
    for (int* ref : follow)
        shift(*ref);
    RecomputeRanges();
}

int TOstSpline::SplitSectionAt(int index, std::initializer_list<int*> follow)
{
    // Splits after node index, whose section must be valid. For example, when section 0 holds
    // nodes 3 to 7 and is split at 5, nodes 6 and 7 move to the new section and a copy of node 5
    // is inserted at 6. Section 0 then holds 3 to 5, and the new section holds 6 to 8 and leads
    // where section 0 led.
    const int old = FNodes[size_t(index)].SectionIndex;
    const int last = FSections[size_t(old)].LastNode;
    const int added = AddSection();
    FSections[size_t(added)].NextSection = FSections[size_t(old)].NextSection;
    FSections[size_t(old)].NextSection = added;
    for (int n = index + 1; n <= last; ++n)
        FNodes[size_t(n)].SectionIndex = added;
    TSplineNode copy = FNodes[size_t(index)];
    copy.SectionIndex = added;
    copy.Distance = 0.0f;
    InsertNodeAt(index + 1, copy, follow);
    return added;
}

void TOstSpline::DeleteNode(int index)
{
    // Erases the node and moves StartNode, FinishNode and LoopStartNode down past it, clamped into
    // range. SelectedNode is left to the caller, and any drag in progress is dropped.
    const bool wasLast = index == NodeCount() - 1;
    FNodes.erase(FNodes.begin() + index);
    for (int* ref : {&StartNode, &FinishNode, &LoopStartNode})
    {
        if (*ref > index)
            --*ref;
        *ref = std::clamp(*ref, 0, std::max(0, NodeCount() - 1));
    }
    FDragNode = -1;
    RecomputeRanges();
    // The node before the gap now leads to a different node, so its segment is measured again.
    // When the deleted node was the last one, the new last node gets 0.
    if (index > 0)
    {
        if (wasLast)
            FNodes[size_t(index - 1)].SegmentLength = 0.0f;
        else
            UpdateSegmentLength(index - 1, false);
    }
    // The node that moved into the gap takes its distance from its new predecessor, or 0 when it
    // now starts its section.
    if (ValidNode(index))
    {
        TSplineNode& nd = FNodes[size_t(index)];
        const TSplineSection* s = Section(nd.SectionIndex);
        if (s && s->FirstNode == index)
            nd.Distance = 0.0f;
        else if (index > 0)
            nd.Distance =
                FNodes[size_t(index - 1)].Distance + FNodes[size_t(index - 1)].SegmentLength;
    }
}

void TOstSpline::Normalise(bool dropSingles)
{
    // Rebuild with no section forced to drop. dropSingles also removes the sections left with at
    // most one node.
    Rebuild(dropSingles, {});
}

void TOstSpline::Rebuild(bool dropSingles, const std::vector<bool>& drop)
{
    // Merges the sections that run end to start with nothing else at the joint, and drops the
    // sections marked in drop (and, with dropSingles, those with at most one node). It then copies
    // the surviving nodes out section by section, so each section owns one contiguous run, and
    // renumbers sections and nodes by position. Stored node indices follow their nodes, and an
    // index whose node went away takes a fallback.
    if (!FNodes.empty() && FSections.empty())
        AddSection(); // nodes never go without a section
    const int sections = SectionCount();
    // Each section's nodes in order (step 1 in effect: the ranges follow from these).
    std::vector<std::list<int>> members(static_cast<size_t>(sections));
    for (int n = 0; n < NodeCount(); ++n)
    {
        // A node naming no existing section joins the nearest one by number: with three sections,
        // 7 goes to section 2 and -1 goes to section 0.
        const int k = std::clamp(FNodes[size_t(n)].SectionIndex, 0, sections - 1);
        members[size_t(k)].push_back(n);
    }
    std::vector<bool> dead(static_cast<size_t>(sections), false);
    std::vector<bool> dropped(static_cast<size_t>(sections), false);
    // A merged section's nodes live on in the section it was merged into.
    std::vector<int> mergedInto(static_cast<size_t>(sections));
    for (int k = 0; k < sections; ++k)
        mergedInto[size_t(k)] = k;
    std::vector<int> replacedBy(size_t(NodeCount()), -1); // junction copies dropped on merging

    auto dropSection = [&](int k)
    {
        dead[size_t(k)] = dropped[size_t(k)] = true;
        members[size_t(k)].clear();
    };
    // drop may be shorter than the section list; sections past its end are kept.
    for (int k = 0; k < sections && k < int(drop.size()); ++k)
        if (drop[size_t(k)])
            dropSection(k);

    // Sections by the points of their first and last nodes.
    using TEnds = std::map<TNodeKey, std::set<int>>;
    TEnds firstAt, lastAt;
    auto keyOfNode = [this](int n) { return KeyOf(FNodes[size_t(n)]); };
    // Sections with no nodes, dropped ones among them, are never listed.
    for (int k = 0; k < sections; ++k)
    {
        const auto& m = members[size_t(k)];
        if (m.empty())
            continue;
        if (auto key = keyOfNode(m.front()))
            firstAt[*key].insert(k);
        if (auto key = keyOfNode(m.back()))
            lastAt[*key].insert(k);
    }
    // The sections other than self listed at key: how many, and one of them.
    auto others = [](const TEnds& ends, const TNodeKey& key, int self, int& one)
    {
        const auto it = ends.find(key);
        if (it == ends.end())
            return size_t(0);
        for (int k : it->second)
            if (k != self)
            {
                one = k;
                break;
            }
        // The count leaves out self even when self is listed at the key.
        return it->second.size() - it->second.count(self);
    };

    // A section whose end leads into exactly one other section, with no other section ending
    // there, is the same stretch of track: the two become one.
    for (int a = 0; a < sections; ++a)
    {
        // The while loop lets one section swallow a chain: after merging b, its new last node may
        // lead into yet another section.
        while (!dead[size_t(a)] && !members[size_t(a)].empty())
        {
            auto& ma = members[size_t(a)];
            const auto key = keyOfNode(ma.back());
            int b = -1, unused = -1;
            // For example, section 0 ends on point P, section 1 starts on P, and nothing else
            // starts or ends there, so 0 and 1 merge. A second section starting at P, or another
            // ending there, is a branch or a joint, and the merge stops.
            if (!key || others(firstAt, *key, a, b) != 1 || others(lastAt, *key, a, unused) != 0)
                break;
            auto& mb = members[size_t(b)];
            // The maps are kept current, so later tests see the merged shape: b no longer starts
            // or ends anywhere, and a now ends where b ended.
            firstAt[*key].erase(b);
            if (auto bk = keyOfNode(mb.back()))
                lastAt[*bk].erase(b);
            lastAt[*key].erase(a);
            // b's first node duplicates a's last node, so it is dropped, and its old index is made
            // to follow a's last node.
            replacedBy[size_t(mb.front())] = ma.back();
            mb.pop_front();
            ma.splice(ma.end(), mb);
            if (auto ak = keyOfNode(ma.back()))
                lastAt[*ak].insert(a);
            // The merged section leads where b led.
            FSections[size_t(a)].NextSection = FSections[size_t(b)].NextSection;
            dead[size_t(b)] = true;
            mergedInto[size_t(b)] = a;
        }
    }

    // This runs after merging, so a section that gained nodes by merging is judged on its new
    // size.
    if (dropSingles)
        for (int k = 0; k < sections; ++k)
            if (!dead[size_t(k)] && members[size_t(k)].size() <= 1)
                dropSection(k);

    // The section that now holds a section's nodes; -1 when they went away.
    auto holder = [&](int k)
    {
        int root = k;
        while (mergedInto[size_t(root)] != root)
            root = mergedInto[size_t(root)];
        // Path compression: each section on the way is pointed straight at the root for later
        // calls.
        while (mergedInto[size_t(k)] != root)
            k = std::exchange(mergedInto[size_t(k)], root);
        return dropped[size_t(root)] ? -1 : root;
    };

    // Lay the nodes out section by section and number everything by position.
    std::vector<int> newSection(static_cast<size_t>(sections), -1);
    std::vector<TSplineSection> sectionsOut;
    std::vector<TSplineNode> nodesOut;
    std::vector<int> newNode(FNodes.size(), -1);
    for (int k = 0; k < sections; ++k)
    {
        // Dead sections, merged and dropped alike, get no place. The nodes of a merged section are
        // already in its host's list.
        if (dead[size_t(k)])
            continue;
        const int pos = int(sectionsOut.size());
        newSection[size_t(k)] = pos;
        sectionsOut.push_back(FSections[size_t(k)]);
        for (int n : members[size_t(k)])
        {
            newNode[size_t(n)] = int(nodesOut.size());
            nodesOut.push_back(FNodes[size_t(n)]);
            nodesOut.back().SectionIndex = pos;
        }
    }
    // A dropped junction copy takes the new index of the node that replaced it. The chain is
    // followed while that node was itself dropped on merging, and the index stays -1 if the chain
    // ends at a node that is gone.
    for (size_t n = 0; n < replacedBy.size(); ++n)
        if (replacedBy[n] >= 0)
        {
            int r = replacedBy[n];
            while (newNode[size_t(r)] < 0 && replacedBy[size_t(r)] >= 0)
                r = replacedBy[size_t(r)];
            newNode[n] = newNode[size_t(r)];
        }
    for (size_t p = 0; p < sectionsOut.size(); ++p)
    {
        TSplineSection& s = sectionsOut[p];
        s.Index = int32_t(p);
        const int next = s.NextSection;
        // A NextSection naming a section that is now gone leads to the host that section merged
        // into, or to the section itself when the host was dropped. A value outside the old range
        // is left as it is.
        if (next >= 0 && next < sections)
        {
            const int host = holder(next);
            s.NextSection = host >= 0 ? newSection[size_t(host)] : int32_t(p);
        }
    }
    // The fallback is used for an index out of range, or for a node that went away.
    auto mapNode = [&](int n, int fallback)
    {
        if (n < 0 || n >= int(newNode.size()) || newNode[size_t(n)] < 0)
            return fallback;
        return newNode[size_t(n)];
    };
    const int count = int(nodesOut.size());
    SelectedNode = mapNode(SelectedNode, -1);
    StartNode = mapNode(StartNode, 0);
    // FinishNode falls back to the new last node, StartNode and LoopStartNode fall back to 0, and
    // the selection and drag fall back to none.
    FinishNode = mapNode(FinishNode, std::max(0, count - 1));
    LoopStartNode = mapNode(LoopStartNode, 0);
    FDragNode = mapNode(FDragNode, -1);
    FNodes = std::move(nodesOut);
    FSections = std::move(sectionsOut);
    RecomputeRanges();
}

void TOstSpline::UpdateSegmentLength(int index, bool alsoPrevious)
{
    // Sets the horizontal distance from this node's centre to the next node's; the last node leads
    // to LoopStartNode, or to 0, closing the loop. The next node may belong to another section,
    // because sections are not consulted. alsoPrevious also measures the segment that ends here.
    if (!ValidNode(index))
        return;
    const int next =
        index + 1 < NodeCount() ? index + 1 : (ValidNode(LoopStartNode) ? LoopStartNode : 0);
    FNodes[size_t(index)].SegmentLength =
        HorizontalDistance(FNodes[size_t(index)].Center, FNodes[size_t(next)].Center);
    if (alsoPrevious && index > 0)
        UpdateSegmentLength(index - 1, false);
}

void TOstSpline::SetLoopStart(int index)
{
    if (!ValidNode(index) || index == LoopStartNode)
        return;
    // Only the last node's segment depends on the loop start, so it alone is measured again.
    LoopStartNode = index;
    UpdateSegmentLength(NodeCount() - 1, false);
    FModified = true;
}

void TOstSpline::SelectNextCoincident()
{
    // Steps forward through the node list, wrapping round, to the next node on the same points.
    // The selection stays where it is when there is none.
    if (!ValidNode(SelectedNode))
        return;
    for (int step = 1; step < NodeCount(); ++step)
    {
        const int n = (SelectedNode + step) % NodeCount();
        if (Coincide(n, SelectedNode))
        {
            SelectedNode = n;
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Editing

int TOstSpline::PickPoint(float x, float z)
{
    // Finds the nearest of all Left, Center and Right points within PickRadius in the ground
    // plane, or -1 when none is that close. Ties go to the later point because the test is <=.
    // FPickedKind records which point won (0 Left, 1 Center, 2 Right) and keeps its old value when
    // nothing is hit.
    int best = -1;
    float bestDistance = PickRadius;
    const TVector3f at = MakeVector(x, z);
    for (int n = 0; n < NodeCount(); ++n)
    {
        const TSplineNode& nd = FNodes[size_t(n)];
        const TVector3f* points[3] = {&nd.Left, &nd.Center, &nd.Right};
        for (int kind = 0; kind < 3; ++kind)
        {
            const float d = HorizontalDistance(*points[kind], at);
            if (d <= bestDistance)
            {
                bestDistance = d;
                best = n;
                FPickedKind = kind;
            }
        }
    }
    return best;
}

void TOstSpline::AppendNode(float x, float z, float halfWidth)
{
    // The node goes at the click x, z, with its edges halfWidth either side. An empty spline gets
    // its first section and node. Otherwise the node extends the selected node's section, or
    // closes that section onto a clicked existing point.
    const float w = halfWidth;
    if (FNodes.empty())
    {
        {
            TBusy busy(FBusy);
            FSections.clear();
            AddSection();
            TSplineNode n;
            n.Center = MakeVector(x, 0.0f, z);
            // The first node has Left on +x and Right on -x, with y 0 for all three points.
            n.Left = MakeVector(x + w, 0.0f, z);
            n.Right = MakeVector(x - w, 0.0f, z);
            FNodes.push_back(n);
            RecomputeRanges();
            FinishNode = 0;
            SelectedNode = 0;
            StartNode = 0;
            // All three gates start on the first node. With no neighbour, GateAt(0) takes its
            // direction from the edges alone, which here is +z.
            Holeshot = FinishGate = StartGate = GateAt(0);
            Normalise(false);
            FModified = true;
        }
        // Changed runs after the busy guard has ended, so listeners see the flag cleared.
        Changed();
        return;
    }
    if (!ValidNode(SelectedNode))
    {
        // Every later node extends from the selection, so a selection must exist first.
        MsgBox().ShowMessageBox(
            "Before you can add a new point you must select a point to start adding from..",
            "No spline point is selected");
        return;
    }
    {
        TBusy busy(FBusy);
        RecomputeRanges();
        // The point under the click is picked before any insertion. It is passed in follow, so its
        // index stays on the same node.
        int target = PickPoint(x, z);
        int s = SelectedNode;
        int extended = FNodes[size_t(s)].SectionIndex;
        bool newSection = false;
        // A selection inside a section, or at a junction with another section, cannot be extended
        // in place. The section is split there if needed, and a copy of the selected node goes to
        // the end of the list as the first node of a new section, which the new node then extends.
        if (!IsSectionEnd(s) || CoincidesWithOtherSectionEnd(s))
        {
            if (!IsSectionEnd(s))
                SplitSectionAt(s, {&target});
            TSplineNode copy = FNodes[size_t(s)];
            extended = AddSection();
            copy.SectionIndex = extended;
            copy.Distance = 0.0f;
            InsertNodeAt(NodeCount(), copy);
            SelectedNode = s = NodeCount() - 1;
            newSection = true;
        }
        const TSplineSection& ext = FSections[size_t(extended)];
        // A one-node section counts as being at its end. The node goes after the last node, or
        // before the first when the selection is the section's first node.
        const bool atEnd = s == ext.LastNode || ext.FirstNode == ext.LastNode;
        const int at = atEnd ? ext.LastNode + 1 : ext.FirstNode;

        // The offer to close the section is made only when the click hit an existing point.
        if (target >= 0 &&
            MsgBox().ShowMessageBox("Do you want to close this section, on this point?",
                                    "Close section", false, true))
        {
            if (!atEnd && newSection)
            {
                // A new section starts at the selection, so this cannot happen; kept as a
                // guard against adding in front of a junction.
                MsgBox().ShowMessageBox(
                    "Can't insert a node at the beginning of a connected section.",
                    "Error appending node");
            }
            else
            {
                // The closing node copies the target's three points exactly, so it coincides with
                // the target.
                TSplineNode n;
                n.Left = FNodes[size_t(target)].Left;
                n.Center = FNodes[size_t(target)].Center;
                n.Right = FNodes[size_t(target)].Right;
                n.SectionIndex = extended;
                InsertNodeAt(at, n, {&target});
                SelectedNode = at;
                UpdateSegmentLength(at, true);
                // When the target lies inside its section, that section is split at the target, so
                // the closed section leads into the start of a section.
                int joined = FNodes[size_t(target)].SectionIndex;
                if (!IsSectionEnd(target))
                    joined = SplitSectionAt(target);
                FSections[size_t(extended)].NextSection = joined;
            }
        }
        else
        {
            const TSplineNode& from = FNodes[size_t(s)];
            const TVector3f click = MakeVector(x, 0.0f, z);
            // dir is the unit direction from the selected centre to the click in the ground plane.
            // The two edge points lie w either side of the click, across dir.
            const TVector3f dir =
                Vec3Normalize(MakeVector(x - from.Center.x, 0.0f, z - from.Center.z));
            const TVector3f a = MakeVector(x - dir.z * w, 0.0f, z + dir.x * w);
            const TVector3f b = MakeVector(x + dir.z * w, 0.0f, z - dir.x * w);
            // Keep Left on the side the selected node has it.
            const TVector3f across = from.Left - from.Right;
            const TVector3f back = Midpoint(from.Left, from.Right) - click;
            // For example, with the selected node's Left at (0,0,5), Right at (0,0,-5), and a
            // click at (10,0,0): across is (0,0,10), back is (-10,0,0), and the test gives 100. So
            // a, at z +w, becomes Left, on the same side as the old Left.
            const bool aIsLeft = across.x * back.z - across.z * back.x > 0.0f;
            TSplineNode n;
            n.Center = click;
            n.Left = aIsLeft ? a : b;
            n.Right = aIsLeft ? b : a;
            n.SectionIndex = extended;
            InsertNodeAt(at, n);
            SelectedNode = at;
            UpdateSegmentLength(at, true);
            const int prev = at - 1;
            // This applies only when extending at the end, and only when the previous node has
            // another node before it in the section.
            if (atEnd && prev >= 0 && prev != FSections[size_t(extended)].FirstNode)
            {
                // Turn the previous node's edges square to the line through its neighbours.
                TSplineNode& p = FNodes[size_t(prev)];
                const TVector3f& before = FNodes[size_t(prev - 1)].Center;
                // t runs from the node before prev to the click, and perp is t turned a quarter
                // turn. Each edge is laid along perp, keeping its distance from prev's centre and
                // the side it was on.
                const TVector3f t =
                    Vec3Normalize(MakeVector(click.x - before.x, 0.0f, click.z - before.z));
                const TVector3f perp = MakeVector(-t.z, 0.0f, t.x);
                auto side = [&](const TVector3f& pt)
                {
                    const float d = (pt.x - p.Center.x) * perp.x + (pt.z - p.Center.z) * perp.z;
                    return d > 0.0f ? 1.0f : d < 0.0f ? -1.0f : 0.0f;
                };
                float leftSide = side(p.Left), rightSide = side(p.Right);
                // An edge lying on the line is put opposite the other edge. When both lie on it,
                // Left goes to +1 and Right to -1.
                if (leftSide == 0.0f)
                    leftSide = rightSide != 0.0f ? -rightSide : 1.0f;
                if (rightSide == 0.0f)
                    rightSide = -leftSide;
                auto aim = [&](TVector3f& pt, float sideSign)
                {
                    const float r = HorizontalDistance(pt, p.Center);
                    pt.x = p.Center.x + perp.x * r * sideSign;
                    pt.z = p.Center.z + perp.z * r * sideSign;
                };
                aim(p.Left, leftSide);
                aim(p.Right, rightSide);
            }
        }
        // Regrouping runs for every case, so a section that now runs straight into another merges
        // with it.
        Normalise(false);
        FModified = true;
    }
    Changed();
}

void TOstSpline::InsertNodeBefore()
{
    // Inserts a node half way between the selected node and the one before it. When the selected
    // node starts its section, the node goes between it and the next one instead. Other fields are
    // copied from the later of the two.
    if (!ValidNode(SelectedNode))
    {
        MsgBox().ShowMessageBox(
            "You must have a spline point selected before you can insert before",
            "Can't insert new spline point");
        return;
    }
    RecomputeRanges();
    const TSplineSection* s = Section(FNodes[size_t(SelectedNode)].SectionIndex);
    int at = SelectedNode;
    if (s && at == s->FirstNode)
        ++at;
    // There is nothing to insert between when the section has one node or the section index is
    // invalid.
    if (!s || at > s->LastNode)
    {
        MsgBox().ShowMessageBox("The selected section has only one point: there is nothing to "
                                "insert between.",
                                "Can't insert new spline point");
        return;
    }
    {
        TBusy busy(FBusy);
        const TSplineNode& next = FNodes[size_t(at)];
        const TSplineNode& prev = FNodes[size_t(at - 1)];
        TSplineNode n = next;
        n.Left = Midpoint(prev.Left, next.Left);
        n.Center = Midpoint(prev.Center, next.Center);
        n.Right = Midpoint(prev.Right, next.Right);
        // The distance is the previous node's distance plus the straight distance to the midpoint.
        n.Distance = prev.Distance + HorizontalDistance(prev.Center, n.Center);
        // When at is the selected index, InsertNodeAt shifts SelectedNode past the new node, so
        // the selection stays on the same node.
        InsertNodeAt(at, n);
        UpdateSegmentLength(at, true);
        Normalise(false);
        FModified = true;
    }
    Changed();
}

void TOstSpline::DeleteSelectedNode()
{
    if (!ValidNode(SelectedNode))
    {
        MsgBox().ShowMessageBox("You must have a spline point selected before you can delete it",
                                "Can't delete the spline point");
        return;
    }
    const int own = FNodes[size_t(SelectedNode)].SectionIndex;
    // A node whose section index is invalid is refused.
    if (own < 0 || own >= SectionCount())
    {
        MsgBox().ShowMessageBox("You can't delete this point because it will break the spline",
                                "Spline delete error");
        return;
    }
    {
        TBusy busy(FBusy);
        RecomputeRanges();
        std::vector<bool> drop;
        // With node 0 selected, no node is erased here; only the rebuild below runs.
        if (SelectedNode != 0)
        {
            const TSplineSection& s = FSections[size_t(own)];
            // A section of one or two nodes is dropped whole rather than left with a single node,
            // and the selection is cleared.
            if (s.LastNode - s.FirstNode + 1 < 3)
            {
                drop.assign(size_t(SectionCount()), false);
                drop[size_t(own)] = true;
                SelectedNode = -1;
            }
            else
            {
                const int index = SelectedNode;
                const bool first = index == s.FirstNode;
                DeleteNode(index);
                // The selection moves to the node before the deleted one. When the section's first
                // node went, the selection stays on that index, which now holds the section's new
                // first node.
                SelectedNode = first ? index : index - 1;
            }
        }
        // dropSingles also removes any other section holding one node.
        Rebuild(true, drop);
        if (NodeCount() == 0)
            SelectedNode = -1;
        else if (SelectedNode >= 0)
            SelectedNode %= NodeCount();
        FModified = true;
    }
    Changed();
}

TSplineGate TOstSpline::GateAt(int i) const
{
    // Builds the gate across node i, which must be valid. It is centred between the node's edges
    // at height 0, and its width is the edge-to-edge distance in file units. Direction is the unit
    // vector square to the edges, pointing the way the track runs, and Side is its cross product
    // with up.
    const TSplineNode& nd = FNodes[size_t(i)];
    TSplineGate g;
    g.Position = Midpoint(nd.Left, nd.Right);
    g.Position.y = 0.0f;
    TVector3f d = MakeVector(nd.Left.x - nd.Right.x, 0.0f, nd.Left.z - nd.Right.z);
    // Which way the track runs here: toward the next node, or from the previous one at the
    // end of the list.
    TVector3f ahead{};
    if (i + 1 < NodeCount())
        ahead = FNodes[size_t(i + 1)].Center - nd.Center;
    else if (i > 0)
        ahead = nd.Center - FNodes[size_t(i - 1)].Center;
    // For example, with Left at (0,0,5), Right at (0,0,-5) and the next node toward +x: d is
    // (0,0,10) and the test gives -10, so d flips and Direction becomes (1,0,0). With Scale 2, the
    // width is 5.
    if (-d.z * ahead.x + d.x * ahead.z < 0.0f)
        d = d * -1.0f;
    const float len = std::hypot(d.x, d.z);
    g.Width = len / UnitScale();
    // Edges on one point leave the gate with no direction.
    g.Direction = len > 0.0f ? MakeVector(-d.z / len, 0.0f, d.x / len) : TVector3f{};
    g.Side = VectorCross(g.Direction, MakeVector(0.0f, 1.0f, 0.0f));
    return g;
}

bool TOstSpline::PlaceGate(int minIndex, const char* text, const char* caption, TSplineGate& gate)
{
    // Sets gate from the selected node. minIndex 1 keeps the finish gate and holeshot off node 0,
    // and the message shows when the selection is below minIndex or invalid.
    if (SelectedNode < minIndex || !ValidNode(SelectedNode))
    {
        MsgBox().ShowMessageBox(text, caption);
        return false;
    }
    gate = GateAt(SelectedNode);
    FModified = true;
    return true;
}

void TOstSpline::PlaceStartGate()
{
    // StartNode follows the gate only when the gate was placed.
    if (PlaceGate(0,
                  "You must have a spline point selected before placing the Startgate, select a "
                  "spline point and try again.",
                  "Can't place Startgate", StartGate))
        StartNode = SelectedNode;
}

void TOstSpline::PlaceFinishGate()
{
    if (PlaceGate(1,
                  "You must have a spline point selected before placing the Finish gate, select a "
                  "spline point and try again.",
                  "Can't place finish gate", FinishGate))
        FinishNode = SelectedNode;
}

void TOstSpline::PlaceHoleshot()
{
    PlaceGate(1,
              "You must have a spline point selected before placing the holeshot, select a "
              "spline point and try again.",
              "Can't place holeshot", Holeshot);
}

void TOstSpline::BeginDrag(float x, float z)
{
    // A press on the selected node, or on a node at its point, starts a drag of the point picked.
    // A press anywhere else just selects what is hit, or clears the selection. A drag already in
    // progress ignores the press.
    if (FDragNode >= 0)
        return;
    const int hit = PickPoint(x, z);
    if (hit >= 0 && (hit == SelectedNode || Coincide(hit, SelectedNode)))
    {
        FDragNode = hit;
        FDragKind = FPickedKind;
        const TSplineNode& nd = FNodes[size_t(hit)];
        // The anchor is the picked point itself, not the press position, and DragTo moves by the
        // cursor's offset from it.
        FDragAnchor = FDragKind == 0 ? nd.Left : FDragKind == 2 ? nd.Right : nd.Center;
        // The dead zone and the no-move flag let a plain click pass without moving anything.
        FDeadZoneArmed = true;
        FPressedWithoutMoving = true;
    }
    else
        SelectedNode = hit;
}

void TOstSpline::DragTo(bool moveAll, float x, float z)
{
    if (!ValidNode(FDragNode))
        return;
    const float dx = x - FDragAnchor.x, dz = z - FDragAnchor.z;
    // Nothing moves until the cursor first leaves a square of PickRadius around the anchor in x
    // and z. After that, every move counts.
    if (FDeadZoneArmed)
    {
        if (std::fabs(dx) < PickRadius && std::fabs(dz) < PickRadius)
            return;
        FDeadZoneArmed = false;
    }
    FPressedWithoutMoving = false;
    // The coincident nodes are collected before moving, because after the move they no longer
    // coincide and could not be found.
    const std::vector<int> together = CoincidentWith(FDragNode);
    TSplineNode& nd = FNodes[size_t(FDragNode)];
    auto move = [&](TVector3f& p)
    {
        p.x += dx;
        p.z += dz;
    };
    if (moveAll)
    {
        move(nd.Left);
        move(nd.Center);
        move(nd.Right);
    }
    else
        move(FDragKind == 0 ? nd.Left : FDragKind == 2 ? nd.Right : nd.Center);
    // The anchor follows the cursor, so each call moves only by the change since the last one.
    FDragAnchor.x = x;
    FDragAnchor.z = z;
    UpdateSegmentLength(FDragNode, true);
    SetPointsOfCoincident(together, FDragNode);
    FModified = true;
}

void TOstSpline::EndDrag()
{
    if (FDragNode < 0)
        return;
    // Measures the segments around the selected node. When a coincident node was dragged instead,
    // SetPointsOfCoincident has already measured it.
    UpdateSegmentLength(SelectedNode, true);
    // A press with no move steps the selection to the next node on the same point, so repeated
    // clicks cycle through the nodes of a junction.
    if (FPressedWithoutMoving)
        SelectNextCoincident();
    FDragNode = -1;
    FPressedWithoutMoving = FDeadZoneArmed = false;
}

bool TOstSpline::SetSelectedPoint(int kind, float x, float y, float z)
{
    if (!ValidNode(SelectedNode) || kind < 0 || kind > 2)
        return false;
    // The coincident nodes are collected before the point changes, so the junction's other copies
    // can follow it.
    const std::vector<int> together = CoincidentWith(SelectedNode);
    TSplineNode& nd = FNodes[size_t(SelectedNode)];
    (kind == 0 ? nd.Left : kind == 2 ? nd.Right : nd.Center) = MakeVector(x, y, z);
    UpdateSegmentLength(SelectedNode, true);
    SetPointsOfCoincident(together, SelectedNode);
    FModified = true;
    return true;
}

// ---------------------------------------------------------------------------------------
// Whole-spline transforms

void TOstSpline::MoveBy(float dx, float dz)
{
    // Shifts every point and the three gate positions in the ground plane. Heights, gate
    // directions and widths stay as they are.
    auto move = [&](TVector3f& p)
    {
        p.x += dx;
        p.z += dz;
    };
    for (TSplineNode& n : FNodes)
    {
        move(n.Left);
        move(n.Center);
        move(n.Right);
    }
    for (TSplineGate* g : {&StartGate, &FinishGate, &Holeshot})
        move(g->Position);
    FModified = true;
    Changed();
}

void TOstSpline::RotateAbout(float degrees, float cx, float cz)
{
    // Turns the spline about (cx, cz) in the ground plane. With degrees 90, c is 0 and s is 1, so
    // a point at x 1, z 0 from the centre goes to x 0, z -1.
    const double a = double(degrees) * std::numbers::pi / 180.0;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    auto turn = [&](TVector3f& p, float ox, float oz)
    {
        const float x = p.x - ox, z = p.z - oz;
        p.x = ox + x * c + z * s;
        p.z = oz - x * s + z * c;
    };
    for (TSplineNode& n : FNodes)
    {
        turn(n.Left, cx, cz);
        turn(n.Center, cx, cz);
        turn(n.Right, cx, cz);
    }
    // The gates turn with the track, or they would stand off it.
    for (TSplineGate* g : {&StartGate, &FinishGate, &Holeshot})
    {
        turn(g->Position, cx, cz);
        // Direction and Side are vectors, so they turn about the origin.
        turn(g->Direction, 0.0f, 0.0f);
        turn(g->Side, 0.0f, 0.0f);
    }
    FModified = true;
    Changed();
}

void TOstSpline::ScaleBy(float factor)
{
    // Scales every coordinate about the origin, heights included, then measures every segment
    // again.
    for (TSplineNode& n : FNodes)
    {
        n.Left = n.Left * factor;
        n.Center = n.Center * factor;
        n.Right = n.Right * factor;
    }
    // Side stays a unit vector: the width alone carries the gate's size.
    for (TSplineGate* g : {&StartGate, &FinishGate, &Holeshot})
    {
        g->Position = g->Position * factor;
        g->Width *= factor;
    }
    for (int n = 0; n < NodeCount(); ++n)
        UpdateSegmentLength(n, false);
    FModified = true;
}

void TOstSpline::CentreOfBounds(float& x, float& z) const
{
    // Returns the middle of the box around all three points of every node, or 0, 0 for an empty
    // spline.
    x = z = 0.0f;
    if (FNodes.empty())
        return;
    float minX = FNodes[0].Center.x, maxX = minX, minZ = FNodes[0].Center.z, maxZ = minZ;
    for (const TSplineNode& n : FNodes)
        for (const TVector3f* p : {&n.Left, &n.Center, &n.Right})
        {
            minX = std::min(minX, p->x);
            maxX = std::max(maxX, p->x);
            minZ = std::min(minZ, p->z);
            maxZ = std::max(maxZ, p->z);
        }
    x = (minX + maxX) / 2.0f;
    z = (minZ + maxZ) / 2.0f;
}

TMatrix4f TOstSpline::StartGateInfo() const
{
    // The matrix rows are right, up, ahead and the start gate's position, where ahead is the
    // gate's normalised direction and right is up × ahead. The identity is returned when there are
    // no nodes.
    TMatrix4f m = TMatrix4f::Identity();
    if (FNodes.empty())
        return m;
    const TVector3f up = MakeVector(0.0f, 1.0f, 0.0f);
    const TVector3f ahead = Vec3Normalize(StartGate.Direction);
    const TVector3f right = Vec3Normalize(VectorCross(up, ahead));
    const TVector3f rows[4] = {right, up, ahead, StartGate.Position};
    for (int r = 0; r < 4; ++r)
    {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return m;
}

// ---------------------------------------------------------------------------------------
// Drawing

void TOstSpline::Draw(TSplineCanvas& canvas) const
{
    // Nothing is painted while FBusy is held, for an empty spline, or without a projection.
    if (FBusy || FNodes.empty() || !Projection)
        return;
    constexpr TColorARGB red = MakeARGB(255, 255, 0, 0), magenta = MakeARGB(255, 255, 0, 255),
                         yellow = MakeARGB(255, 255, 255, 0), blue = MakeARGB(255, 0, 0, 255),
                         green = MakeARGB(255, 0, 255, 0);
    const int selectedSection =
        ValidNode(SelectedNode) ? FNodes[size_t(SelectedNode)].SectionIndex : -1;
    auto project = [this](const TVector3f& p) { return Projection->Project(p); };
    // Joins one chosen point of each pair of consecutive nodes in a section. With arrows, each
    // segment ends in a head 6 units long and 3 to either side, pointing the way the nodes run.
    auto polyline = [&](const TSplineSection& s, TVector3f TSplineNode::*point, bool arrows)
    {
        for (int n = s.FirstNode; n >= 0 && n < s.LastNode; ++n)
        {
            const TVector3f a = project(FNodes[size_t(n)].*point);
            const TVector3f b = project(FNodes[size_t(n + 1)].*point);
            canvas.Line(a.x, a.y, b.x, b.y);
            const float len = std::hypot(b.x - a.x, b.y - a.y);
            if (!arrows || len <= 0.0f)
                continue;
            const float ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
            const float bx = b.x - ux * 6.0f, by = b.y - uy * 6.0f;
            canvas.Line(b.x, b.y, bx - uy * 3.0f, by + ux * 3.0f);
            canvas.Line(b.x, b.y, bx + uy * 3.0f, by - ux * 3.0f);
        }
    };
    for (int k = 0; k < SectionCount(); ++k)
    {
        const TSplineSection& s = FSections[size_t(k)];
        // The selected node's section is drawn in magenta and the others in red; the selected node
        // itself is a larger yellow circle.
        const TColorARGB lineColor = k == selectedSection ? magenta : red;
        canvas.SetPenColor(lineColor);
        polyline(s, &TSplineNode::Center, true);
        for (int n = s.FirstNode; n >= 0 && n <= s.LastNode; ++n)
        {
            const TVector3f c = project(FNodes[size_t(n)].Center);
            if (n == SelectedNode)
            {
                canvas.SetPenColor(yellow);
                canvas.Circle(c.x, c.y, 3.0f);
                canvas.SetPenColor(lineColor);
            }
            else
                canvas.Circle(c.x, c.y, 2.0f);
        }
        canvas.SetPenColor(blue);
        polyline(s, &TSplineNode::Left, false);
        canvas.SetPenColor(green);
        polyline(s, &TSplineNode::Right, false);
    }
    // The holeshot is drawn first, then the finish gate, then the start gate, so the start gate
    // lies on top where they overlap.
    const std::pair<const TSplineGate*, TColorARGB> gates[3] = {
        {&Holeshot, yellow}, {&FinishGate, red}, {&StartGate, green}};
    for (const auto& [gate, color] : gates)
    {
        // Width is stored in file units, so UnitScale brings it back to world units. The two ends
        // are laid along Side from the position and set on the terrain.
        const TVector3f half = gate->Side * (gate->Width * UnitScale() / 2.0f);
        TVector3f a = gate->Position - half, b = gate->Position + half;
        a.y = HeightAt(a.x, a.z, a.y);
        b.y = HeightAt(b.x, b.z, b.y);
        const TVector3f pa = project(a), pb = project(b);
        canvas.SetPenColor(color);
        canvas.Line(pa.x, pa.y, pb.x, pb.y);
    }
}
