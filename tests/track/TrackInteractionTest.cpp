// The document's interaction operations: picking objects with a ray, selecting by id,
// locating the camera on the selection, the scene's orientation flag, the selected object's
// rows and buttons, placing and swapping models, the parts list, the spline commands and
// spline editing with the mouse.
#include "TrackFixture.h"

#include "../layout/SplineFixture.h"
#include "layout/OstSpline.h"
#include "scene/HovScene.h"
#include "track/TrackEdits.h"

#include <QImage>

#include <cmath>

namespace
{
using TrackInteraction = TrackFixture;

// A model 2 wide, 2 high and 4 deep, centred on its origin in x and z and standing on it.
void WriteBlock(TTempDir& dir)
{
    dxgwriter::TModelDesc model;
    model.Nodes = {{"block"}};
    model.Materials = {"crate.dxm"};
    dxgwriter::TSubMeshDesc mesh;
    mesh.Vertices = {
        {{-1, 0, -2}, {0, 1, 0}, 0, 0}, {{1, 0, 2}, {0, 1, 0}, 1, 0}, {{0, 2, 0}, {0, 1, 0}, 0, 1}};
    mesh.Strip = {0, 1, 2};
    model.SubMeshes = {mesh};
    dir.Write("models/block.dxg", dxgwriter::WriteDxg(model));
}

// A view looking straight down: the screen point (x, y) lies over the ground point (x, y).
struct TTopDownView : TRenderView
{
    void Invalidate() override { ++Invalidated; }
    void SetKeyboardFocus() override {}
    bool ScreenRay(int x, int y, TVector3f& origin, TVector3f& direction) override
    {
        origin = MakeVector(float(x), 5000.0f, float(y));
        direction = MakeVector(0.0f, -1.0f, 0.0f);
        return true;
    }
    void SetCursorShape(int cursor) override { Cursor = cursor; }
    int Cursor = -1;
    int Invalidated = 0;
};

// A property tree that keeps what it was given.
struct TRowsTree : TPropertyTreeView
{
    void SetRows(const TPropertyRows& rows) override { Rows = rows; }
    void ClearRows() override { Rows.Clear(); }
    TPropertyRows Rows;
};

void ExpectNear(const TVector3f& seen, const TVector3f& want, float within = 1e-3f)
{
    EXPECT_NEAR(seen.x, want.x, within);
    EXPECT_NEAR(seen.y, want.y, within);
    EXPECT_NEAR(seen.z, want.z, within);
}

// The nodes' points and the selection, exactly.
void ExpectSameLine(const TOstSpline& seen, const TOstSpline& want)
{
    ASSERT_EQ(seen.NodeCount(), want.NodeCount());
    EXPECT_EQ(seen.SelectedNode, want.SelectedNode);
    for (int i = 0; i < want.NodeCount(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "node " << i);
        EXPECT_EQ(seen.Node(i)->Left, want.Node(i)->Left);
        EXPECT_EQ(seen.Node(i)->Center, want.Node(i)->Center);
        EXPECT_EQ(seen.Node(i)->Right, want.Node(i)->Right);
    }
}
} // namespace

// A new track whose models (crate and block) come from a folder of the test, over a view
// that looks straight down.
class TrackEditing : public TrackFixture
{
protected:
    void SetUp() override
    {
        WriteCrate(Dir);
        WriteBlock(Dir);
        ASSERT_EQ(Res.AddPath(Dir.File("models/"), "models", false, 0), 0);
        Doc->Initialise(&View, nullptr);
        ASSERT_EQ(Res.FindFile("crate.dxg", Folder, Crate), 0);
        ASSERT_EQ(Res.FindFile("block.dxg", Folder, Block), 0);
        Doc->OnChange = [this](TCustomTrackType*, int code) { Told.push_back(code); };
    }
    void TearDown() override { Doc->Finalise(); }

    // A track holding the spline "Line": four nodes 100 apart along +z from the origin, half
    // width 10, nothing selected.
    void OpenLine()
    {
        const std::string path = MakeTrackWithLine("Line.pak");
        ASSERT_EQ(Doc->OpenTrack(path), 0);
        ASSERT_TRUE(Doc->Spline());
        ASSERT_EQ(Doc->Spline()->NodeCount(), 4);
        Doc->Spline()->SelectedNode = -1;
        Box.Shown.clear();
    }

    TSceneObject& Object(int index) { return *Doc->Scene()->Object(index); }
    float Height(float x, float z) { return Ground.GetHeight(x, z); }

    TTopDownView View;
    int Folder = -1, Crate = -1, Block = -1;
    std::vector<int> Told;
};

TEST_F(TrackInteraction, ObjectsArePickedSelectedAndLocated)
{
    struct TView : TRenderView
    {
        void Invalidate() override {}
        void SetKeyboardFocus() override {}
        bool ScreenRay(int, int, TVector3f&, TVector3f&) override { return false; }
        void SetCursorShape(int) override {}
        void PlaceViewCamera(const TVector3f& p, const TVector3f& t) override
        {
            Position = p;
            Target = t;
        }
        TVector3f Position{}, Target{};
    } view;
    WriteCrate(Dir);
    ASSERT_EQ(Res.AddPath(Dir.File("models/"), "models", false, 0), 0);
    THOVTrackType doc(Services);
    doc.Initialise(&view, nullptr);
    // Without a scene.
    int id = 5;
    EXPECT_FALSE(doc.PickObject(id, {0, 0, 0}, {0, 0, 1}));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(doc.GetSelectedObject(), -1);
    EXPECT_FALSE(doc.GetObjectOrient());

    ASSERT_EQ(doc.NewTrack(), 0);
    int folder = -1, entry = -1;
    ASSERT_EQ(Res.FindFile("crate.dxg", folder, entry), 0);
    // Two crates one behind the other along +z, and one far off.
    for (const TVector3f& at :
         {TVector3f{100, 0, 100}, TVector3f{100, 0, 110}, TVector3f{100, 0, 2000}})
        ASSERT_TRUE(doc.Execute(TrackEdits::AddObject(folder, entry, at, 0, 0)));
    doc.SelectObject(-1, false, false, 0);
    EXPECT_EQ(doc.GetSelectedObject(), 0);

    // A ray along +z through both near crates: the last one in index order is picked; a
    // ray that misses, or objects beyond 1000 units, pick nothing.
    const float y = doc.Scene()->Object(0)->Position.y + 0.5f;
    EXPECT_TRUE(doc.PickObject(id, {100.5f, y, 50}, {0, 0, 1}));
    EXPECT_EQ(id, TrackIds::SceneObjectBase + 1);
    EXPECT_FALSE(doc.PickObject(id, {100.5f, y + 50, 50}, {0, 0, 1}));
    EXPECT_FALSE(doc.PickObject(id, {100.5f, y, 900}, {0, 0, 1})); // crate 2 is 1100 away

    // Selecting by id, then locating: the camera 20 behind and 10 above the ground there.
    EXPECT_TRUE(doc.SelectObject(TrackIds::SceneObjectBase + 1, false, true, 0));
    EXPECT_EQ(doc.GetSelectedObject(), TrackIds::SceneObjectBase + 1);
    const TVector3f located = doc.Scene()->Object(1)->Position;
    EXPECT_EQ(view.Target, located);
    EXPECT_EQ(view.Position,
              MakeVector(located.x, doc.Terrain()->GetHeight(located.x, located.z - 20) + 10,
                         located.z - 20));

    doc.SetObjectOrient(true);
    EXPECT_TRUE(doc.GetObjectOrient());

    // The object list names every object with its id.
    TStringItems list{{"stale", 1}};
    doc.FillObjectList(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].Text, "crate");
    EXPECT_EQ(list[1].Object, TrackIds::SceneObjectBase + 1);

    // A delete click takes the selected object away as one edit, and tells the window.
    std::vector<int> told;
    doc.OnChange = [&](TCustomTrackType*, int code) { told.push_back(code); };
    doc.ClickAt(1, {});
    EXPECT_EQ(doc.Scene()->ObjectCount(), 2);
    EXPECT_EQ(doc.GetSelectedObject(), 0);
    EXPECT_EQ(told, std::vector<int>{TrackChange::SceneObjects});
    ASSERT_TRUE(doc.UndoLast());
    EXPECT_EQ(doc.Scene()->ObjectCount(), 3);
    doc.SelectObject(-1, false, false, 0);
    doc.ClickAt(1, {}); // nothing selected: nothing happens
    EXPECT_EQ(doc.Scene()->ObjectCount(), 3);
    doc.Finalise();
}

TEST_F(TrackInteraction, TheTileMapShowsEachSectionsTextureWithTheFirstRowAtTheBottom)
{
    ASSERT_EQ(Doc->NewTrack(), 0);
    const QColor colours[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::yellow}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
        {
            // A new track's sections share their storage until one is made their own.
            Doc->Terrain()->MakeSectionUnique(r, c);
            QImage texture(960, 960, QImage::Format_RGB888);
            texture.fill(colours[r][c]);
            ASSERT_TRUE(Doc->Execute(TrackEdits::ImportTextureMap(r, c, texture)));
        }
    QImage map;
    Doc->GetTileMap(map, 8);
    ASSERT_EQ(map.size(), QSize(16, 16));
    EXPECT_EQ(map.format(), QImage::Format_RGB888);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE(testing::Message() << "section " << r << ", " << c);
            const QColor seen = map.pixelColor(c * 8 + 4, (1 - r) * 8 + 4);
            const QColor want = colours[r][c];
            EXPECT_NEAR(seen.red(), want.red(), 40);
            EXPECT_NEAR(seen.green(), want.green(), 40);
            EXPECT_NEAR(seen.blue(), want.blue(), 40);
        }
    // Without pixels per tile: an empty picture.
    Doc->GetTileMap(map, 0);
    EXPECT_TRUE(map.isNull() || map.width() == 0);
}

TEST_F(TrackEditing, TheSelectedObjectShowsItsRowsAndItsButtons)
{
    TRowsTree tree;
    int height = 0;
    // Without a scene: no object, no buttons, the tree emptied.
    tree.Rows.AddHeading("stale");
    Doc->FillObjectProperties(TrackIds::SceneObjectBase, &tree, height);
    EXPECT_EQ(tree.Rows.Count(), 0);
    EXPECT_EQ(Doc->ObjectCapabilities(TrackIds::SceneObjectBase), 0);

    ASSERT_EQ(Doc->NewTrack(), 0);
    for (const float x : {100.0f, 130.0f})
        Doc->PlaceAt(1, Folder, 1.0f, {x, Height(x, 100), 100}, 0, Block);
    ASSERT_EQ(Doc->Scene()->ObjectCount(), 2);
    Object(1).Hide = true;

    // The second object's rows, tagged with the object owner.
    height = 0;
    Doc->FillObjectProperties(TrackIds::SceneObjectBase + 1, &tree, height);
    EXPECT_EQ(height, 96);
    const TPropertyRow* position = tree.Rows.FindRow(TrackIds::OwnerSceneObject + 1);
    ASSERT_NE(position, nullptr);
    EXPECT_FLOAT_EQ(position->FloatValue, 130.0f);
    const TPropertyRow* hide = tree.Rows.FindRow(TrackIds::OwnerSceneObject + THOVScene::orHide);
    ASSERT_NE(hide, nullptr);
    EXPECT_TRUE(hide->BoolValue);
    EXPECT_EQ(Doc->ObjectCapabilities(TrackIds::SceneObjectBase + 1),
              ObjectCaps::Locate | ObjectCaps::DeleteAndSnap);

    // An id of no object empties the tree; ids outside the objects' range leave it alone.
    Doc->FillObjectProperties(TrackIds::SceneObjectBase + 7, &tree, height);
    EXPECT_EQ(tree.Rows.Count(), 0);
    EXPECT_EQ(Doc->ObjectCapabilities(TrackIds::SceneObjectBase + 7), 0);
    tree.Rows.AddHeading("kept");
    height = 5;
    for (const int id : {-1, 0, TrackIds::SceneObjectBase + 0x10000})
    {
        Doc->FillObjectProperties(id, &tree, height);
        EXPECT_EQ(tree.Rows.Count(), 1);
        EXPECT_EQ(height, 5);
        EXPECT_EQ(Doc->ObjectCapabilities(id), 0);
    }
}

TEST_F(TrackEditing, EachPlacementFlagPlacesTheNewModelAsTheButtonsSay)
{
    ASSERT_EQ(Doc->NewTrack(), 0);
    // A ramp rising along x, so that the ground has a slope to follow.
    QImage ramp(257, 257, QImage::Format_RGB888);
    for (int x = 0; x < 257; ++x)
        for (int y = 0; y < 257; ++y)
            ramp.setPixelColor(x, y, QColor(x * 255 / 256, x * 255 / 256, x * 255 / 256));
    Ground.MakeSectionUnique(0, 0);
    ASSERT_TRUE(Doc->Execute(TrackEdits::ImportDisplacementMap(0, 0, ramp)));
    TVector3f slope;
    Ground.GetNormal(130, 100, slope);
    ASSERT_GT(std::fabs(slope.x), 0.01f);

    // The anchor: a block at (100, 100), selected.
    const TVector3f anchor{100, Height(100, 100), 100};
    Doc->PlaceAt(1, Folder, 1.0f, anchor, 0, Block);
    ASSERT_EQ(Doc->Scene()->ObjectCount(), 1);
    ExpectNear(Object(0).Position, anchor);
    const TVector3f at{130, Height(130, 100), 100};
    const TVector3f toAnchor{-1, 0, 0}; // from the new block to the anchor
    // The anchor's corner: its bounding box's far corner (1, 2, 2), turned as it stands.
    const TVector3f cornerAnchor{anchor.x - 1, anchor.y, anchor.z - 2};
    const TVector3f toCorner =
        Vec3Normalize(MakeVector(cornerAnchor.x - at.x, 0.0f, cornerAnchor.z - at.z));
    const TVector3f fromCorner = cornerAnchor - toCorner * (1.5f * 4.0f);
    struct TCase
    {
        const char* Name;
        int Flags;
        TVector3f Position, Look;
        bool FollowsSlope, Collides;
    } cases[] = {
        {"plain", 0, at, {0, 0, 1}, false, true},
        {"orient to terrain", 1, at, {0, 0, 1}, true, true},
        {"face the last", 2, at, toAnchor, false, true},
        {"face with a quarter turn", 2 | 8, at, {0, 0, -1}, false, true},
        {"quarter turn alone", 8, at, {0, 0, 1}, false, true},
        {"limit the distance",
         2 | 4,
         {anchor.x + 1.5f * 4 * 2, Height(anchor.x + 12, anchor.z), anchor.z},
         toAnchor,
         false,
         true},
        {"limit from the centred origin",
         2 | 4 | 16,
         {fromCorner.x, Height(fromCorner.x, fromCorner.z), fromCorner.z},
         toCorner,
         false,
         true},
        {"ride through", 32, at, {0, 0, 1}, false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Told.clear();
        const size_t edits = Doc->History().size();
        Doc->PlaceAt(1, Folder, 1.5f, at, c.Flags, Block);
        ASSERT_EQ(Doc->Scene()->ObjectCount(), 2);
        EXPECT_EQ(Doc->History().size(), edits + 1);
        EXPECT_EQ(Told, std::vector<int>{TrackChange::SceneObjects});
        const TSceneObject& placed = Object(1);
        EXPECT_EQ(placed.Name, "block");
        ExpectNear(placed.Position, c.Position);
        ExpectNear(placed.Look, c.Look);
        if (c.FollowsSlope)
        {
            TVector3f normal;
            Ground.GetNormal(placed.Position.x, placed.Position.z, normal);
            ExpectNear(placed.Up, normal);
        }
        else
            ExpectNear(placed.Up, {0, 1, 0});
        EXPECT_EQ(placed.HasCol, c.Collides);
        // The new object is the only one selected; the anchor keeps its place.
        EXPECT_TRUE(placed.Selected);
        EXPECT_FALSE(Object(0).Selected);
        ExpectNear(Object(0).Position, anchor);
        ASSERT_TRUE(Doc->UndoLast());
        EXPECT_TRUE(Object(0).Selected);
    }

    // Without an object to place from, the flags that need one do nothing.
    Doc->SelectObject(-1, false, false, 0);
    Doc->PlaceAt(1, Folder, 1.5f, at, 2 | 4 | 8 | 16, Block);
    ASSERT_EQ(Doc->Scene()->ObjectCount(), 2);
    ExpectNear(Object(1).Position, at);
    ExpectNear(Object(1).Look, {0, 0, 1});

    // A model that cannot be made places nothing and keeps no edit.
    const size_t edits = Doc->History().size();
    Told.clear();
    Doc->PlaceAt(1, Folder, 1.0f, at, 0, -1);
    EXPECT_EQ(Doc->Scene()->ObjectCount(), 2);
    EXPECT_EQ(Doc->History().size(), edits);
    EXPECT_TRUE(Told.empty());
}

TEST_F(TrackEditing, SwappingGivesTheSelectedObjectsTheNewModelAndOtherKindsOnlySaySorry)
{
    // Without a track there is nothing to place into.
    for (const int kind : {1, 9})
        Doc->PlaceAt(kind, Folder, 1.0f, {100, 0, 100}, 0, Block);
    EXPECT_TRUE(Doc->History().empty());
    EXPECT_TRUE(Told.empty());

    ASSERT_EQ(Doc->NewTrack(), 0);
    for (const float x : {100.0f, 130.0f, 160.0f})
        Doc->PlaceAt(1, Folder, 1.0f, {x, Height(x, 100), 100}, 0, Block);
    ASSERT_EQ(Doc->Scene()->ObjectCount(), 3);
    Doc->SelectObject(TrackIds::SceneObjectBase + 0, false, false, 0);
    Doc->SelectObject(TrackIds::SceneObjectBase + 2, true, false, 0);
    const TVector3f kept = Object(0).Position;

    struct TCase
    {
        const char* Name;
        int Kind;
        int Entry;
        std::vector<std::string> Models; // afterwards
        std::string Message, Caption;    // empty: none
    } cases[] = {
        {"swap", 9, Crate, {"crate", "block", "crate"}, "", ""},
        {"swap a model that cannot be made", 9, -1, {"block", "block", "block"}, "", ""},
        {"animation",
         8,
         Block,
         {"block", "block", "block"},
         "Sorry placing animated models is not yet supported.",
         "Place animation"},
        {"other kind",
         5,
         Block,
         {"block", "block", "block"},
         "Sorry placing this type of object is not supported yet.",
         "Object placement error"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        Told.clear();
        Box.Shown.clear();
        const size_t edits = Doc->History().size();
        Doc->PlaceAt(c.Kind, Folder, 1.0f, {500, 0, 500}, 0, c.Entry);
        ASSERT_EQ(Doc->Scene()->ObjectCount(), 3);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(Object(i).Name, c.Models[size_t(i)]) << i;
            EXPECT_NE(Object(i).Model, nullptr) << i;
        }
        // The swapped objects stay where they were, selected.
        ExpectNear(Object(0).Position, kept);
        EXPECT_TRUE(Object(0).Selected && Object(2).Selected && !Object(1).Selected);
        const bool changed = c.Models[0] != "block";
        EXPECT_EQ(Doc->History().size(), edits + (changed ? 1 : 0));
        EXPECT_EQ(Told, changed ? std::vector<int>{TrackChange::SceneObjects} : std::vector<int>{});
        if (c.Message.empty())
            EXPECT_TRUE(Box.Shown.empty());
        else
        {
            ASSERT_EQ(Box.Shown.size(), 1u);
            EXPECT_EQ(Box.Shown[0].Text, c.Message);
            EXPECT_EQ(Box.Shown[0].Caption, c.Caption);
        }
        if (changed)
        {
            // One undo gives every swapped object its old model back.
            ASSERT_TRUE(Doc->UndoLast());
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Object(i).Name, "block");
        }
    }
}

TEST_F(TrackEditing, ThePartsListNamesEachModelOnceInOrder)
{
    std::vector<std::vector<std::string>> lists;
    Doc->OnPartsList = [&](const std::vector<std::string>& names) { lists.push_back(names); };
    Doc->MakePartsList(); // no track: an empty list
    ASSERT_EQ(Doc->NewTrack(), 0);
    for (const int entry : {Crate, Block, Crate, Block, Crate})
        Doc->PlaceAt(1, Folder, 1.0f, {100, Height(100, 100), 100}, 0, entry);
    Doc->MakePartsList();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(lists[0].empty());
    EXPECT_EQ(lists[1], (std::vector<std::string>{"block", "crate"}));

    // Without a window to show it, the list goes to the log.
    Doc->OnPartsList = nullptr;
    Log.LogLines.clear();
    Doc->MakePartsList();
    EXPECT_TRUE(Logged("Parts list: 2 models"));
    EXPECT_TRUE(Logged("block"));
    EXPECT_TRUE(Logged("crate"));
}

TEST_F(TrackEditing, TheSplineCommandsWorkOnTheSelectedNodeAsOneEditEach)
{
    OpenLine();
    TOstSpline& spline = *Doc->Spline();
    struct TCase
    {
        const char* Name;
        int Kind;
        std::function<bool(const TOstSpline&)> Done;
        const char* Refusal; // the caption without a selection
    } cases[] = {
        {"insert", EditKind::InsertNode, [](const TOstSpline& s) { return s.NodeCount() == 5; },
         "Can't insert new spline point"},
        {"delete", EditKind::DeleteNode, [](const TOstSpline& s) { return s.NodeCount() == 3; },
         "Can't delete the spline point"},
        {"start gate", EditKind::StartGate, [](const TOstSpline& s) { return s.StartNode == 2; },
         "Can't place Startgate"},
        {"finish gate", EditKind::FinishGate, [](const TOstSpline& s) { return s.FinishNode == 2; },
         "Can't place finish gate"},
        {"holeshot", EditKind::Holeshot,
         [](const TOstSpline& s) { return s.Holeshot.Position == MakeVector(0.0f, 0.0f, 200.0f); },
         "Can't place holeshot"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const TOstSpline before = spline;
        const size_t edits = Doc->History().size();
        // Without a selection: the spline says why, and nothing is kept.
        spline.SelectedNode = -1;
        Box.Shown.clear();
        Doc->EditAt(c.Kind, {}, 0, 0);
        ASSERT_EQ(Box.Shown.size(), 1u);
        EXPECT_EQ(Box.Shown[0].Caption, c.Refusal);
        EXPECT_EQ(Doc->History().size(), edits);

        spline.SelectedNode = 2;
        Doc->EditAt(c.Kind, {}, 0, 0);
        EXPECT_TRUE(c.Done(spline));
        ASSERT_EQ(Doc->History().size(), edits + 1);
        EXPECT_EQ(Doc->History().back()->Owner(), TEditOwner::Spline);
        ASSERT_TRUE(Doc->UndoLast());
        EXPECT_EQ(spline.SelectedNode, 2);
        spline.SelectedNode = -1;
        ExpectSameLine(spline, before);
    }
    // Trees wait for the eco-system; unknown kinds do nothing.
    const size_t edits = Doc->History().size();
    spline.SelectedNode = 2;
    for (const int kind : {EditKind::Tree, 1, 2, 8, -1})
        Doc->EditAt(kind, {0, 0, 200}, 0, 1);
    EXPECT_EQ(Doc->History().size(), edits);
    EXPECT_EQ(spline.NodeCount(), 4);
}

TEST_F(TrackEditing, TheMouseEditsTheSplineOnlyInTheSplineView)
{
    OpenLine();
    TOstSpline& spline = *Doc->Spline();
    const TOstSpline before = spline;
    // In the objects view the mouse leaves the spline alone.
    Doc->SetMode(TrackMode::Objects);
    Doc->MouseDown(2, MouseShift::RightButton, 0, 200);
    Doc->MouseDown(1, MouseShift::LeftButton, 0, 400);
    Doc->MouseMove(0, 0, 100);
    EXPECT_EQ(View.Cursor, -1);
    ExpectSameLine(spline, before);
    EXPECT_TRUE(Doc->History().empty());

    Doc->SetMode(TrackMode::Splines);
    // The cursor shows the points: centre and edges, within the pick radius.
    for (const auto& [x, y, cursor] :
         {std::tuple{0, 100, 5}, std::tuple{10, 100, 5}, std::tuple{-16, 300, 5},
          std::tuple{0, 150, 0}, std::tuple{0, 109, 0}})
    {
        Doc->MouseMove(0, x, y);
        EXPECT_EQ(View.Cursor, cursor) << x << ", " << y;
    }

    // Appending needs a node to start from.
    Doc->MouseDown(1, MouseShift::LeftButton, 0, 400);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Caption, "No spline point is selected");
    EXPECT_TRUE(Doc->History().empty());

    // A right click selects the node under it (no edit); a left click then appends a node
    // there, SplineWidth to either side.
    Doc->MouseDown(2, MouseShift::RightButton, 2, 302);
    Doc->MouseUp(2, MouseShift::RightButton, 2, 302);
    EXPECT_EQ(spline.SelectedNode, 3);
    EXPECT_TRUE(Doc->History().empty());
    Doc->SplineWidth = 15.0f;
    Doc->MouseDown(1, MouseShift::LeftButton, 0, 400);
    ASSERT_EQ(spline.NodeCount(), 5);
    EXPECT_EQ(spline.SelectedNode, 4);
    EXPECT_EQ(spline.Node(4)->Center, MakeVector(0.0f, 0.0f, 400.0f));
    EXPECT_FLOAT_EQ(VectorLength(spline.Node(4)->Left - spline.Node(4)->Right), 30.0f);
    EXPECT_EQ(Doc->History().size(), 1u);

    // During a ride the mouse does nothing.
    Doc->Riding = true;
    Doc->MouseDown(1, MouseShift::LeftButton, 0, 500);
    Doc->Riding = false;
    EXPECT_EQ(spline.NodeCount(), 5);
}

TEST_F(TrackEditing, ADragMovesTheSplinePointAsOneEdit)
{
    OpenLine();
    TOstSpline& spline = *Doc->Spline();
    Doc->SetMode(TrackMode::Splines);
    Doc->MouseDown(2, MouseShift::RightButton, 0, 200); // selects node 2
    Doc->MouseUp(2, MouseShift::RightButton, 0, 200);
    ASSERT_EQ(spline.SelectedNode, 2);
    const TOstSpline before = spline;
    std::vector<TTrackChange> changes;
    const int listening =
        Doc->SubscribeChanges([&](const TTrackChange& c) { changes.push_back(c); });

    // The same drag straight on a copy of the spline: the document must end where it does.
    struct TMove
    {
        unsigned Shift;
        int X, Y;
    };
    const TMove moves[] = {{0, 3, 203},
                           {0, 20, 210},
                           {0, 22, 214},
                           {MouseShift::Ctrl, 25, 215},
                           {MouseShift::Ctrl, 30, 222},
                           {0, 40, 200},
                           {0, 45, 190}};
    TOstSpline expected = before;
    expected.BeginDrag(0, 200);
    Doc->MouseDown(2, MouseShift::RightButton, 0, 200);
    EXPECT_TRUE(Doc->SplineDragging());
    for (const TMove& m : moves)
    {
        expected.DragTo((m.Shift & MouseShift::Ctrl) != 0, float(m.X), float(m.Y));
        Doc->MouseMove(m.Shift | MouseShift::RightButton, m.X, m.Y);
        // The point follows the mouse while the button is held.
        EXPECT_NEAR(spline.Node(2)->Center.x, expected.Node(2)->Center.x, 1e-3f);
        EXPECT_NEAR(spline.Node(2)->Center.z, expected.Node(2)->Center.z, 1e-3f);
    }
    expected.EndDrag();
    Doc->MouseUp(2, MouseShift::RightButton, 45, 190);
    EXPECT_FALSE(Doc->SplineDragging());
    for (int i = 0; i < expected.NodeCount(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "node " << i);
        ExpectNear(spline.Node(i)->Left, expected.Node(i)->Left);
        ExpectNear(spline.Node(i)->Center, expected.Node(i)->Center);
        ExpectNear(spline.Node(i)->Right, expected.Node(i)->Right);
        EXPECT_NEAR(spline.Node(i)->SegmentLength, expected.Node(i)->SegmentLength, 1e-3f);
    }
    EXPECT_EQ(spline.SelectedNode, 2);
    ExpectNear(spline.Node(2)->Center, {45, 0, 190});
    // One edit for the whole drag; consumers heard of the spline throughout.
    ASSERT_EQ(Doc->History().size(), 1u);
    EXPECT_EQ(Doc->History()[0]->Text(), "Drag node");
    ASSERT_FALSE(changes.empty());
    for (const TTrackChange& c : changes)
        EXPECT_EQ(c.Owner, TEditOwner::Spline);
    EXPECT_FALSE(changes.back().Reverted);
    Doc->UnsubscribeChanges(listening);

    // One undo puts the point back; redo moves it again.
    ASSERT_TRUE(Doc->UndoLast());
    ExpectSameLine(spline, before);
    EXPECT_TRUE(Doc->History().empty());
    ASSERT_TRUE(Doc->RedoLast());
    ExpectNear(spline.Node(2)->Center, {45, 0, 190});

    // A drag that stays within the dead zone, or comes back to where it began, keeps nothing.
    const TOstSpline moved = spline;
    Doc->MouseDown(2, MouseShift::RightButton, 45, 190);
    Doc->MouseMove(MouseShift::RightButton, 50, 195);
    Doc->MouseUp(2, MouseShift::RightButton, 50, 195);
    ExpectSameLine(spline, moved);
    Doc->MouseDown(2, MouseShift::RightButton, 45, 190);
    Doc->MouseMove(MouseShift::RightButton, 80, 190);
    Doc->MouseMove(MouseShift::RightButton, 45, 190);
    Doc->MouseUp(2, MouseShift::RightButton, 45, 190);
    ExpectSameLine(spline, moved);
    EXPECT_EQ(Doc->History().size(), 1u);

    // An undo in the middle of a drag ends it: the moves after it change nothing.
    Doc->MouseDown(2, MouseShift::RightButton, 45, 190);
    Doc->MouseMove(MouseShift::RightButton, 80, 190);
    ASSERT_EQ(Doc->History().size(), 2u);
    ASSERT_TRUE(Doc->UndoLast());
    EXPECT_FALSE(Doc->SplineDragging());
    Doc->MouseMove(MouseShift::RightButton, 90, 190);
    Doc->MouseUp(2, MouseShift::RightButton, 90, 190);
    ExpectSameLine(spline, moved);
}
