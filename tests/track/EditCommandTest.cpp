// Edit commands through the track document: every edit applies, reverts to exactly the state
// before it (compared in each owner's saved form), re-applies to exactly the state after it,
// and moves the owner's version and the change events; refused edits leave no trace.
#include "TrackFixture.h"

#include "../layout/SplineFixture.h"
#include "../scene/SceneFixture.h"
#include "layout/OstSpline.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "scene/HovToyFile.h"
#include "track/TrackEdits.h"

#include <QImage>
#include <functional>
#include <optional>

namespace
{
using TMake = std::function<std::unique_ptr<TEditCommand>()>;

// One edit for ExpectRoundTrip: a label for SCOPED_TRACE, a factory that makes a new command on
// every call because each Execute consumes one, the change kind the event must carry, and the part
// it must report.
struct TCase
{
    const char* Name;
    TMake Make;
    TChangeKind Kind;
    int Part = -2; // -2: any
};

// A 257x257 grey map with value (7x + 3y + 31*seed) mod 256; at (0,0), seed 1 gives 31 and seed 2
// gives 62, and because 31 mod 256 is not zero, two seeds differ at every pixel.
QImage HeightMap(int seed)
{
    QImage map(257, 257, QImage::Format_BGR888);
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 257; ++x)
        {
            const int v = (x * 7 + y * 3 + seed * 31) % 256;
            map.setPixel(x, y, qRgb(v, v, v));
        }
    return map;
}

// A 960x960 map where each channel wraps at 256, so neighbouring pixels always differ.
QImage TextureMap()
{
    QImage map(960, 960, QImage::Format_RGB32);
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 960; ++x)
            map.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return map;
}

// A 16-colour indexed map of greys k*16, whose index steps every 16 pixels; at (20,40) the index
// is (1 + 2) % 16 = 3.
QImage FrictionMap()
{
    QImage map(257, 257, QImage::Format_Indexed8);
    map.setColorCount(16);
    for (int k = 0; k < 16; ++k)
        map.setColor(k, qRgb(k * 16, k * 16, k * 16));
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 257; ++x)
            map.setPixel(x, y, uint((x / 16 + y / 16) % 16));
    return map;
}

// Both the number and its text are filled in, so the row carries the value whichever field a
// setter reads.
TPropertyRow FloatRow(float value)
{
    TPropertyRow row;
    row.FloatValue = value;
    row.Text = std::to_string(value);
    return row;
}

TPropertyRow BoolRow(bool value)
{
    TPropertyRow row;
    row.BoolValue = value;
    return row;
}
} // namespace

class EditCommandTest : public TrackFixture
{
protected:
    // The box plug-in and the models folder are set up before the track is opened, so objects
    // placed later can find their models.
    void SetUp() override
    {
        TrackFixture::SetUp();
        // Models that load as boxes, through the services the document was built over.
        BoxModels.Resources = &Res;
        Services.Objects()->RegisterPlugIn(&BoxModels);
        // Each model file holds one placeholder byte; the registered box plug-in loads it.
        for (const char* name : {"crate.dxg", "fence.dxg", "rock.dxg"})
            Dir.Write(std::string("models/") + name, "m");
        ASSERT_EQ(Res.AddFolder(Dir.File("models/"), 0, "Track"), 0);
        const std::string path = MakeTrackWithLine("Edits.pak");
        ASSERT_EQ(Doc->OpenTrack(path), 0);
        ASSERT_TRUE(Doc->Scene() && Doc->Spline() && Doc->Activities() && Doc->Environment() &&
                    Doc->Package() && Ground.HasHeights());
        // Any question the document asks is answered yes, so edits that ask before going ahead are
        // applied.
        Box.DefaultAnswer = true;
        // Every change event is recorded in order; the helpers clear the list before they count.
        Doc->SubscribeChanges([this](const TTrackChange& change) { Changes.push_back(change); });
    }
    void TearDown() override
    {
        // The document is reset after the fixture's teardown and before the box plug-in is
        // unregistered.
        TrackFixture::TearDown();
        Doc.reset();
        Services.Objects()->UnregisterPlugIn(&BoxModels);
    }

    // The owner in its saved form.
    std::vector<uint8_t> Saved(TEditOwner owner)
    {
        TMemoryStream out;
        switch (owner)
        {
        case TEditOwner::Terrain:
        {
            Ground.File()->SaveToStream(out, false);
            // Tile spacing and height range are appended, so the settings edits show in the bytes
            // whether or not the file form carries them.
            const float grid[2] = {Ground.TileSpacing(), Ground.HeightRange()};
            out.Write(grid, sizeof grid);
            break;
        }
        case TEditOwner::Scene:
        {
            // Saving clears the modified flag; the test keeps it.
            const bool modified = Doc->Scene()->Modified();
            Doc->Scene()->Save(out, false, nullptr, nullptr);
            Doc->Scene()->SetModified(modified);
            // Each object's id and selection flag are appended, so undo must restore an object's
            // identity and selection, not just its data.
            for (int i = 0; i < Doc->Scene()->ObjectCount(); ++i)
            {
                const TSceneObject* o = Doc->Scene()->Object(i);
                const uint32_t who[2] = {o->Id, o->Selected ? 1u : 0u};
                out.Write(who, sizeof who);
            }
            break;
        }
        case TEditOwner::Spline:
        {
            // The copy is saved so the document's spline is left as it is; the selected node is
            // appended after it.
            TOstSpline copy = *Doc->Spline();
            EXPECT_TRUE(copy.SaveToStream(out, 0.0f));
            out.Write(&copy.SelectedNode, sizeof copy.SelectedNode);
            break;
        }
        case TEditOwner::Activities:
        {
            THOVAtyList& list = *Doc->Activities();
            // Stamp and Modified are kept here and put back after SaveList.
            const int32_t stamp = list.Stamp;
            const bool modified = list.Modified;
            list.SaveList(out, list.DisplayName);
            list.Stamp = stamp;
            list.Modified = modified;
            for (int i = 0; i < list.Count(); ++i)
            {
                std::unique_ptr<TMemoryStream> aty;
                list.SaveAtyFile(i, aty);
                out.Write(aty->Memory(), aty->Size());
            }
            // The stamp taken before saving is appended, so an edit that only moves the stamp
            // still shows.
            out.Write(&stamp, sizeof stamp);
            break;
        }
        case TEditOwner::Environment:
        {
            std::unique_ptr<TMemoryStream> toy;
            // The same fixed vectors are passed on every call, so only the environment's own state
            // can change the bytes.
            Doc->Environment()->SaveToStream(toy, {1, 2, 3}, {4, 5, 6});
            out.Write(toy->Memory(), toy->Size());
            break;
        }
        case TEditOwner::EcoSystem:
            // The same fixed value is passed on every call, so only the eco system's own state can
            // change the bytes.
            Doc->EcoSystem()->SaveToStream(out, 4096.0f);
            break;
        case TEditOwner::Package:
        {
            THovFolder& pak = *Doc->Package();
            // Names are written in entry order, each followed by a newline, with data only when
            // EntryData is not null, so reordered, renamed and empty entries all show.
            for (int i = 0; i < pak.Count(); ++i)
            {
                const std::string name = pak.EntryName(i) + "\n";
                out.Write(name.data(), int64_t(name.size()));
                const uint8_t* data = pak.EntryData(i);
                if (data)
                    out.Write(data, pak.EntrySize(i));
            }
            break;
        }
        }
        return out.Bytes();
    }

    // Apply, revert, re-apply: the owner goes from its state before to one after and back,
    // exactly, with a version step and one event each time.
    void ExpectRoundTrip(TEditOwner owner, const TCase& c)
    {
        // Version steps once on apply, once on undo and once on redo, ending at version + 3.
        // History goes up by one, back down, and up again. Events arrive as not reverted,
        // reverted, not reverted, and the part is checked only when the case gives one.
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> before = Saved(owner);
        const uint64_t version = Doc->OwnerVersion(owner);
        const size_t history = Doc->History().size();
        Changes.clear();

        ASSERT_TRUE(Doc->Execute(c.Make()));
        const std::vector<uint8_t> after = Saved(owner);
        // A case whose apply leaves the bytes unchanged fails here, so every case must really
        // change its owner.
        EXPECT_NE(after, before);
        ASSERT_EQ(Doc->History().size(), history + 1);
        EXPECT_EQ(Doc->History().back()->Owner(), owner);
        EXPECT_FALSE(Doc->History().back()->Text().empty());
        EXPECT_EQ(Doc->OwnerVersion(owner), version + 1);
        ASSERT_EQ(Changes.size(), 1u);
        EXPECT_EQ(Changes[0].Owner, owner);
        EXPECT_EQ(Changes[0].Kind, c.Kind);
        if (c.Part != -2)
        {
            EXPECT_EQ(Changes[0].Part, c.Part);
        }
        EXPECT_FALSE(Changes[0].Reverted);
        EXPECT_TRUE(Doc->IsModified());

        ASSERT_TRUE(Doc->UndoLast());
        EXPECT_EQ(Saved(owner), before);
        EXPECT_EQ(Doc->History().size(), history);
        EXPECT_EQ(Doc->OwnerVersion(owner), version + 2);
        ASSERT_EQ(Changes.size(), 2u);
        EXPECT_TRUE(Changes[1].Reverted);
        // The revert event names the same part that the apply event did.
        EXPECT_EQ(Changes[1].Part, Changes[0].Part);

        ASSERT_TRUE(Doc->RedoLast());
        EXPECT_EQ(Saved(owner), after);
        EXPECT_EQ(Doc->OwnerVersion(owner), version + 3);
        EXPECT_EQ(Doc->History().size(), history + 1);
        ASSERT_EQ(Changes.size(), 3u);
        EXPECT_FALSE(Changes[2].Reverted);
    }

    // A refused edit: false, the owner as it was, no version step, no event, not kept.
    void ExpectRefused(TEditOwner owner, const char* name, const TMake& make)
    {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> before = Saved(owner);
        const uint64_t version = Doc->OwnerVersion(owner);
        const size_t history = Doc->History().size();
        Changes.clear();
        // A refused command is not kept: the checks below find no history entry, no version step
        // and no event.
        EXPECT_FALSE(Doc->Execute(make()));
        EXPECT_EQ(Saved(owner), before);
        EXPECT_EQ(Doc->OwnerVersion(owner), version);
        EXPECT_EQ(Doc->History().size(), history);
        EXPECT_TRUE(Changes.empty());
    }

    // ASSERT in a void helper returns only from the helper, so the caller goes on with folder and
    // entry at -1.
    void FindModel(const std::string& name, int& folder, int& entry)
    {
        ASSERT_EQ(Res.FindFile(name, folder, entry), 0) << name;
    }

    // Places a crate at x along the middle of the terrain and selects only it.
    void PlaceCrate(float x)
    {
        int folder = -1, entry = -1;
        FindModel("crate.dxg", folder, entry);
        // The placement goes through Execute, so it adds one entry to the history.
        ASSERT_TRUE(Doc->Execute(TrackEdits::AddObject(folder, entry, {x, 0, 100}, 0, 0)));
        // Selection is changed on the scene directly, outside the edit history.
        Doc->Scene()->DeselectAll();
        Doc->Scene()->Select(Doc->Scene()->ObjectCount() - 1, false, false);
    }

    scenefixture::TBoxPlugIn BoxModels;
    std::vector<TTrackChange> Changes;
};

TEST_F(EditCommandTest, TerrainEditsRevertExactly)
{
    // Builds a separate flat terrain, imports a height map, exports its section (0,0) and loads
    // that as a standalone TRN file for the add and overwrite cases.
    TOstTerrain section;
    ASSERT_TRUE(section.CreateFlatTerrain(2, 0.25f, 100.0f, 1.0f));
    ASSERT_TRUE(section.ImportDisplacementMap(0, 0, HeightMap(9)));
    TMemoryStream one;
    ASSERT_GT(section.File()->ExportSection(0, 0, &one), 0);
    auto sectionFile = std::make_unique<THovTRNfile>();
    ASSERT_TRUE(sectionFile->LoadFromMemory(one.Memory(), size_t(one.Size())));

    // Cases run in order, each on the state the last one left; the second displacement import
    // works on storage the first one already split off.
    const TCase cases[] = {
        {"displacement, shared storage split off",
         [] { return TrackEdits::ImportDisplacementMap(1, 0, HeightMap(1)); }, TChangeKind::Edited,
         2},
        {"displacement again, in place",
         [] { return TrackEdits::ImportDisplacementMap(1, 0, HeightMap(2)); }, TChangeKind::Edited,
         2},
        {"texture map", [] { return TrackEdits::ImportTextureMap(1, 0, TextureMap()); },
         TChangeKind::Edited, 2},
        {"friction map", [] { return TrackEdits::ImportFrictionMap(0, 1, FrictionMap()); },
         TChangeKind::Edited, 1},
        {"weld", [] { return TrackEdits::WeldSection(1, 1); }, TChangeKind::Edited, 3},
        {"copy section", [] { return TrackEdits::CopySection(0, 0, 1, 0); }, TChangeKind::Whole},
        {"copy back, dropping storage", [] { return TrackEdits::CopySection(1, 0, 1, 1); },
         TChangeKind::Whole},
        {"tile spacing", [] { return TrackEdits::SetTileSpacing(2.5f); }, TChangeKind::Settings},
        {"displacement range", [] { return TrackEdits::SetDisplacement(321.0f); },
         TChangeKind::Whole},
        {"add section from file",
         [&] { return TrackEdits::AddSectionFromFile(*sectionFile, 1, 1); }, TChangeKind::Edited,
         3},
        {"overwrite section from file",
         [&] { return TrackEdits::OverwriteSectionFromFile(*sectionFile, 0, 1); },
         TChangeKind::Edited, 1},
    };
    // Cleared so the count below covers only these cases.
    Box.Shown.clear();
    for (const TCase& c : cases)
        ExpectRoundTrip(TEditOwner::Terrain, c);
    // The split-off question was asked once, on the first apply; redo did not ask again.
    int asked = 0;
    for (const auto& shown : Box.Shown)
        asked += shown.Caption == "Replace just this tile?" ? 1 : 0;
    EXPECT_EQ(asked, 1);

    // Every edit undone in turn gives back the terrain as loaded.
    Doc->ForgetAllEdits();
    const std::vector<uint8_t> loaded = Saved(TEditOwner::Terrain);
    for (const TCase& c : cases)
        Doc->Execute(c.Make());
    // The empty body keeps calling UndoLast until the history is empty.
    while (Doc->UndoLast())
    {
    }
    EXPECT_EQ(Saved(TEditOwner::Terrain), loaded);
}

TEST_F(EditCommandTest, RefusedTerrainEditsLeaveNoTrace)
{
    // The map is 10x10, not the 257x257 the accepted imports use.
    ExpectRefused(
        TEditOwner::Terrain, "map of the wrong size",
        []
        { return TrackEdits::ImportDisplacementMap(0, 0, QImage(10, 10, QImage::Format_BGR888)); });
    ExpectRefused(TEditOwner::Terrain, "section outside the grid",
                  [] { return TrackEdits::ImportDisplacementMap(5, 0, HeightMap(1)); });
    ExpectRefused(TEditOwner::Terrain, "weld outside the grid",
                  [] { return TrackEdits::WeldSection(-1, 0); });
    ExpectRefused(TEditOwner::Terrain, "copy onto itself",
                  [] { return TrackEdits::CopySection(1, 1, 1, 1); });
    ExpectRefused(TEditOwner::Terrain, "spacing of 0",
                  [] { return TrackEdits::SetTileSpacing(0.0f); });
    ExpectRefused(TEditOwner::Terrain, "same spacing",
                  [this] { return TrackEdits::SetTileSpacing(Ground.TileSpacing()); });
    ExpectRefused(TEditOwner::Terrain, "negative displacement",
                  [] { return TrackEdits::SetDisplacement(-1.0f); });
    // A null command is refused.
    EXPECT_FALSE(Doc->Execute(nullptr));
}

TEST_F(EditCommandTest, SceneEditsRevertExactly)
{
    int fence = -1, fenceEntry = -1, rock = -1, rockEntry = -1;
    FindModel("fence.dxg", fence, fenceEntry);
    FindModel("rock.dxg", rock, rockEntry);
    PlaceCrate(100);
    PlaceCrate(140);
    // PlaceCrate left only the second crate selected; this call adds the first crate.
    Doc->Scene()->Select(0, true, false); // both selected

    // Built outside the document: the two crates take indices 0 and 1 and the fence from the first
    // case takes 2, so the banner is added as part 3.
    TSceneObject banner;
    banner.Name = "banner";
    banner.Position = {10, 0, 10};
    TPropertyRow hide = BoolRow(true);
    // Cases run in order on the state left by the last one, so move, rotate and the later edits
    // act on whatever is selected by then.
    const TCase cases[] = {
        {"place",
         [=] {
             return TrackEdits::AddObject(fence, fenceEntry, {60, 0, 60}, 0, 0);
         },
         TChangeKind::Added, 2},
        {"append built", [=] { return TrackEdits::AppendObject(banner); }, TChangeKind::Added, 3},
        {"move",
         [] {
             return TrackEdits::MoveSelected({5, 1, -5}, 0);
         },
         TChangeKind::Edited},
        {"rotate",
         [] {
             return TrackEdits::RotateSelected({0.5f, 0.25f, 0}, 0);
         },
         TChangeKind::Edited},
        {"snap to ground", [] { return TrackEdits::DropSelectedToTerrain(); }, TChangeKind::Edited},
        {"transform",
         [] {
             return TrackEdits::SetSelectionTransform({1, 0, 1}, 1);
         },
         TChangeKind::Edited},
        {"nudge",
         [] {
             return TrackEdits::NudgeSelection({0, 0, 3}, 0, 0);
         },
         TChangeKind::Edited},
        {"swap models", [=] { return TrackEdits::ReplaceSelectedModel(rock, rockEntry); },
         TChangeKind::Edited},
        {"object row", [=] { return TrackEdits::SetObjectValue(THOVScene::orHide, hide); },
         TChangeKind::Edited},
        {"setting row",
         [] { return TrackEdits::SetSceneSetting(THOVScene::srFogVisibility, FloatRow(0.75f)); },
         TChangeKind::Settings},
        {"delete one", [] { return TrackEdits::DeleteObject(0, true); }, TChangeKind::Removed, 0},
        {"delete selected", [] { return TrackEdits::DeleteSelected(); }, TChangeKind::Removed},
    };
    for (const TCase& c : cases)
        ExpectRoundTrip(TEditOwner::Scene, c);
}

TEST_F(EditCommandTest, RevertedObjectsComeBackWithTheirIdsAndNewerVersions)
{
    PlaceCrate(100);
    THOVScene& scene = *Doc->Scene();
    const uint32_t id = scene.Object(0)->Id;
    // Version grows on every change to the object, an undo included, while the id stays the same.
    const uint32_t version = scene.Object(0)->Version;
    ASSERT_TRUE(Doc->Execute(TrackEdits::MoveSelected({5, 0, 0}, 0)));
    const uint32_t moved = scene.Object(0)->Version;
    EXPECT_GT(moved, version);
    ASSERT_TRUE(Doc->UndoLast());
    EXPECT_EQ(scene.Object(0)->Id, id);
    // Back where it was, but consumers that saw the move must see the change back.
    EXPECT_GT(scene.Object(0)->Version, moved);

    // A new object after an undone one never takes its id.
    ASSERT_TRUE(Doc->UndoLast()); // the placement
    EXPECT_EQ(scene.ObjectCount(), 0);
    PlaceCrate(120);
    // The new crate gets a different id from the undone one.
    EXPECT_NE(scene.Object(0)->Id, id);
}

TEST_F(EditCommandTest, DeletedObjectsKeepTheirModelUntilTheCommandGoes)
{
    PlaceCrate(100);
    THOVScene& scene = *Doc->Scene();
    const TKexModel* model = scene.Object(0)->Model;
    ASSERT_TRUE(model);
    // With the history dropped, only the scene holds the model, so its reference count is 1.
    Doc->ForgetAllEdits();
    EXPECT_EQ(Services.Objects()->RefCount(model), 1);

    ASSERT_TRUE(Doc->Execute(TrackEdits::DeleteSelected()));
    EXPECT_EQ(scene.ObjectCount(), 0);
    EXPECT_GE(Services.Objects()->RefCount(model), 1); // the command holds it
    ASSERT_TRUE(Doc->UndoLast());
    ASSERT_EQ(scene.ObjectCount(), 1);
    EXPECT_EQ(scene.Object(0)->Model, model);
    ASSERT_TRUE(Doc->RedoLast());
    Doc->ForgetAllEdits();
    // The model's last reference was released together with the command.
    EXPECT_EQ(Services.Objects()->Count(), 0); // the last reference went with the command
}

TEST_F(EditCommandTest, RefusedSceneEditsLeaveNoTrace)
{
    // The new scene has no objects, so nothing is selected.
    ExpectRefused(TEditOwner::Scene, "move without a selection",
                  [] {
                      return TrackEdits::MoveSelected({1, 0, 0}, 0);
                  });
    ExpectRefused(TEditOwner::Scene, "delete outside",
                  [] { return TrackEdits::DeleteObject(3, false); });
    // Folder 99 does not exist, so there is no model to place.
    ExpectRefused(TEditOwner::Scene, "place a missing model",
                  [] {
                      return TrackEdits::AddObject(99, 0, {0, 0, 0}, 0, 0);
                  });
    ExpectRefused(TEditOwner::Scene, "unknown setting row",
                  [] { return TrackEdits::SetSceneSetting(9999, FloatRow(1)); });
}

TEST_F(EditCommandTest, SplineEditsRevertExactly)
{
    // Node 2 is selected, so the insert, point and gate cases have a node to work on.
    Doc->Spline()->SelectedNode = 2;
    const TCase cases[] = {
        {"append node", [] { return TrackEdits::AppendNode(50, 400, 12); }, TChangeKind::Added},
        {"insert node", [] { return TrackEdits::InsertNodeBefore(); }, TChangeKind::Added},
        {"move point", [] { return TrackEdits::SetSelectedPoint(1, 3, 0, 210); },
         TChangeKind::Edited},
        {"drag", [] { return TrackEdits::DragSpline(0, 100, 20, 130, false); },
         TChangeKind::Edited},
        {"start gate", [] { return TrackEdits::PlaceStartGate(); }, TChangeKind::Settings},
        {"finish gate", [] { return TrackEdits::PlaceFinishGate(); }, TChangeKind::Settings},
        {"holeshot", [] { return TrackEdits::PlaceHoleshot(); }, TChangeKind::Settings},
        {"loop start", [] { return TrackEdits::SetLoopStart(1); }, TChangeKind::Settings},
        {"move all", [] { return TrackEdits::MoveSpline(10, -10); }, TChangeKind::Whole},
        {"rotate", [] { return TrackEdits::RotateSpline(30, 0, 0); }, TChangeKind::Whole},
        {"scale", [] { return TrackEdits::ScaleSpline(1.5f); }, TChangeKind::Whole},
        {"AI values",
         []
         {
             // EditSpline runs any change under a caption; returning true accepts it, and the
             // round trip still has to undo it exactly.
             return TrackEdits::EditSpline("Node speed",
                                           [](TOstSpline& s)
                                           {
                                               s.Node(1)->Speed = 42;
                                               s.AIDrift = 0.5f;
                                               return true;
                                           });
         },
         TChangeKind::Edited},
        {"delete node", [] { return TrackEdits::DeleteSelectedNode(); }, TChangeKind::Removed},
    };
    for (const TCase& c : cases)
    {
        ExpectRoundTrip(TEditOwner::Spline, c);
        // The spline must stay well-formed after each apply, undo and redo.
        splinefixture::ExpectWellFormed(*Doc->Spline());
    }
}

TEST_F(EditCommandTest, RefusedSplineEditsLeaveNoTrace)
{
    // With no node selected, point and insert edits are refused; an EditSpline function that
    // returns false is refused as well.
    Doc->Spline()->SelectedNode = -1;
    ExpectRefused(TEditOwner::Spline, "move point without a selection",
                  [] { return TrackEdits::SetSelectedPoint(1, 0, 0, 0); });
    ExpectRefused(TEditOwner::Spline, "insert without a selection",
                  [] { return TrackEdits::InsertNodeBefore(); });
    ExpectRefused(TEditOwner::Spline, "edit that declines",
                  []
                  { return TrackEdits::EditSpline("Nothing", [](TOstSpline&) { return false; }); });
}

TEST_F(EditCommandTest, LoadingAnotherSplineForgetsTheSplineEdits)
{
    // One spline edit and one environment edit are made; loading another spline drops only the
    // spline edit.
    ASSERT_TRUE(Doc->Execute(TrackEdits::MoveSpline(5, 5)));
    ASSERT_TRUE(Doc->Execute(TrackEdits::SetEnvironmentProperty(ToyRow::InStadium, BoolRow(true))));
    const uint64_t version = Doc->OwnerVersion(TEditOwner::Spline);
    // Answers no, so the moved spline is not stored before the other one is loaded.
    Box.DefaultAnswer = false; // do not store the moved spline
    ASSERT_TRUE(Doc->LoadSpline(0));
    ASSERT_EQ(Doc->History().size(), 1u);
    EXPECT_EQ(Doc->History()[0]->Owner(), TEditOwner::Environment);
    // The spline's version still moves forward, so consumers see the new spline.
    EXPECT_GT(Doc->OwnerVersion(TEditOwner::Spline), version);

    // Closing the track clears the history, so there is nothing to undo or redo.
    Doc->CloseTrack();
    EXPECT_TRUE(Doc->History().empty());
    EXPECT_FALSE(Doc->UndoLast());
    EXPECT_FALSE(Doc->RedoLast());
}

TEST_F(EditCommandTest, ActivityAndEnvironmentEditsRevertExactly)
{
    THOVAtyList& list = *Doc->Activities();
    TPropertyRows rows;
    list.FillProperties(rows, 0x20000, 0);
    const int delayTag = list.TagBase + 256 + AtyRow::RaceStartDelay; // the race added first
    // Cases run in order: the race added first is reported as part 1, and the delay row is then
    // set on it.
    const TCase activities[] = {
        {"add race", [] { return TrackEdits::AddActivity(ActivityType::National); },
         TChangeKind::Added, 1},
        {"property row", [=] { return TrackEdits::SetActivityProperty(delayTag, FloatRow(7.5f)); },
         TChangeKind::Edited, 1},
        {"list name", [] { return TrackEdits::SetActivityListName("Renamed"); },
         TChangeKind::Settings},
        {"delete", [] { return TrackEdits::DeleteActivity(0, false); }, TChangeKind::Removed, 0},
    };
    for (const TCase& c : activities)
        ExpectRoundTrip(TEditOwner::Activities, c);
    ExpectRefused(TEditOwner::Activities, "delete outside",
                  [] { return TrackEdits::DeleteActivity(7, false); });
    // Renaming the list to its current name is refused.
    ExpectRefused(TEditOwner::Activities, "same name",
                  [&] { return TrackEdits::SetActivityListName(list.DisplayName); });

    TPropertyRow mud;
    // A colour row and a file name row, each carrying only the field its setter reads.
    mud.Color = 0x123456;
    TPropertyRow flare;
    flare.Text = "flare01.dds";
    const TCase environment[] = {
        {"in stadium",
         [] { return TrackEdits::SetEnvironmentProperty(ToyRow::InStadium, BoolRow(true)); },
         TChangeKind::Settings},
        {"mud colour", [=] { return TrackEdits::SetEnvironmentProperty(ToyRow::MudColor, mud); },
         TChangeKind::Settings},
        {"sun flare", [=] { return TrackEdits::SetEnvironmentProperty(ToyRow::SunFlare, flare); },
         TChangeKind::Settings},
        {"zone",
         []
         {
             // EditEnvironment wraps any change to the environment file; here zone 3 gets a mud
             // amount.
             return TrackEdits::EditEnvironment("Zone",
                                                [](THovToyFile& toy)
                                                {
                                                    TTerrainZone zone;
                                                    zone.MudAmount = 0.5f;
                                                    toy.SetZone(3, zone);
                                                    return true;
                                                });
         },
         TChangeKind::Edited},
    };
    for (const TCase& c : environment)
        ExpectRoundTrip(TEditOwner::Environment, c);
    // Row 77 is not an environment row, so the edit is refused.
    ExpectRefused(TEditOwner::Environment, "row that is not there",
                  [] { return TrackEdits::SetEnvironmentProperty(77, BoolRow(true)); });
}

TEST_F(EditCommandTest, TreeEditsRevertExactly)
{
    // One tree definition is added with fixed sizes and a fixed random seed before any painting.
    THovEsbFile& eco = Doc->MakeEcoSystem();
    TTreeDef def;
    def.ModelName = "crate.dxg";
    def.SetSizeA(10, 8, 12);
    def.SetSizeB(4, 3, 5);
    ASSERT_TRUE(eco.AddDef(def));
    eco.SetRandomSeed(7);
    const TCase cases[] = {
        {"paint",
         [] {
             return TrackEdits::PaintTree({100, 0, 100}, false);
         },
         TChangeKind::Edited},
        {"paint again",
         [] {
             return TrackEdits::PaintTree({103, 0, 104}, false);
         },
         TChangeKind::Edited},
        {"erase the first",
         [] {
             // Erases near (100,0,100), where the first case painted.
             return TrackEdits::EraseTrees({95, 0, 95});
         },
         TChangeKind::Edited},
        {"limit", [] { return TrackEdits::LimitTrees(0); }, TChangeKind::Edited},
    };
    for (const TCase& c : cases)
        ExpectRoundTrip(TEditOwner::EcoSystem, c);
    // Lifted trees come back to the ground.
    ASSERT_TRUE(Doc->Execute(TrackEdits::PaintTree({60, 0, 60}, false)));
    ASSERT_TRUE(Doc->Execute(TrackEdits::EditTrees("Lift",
                                                   [](THovEsbFile& e)
                                                   {
                                                       auto trees = e.Trees();
                                                       for (TTreeInstance& t : trees)
                                                           t.Position.y += 5;
                                                       e.SetTrees(trees);
                                                       return true;
                                                   })));
    ExpectRoundTrip(TEditOwner::EcoSystem,
                    {"ground", [] { return TrackEdits::SetTreesToGround(); }, TChangeKind::Edited});
    ExpectRefused(TEditOwner::EcoSystem, "erase where none stand",
                  [] {
                      return TrackEdits::EraseTrees({500, 0, 500});
                  });
    ExpectRefused(TEditOwner::EcoSystem, "limit above the count",
                  [] { return TrackEdits::LimitTrees(100); });
    // The definition index is set to 3, which has not been added here, so painting is refused.
    eco.CurrentDef = 3;
    ExpectRefused(TEditOwner::EcoSystem, "paint without that definition",
                  [] {
                      return TrackEdits::PaintTree({100, 0, 100}, false);
                  });
}

TEST_F(EditCommandTest, PackageEditsRevertExactly)
{
    THovFolder& pak = *Doc->Package();
    // scn is the entry FindEntry returns for ".scn", and first is entry 0 by name; both are read
    // before any edit changes the order.
    const std::string scn = pak.EntryName(pak.FindEntry(".scn"));
    const std::string first = pak.EntryName(0);
    // Cases run in order: after the first entry is deleted, index 1 names a different entry, and
    // the empty entry adds only its name to the saved bytes.
    const TCase cases[] = {
        {"add",
         [] {
             return TrackEdits::AddOrReplaceEntry("Data\\Extra.txt", {1, 2, 3});
         },
         TChangeKind::Added},
        {"replace", [=] { return TrackEdits::AddOrReplaceEntry(scn, {'x'}); }, TChangeKind::Edited},
        {"delete the first", [=] { return TrackEdits::DeleteEntry(first); }, TChangeKind::Removed,
         0},
        {"rename", [] { return TrackEdits::RenameEntry(1, "Data\\Renamed.bin"); },
         TChangeKind::Edited, 1},
        {"add empty", [] { return TrackEdits::AddOrReplaceEntry("Data\\Empty.txt", {}); },
         TChangeKind::Added},
    };
    for (const TCase& c : cases)
        ExpectRoundTrip(TEditOwner::Package, c);
    ExpectRefused(TEditOwner::Package, "delete a missing entry",
                  [] { return TrackEdits::DeleteEntry("Data\\Missing.txt"); });
    ExpectRefused(TEditOwner::Package, "rename outside",
                  [] { return TrackEdits::RenameEntry(999, "x"); });
    ExpectRefused(TEditOwner::Package, "rename to the same name",
                  [&] { return TrackEdits::RenameEntry(0, pak.EntryName(0)); });
    // A name of spaces only is refused.
    ExpectRefused(TEditOwner::Package, "add without a name",
                  [] { return TrackEdits::AddOrReplaceEntry("  ", {1}); });

    // The package written after an undone deletion holds the entry again.
    ASSERT_TRUE(Doc->Execute(TrackEdits::DeleteEntry(scn)));
    ASSERT_TRUE(Doc->UndoLast());
    const std::string copy = Dir.File("Copy.pak");
    pak.SaveAs(copy);
    EXPECT_EQ(THovFolder::CreateFromFile(copy, false)->IndexOfName(scn) >= 0, true);
}

TEST_F(EditCommandTest, DocumentOperationsRunAsCommands)
{
    int folder = -1, entry = -1;
    FindModel("crate.dxg", folder, entry);
    // Document operations go through the history: placing, nudging, setting the transform and
    // snapping make 4 entries.
    Doc->PlaceAt(1, folder, 0.0f, {50, 0, 50}, 0, entry);
    ASSERT_EQ(Doc->Scene()->ObjectCount(), 1);
    ASSERT_EQ(Doc->History().size(), 1u);
    Doc->Scene()->Select(0, false, false);
    Doc->NudgeSelection({0, 0, 5}, 0, 0);
    Doc->SetSelectionTransform({1, 0, 0}, 1);
    Doc->SnapSelectionToGround();
    EXPECT_EQ(Doc->History().size(), 4u);
    // Selection is not an edit.
    Doc->Scene()->DeselectAll();
    EXPECT_EQ(Doc->History().size(), 4u);
    // Undo runs until the history is empty, which also removes the placed crate.
    while (Doc->UndoLast())
    {
    }
    EXPECT_EQ(Doc->Scene()->ObjectCount(), 0);
    // Every undo moves the version forward, so it stays above 0 after all of them.
    EXPECT_EQ(Doc->OwnerVersion(TEditOwner::Scene) > 0, true);
}

TEST_F(EditCommandTest, ANewEditEndsTheRedoList)
{
    ASSERT_TRUE(Doc->Execute(TrackEdits::MoveSpline(1, 0)));
    ASSERT_TRUE(Doc->UndoLast());
    // A new edit after an undo clears the redo list, so RedoLast finds nothing.
    ASSERT_TRUE(Doc->Execute(TrackEdits::MoveSpline(0, 1)));
    EXPECT_FALSE(Doc->RedoLast());
    EXPECT_EQ(Doc->History().size(), 1u);

    // A subscriber that unsubscribes itself while told is safe, and hears nothing more.
    int heard = 0;
    int id = 0;
    // id is captured by reference and assigned before any event fires, so the handler unsubscribes
    // its own id; two edits are heard only once.
    id = Doc->SubscribeChanges(
        [&](const TTrackChange&)
        {
            ++heard;
            Doc->UnsubscribeChanges(id);
        });
    ASSERT_TRUE(Doc->Execute(TrackEdits::MoveSpline(0, 1)));
    ASSERT_TRUE(Doc->Execute(TrackEdits::MoveSpline(0, 1)));
    EXPECT_EQ(heard, 1);
}
