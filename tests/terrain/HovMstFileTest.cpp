/*
 * Checks that THovMstFile::BuildMaterialScript lays out a track's material script: fixed blocks of
 * include lines and resource paths, with textures, particles and interface images from the scene,
 * eco system, environment and activities placed between them. The constant line groups below are
 * those fixed blocks, and Join strings them together with each test's expected inserts. A null
 * input adds no lines, while an input that is present but empty can still add a blank separator.
 */
#include "terrain/HovMstFile.h"

#include "platform/KexLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using TLines = std::vector<std::string>;

// Concatenates line groups in order, so an expected script reads as fixed blocks with inserts
// between them.
TLines Join(std::initializer_list<TLines> parts)
{
    TLines all;
    for (const TLines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The track name Mudpit given to BuildMaterialScript appears in the two terrain paths.
const TLines Head = {"#include \"MST\\Global.mst\"", "", "UserTracks\\Mudpit\\TerrainLOD",
                     "UserTracks\\Mudpit\\TerrainPlain", ""};
const TLines Shadow = {"#include \"MST\\TerrainShadow.mst\"", "", "Tex\\machineracegate",
                       "#include \"MST\\Ghost.mst\"", ""};
const TLines Vehicles = {"#include \"MST\\VehParticles.mst\"",
                         "",
                         "#include \"MST\\Machine.mst\"",
                         "",
                         "#include \"MST\\Vehicle.mst\"",
                         "",
                         "#include \"MST\\Rider.mst\"",
                         "#include \"MST\\NN.mst\"",
                         ""};
const TLines Particles = {"", "Part\\particles", "Part\\particles_gpu"};
const TLines Screens = {"",
                        "Tex\\JumboTronSetup",
                        "Tex\\Screen",
                        "",
                        "#include \"MST\\VehicleAlphaSort.mst\"",
                        "#include \"MST\\DirArrow.mst\"",
                        "",
                        "#include \"MST\\Weather.mst\"",
                        "",
                        "#include \"MST\\LoadScreen.mst\"",
                        ""};
const TLines Tail = {"#include \"MST\\UI_InGame.mst\"", "#include \"MST\\Debug.mst\""};
} // namespace

TEST(HovMstFile, TrackWithNothingElseHasEveryFixedLine)
{
    THovMstFile script;
    std::unique_ptr<TStream> stream;
    // With a stream pointer the script is also written out; with all four inputs null, nothing is
    // added between the fixed blocks.
    script.BuildMaterialScript(stream, "Mudpit", nullptr, nullptr, nullptr, nullptr);
    const TLines expected = Join({Head, Shadow, Vehicles, Particles, Screens, Tail});
    EXPECT_EQ(script.Lines, expected);

    // The stream is created and holds the lines as CR LF text.
    ASSERT_TRUE(stream);
    // Reads the whole stream back from its start to compare it with Text().
    std::string text(size_t(stream->Size()), '\0');
    stream->Seek(0, TSeekOrigin::Begin);
    stream->ReadBuffer(text.data(), int64_t(text.size()));
    EXPECT_EQ(text, script.Text());
    // Every line, the last included, ends in CR LF.
    const std::string first = "#include \"MST\\Global.mst\"\r\n\r\n";
    const std::string last = "#include \"MST\\UI_InGame.mst\"\r\n#include \"MST\\Debug.mst\"\r\n";
    EXPECT_EQ(text.substr(0, first.size()), first);
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(HovMstFile, SmallTrackListsItsTexturesParticlesAndActivities)
{
    TMstScene scene;
    // Scene textures become Tex paths, lower-cased, with folder and extension removed; duplicates
    // are matched without case.
    scene.Models = {
        {{"Models\\Tex\\Fence.DXT", "banner.dxt"}, false},
        {{"fence.dxt", "Rock.dxt"}, false}, // fence met again stays where it is
        {{"Crowd.dxt"}, true},              // this model's textures go first
    };
    scene.WeatherParticle = "rain.prt";
    TMstEcoSystem eco;
    eco.BaseModel = {{"Grass.dxt", "Bush.dxt"}, false};
    eco.TreeModels = {{{"Pine.dxt", "Grass.dxt"}, false}}; // Grass met again moves to the front
    TMstEnvironment environment;
    environment.SunFlareTextures = {"Flares\\sunflare01.tga", "sunflare02.tga"};
    environment.EmitterFiles = {"dust.prt", "Effects\\smoke.prt"};
    TMstActivities activities;
    // Blank and whitespace-only names are skipped, and each other name gives a UI texture and its
    // _ss companion.
    activities.InterfaceTextures = {"holeshot.dxt", "  ", "", "Lap"};

    TKexLog log;
    // Only texture messages are enabled, so the log holds just the adding and replacing lines.
    log.SetLogMask(TKexLog::lfTextures);
    THovMstFile script;
    script.Log = &log;
    script.BuildMaterialScript("Mudpit", &activities, &eco, &environment, &scene);

    // Eco textures keep their case and each new one goes in front, so Grass, Bush, Pine gives
    // Pine, Bush, Grass until Grass is met again and moves first. Only the first flare texture is
    // listed, after flarezretrieve. Emitters and weather become Part paths, and the weather one
    // gets a _gpu twin.
    const TLines expected = Join({
        Head,
        {"Tex\\crowd", "Tex\\fence", "Tex\\banner", "Tex\\rock", ""},
        Shadow,
        {"Tex\\Grass", "Tex\\Pine", "Tex\\Bush"},
        Vehicles,
        {"Tex\\flarezretrieve", "Tex\\sunflare01", "", "Part\\dust", "Part\\smoke"},
        Particles,
        {"Part\\rain", "Part\\rain_gpu"},
        Screens,
        {"UI\\Tex\\holeshot", "UI\\Tex\\holeshot_ss", "UI\\Tex\\Lap", "UI\\Tex\\Lap_ss", ""},
        Tail,
    });
    EXPECT_EQ(script.Lines, expected);

    // The log follows the order textures are met: crowd is logged last though its line comes
    // first.
    const TLines logged = {"Adding texture fence", "Adding texture banner",  "Adding texture rock",
                           "Adding texture crowd", "Adding texture Grass",   "Adding texture Bush",
                           "Adding texture Pine",  "Replacing texture Grass"};
    EXPECT_EQ(log.LogLines, logged);
}

TEST(HovMstFile, FlaresAndWeatherWithoutNamesAddNoLines)
{
    TMstScene scene; // no models, no weather
    TMstEnvironment environment;
    // A flare with an empty name adds neither its texture nor the flarezretrieve line.
    environment.SunFlareTextures = {""};
    TMstActivities activities;
    THovMstFile script;
    script.BuildMaterialScript("Mudpit", &activities, nullptr, &environment, &scene);
    // The scene and activities are present but empty and each still adds a blank line, while the
    // null eco system adds nothing.
    const TLines expected = Join({Head, {""}, Shadow, Vehicles, Particles, Screens, {""}, Tail});
    EXPECT_EQ(script.Lines, expected);
}
