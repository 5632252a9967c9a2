#include "TrackFixture.h"

#include "codec/DxtTexture.h"
#include "core/Paths.h"
#include "layout/OstSpline.h"
#include "layout/SplineFixture.h"
#include "model/DxgWriter.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "track/TrackEdits.h"

#include "SampleTrees.h"

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <map>

namespace
{
using TrackPack = TrackFixture;

std::map<std::string, std::vector<uint8_t>> Contents(const std::string& path)
{
    auto pak = THovFolder::CreateFromFile(path, false);
    std::map<std::string, std::vector<uint8_t>> entries;
    for (int i = 0; i < pak->Count(); ++i)
    {
        const uint8_t* d = pak->EntryData(i);
        entries[pak->EntryName(i)] = std::vector<uint8_t>(d, d + pak->EntrySize(i));
    }
    return entries;
}

TEST_F(TrackPack, NewTrackIsACompletePackageInMemory)
{
    Dialog.Settings.Tiles = 3;
    ASSERT_EQ(Doc->NewTrack(), 0);
    EXPECT_TRUE(Doc->Loaded);
    EXPECT_EQ(Doc->PackageIndex, -1);
    ASSERT_NE(Doc->Package(), nullptr);
    EXPECT_FALSE(FileExists(Doc->Package()->FileName()));
    const std::string dir = "Data\\UserTracks\\NewTrack\\";
    std::vector<std::string> names = Names(*Doc->Package());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Data\\MST\\Env\\NewTrack.mst", dir + "NewTrack.atylist",
                         dir + "NewTrack.dx.trn", dir + "NewTrack.mst", dir + "NewTrack.scn",
                         dir + "NewTrack.toy", dir + "TerrainLOD.dxm", dir + "activity1.aty"}));
    EXPECT_EQ(Ground.SectionsX(), 3);
    // Base 20 of 100: every height value is 13107, drawn as grey 51.
    EXPECT_NEAR(Ground.GetHeight(100, 100), 20.0f, 0.01f);
    EXPECT_EQ(TNewTrackSettings().GreyText(), "(51,51,51)");
    EXPECT_EQ(Doc->Scene()->SceneName, "New Track");

    // A base above the maximum is clipped to it.
    Dialog.Settings.BaseLevel = 120.0f;
    Dialog.Settings.MaxElevation = 50.0f;
    ASSERT_EQ(Doc->NewTrack(), 0);
    EXPECT_NEAR(Ground.GetHeight(100, 100), 50.0f, 0.01f);

    // A default detail texture among the resources goes into the new track's package.
    Dir.Write("res/Cus01_d.dxt", "detail texture");
    ASSERT_EQ(Res.AddFolder(Dir.File("res"), 0, "Defaults"), 0);
    ASSERT_EQ(Doc->NewTrack(), 0);
    const int detail = Doc->Package()->IndexOfName(dir + "NewTrack_d.dxt");
    ASSERT_GE(detail, 0);
    EXPECT_EQ(Doc->Package()->EntrySize(detail), 14u);

    Dialog.Cancel = true;
    EXPECT_EQ(Doc->NewTrack(), -2);
    EXPECT_FALSE(Doc->Loaded);
    // Without a new-track dialog among the services there is nothing to ask.
    TServiceSetup noDialog;
    noDialog.MsgBox = &Box;
    TServices services(noDialog);
    services.CreateManagers();
    THOVTrackType bare(services);
    EXPECT_EQ(bare.NewTrack(), -2);
}

TEST_F(TrackPack, PackingUnderANewNameRenamesTheTracksEntries)
{
    const std::string file = MakeTrack("Old Name.pak");
    EditPackage(file,
                [](THovFolder& pak)
                {
                    Put(pak, "Data\\Tex\\Old_Name_x.dds", "keep");
                    Put(pak, "Data\\UserTracks\\Old_Name\\Old_Name_d.dxt", "detail");
                    Put(pak, "Data\\UserTracks\\Old_Name\\activity7.aty", "stale");
                    pak.DeleteByName("Data\\UserTracks\\Old_Name\\TerrainLOD.dxm");
                    Put(pak, "Data\\UserTracks\\Old_Name\\TERRAINLOD.DXM", "own");
                });
    ASSERT_EQ(Doc->OpenTrack(file), 0);
    const int race = Doc->Activities()->AddActivity(2);
    Doc->Activities()->Activity(race)->Spline = "Old_Name.tdf";
    Doc->Activities()->Activity(race)->RaceMap = "Old_Namemap.dxt";
    // No extension: ".pak" is added; blanks become underscores.
    ASSERT_EQ(Doc->PackTrack(Dir.File("My Track")), 0);
    const std::string packed = Dir.File("My Track.pak");
    ASSERT_TRUE(FileExists(packed));
    const auto entries = Contents(packed);
    const std::string dir = "Data\\UserTracks\\My_Track\\";
    for (const std::string& name :
         {dir + "My_Track.scn", dir + "My_Track.dx.trn", dir + "My_Track.toy",
          dir + "My_Track.atylist", dir + "My_Track.mst", dir + "My_Track_d.dxt",
          dir + "activity1.aty", std::string("Data\\MST\\Env\\My_Track.mst"),
          std::string("Data\\Tex\\Old_Name_x.dds")})
        EXPECT_EQ(entries.count(name), 1u) << name;
    for (const auto& [name, bytes] : entries)
        EXPECT_EQ(FindNoCase(name, "Old_Name\\"), std::string::npos) << name;
    EXPECT_EQ(entries.count(dir + "activity7.aty"), 0u); // renumbered from 1 on every pack
    // The package's own terrain material stays, in whatever case it was written.
    EXPECT_EQ(entries.count(dir + "TERRAINLOD.DXM"), 1u);
    EXPECT_EQ(entries.count(dir + "TerrainLOD.dxm"), 0u);
    EXPECT_EQ(Doc->TrackBase, dir + "My_Track");
    EXPECT_EQ(Doc->Scene()->TerrainFile, "My_Track.ps2.trn");
    // The activities follow their renamed files; names that only begin with the track's stay.
    EXPECT_EQ(Doc->Activities()->Activity(race)->Spline, "My_Track.tdf");
    EXPECT_EQ(Doc->Activities()->Activity(race)->RaceMap, "Old_Namemap.dxt");
    EXPECT_GE(Doc->PackageIndex, 0);

    // An extension the editor does not know: nothing is written.
    EXPECT_EQ(Doc->PackTrack(Dir.File("track.zip")), -1);
    EXPECT_EQ(Box.Shown.back().Caption, "Unrecognised Track file type");
    EXPECT_FALSE(FileExists(Dir.File("track.zip")));
}

TEST_F(TrackPack, NamesOverTheLimitAskAndNeverWriteHalfRenamedPackages)
{
    const std::string file = MakeTrack("Short.pak");
    const std::string longName = std::string(60, 'L') + ".pak";
    Dir.Write(longName, "the author's previous package");
    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep);
        Doc->CloseTrack();
        ASSERT_EQ(Doc->OpenTrack(file), 0);
        Box.Shown.clear();
        Box.Answers = {true, keep}; // the OK of the message, then "Save PAK anyway"
        EXPECT_EQ(Doc->PackTrack(Dir.File(longName)), keep ? 0 : -1);
        ASSERT_EQ(Box.Shown.size(), 2u);
        EXPECT_EQ(Box.Shown[0].Caption, "Track name is too long");
        EXPECT_EQ(Box.Shown[0].Text.rfind("One of the pak filenames is too long for the PAK file "
                                          "please use a shorter filename.Data\\UserTracks\\",
                                          0),
                  0u);
        EXPECT_EQ(Box.Shown[1].Caption, "Save PAK anyway");
        EXPECT_TRUE(Box.Shown[1].Question);
        EXPECT_EQ(ReadFileText(Dir.File(longName)) == "the author's previous package", !keep);
        EXPECT_GE(Doc->PackageIndex, 0); // the open package stays mounted either way
    }
    // Kept under the old name throughout.
    for (const std::string& name : Names(Dir.File(longName)))
    {
        if (name.rfind("Data\\UserTracks\\", 0) == 0)
        {
            EXPECT_EQ(name.rfind("Data\\UserTracks\\Short\\", 0), 0u) << name;
        }
    }
}

TEST_F(TrackPack, PackOpenPackGivesTheSameEntries)
{
    const std::string first = MakeTrack("Round.pak");
    ASSERT_EQ(Doc->OpenTrack(first), 0);
    Dir.MakeDir("again");
    ASSERT_EQ(Doc->PackTrack(Dir.File("again/Round.pak")), 0);
    EXPECT_EQ(Contents(first), Contents(Dir.File("again/Round.pak")));
}

TEST_F(TrackPack, AFailedPackLeavesThePreviousFileIntact)
{
    const std::string source = MakeTrack("Source.pak");
    const std::string target = MakeTrack("Target.pak");
    const std::vector<uint8_t> before = ReadWholeFile(target);

    // The write fails at the last step: the old file cannot become the backup.
    ASSERT_EQ(Doc->OpenTrack(source), 0);
    Dir.Write("Target.bak/blocker", "x");
    EXPECT_THROW(Doc->PackTrack(target), EStreamError);
    EXPECT_EQ(ReadWholeFile(target), before);
    EXPECT_GE(Doc->PackageIndex, 0);
    // The editor carries on with the track; a later pack succeeds.
    std::filesystem::remove_all(Dir.File("Target.bak"));
    EXPECT_EQ(Doc->PackTrack(target), 0);
    EXPECT_EQ(ReadWholeFile(Dir.File("Target.bak")), before);
}
// An emitter file that exists only inside the package is put back when the package is
// packed: no resource folder has it, and packing removes the old emitter entries first. The
// file packed is the one the emitters name, not one named after an emitter.
TEST_F(TrackPack, EmittersOnlyThePackageHoldsSurviveAPack)
{
    const std::string file = MakeTrack("Emit.pak");
    const std::string emitter = "[General Info]\r\nParticleGroupName=\"Fountain\"\r\n";
    EditPackage(
        file,
        [&](THovFolder& pak)
        {
            pak.DeleteByName("Data\\UserTracks\\Emit\\Emit.toy");
            Put(pak, "Data\\UserTracks\\Emit\\Emit.toy",
                "[ParticleEmitters]\r\nNumberOfParticleEmitters=2\r\n"
                "[ParticleEmitter1]\r\nName=Spray left\r\nEmitterFilename=fountain.emt\r\n"
                "[ParticleEmitter2]\r\nName=Spray right\r\nEmitterFilename=fountain.emt\r\n");
            Put(pak, "Data\\Part\\fountain.emt", emitter);
        });
    ASSERT_EQ(Doc->OpenTrack(file), 0);
    ASSERT_EQ(Doc->PackTrack(file), 0);
    const auto entries = Contents(file);
    const auto it = entries.find("Data\\Part\\fountain.emt");
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(std::string(it->second.begin(), it->second.end()), emitter);
    EXPECT_TRUE(Logged("Adding file fountain.emt"));
    for (const auto& [name, bytes] : entries)
        EXPECT_EQ(name.find("Spray"), std::string::npos) << name;
}

// A spline read in the old format is offered for saving when the track is packed, and is
// stored in the current format.
TEST_F(TrackPack, AnOldFormatSplineIsOfferedForSavingWhenPacked)
{
    const std::string file = MakeTrack("Lines.pak");
    splinefixture::TTdf old;
    old.Header(1, 1.0f).Int(5, 0).Int(6, 0).Float(7, 1.0f);
    old.Node(0, 0).Float(12, 1.0f).Node(0, 30).Float(12, 1.0f).Node(40, 30).Float(12, 0.0f);
    old.Gate(16, MakeVector(40, 0, 30), MakeVector(1, 0, 0), 10.0f);
    const std::string entry = "Data\\UserTracks\\Lines\\Lines.tdf";
    EditPackage(file, [&](THovFolder& pak) { Put(pak, entry, old.Bytes); });

    ASSERT_EQ(Doc->OpenTrack(file), 0);
    Box.Shown.clear();
    Box.Answers = {true};
    ASSERT_EQ(Doc->PackTrack(file), 0);
    ASSERT_FALSE(Box.Shown.empty());
    EXPECT_EQ(Box.Shown[0].Text,
              "The current Spline has been modified do you want to save it now?");

    const auto entries = Contents(file);
    ASSERT_EQ(entries.count(entry), 1u);
    EXPECT_NE(entries.at(entry), old.Bytes);
    TOstSpline reread;
    ASSERT_TRUE(reread.LoadFromMemory(entries.at(entry).data(), entries.at(entry).size()));
    EXPECT_FALSE(reread.Modified()); // the current format now
    EXPECT_EQ(reread.NodeCount(), 3);
}
} // namespace

TEST_F(TrackPack, AModelGoesIntoThePackageWithItsMaterialAndTexture)
{
    WriteCrate(Dir);
    ASSERT_EQ(Res.AddPath(Dir.File("models/"), "models", false, 0), 0);
    ASSERT_EQ(Doc->NewTrack(), 0);
    int folder = -1, entry = -1;
    ASSERT_EQ(Res.FindFile("crate.dxg", folder, entry), 0);
    ASSERT_TRUE(Doc->Execute(TrackEdits::AddObject(folder, entry, {100, 0, 100}, 0, 0)));
    const TSceneObject* crate = Doc->Scene()->Object(0);
    // The object stands on its model's bounds.
    TVector3f min, max;
    crate->Model->GetBounds(min, max);
    EXPECT_EQ(max, MakeVector(1.0f, 1.0f, 0.0f));

    const std::string path = Dir.File("crates.pak");
    ASSERT_EQ(Doc->PackTrack(path), 0);
    const auto names = Names(path);
    for (const char* wanted :
         {"Data\\Geo\\crate.dxg", "Data\\Tex\\crate.dxm", "Data\\Tex\\crate.dxt"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
    EXPECT_TRUE(Logged("Saving material crate.dxm"));
    EXPECT_TRUE(Logged("Saving Texture crate.dxt"));

    // Flag 2 alone: the materials and textures, not the model.
    Log.LogLines.clear();
    ASSERT_TRUE(Doc->PackModel(crate->Model, "Data\\Eco\\", 2));
    EXPECT_TRUE(Logged("Saving texture crate.dxt"));
    EXPECT_TRUE(Logged("Material crate.dxm done"));
    EXPECT_FALSE(Logged("Saving model crate.dxg"));
}

// Trees planted on a track go into its package with it and come back when it is opened; once
// every tree is gone the package holds no eco-system and the scene names none.
TEST_F(TrackPack, PlantedTreesArePackedAndComeBackWithTheTrack)
{
    std::string error;
    ASSERT_TRUE(samples::WriteSampleTrees(Dir.File("eco") + "/", error)) << error;
    ASSERT_EQ(Res.AddFolder(Dir.File("eco") + "/", 0, "Eco"), 0);
    const std::string file = MakeTrack("Trees.pak");
    ASSERT_EQ(Doc->OpenTrack(file), 0);
    EXPECT_EQ(Doc->GetTreeCount(), 0);
    int folder = -1, entry = -1;
    ASSERT_EQ(Res.FindFile(samples::EcoSystemFile, folder, entry), 0);
    Doc->SelectResource(6, folder, entry);
    ASSERT_EQ(Doc->GetTreeTypeCount(), 2);
    std::string name;
    Doc->GetTreeTypeName(1, name);
    EXPECT_EQ(name, "EcoBroadleaf");
    Doc->SelectResource(6, -1, 1); // plant broadleaves
    for (int i = 0; i < 5; ++i)
        Doc->EditAt(EditKind::Tree, {40.0f + 20.0f * float(i), 0, 60}, 0, 1);
    EXPECT_EQ(Doc->GetTreeCount(), 5);
    Doc->ClickAt(0, {41, 0, 61}); // the first one goes
    ASSERT_EQ(Doc->GetTreeCount(), 4);
    EXPECT_TRUE(Doc->IsModified());
    const std::vector<TTreeInstance> planted = Doc->EcoSystem()->Trees();

    ASSERT_EQ(Doc->PackTrack(file), 0);
    EXPECT_FALSE(Doc->IsModified());
    const auto entries = Contents(file);
    EXPECT_EQ(entries.count("Data\\UserTracks\\Trees\\Trees.esb"), 1u);
    EXPECT_EQ(Doc->Scene()->EcoSystemFile, "Trees.esb");

    ASSERT_EQ(Doc->OpenTrack(file), 0);
    ASSERT_EQ(Doc->GetTreeCount(), 4);
    EXPECT_EQ(Doc->GetTreeTypeCount(), 2);
    EXPECT_FALSE(Doc->IsModified());
    const float step = Doc->EcoSystemExtent() / 65535.0f; // the file's quantum
    for (int i = 0; i < 4; ++i)
    {
        const TTreeInstance t = Doc->EcoSystem()->GetTree(i);
        EXPECT_EQ(t.Def, 1);
        EXPECT_NEAR(t.Position.x, planted[size_t(i)].Position.x, step);
        EXPECT_NEAR(t.Position.z, planted[size_t(i)].Position.z, step);
        EXPECT_NEAR(t.SizeA, planted[size_t(i)].SizeA, 0.05f);
    }

    ASSERT_TRUE(Doc->Execute(TrackEdits::LimitTrees(0)));
    ASSERT_EQ(Doc->PackTrack(file), 0);
    for (const auto& [entryName, bytes] : Contents(file))
        EXPECT_NE(LowerCase(ExtractFileExt(entryName)), ".esb") << entryName;
    EXPECT_TRUE(Doc->Scene()->EcoSystemFile.empty());
}
