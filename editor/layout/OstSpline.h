// The track's spline: the racing line with its left and right edges, split into sections
// that fork and join, the start gate, finish gate and holeshot, and the values the game's AI
// reads. It reads and writes the game's ".tdf" spline files and carries every edit the
// editor makes to the line (clicking nodes in, dragging, inserting, deleting, closing a
// section onto a node, placing the gates).
//
// Nodes live in one list, grouped by section in section order; node and section indices are
// positions in those lists. Two nodes coincide when their three points are exactly equal; a
// junction is a section's last node coinciding with another section's first node (the node
// is then held once in each section).
#pragma once

#include "core/Result.h"
#include "platform/MessageBoxService.h"

#include "core/MatrixMaths.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class TStream;
class TCustomTrackType;

struct TSplineNode
{
    TVector3f Left;
    TVector3f Center;
    TVector3f Right;
    // Horizontal distance from this centre to the next node's (for the list's last node, to
    // the centre of LoopStartNode).
    float SegmentLength = 0.0f;
    int32_t SectionIndex = 0;
    float Speed = -1.0f; // AI speed hint, -100 .. 100
    uint32_t Flags = 0;  // TSplineFlag masks
    uint32_t ValueA = 0;
    float ValueB = 1.0f;
    float Distance = 0.0f; // along the section from its first node
    bool DistanceKnown = true;
};

struct TSplineSection
{
    int32_t Index = 0;
    int32_t NextSection = 0; // the section that continues at this one's end
    float Length = 0.0f;     // as last read from a file
    int32_t ValueC = 0;
    int32_t ValueD = -1;
    bool ValueDPresent = true;
    int32_t Connections[3] = {-1, 0, 1}; // count and last (ordinal, section) pair as read
    int32_t FirstNode = -1;
    int32_t LastNode = -1;
};

struct TSplineGate
{
    TVector3f Position;
    TVector3f Direction; // unit, horizontal, across the track toward the next node
    TVector3f Side;      // Direction x up
    float Width = 0.0f;  // in file units (world width / Scale)
};

// The node flag bits, with the labels the editor shows them under.
struct TSplineFlag
{
    const char* Label;
    uint16_t Mask;
};
extern const TSplineFlag SplineFlags[7];

// What the spline needs of the view it is edited in: the ground height under a point and
// where a world point lands on the screen. The track document answers heights from the
// terrain and projections through the render panel.
class TSplineProjection
{
public:
    virtual ~TSplineProjection() = default;
    virtual float GetHeight(float x, float z) const = 0;
    // Screen x and y in pixels (z is the depth).
    virtual TVector3f Project(const TVector3f& world) const = 0;
};

// Where Draw paints: lines and circles in screen pixels with a solid pen.
class TSplineCanvas
{
public:
    virtual ~TSplineCanvas() = default;
    virtual void SetPenColor(TColorARGB color) = 0;
    virtual void Line(float x1, float y1, float x2, float y2) = 0;
    virtual void Circle(float x, float y, float radius) = 0;
};

class TOstSpline
{
public:
    // Where messages and questions go; set by the owner (none: stderr, answering No).
    TMessageBoxService* Messages = nullptr;

    using TProgressEvent = std::function<void(const std::string& text, int position)>;
    using TChangeEvent = std::function<void(TOstSpline& spline)>;

    // Header Flags bits.
    static constexpr uint32_t DiscardFirstLap = 4;
    static constexpr uint32_t DiscardFirstLapTime = 8;
    // Pick and drag distance, in world units.
    static constexpr float PickRadius = 8.0f;
    // The most nodes and sections a file may hold; a file asking for more is damaged.
    static constexpr int MaxNodes = 1 << 20;
    static constexpr int MaxSections = 1 << 16;
    // The most sections one section's connection list names when it is written.
    static constexpr size_t MaxConnectionsWritten = 256;

    // An empty spline with the header and AI values a file without them is read with.
    TOstSpline();

    // Empties the spline and zeroes the header, gates and tuning values.
    void Clear();

    // Reads a spline file. The spline keeps whatever it read before the data ends, an unknown
    // record tag, a record cut short or a record out of place; the last three fail, naming the
    // record and its offset.
    TResult LoadFromMemory(const void* data, size_t size);
    // Writes the spline file; a scale above 0 replaces Scale first. Without a usable scale
    // (0, missing, not finite) nothing is written: the message box says why and the result
    // is false. Clears Modified.
    bool SaveToStream(TStream& stream, float scale);
    // The same into a file (written through a temporary file, so a failure leaves the old one).
    bool SaveToFile(const std::string& fileName, float scale);

    // Editing, with the refusals shown in the message box.
    void AppendNode(float x, float z, float halfWidth);
    void InsertNodeBefore();
    void DeleteSelectedNode();
    void PlaceStartGate();
    void PlaceFinishGate();
    void PlaceHoleshot();

    // The node with a point within PickRadius of (x, z), nearest first (a later candidate
    // wins a tie); -1 when none. Remembers which point was hit (0 left, 1 centre, 2 right).
    int PickPoint(float x, float z);
    bool IsOverPoint(float x, float z) { return PickPoint(x, z) >= 0; }
    int PickedKind() const { return FPickedKind; }

    void BeginDrag(float x, float z);
    void DragTo(bool moveAll, float x, float z);
    void EndDrag();
    bool Dragging() const { return FDragNode >= 0; }

    // Replaces one point (0 left, 1 centre, 2 right) of the selected node; the nodes that
    // coincided with it follow. False without a selection or for another kind.
    bool SetSelectedPoint(int kind, float x, float y, float z);

    void MoveBy(float dx, float dz);
    // Turns the spline clockwise (seen from above) about the vertical axis through (cx, cz).
    void RotateAbout(float degrees, float cx, float cz);
    void ScaleBy(float factor);
    void CentreOfBounds(float& x, float& z) const;

    void SetLoopStart(int index);
    void Normalise(bool dropSingles);
    // Recomputes the node's SegmentLength and, with alsoPrevious, the previous node's.
    void UpdateSegmentLength(int index, bool alsoPrevious);
    // Selects the next node (after the selected one, wrapping) that coincides with it.
    void SelectNextCoincident();

    void Draw(TSplineCanvas& canvas) const;
    TMatrix4f StartGateInfo() const;

    int NodeCount() const { return int(FNodes.size()); }
    int SectionCount() const { return int(FSections.size()); }
    // nullptr outside the range. Points of a node are best changed through SetSelectedPoint,
    // so junctions stay together.
    const TSplineNode* Node(int index) const;
    TSplineNode* Node(int index);
    const TSplineSection* Section(int index) const;
    TSplineSection* Section(int index);
    bool Coincide(int a, int b) const;

    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }
    bool Busy() const { return FBusy; }
    // Scale when it can divide (finite, not 0), else 1.
    float UnitScale() const;

    int SelectedNode = -1;
    int StartNode = 0;
    int FinishNode = 0;
    int LoopStartNode = 0;

    int32_t SectionCountField = 0;
    float OffsetX = 0.0f;
    float OffsetZ = 0.0f;
    float Scale = 0.0f;
    uint32_t Flags = 0;

    TSplineGate FinishGate;
    TSplineGate StartGate;
    TSplineGate Holeshot;
    float Tuning[4] = {}; // T1..T4
    float AIDrift = 0.0f;
    float AIFunnelConv = 0.0f;
    bool FunnelPresent = false;
    bool StartGatePresent = false;

    std::string FileName;
    TCustomTrackType* Owner = nullptr;
    TProgressEvent OnProgress;
    TChangeEvent OnChange;
    // Heights and screen positions; without one, heights are left alone and Draw paints
    // nothing.
    const TSplineProjection* Projection = nullptr;

private:
    TMessageBoxService& MsgBox() const { return MessagesOr(Messages); }
    void SetFileDefaults();
    bool ValidNode(int index) const { return index >= 0 && index < NodeCount(); }
    void Progress(const std::string& text) const;
    void Changed();
    void RecomputeRanges();
    // Normalises; with drop set, the sections it marks go away with their nodes.
    void Rebuild(bool dropSingles, const std::vector<bool>& drop);
    void InsertNodeAt(int at, const TSplineNode& node, std::initializer_list<int*> follow = {});
    void DeleteNode(int index);
    // Ends the node's section at the node; a copy of it starts a new section holding the
    // nodes that followed. Returns the new section.
    int SplitSectionAt(int index, std::initializer_list<int*> follow = {});
    int AddSection();
    bool IsSectionEnd(int index) const;
    bool CoincidesWithOtherSectionEnd(int index) const;
    std::vector<int> CoincidentWith(int index) const;
    void SetPointsOfCoincident(const std::vector<int>& nodes, int from);
    TSplineGate GateAt(int index) const;
    bool PlaceGate(int minIndex, const char* text, const char* caption, TSplineGate& gate);
    float HeightAt(float x, float z, float def) const;

    std::vector<TSplineNode> FNodes;
    std::vector<TSplineSection> FSections;
    bool FModified = true;
    bool FBusy = false;

    int FPickedKind = 1;
    int FDragNode = -1;
    int FDragKind = 1;
    TVector3f FDragAnchor;
    bool FPressedWithoutMoving = false;
    bool FDeadZoneArmed = false;
};
