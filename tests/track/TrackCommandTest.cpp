// The document's commands, the routing of edited property rows and the drop-down choices.
#include "SampleModels.h"
#include "TrackFixture.h"

#include "archive/HovFolder.h"
#include "archive/KexObjectManager.h"
#include "layout/HovAtyList.h"
#include "layout/OstSpline.h"
#include "platform/PropertyRows.h"
#include "scene/HovScene.h"
#include "scene/HovToyFile.h"

#include <bit>

namespace
{
class TrackCommands : public TrackFixture
{
protected:
    void SetUp() override
    {
        WriteCrate(Dir);
        ASSERT_EQ(Res.AddPath(Dir.File("models/"), "models", false, 0), 0);
        Path = MakeTrack("Cmd.pak");
        EditPackage(Path,
                    [](THovFolder& pak)
                    {
                        const std::string folder =
                            ExtractFilePath(pak.EntryName(pak.FindEntry(".scn")));
                        for (const char* name : {"Race.tdf", "RaceAI.tdf", "grass_d.dxt",
                                                 "Race_map.dxt", "Cam.cs", "Lap.rpy", "Other.dxt"})
                            Put(pak, folder + name, std::string("x"));
                    });
        ASSERT_EQ(Doc->OpenTrack(Path), 0);
        Folder = Doc->TrackFolder;
    }

    std::vector<std::string> Pick(int id)
    {
        TStringItems items;
        Doc->FillPickList(nullptr, id, items);
        std::vector<std::string> names;
        for (const TStringItem& item : items)
            names.push_back(item.Text);
        return names;
    }

    std::string Path;
    std::string Folder;
};
} // namespace

TEST_F(TrackCommands, EachPropertyRangeReachesItsOwnerAndOthersAreRefused)
{
    THOVScene& scene = *Doc->Scene();
    ASSERT_GT(Doc->Activities()->Count() + 1, 0);

    // The scene: the track's name, which the activity list takes too.
    TPropertyRow name;
    name.DataType = dtString;
    name.Text = "Renamed";
    EXPECT_FALSE(Doc->PropertyChanged({TrackIds::OwnerScene + THOVScene::srTrackName, name}));
    EXPECT_EQ(scene.SceneName, "Renamed");
    EXPECT_EQ(Doc->Activities()->DisplayName, "Renamed");
    EXPECT_TRUE(Doc->IsModified());
    // A lighting row asks for a redraw.
    TPropertyRow colour;
    colour.DataType = dtColor;
    colour.Color = 0x00123456;
    EXPECT_TRUE(Doc->PropertyChanged({TrackIds::OwnerScene + THOVScene::srSunColor, colour}));
    EXPECT_EQ(scene.SunColor, 0x00123456u);

    // The environment: the sun flare.
    TPropertyRow flare;
    flare.DataType = dtCombo;
    flare.Text = "bright_sunflare";
    Doc->PropertyChanged({TrackIds::OwnerEnvironment + ToyRow::SunFlare, flare});
    TPropertyRows rows;
    Doc->Environment()->FillProperties(rows, 0);
    ASSERT_NE(rows.FindRow(ToyRow::SunFlare), nullptr);
    EXPECT_EQ(rows.FindRow(ToyRow::SunFlare)->Text, "bright_sunflare");

    // A scene object: its type.
    int folder = -1, entry = -1;
    ASSERT_EQ(Res.FindFile("crate.dxg", folder, entry), 0);
    Doc->PlaceAt(1, folder, 1.0f, {100, 0, 100}, 0, entry);
    ASSERT_EQ(scene.ObjectCount(), 1);
    TPropertyRow type;
    type.DataType = dtCombo;
    type.Text = "Waypoint";
    Doc->PropertyChanged({TrackIds::OwnerSceneObject + THOVScene::orType, type});
    EXPECT_EQ(scene.Object(0)->ObjType, "Waypoint");
    // One Undo takes the edit back.
    ASSERT_TRUE(Doc->UndoLast());
    EXPECT_EQ(scene.Object(0)->ObjType, "");

    // The physics and the rider have no settings yet; a row of no owner changes nothing.
    const size_t history = Doc->History().size();
    for (int id : {TrackIds::OwnerPhysicsManager + 1, TrackIds::OwnerPlayer + 1, 5})
        EXPECT_FALSE(Doc->PropertyChanged({id, name})) << std::hex << id;
    EXPECT_EQ(Doc->History().size(), history);
}

TEST_F(TrackCommands, PickListsComeFromThePackageAndTheResources)
{
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {0, {"grass_d"}},
        {TrackIds::OwnerActivityList + AtyRow::Spline, {"Race.tdf"}},
        {TrackIds::OwnerActivityList + AtyRow::AISpline, {"RaceAI.tdf"}},
        {TrackIds::OwnerActivityList + AtyRow::CameraFile, {"Cam.cs"}},
        {TrackIds::OwnerActivityList + AtyRow::ReplayFile, {"Lap.rpy"}},
        {TrackIds::OwnerActivityList + AtyRow::RaceMap, {"Race_map"}},
        {TrackIds::OwnerEnvironment + ToyRow::SunFlare, {"no flare"}},
        {TrackIds::OwnerSceneObject + THOVScene::orType, THOVScene::ObjectRoles()},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(Pick(id), expected) << std::hex << id;
    // The detail textures also through the command the Terrain page sends.
    TStringItems list;
    Doc->ExecuteCommand(nullptr, TrackCommand::FillDetailTextures,
                        int64_t(reinterpret_cast<intptr_t>(&list)));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Text, "grass_d");
}

TEST_F(TrackCommands, CommandsChangeTheSplineThePackageAndTheLists)
{
    // The width of new spline nodes travels as a float's bits; nonsense is ignored.
    Doc->ExecuteCommand(nullptr, TrackCommand::SetSplineWidth,
                        int64_t(std::bit_cast<uint32_t>(12.5f)));
    EXPECT_FLOAT_EQ(Doc->SplineWidth, 12.5f);
    Doc->ExecuteCommand(nullptr, TrackCommand::SetSplineWidth,
                        int64_t(std::bit_cast<uint32_t>(-3.0f)));
    EXPECT_FLOAT_EQ(Doc->SplineWidth, 12.5f);

    // A new spline takes the first free name.
    Doc->ExecuteCommand(nullptr, TrackCommand::NewSpline, 0);
    ASSERT_NE(Doc->Spline(), nullptr);
    EXPECT_EQ(Doc->Spline()->FileName, "new_spline1.tdf");
    EXPECT_EQ(Doc->Spline()->NodeCount(), 0);

    // Its mini-map material goes into the package, as an edit Undo takes back.
    TMemoryStream map(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(Doc->ExecuteCommand(nullptr, TrackCommand::StoreMapMaterial,
                                  int64_t(reinterpret_cast<intptr_t>(&map))),
              1);
    THovFolder& pak = *Doc->Package();
    const int stored = pak.IndexOfName("Data\\ui\\tex\\new_spline1_map.dxm");
    ASSERT_GE(stored, 0);
    EXPECT_EQ(pak.EntrySize(stored), 3u);
    ASSERT_TRUE(Doc->UndoLast());
    EXPECT_LT(pak.IndexOfName("Data\\ui\\tex\\new_spline1_map.dxm"), 0);

    // The activity list asks to remove a file of the track folder.
    const std::string cam = "Cam.cs";
    ASSERT_GE(pak.IndexOfName(Folder + cam), 0);
    EXPECT_EQ(Doc->ExecuteCommand(nullptr, AtyNotify::RemoveFile,
                                  int64_t(reinterpret_cast<intptr_t>(&cam))),
              1);
    EXPECT_LT(pak.IndexOfName(Folder + cam), 0);

    // Drop gates: the crate is no drop gate, so none is offered and choosing it warns.
    int folder = -1, entry = -1;
    ASSERT_EQ(Res.FindFile("crate.dxg", folder, entry), 0);
    Doc->PlaceAt(1, folder, 1.0f, {100, 0, 100}, 0, entry);
    std::vector<std::string> gates{"stale"};
    Doc->ExecuteCommand(nullptr, AtyNotify::FillDropGates,
                        int64_t(reinterpret_cast<intptr_t>(&gates)));
    EXPECT_TRUE(gates.empty());
    Doc->ExecuteCommand(nullptr, AtyNotify::FillEndGates,
                        int64_t(reinterpret_cast<intptr_t>(&gates)));
    EXPECT_EQ(gates, std::vector<std::string>{"crate"});
    const std::string crate = "crate";
    Box.Shown.clear();
    Doc->ExecuteCommand(nullptr, AtyNotify::DropGateChosen,
                        int64_t(reinterpret_cast<intptr_t>(&crate)));
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Caption, "Drop gate model select");
}

TEST_F(TrackCommands, TheDropGateFollowsTheStartGateOfItsActivitysSpline)
{
    std::string error;
    ASSERT_TRUE(samples::WriteSampleModels(Dir.MakeDir("samples"), error)) << error;
    ASSERT_EQ(Res.AddPath(Dir.File("samples/"), "samples", false, 0), 0);
    int folder = -1, entry = -1;
    ASSERT_EQ(Res.FindFile("startgate.dxg", folder, entry), 0);
    Doc->PlaceAt(1, folder, 1.0f, {200, 0, 200}, 0, entry);
    THOVScene& scene = *Doc->Scene();
    ASSERT_EQ(scene.ObjectCount(), 1);
    const TSceneObject& gate = *scene.Object(0);
    ASSERT_TRUE(gate.Model && gate.Model->IsDropGate());

    Doc->ExecuteCommand(nullptr, TrackCommand::NewSpline, 0);
    THOVAtyList& list = *Doc->Activities();
    const int index = list.AddActivity(1);
    TActivity& race = *list.Activity(index);
    race.Spline = "new_spline1.tdf";
    race.DropGate = "startgate";

    // The spline's start gate moved: the gate goes there, as an edit Undo takes back.
    TMatrix4f frame = TMatrix4f::Identity();
    frame.m[3][0] = 50.0f;
    frame.m[3][2] = 60.0f;
    Doc->ExecuteCommand(nullptr, TrackCommand::StartGateMoved,
                        int64_t(reinterpret_cast<intptr_t>(&frame)));
    EXPECT_NEAR(gate.Position.x, 50.0f, 0.01f);
    EXPECT_NEAR(gate.Position.z, 60.0f, 0.01f);
    // Without a frame it stays.
    Doc->ExecuteCommand(nullptr, TrackCommand::KeepDropGate,
                        int64_t(reinterpret_cast<intptr_t>(&race)));
    EXPECT_NEAR(gate.Position.x, 50.0f, 0.01f);
    ASSERT_TRUE(Doc->UndoLast());
    EXPECT_NEAR(scene.Object(0)->Position.x, 200.0f, 0.01f); // the object as it was

    // Stored in the package, the moved gate is what reading the scene again gives; what
    // was not stored is dropped.
    ASSERT_TRUE(Doc->RedoLast());
    EXPECT_EQ(Doc->ExecuteCommand(nullptr, TrackCommand::StorePart, 0), 1);
    Doc->PlaceAt(1, folder, 1.0f, {300, 0, 300}, 0, entry);
    ASSERT_EQ(Doc->Scene()->ObjectCount(), 2);
    Doc->ExecuteCommand(nullptr, TrackCommand::ReloadPart, 0);
    ASSERT_EQ(Doc->Scene()->ObjectCount(), 1);
    EXPECT_NEAR(Doc->Scene()->Object(0)->Position.x, 50.0f, 0.01f);
}
