#include "layout/OstSpline.h"
#include "TestUtil.h"

#include "SplineFixture.h"
#include "core/VectorExpect.h"
#include "platform/MessageBoxService.h"
#include "terrain/OstTerrain.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace splinefixture;

namespace
{
class OstSplineTest : public ::testing::Test
{
protected:
    OstSplineTest() { Spline.Messages = &Box; }
    // A line of four nodes, then a branch from node 1 to (100, 100):
    // sections 0 = [0, 1], 1 = [2 (junction), 3, 4], 2 = [5 (junction), 6].
    void MakeFork()
    {
        MakeLine(Spline, 4);
        Spline.SelectedNode = 1;
        Spline.AppendNode(100.0f, 100.0f, 10.0f);
        ASSERT_EQ(Spline.SectionCount(), 3);
        ASSERT_EQ(Spline.NodeCount(), 7);
    }

    TOstSpline Spline;
    TScriptedMsgBox Box;
};

// Heights from the terrain, and a top view one pixel per unit.
class TTerrainView : public TSplineProjection
{
public:
    explicit TTerrainView(const TCustomTerrain& ground) : FGround(ground) {}
    float GetHeight(float x, float z) const override { return FGround.GetHeight(x, z); }
    TVector3f Project(const TVector3f& p) const override { return MakeVector(p.x, p.z, p.y); }

private:
    const TCustomTerrain& FGround;
};

class TRecordingCanvas : public TSplineCanvas
{
public:
    struct TLine
    {
        TColorARGB Color;
        float X1, Y1, X2, Y2;
    };
    void SetPenColor(TColorARGB color) override { FColor = color; }
    void Line(float x1, float y1, float x2, float y2) override
    {
        Lines.push_back({FColor, x1, y1, x2, y2});
    }
    void Circle(float x, float y, float radius) override
    {
        Circles.push_back({FColor, x, y, radius, 0});
    }
    std::vector<TLine> Lines;
    std::vector<TLine> Circles;

private:
    TColorARGB FColor = 0;
};

} // namespace

TEST_F(OstSplineTest, WriteAndReadBackKeepsEveryValue)
{
    MakeFork();
    // Close the branch onto node 3, the middle of section 1: a join.
    Box.Answers = {true};
    Spline.AppendNode(2.0f, 199.0f, 10.0f);
    ASSERT_EQ(Spline.SectionCount(), 4);
    Box.Shown.clear();
    for (int n = 0; n < Spline.NodeCount(); ++n)
    {
        TSplineNode* node = Spline.Node(n);
        node->Speed = float(n) - 50.0f;
        node->Flags = SplineFlags[n % 7].Mask;
        node->ValueA = 0xA0000000u + uint32_t(n);
        node->ValueB = 0.25f * float(n);
    }
    Spline.Section(1)->ValueC = 7;
    Spline.Section(2)->ValueD = 99;
    Spline.Section(3)->ValueDPresent = false;
    Spline.SelectedNode = 1;
    Spline.PlaceStartGate();
    Spline.SelectedNode = 4;
    Spline.PlaceFinishGate();
    Spline.SelectedNode = 6;
    Spline.PlaceHoleshot();
    Spline.Flags = TOstSpline::DiscardFirstLap | TOstSpline::DiscardFirstLapTime;
    Spline.Tuning[0] = 1.0f;
    Spline.Tuning[3] = 4.0f;
    Spline.AIDrift = 3.5f;
    Spline.AIFunnelConv = 8.0f;
    ASSERT_TRUE(Box.Shown.empty());

    const std::vector<uint8_t> bytes = Save(Spline, 2.0f);
    EXPECT_FALSE(Spline.Modified());
    TOstSpline back;
    ASSERT_TRUE(Succeeded(Load(back, bytes)));
    ExpectWellFormed(back);
    EXPECT_FALSE(back.Modified());
    ASSERT_EQ(back.NodeCount(), Spline.NodeCount());
    ASSERT_EQ(back.SectionCount(), Spline.SectionCount());
    for (int n = 0; n < Spline.NodeCount(); ++n)
    {
        const TSplineNode &a = *Spline.Node(n), &b = *back.Node(n);
        EXPECT_EQ(a.Left, b.Left) << n;
        EXPECT_EQ(a.Center, b.Center) << n;
        EXPECT_EQ(a.Right, b.Right) << n;
        EXPECT_EQ(a.SectionIndex, b.SectionIndex);
        EXPECT_EQ(a.Speed, b.Speed);
        EXPECT_EQ(a.Flags, b.Flags);
        EXPECT_EQ(a.ValueA, b.ValueA);
        const bool last = n == Spline.Section(a.SectionIndex)->LastNode;
        EXPECT_EQ(b.ValueB, last ? 0.0f : a.ValueB);
        EXPECT_EQ(b.Distance * 2.0f, a.Distance);
    }
    for (int k = 0; k < Spline.SectionCount(); ++k)
    {
        const TSplineSection &a = *Spline.Section(k), &b = *back.Section(k);
        EXPECT_EQ(a.NextSection, b.NextSection) << k;
        EXPECT_EQ(a.ValueC, b.ValueC);
        EXPECT_EQ(a.ValueDPresent, b.ValueDPresent);
        if (a.ValueDPresent)
        {
            EXPECT_EQ(a.ValueD, b.ValueD);
        }
        EXPECT_EQ(a.FirstNode, b.FirstNode);
        EXPECT_EQ(a.LastNode, b.LastNode);
    }
    // The fork at the end of section 0, the join at the end of sections 1 and 2.
    EXPECT_EQ(back.Section(0)->Connections[0], 2);
    EXPECT_EQ(back.Section(2)->NextSection, 3);
    for (auto [gate, copy] : {std::pair{&Spline.StartGate, &back.StartGate},
                              std::pair{&Spline.FinishGate, &back.FinishGate},
                              std::pair{&Spline.Holeshot, &back.Holeshot}})
    {
        EXPECT_EQ(gate->Position, copy->Position);
        EXPECT_EQ(gate->Direction, copy->Direction);
        EXPECT_EQ(gate->Side, copy->Side);
        EXPECT_EQ(gate->Width, copy->Width);
    }
    EXPECT_TRUE(back.StartGatePresent);
    EXPECT_EQ(back.FinishNode, 4);
    EXPECT_EQ(back.Scale, 2.0f);
    EXPECT_EQ(back.Flags, Spline.Flags);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(back.Tuning[t], Spline.Tuning[t]);
    EXPECT_EQ(back.AIDrift, 3.5f);
    EXPECT_EQ(back.AIFunnelConv, 8.0f);
    EXPECT_TRUE(back.FunnelPresent);

    // Written again it is the same file.
    EXPECT_EQ(Save(back, 0.0f), bytes);
}

TEST_F(OstSplineTest, FileUnitsUseOffsetAndScale)
{
    TTdf f;
    f.Int(1, 1).Float(2, 100.0f).Float(3, -50.0f).Float(4, 4.0f).Int(5, 0).Int(6, 0);
    f.Tag(8).Vec(9, 1, 7, 2).Vec(10, 2, 7, 2).Vec(11, 0, 7, 2).Float(12, 0.5f).Float(18, 10);
    f.Tag(8).Vec(9, 1, 7, 4).Vec(10, 2, 7, 4).Vec(11, 0, 7, 4);
    TOstSpline s;
    ASSERT_TRUE(Load(s, f.Bytes));
    EXPECT_EQ(s.Node(0)->Center, MakeVector(104.0f, 7.0f, -42.0f));
    EXPECT_EQ(s.Node(1)->Left, MakeVector(108.0f, 7.0f, -34.0f));
    // The start gate sits on the first node until a gate record says otherwise.
    EXPECT_EQ(s.StartGate.Position, MakeVector(104.0f, 7.0f, -42.0f));
    const std::vector<uint8_t> out = Save(s, 0.0f);
    TOstSpline again;
    ASSERT_TRUE(Load(again, out));
    EXPECT_EQ(again.Node(1)->Left, s.Node(1)->Left);
    EXPECT_EQ(again.OffsetX, 100.0f);
}

TEST_F(OstSplineTest, HeaderOnlyFilesAndUnknownTags)
{
    TOstSpline s;
    EXPECT_TRUE(Load(s, TTdf().Header().Bytes));
    EXPECT_EQ(s.NodeCount(), 0);
    EXPECT_EQ(s.SectionCount(), 0);
    EXPECT_EQ(s.SelectedNode, -1);

    // Tag 17 does not exist: reading stops there and keeps what it has.
    TTdf f;
    f.Header().Int(5, 0).Int(6, 0).Node(0, 0).Node(0, 50).Int(17, 3).Node(0, 100);
    const TResult read = Load(s, f.Bytes);
    EXPECT_FALSE(read);
    EXPECT_NE(read.Text().find("tag 17"), std::string::npos) << read.Text();
    EXPECT_EQ(s.NodeCount(), 2);
    ExpectWellFormed(s);
}

TEST_F(OstSplineTest, OneNodeSplineWritesNoGatesOrAIValues)
{
    // Header and section: five 4-byte records each. A node: tag 8, three points and six
    // 4-byte records. A section's connection list: a count and one pair.
    constexpr size_t header = 5 * 5, section = 5 * 5, node = 1 + 3 * 13 + 6 * 5,
                     connections = 5 + 9;
    // Gates, T1..T4, drift and funnel.
    constexpr size_t tail = 3 * 41 + 4 * 5 + 5 + 5;
    Spline.AppendNode(0.0f, 0.0f, 10.0f);
    // The lone node is both ends of its section, so the section leads into itself.
    EXPECT_EQ(Save(Spline, 1.0f).size(), header + section + node + connections);
    Spline.AppendNode(0.0f, 100.0f, 10.0f);
    EXPECT_EQ(Save(Spline, 1.0f).size(), header + section + 2 * node + tail);
}

TEST(OstSplineFile, ConnectionListsStayBoundedWhenManySectionsMeet)
{
    // 300 one-node sections at one point: each one leads into all 300.
    splinefixture::TTdf tdf;
    tdf.Header(300);
    for (int k = 0; k < 300; ++k)
        tdf.Int(5, k).Node(0.0f, 0.0f);
    TOstSpline spline;
    ASSERT_TRUE(Succeeded(splinefixture::Load(spline, tdf.Bytes)));
    ASSERT_EQ(spline.SectionCount(), 300);
    const std::vector<uint8_t> saved = splinefixture::Save(spline, 1.0f);
    // Header, then per section at most: its records, a node and a list of 256 pairs.
    constexpr size_t perSection =
        5 * 5 + (1 + 3 * 13 + 6 * 5) + 5 + 9 * TOstSpline::MaxConnectionsWritten;
    EXPECT_LE(saved.size(), 5 * 5 + 300 * perSection);
    TOstSpline reread;
    ASSERT_TRUE(Succeeded(splinefixture::Load(reread, saved)));
    EXPECT_EQ(reread.SectionCount(), 300);
    EXPECT_EQ(reread.Section(299)->Connections[0], int(TOstSpline::MaxConnectionsWritten));
}

TEST_F(OstSplineTest, RefusalsLeaveTheSplineAsItWas)
{
    struct TCase
    {
        const char* Name;
        int Selected;
        std::function<void(TOstSpline&)> Edit;
        const char* Text;
        const char* Caption;
    };
    const TCase cases[] = {
        {"append", -1, [](TOstSpline& s) { s.AppendNode(50, 50, 10); },
         "Before you can add a new point you must select a point to start adding from..",
         "No spline point is selected"},
        {"insert", -1, [](TOstSpline& s) { s.InsertNodeBefore(); },
         "You must have a spline point selected before you can insert before",
         "Can't insert new spline point"},
        {"delete", -1, [](TOstSpline& s) { s.DeleteSelectedNode(); },
         "You must have a spline point selected before you can delete it",
         "Can't delete the spline point"},
        {"start gate", -1, [](TOstSpline& s) { s.PlaceStartGate(); },
         "You must have a spline point selected before placing the Startgate, select a spline "
         "point and try again.",
         "Can't place Startgate"},
        {"finish gate", 0, [](TOstSpline& s) { s.PlaceFinishGate(); },
         "You must have a spline point selected before placing the Finish gate, select a spline "
         "point and try again.",
         "Can't place finish gate"},
        {"holeshot", 0, [](TOstSpline& s) { s.PlaceHoleshot(); },
         "You must have a spline point selected before placing the holeshot, select a spline "
         "point and try again.",
         "Can't place holeshot"},
        {"save without scale", 0,
         [](TOstSpline& s)
         {
             TMemoryStream out;
             EXPECT_FALSE(s.SaveToStream(out, 0.0f));
             EXPECT_EQ(out.Size(), 0);
         },
         "The spline has no scale to store its points with. Save it with the scale of the "
         "track's terrain.",
         "Spline save error"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TOstSpline s;
        s.Messages = &Box;
        MakeLine(s, 3);
        s.SelectedNode = c.Selected;
        s.SetModified(false);
        TMemoryStream before;
        s.Scale = 1.0f;
        ASSERT_TRUE(s.SaveToStream(before, 0.0f));
        s.Scale = 0.0f;
        Box.Shown.clear();
        c.Edit(s);
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(Box.Shown[0].Text, c.Text);
        EXPECT_EQ(Box.Shown[0].Caption, c.Caption);
        EXPECT_FALSE(Box.Shown[0].Question);
        EXPECT_FALSE(s.Modified());
        TMemoryStream after;
        s.Scale = 1.0f;
        ASSERT_TRUE(s.SaveToStream(after, 0.0f));
        EXPECT_EQ(after.Bytes(), before.Bytes());
    }
}

TEST_F(OstSplineTest, AppendedNodesKeepTheirLeftSide)
{
    Spline.AppendNode(0.0f, 0.0f, 10.0f);
    EXPECT_EQ(Spline.Node(0)->Left, MakeVector(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(Spline.Node(0)->Right, MakeVector(-10.0f, 0.0f, 0.0f));
    EXPECT_EQ(Spline.FinishNode, 0);
    EXPECT_TRUE(Spline.Modified());
    Spline.AppendNode(0.0f, 100.0f, 10.0f);
    EXPECT_EQ(Spline.SelectedNode, 1);
    ExpectNear(Spline.Node(1)->Left, MakeVector(10.0f, 0.0f, 100.0f));
    ExpectNear(Spline.Node(1)->Right, MakeVector(-10.0f, 0.0f, 100.0f));
    EXPECT_FLOAT_EQ(Spline.Node(0)->SegmentLength, 100.0f);
    // A turn to the right squares node 1 to the line from node 0 to the new node.
    Spline.AppendNode(100.0f, 200.0f, 10.0f);
    const float a = 20.0f / std::sqrt(5.0f), b = 10.0f / std::sqrt(5.0f);
    ExpectNear(Spline.Node(1)->Left, MakeVector(a, 0.0f, 100.0f - b));
    ExpectNear(Spline.Node(1)->Right, MakeVector(-a, 0.0f, 100.0f + b));
    // The new node's edges lie square to its approach, Left on the same (right-hand) side.
    const float h = 10.0f / std::sqrt(2.0f);
    ExpectNear(Spline.Node(2)->Left, MakeVector(100.0f + h, 0.0f, 200.0f - h));
    ExpectNear(Spline.Node(2)->Right, MakeVector(100.0f - h, 0.0f, 200.0f + h));
    // Adding from the first node of a section goes in front of it.
    Spline.SelectedNode = 0;
    Spline.AppendNode(0.0f, -100.0f, 10.0f);
    EXPECT_TRUE(Box.Shown.empty());
    EXPECT_EQ(Spline.SelectedNode, 0);
    EXPECT_EQ(Spline.NodeCount(), 4);
    EXPECT_EQ(Spline.Node(0)->Center, MakeVector(0.0f, 0.0f, -100.0f));
    EXPECT_EQ(Spline.SectionCount(), 1);
    ExpectWellFormed(Spline);
}

TEST_F(OstSplineTest, ForkFromTheMiddleOfASection)
{
    MakeFork();
    ExpectWellFormed(Spline);
    // The junction is held once in each of the three sections.
    EXPECT_EQ(Spline.Section(0)->LastNode, 1);
    EXPECT_TRUE(Spline.Coincide(1, 2));
    EXPECT_TRUE(Spline.Coincide(1, 5));
    EXPECT_EQ(Spline.Node(6)->Center, MakeVector(100.0f, 0.0f, 100.0f));
    EXPECT_EQ(Spline.SelectedNode, 6);
    EXPECT_EQ(Spline.Section(0)->NextSection, 1);
    EXPECT_EQ(Spline.Section(2)->NextSection, 2);
    // The junction node keeps its edges.
    EXPECT_EQ(Spline.Node(5)->Left, MakeVector(10.0f, 0.0f, 100.0f));

    // Adding from a junction node that ends a section starts another branch there.
    Spline.SelectedNode = 1;
    Spline.AppendNode(-100.0f, 100.0f, 10.0f);
    EXPECT_EQ(Spline.SectionCount(), 4);
    EXPECT_EQ(Spline.NodeCount(), 9);
    ExpectWellFormed(Spline);
}

TEST_F(OstSplineTest, ClosingASection)
{
    struct TCase
    {
        const char* Name;
        bool Answer;
        float X, Z; // the click, near node 3 (0, 200) of section 1
        int Sections, Nodes;
    };
    const TCase cases[] = {
        {"join onto the middle of a section", true, 3.0f, 203.0f, 4, 9},
        {"No adds a plain node at the click", false, 3.0f, 203.0f, 3, 8},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Spline.Clear();
        MakeFork();
        Box.Shown.clear();
        Box.Answers = {c.Answer};
        Spline.AppendNode(c.X, c.Z, 10.0f);
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(Box.Shown[0].Text, "Do you want to close this section, on this point?");
        EXPECT_EQ(Box.Shown[0].Caption, "Close section");
        EXPECT_TRUE(Box.Shown[0].Question);
        ExpectWellFormed(Spline);
        EXPECT_EQ(Spline.SectionCount(), c.Sections);
        EXPECT_EQ(Spline.NodeCount(), c.Nodes);
        const TSplineNode* added = Spline.Node(Spline.SelectedNode);
        if (c.Answer)
        {
            // The branch ends on node 3; section 1 now ends there and section 3 goes on.
            EXPECT_EQ(added->Center, MakeVector(0.0f, 0.0f, 200.0f));
            EXPECT_EQ(Spline.Section(2)->NextSection, 3);
            EXPECT_TRUE(Spline.Coincide(Spline.Section(1)->LastNode, Spline.SelectedNode));
            EXPECT_TRUE(Spline.Coincide(Spline.Section(3)->FirstNode, Spline.SelectedNode));
        }
        else
            EXPECT_EQ(added->Center, MakeVector(c.X, 0.0f, c.Z));
    }

    // Closing onto the section's own first node makes a loop that stays one section.
    Spline.Clear();
    MakeLine(Spline, 3);
    Spline.AppendNode(100.0f, 100.0f, 10.0f);
    Box.Answers = {true};
    Spline.AppendNode(1.0f, 1.0f, 10.0f);
    EXPECT_EQ(Spline.SectionCount(), 1);
    EXPECT_EQ(Spline.NodeCount(), 5);
    EXPECT_TRUE(Spline.Coincide(0, 4));
    EXPECT_EQ(Spline.Section(0)->NextSection, 0);

    // Closing onto the first node of another section, where nothing else meets, makes one
    // section of the two.
    TTdf f;
    f.Header(2).Int(5, 0).Int(6, 0).Node(0, 0).Node(0, 100).Int(5, 1).Int(6, 1).Node(200, 0).Node(
        200, 100);
    ASSERT_TRUE(Load(Spline, f.Bytes));
    ASSERT_EQ(Spline.SectionCount(), 2);
    Spline.SelectedNode = 1;
    Box.Answers = {true};
    Spline.AppendNode(200.0f, 2.0f, 10.0f);
    EXPECT_EQ(Spline.SectionCount(), 1);
    EXPECT_EQ(Spline.NodeCount(), 4);
    ExpectWellFormed(Spline);
}

TEST_F(OstSplineTest, InsertBeforeTheSelection)
{
    for (int selected : {2, 0})
    {
        SCOPED_TRACE(selected);
        Spline.Clear();
        MakeLine(Spline, 3);
        Spline.Node(1)->Speed = 42.0f;
        Spline.SelectedNode = selected;
        Spline.InsertNodeBefore();
        ASSERT_EQ(Spline.NodeCount(), 4);
        // From the first node the new one goes after it, between nodes 0 and 1.
        const int added = selected == 0 ? 1 : 2;
        const float z = selected == 0 ? 50.0f : 150.0f;
        EXPECT_EQ(Spline.Node(added)->Center, MakeVector(0.0f, 0.0f, z));
        EXPECT_EQ(Spline.Node(added)->Speed, selected == 0 ? 42.0f : -1.0f);
        EXPECT_FLOAT_EQ(Spline.Node(added - 1)->SegmentLength, 50.0f);
        EXPECT_TRUE(Spline.Modified());
        ExpectWellFormed(Spline);
    }
    // A one-node section has nothing to insert between.
    Spline.Clear();
    Spline.AppendNode(0, 0, 10);
    Box.Shown.clear();
    Spline.InsertNodeBefore();
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Caption, "Can't insert new spline point");
    EXPECT_EQ(Spline.NodeCount(), 1);
}

TEST_F(OstSplineTest, DeleteRules)
{
    // A middle node goes and the one before it is selected.
    MakeLine(Spline, 4);
    Spline.SelectedNode = 2;
    Spline.DeleteSelectedNode();
    EXPECT_EQ(Spline.NodeCount(), 3);
    EXPECT_EQ(Spline.SelectedNode, 1);
    EXPECT_EQ(Spline.Node(2)->Center, MakeVector(0.0f, 0.0f, 300.0f));
    EXPECT_FLOAT_EQ(Spline.Node(1)->SegmentLength, 200.0f);

    // Node 0 stays.
    Spline.SelectedNode = 0;
    Spline.DeleteSelectedNode();
    EXPECT_EQ(Spline.NodeCount(), 3);
    EXPECT_EQ(Spline.SelectedNode, 0);
    EXPECT_TRUE(Box.Shown.empty());

    // Deleting a node of a two-node section takes the section: here the branch of a fork,
    // after which the line is one section again.
    Spline.Clear();
    MakeFork();
    Spline.SelectedNode = 6;
    Spline.DeleteSelectedNode();
    EXPECT_EQ(Spline.SelectedNode, -1);
    EXPECT_EQ(Spline.SectionCount(), 1);
    EXPECT_EQ(Spline.NodeCount(), 4);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(Spline.Node(n)->Center, MakeVector(0.0f, 0.0f, 100.0f * float(n)));
    ExpectWellFormed(Spline);

    // The last section of all: nothing is left.
    Spline.Clear();
    MakeLine(Spline, 2);
    Spline.SelectedNode = 1;
    Spline.DeleteSelectedNode();
    EXPECT_EQ(Spline.NodeCount(), 0);
    EXPECT_EQ(Spline.SectionCount(), 0);
    EXPECT_EQ(Spline.SelectedNode, -1);
}

TEST_F(OstSplineTest, PickingPrefersTheLaterOfEqualCandidates)
{
    Spline.AppendNode(0.0f, 0.0f, 10.0f);
    // Left (10, 0) and centre (0, 0) are both 5 away.
    EXPECT_EQ(Spline.PickPoint(5.0f, 0.0f), 0);
    EXPECT_EQ(Spline.PickedKind(), 1);
    EXPECT_EQ(Spline.PickPoint(12.0f, 0.0f), 0);
    EXPECT_EQ(Spline.PickedKind(), 0);
    Spline.AppendNode(0.0f, 12.0f, 10.0f);
    EXPECT_EQ(Spline.PickPoint(0.0f, 6.0f), 1);
    EXPECT_EQ(Spline.PickPoint(0.0f, -8.0f), 0);
    EXPECT_EQ(Spline.PickPoint(0.0f, -8.01f), -1);
    EXPECT_FALSE(Spline.IsOverPoint(50.0f, 50.0f));
}

TEST_F(OstSplineTest, DraggingPoints)
{
    MakeLine(Spline, 3);
    Spline.SelectedNode = 1;
    const TSplineNode before = *Spline.Node(1);
    // A press on another node selects it.
    Spline.BeginDrag(0.0f, 202.0f);
    EXPECT_FALSE(Spline.Dragging());
    EXPECT_EQ(Spline.SelectedNode, 2);
    Spline.SelectedNode = 1;
    Spline.SetModified(false);

    // The left point, inside the dead zone and then out of it.
    Spline.BeginDrag(9.0f, 100.0f);
    ASSERT_TRUE(Spline.Dragging());
    Spline.DragTo(false, 16.9f, 107.9f);
    EXPECT_EQ(Spline.Node(1)->Left, before.Left);
    EXPECT_FALSE(Spline.Modified());
    // The point follows the pointer's offset from where the point was.
    Spline.DragTo(false, 10.0f, 108.0f);
    EXPECT_EQ(Spline.Node(1)->Left, MakeVector(10.0f, 0.0f, 108.0f));
    EXPECT_EQ(Spline.Node(1)->Center, before.Center);
    // Past the dead zone every move counts, and with moveAll all three points go.
    Spline.DragTo(true, 12.0f, 108.0f);
    EXPECT_EQ(Spline.Node(1)->Left, MakeVector(12.0f, 0.0f, 108.0f));
    EXPECT_EQ(Spline.Node(1)->Center, MakeVector(2.0f, 0.0f, 100.0f));
    Spline.EndDrag();
    EXPECT_FALSE(Spline.Dragging());
    EXPECT_EQ(Spline.SelectedNode, 1);
    EXPECT_TRUE(Spline.Modified());
    EXPECT_FLOAT_EQ(Spline.Node(0)->SegmentLength, std::hypot(2.0f, 100.0f));
}

TEST_F(OstSplineTest, JunctionsMoveAsOneAndClicksCycleThroughThem)
{
    MakeFork();
    Spline.SelectedNode = 1;
    for (int expected : {2, 5, 1})
    {
        Spline.BeginDrag(0.0f, 100.0f);
        Spline.EndDrag();
        EXPECT_EQ(Spline.SelectedNode, expected);
    }
    Spline.BeginDrag(0.0f, 100.0f);
    Spline.DragTo(false, 20.0f, 100.0f);
    Spline.EndDrag();
    for (int n : {1, 2, 5})
        EXPECT_EQ(Spline.Node(n)->Center, MakeVector(20.0f, 0.0f, 100.0f)) << n;
    EXPECT_TRUE(Spline.Coincide(1, 2) && Spline.Coincide(2, 5));

    ASSERT_TRUE(Spline.SetSelectedPoint(0, 30.0f, 1.0f, 90.0f));
    for (int n : {1, 2, 5})
        EXPECT_EQ(Spline.Node(n)->Left, MakeVector(30.0f, 1.0f, 90.0f)) << n;
    EXPECT_FALSE(Spline.SetSelectedPoint(3, 0, 0, 0));
}

TEST_F(OstSplineTest, GatesFaceTheNextNode)
{
    MakeLine(Spline, 3);
    Spline.Scale = 2.0f;
    // Edges given the other way round face the same way.
    std::swap(Spline.Node(1)->Left, Spline.Node(1)->Right);
    for (int node : {0, 1, 2})
    {
        SCOPED_TRACE(node);
        Spline.SelectedNode = node;
        Spline.PlaceFinishGate();
        if (node == 0)
        {
            EXPECT_EQ(Box.Shown.size(), 1u);
            Spline.PlaceStartGate();
            continue;
        }
        EXPECT_EQ(Spline.FinishNode, node);
        ExpectNear(Spline.FinishGate.Position, MakeVector(0.0f, 0.0f, 100.0f * float(node)));
        ExpectNear(Spline.FinishGate.Direction, MakeVector(0.0f, 0.0f, 1.0f));
        ExpectNear(Spline.FinishGate.Side, MakeVector(-1.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(Spline.FinishGate.Width, 10.0f);
    }
    EXPECT_EQ(Spline.StartNode, 0);
    ExpectNear(Spline.StartGate.Direction, MakeVector(0.0f, 0.0f, 1.0f));
    const TMatrix4f m = Spline.StartGateInfo();
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
    EXPECT_FLOAT_EQ(m.m[2][2], 1.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], 0.0f);
    EXPECT_EQ(TOstSpline().StartGateInfo(), TMatrix4f::Identity());
}

TEST_F(OstSplineTest, WholeSplineTransforms)
{
    MakeLine(Spline, 2);
    Spline.SelectedNode = 1;
    Spline.PlaceFinishGate();
    Spline.MoveBy(5.0f, -5.0f);
    EXPECT_EQ(Spline.Node(1)->Center, MakeVector(5.0f, 0.0f, 95.0f));
    EXPECT_EQ(Spline.FinishGate.Position, MakeVector(5.0f, 0.0f, 95.0f));
    float cx, cz;
    Spline.CentreOfBounds(cx, cz);
    EXPECT_FLOAT_EQ(cx, 5.0f);
    EXPECT_FLOAT_EQ(cz, 45.0f);

    // A quarter turn clockwise about node 0 sends the line along +x; the gates turn too.
    Spline.SetModified(false);
    Spline.RotateAbout(90.0f, 5.0f, -5.0f);
    ExpectNear(Spline.Node(1)->Center, MakeVector(105.0f, 0.0f, -5.0f));
    ExpectNear(Spline.FinishGate.Position, MakeVector(105.0f, 0.0f, -5.0f));
    ExpectNear(Spline.FinishGate.Direction, MakeVector(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Spline.Modified());

    Spline.ScaleBy(2.0f);
    ExpectNear(Spline.Node(1)->Center, MakeVector(210.0f, 0.0f, -10.0f));
    EXPECT_FLOAT_EQ(Spline.Node(0)->SegmentLength, 200.0f);
    EXPECT_FLOAT_EQ(Spline.FinishGate.Width, 40.0f);
    EXPECT_NEAR(VectorLength(Spline.FinishGate.Side), 1.0f, 1e-6f);

    Spline.SetModified(false);
    Spline.SetLoopStart(1);
    EXPECT_TRUE(Spline.Modified());
    EXPECT_EQ(Spline.LoopStartNode, 1);
    Spline.SetLoopStart(7);
    EXPECT_EQ(Spline.LoopStartNode, 1);
}

TEST_F(OstSplineTest, OldFilesAreBroughtUpToDate)
{
    // No AI or per-node value records: lengths are worked out again and the holeshot is the
    // finish gate.
    TTdf f;
    f.Header(1, 1.0f).Int(5, 0).Int(6, 0).Float(7, 1.0f);
    f.Node(0, 0).Float(12, 1.0f).Node(0, 30).Float(12, 1.0f).Node(40, 30).Float(12, 0.0f);
    f.Gate(16, MakeVector(40, 0, 30), MakeVector(1, 0, 0), 10.0f);
    Spline.SetModified(false);
    ASSERT_TRUE(Load(Spline, f.Bytes));
    EXPECT_TRUE(Spline.Modified());
    EXPECT_EQ(Spline.FinishNode, 2);
    EXPECT_EQ(Spline.Holeshot.Position, Spline.FinishGate.Position);
    EXPECT_FLOAT_EQ(Spline.Node(0)->SegmentLength, 30.0f);
    EXPECT_FLOAT_EQ(Spline.Node(2)->SegmentLength, 50.0f); // back to the loop start
    EXPECT_FLOAT_EQ(Spline.Node(2)->Distance, 70.0f);
    EXPECT_EQ(Spline.AIDrift, 4.0f);
    EXPECT_EQ(Spline.Tuning[1], 0.9f);
}

TEST_F(OstSplineTest, ASectionLeadingIntoOneOtherBecomesOne)
{
    TTdf f;
    f.Header(2).Int(5, 0).Int(6, 1).Node(0, 0).Node(0, 50).Int(5, 1).Int(6, 0).Node(0, 50).Node(
        0, 100);
    ASSERT_TRUE(Load(Spline, f.Bytes));
    ASSERT_EQ(Spline.SectionCount(), 1);
    EXPECT_EQ(Spline.NodeCount(), 3);
    EXPECT_EQ(Spline.Section(0)->NextSection, 0);

    // A section named again later gets the nodes that follow; they are laid out with it.
    TTdf g;
    g.Header(2).Int(5, 0).Node(0, 0).Int(5, 1).Node(9, 9).Int(5, 0).Node(0, 10);
    Load(Spline, g.Bytes);
    ExpectWellFormed(Spline);
    ASSERT_EQ(Spline.SectionCount(), 3);
    EXPECT_EQ(Spline.Section(0)->LastNode, 1);
    EXPECT_EQ(Spline.Node(1)->Center, MakeVector(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(Spline.Section(2)->FirstNode, -1);
}

TEST_F(OstSplineTest, FinishGateHeightComesFromTheTerrain)
{
    // A slope rising along x: each column of the displacement map one grey step higher.
    TOstTerrain ground;
    ASSERT_TRUE(ground.CreateFlatTerrain(1, 0.0f, 100.0f, 2.0f));
    QImage map(257, 257, QImage::Format_BGR888);
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 257; ++x)
            map.setPixel(x, y, qRgb(x * 255 / 256, x * 255 / 256, x * 255 / 256));
    ASSERT_TRUE(ground.ImportDisplacementMap(0, 0, map));
    const TTerrainView view(ground);
    ASSERT_LT(ground.GetHeight(190.0f, 200.0f), ground.GetHeight(210.0f, 200.0f));

    // The gate at x = 200 runs across x: its lower end is the -x one.
    TTdf f;
    f.Header().Int(5, 0).Int(6, 0).Node(200, 100).Float(18, 0).Node(200, 200);
    f.Gate(16, MakeVector(200, 55, 200), MakeVector(0, 0, 1), 10.0f);
    Spline.Projection = &view;
    ASSERT_TRUE(Load(Spline, f.Bytes));
    const float low = ground.GetHeight(201.0f, 200.0f) < ground.GetHeight(199.0f, 200.0f)
                          ? ground.GetHeight(201.0f, 200.0f)
                          : ground.GetHeight(199.0f, 200.0f);
    EXPECT_EQ(Spline.FinishGate.Position.y, low);
    EXPECT_GT(low, 0.0f);
    EXPECT_EQ(Spline.FinishNode, 1);

    // Drawn in the top view: the gates lie on the ground at both ends.
    TRecordingCanvas canvas;
    Spline.SelectedNode = 0;
    Spline.Scale = 1.0f;
    Spline.Draw(canvas);
    ASSERT_FALSE(canvas.Lines.empty());
    const auto& finish = canvas.Lines[canvas.Lines.size() - 2];
    EXPECT_EQ(finish.Color, MakeARGB(255, 255, 0, 0));
    EXPECT_FLOAT_EQ(std::fabs(finish.X2 - finish.X1), 10.0f);
    // Centre line (with two arrowhead strokes), left and right edges, three gates.
    EXPECT_EQ(canvas.Lines.size(), 3u + 1 + 1 + 3);
    ASSERT_EQ(canvas.Circles.size(), 2u);
    EXPECT_EQ(canvas.Circles[0].X2, 3.0f); // the selected node's ring
    EXPECT_EQ(canvas.Circles[0].Color, MakeARGB(255, 255, 255, 0));

    Spline.Projection = nullptr;
    TRecordingCanvas none;
    Spline.Draw(none);
    EXPECT_TRUE(none.Lines.empty());
}

TEST_F(OstSplineTest, ProgressAndChangeEvents)
{
    std::vector<std::string> progress;
    int changes = 0;
    Spline.OnProgress = [&](const std::string& text, int position)
    {
        progress.push_back(text);
        EXPECT_EQ(position, -1);
    };
    Spline.OnChange = [&](TOstSpline& s)
    {
        EXPECT_EQ(&s, &Spline);
        EXPECT_FALSE(s.Busy());
        ++changes;
    };
    MakeLine(Spline, 2);
    EXPECT_EQ(changes, 2);
    Save(Spline, 1.0f);
    EXPECT_EQ(progress, (std::vector<std::string>{"Saving Spline data", "Saving Spline point [0]",
                                                  "Saving Spline point [1]", "Spline saved"}));
}

// Every cut and every changed byte of a valid file loads without harm: the spline keeps a
// sound shape and says when it stopped short.
TEST_F(OstSplineTest, DamagedFilesLoadCleanly)
{
    MakeFork();
    Box.Answers = {true};
    Spline.AppendNode(2.0f, 199.0f, 10.0f);
    Spline.SelectedNode = 3;
    Spline.PlaceFinishGate();
    const std::vector<uint8_t> good = Save(Spline, 2.0f);

    TOstSpline s;
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        const TResult read = s.LoadFromMemory(good.data(), cut);
        const bool complete = read.Succeeded();
        EXPECT_EQ(complete, read.Text().empty()) << cut;
        ASSERT_NO_FATAL_FAILURE(ExpectWellFormed(s)) << "cut at " << cut;
    }
    for (size_t at = 0; at < good.size(); ++at)
        for (uint8_t value : {5, 8, 17, 0xFF})
        {
            std::vector<uint8_t> bad = good;
            bad[at] = value;
            Load(s, bad);
            ASSERT_NO_FATAL_FAILURE(ExpectWellFormed(s)) << "byte " << at << " = " << int(value);
            Save(s, 1.0f);
        }

    struct TCase
    {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Error;
        int Nodes;
    };
    const TCase cases[] = {
        {"point before any section", TTdf().Header().Node(0, 0).Bytes, "before any section", 0},
        {"section value before any section", TTdf().Header().Int(6, 0).Bytes, "before any section",
         0},
        {"position before any point", TTdf().Header().Int(5, 0).Vec(9, 1, 2, 3).Bytes,
         "before any point", 0},
        {"record cut short", TTdf().Header().Int(5, 0).Node(0, 0).Tag(9).Float(9, 1.0f).Bytes,
         "cut short", 1},
        {"section naming no section", TTdf().Header().Int(5, 40).Node(0, 0).Node(0, 10).Bytes, "",
         2},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const TResult read = Load(s, c.Bytes);
        EXPECT_EQ(read.Succeeded(), *c.Error == 0);
        EXPECT_NE(read.Text().find(c.Error), std::string::npos) << read.Text();
        EXPECT_EQ(s.NodeCount(), c.Nodes);
        ExpectWellFormed(s);
    }
}

TEST_F(OstSplineTest, ScaleZeroReadsAndRefusesToWrite)
{
    // No scale record: the points are taken as they stand, and writing needs a scale.
    TTdf f;
    f.Int(1, 1).Int(5, 0).Int(6, 0).Node(10, 20).Node(10, 40);
    ASSERT_TRUE(Load(Spline, f.Bytes));
    EXPECT_EQ(Spline.Scale, 0.0f);
    EXPECT_EQ(Spline.Node(1)->Center, MakeVector(10.0f, 0.0f, 40.0f));
    TMemoryStream out;
    EXPECT_FALSE(Spline.SaveToStream(out, 0.0f));
    EXPECT_EQ(Box.Shown.size(), 1u);
    EXPECT_TRUE(Spline.SaveToStream(out, 0.5f));
    EXPECT_EQ(Spline.Scale, 0.5f);
}
