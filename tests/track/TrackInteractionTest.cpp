// The document's interaction operations: picking objects with a ray, selecting by id,
// locating the camera on the selection, and the scene's orientation flag.
#include "TrackFixture.h"

#include "scene/HovScene.h"
#include "track/TrackEdits.h"

#include <QImage>

namespace
{
using TrackInteraction = TrackFixture;
} // namespace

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
