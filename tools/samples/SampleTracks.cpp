#include "SampleTracks.h"
#include "SampleModels.h"
#include "SampleMotions.h"
#include "SampleParticles.h"
#include "SamplePlayer.h"
#include "SampleSounds.h"
#include "SampleTrees.h"

#include "archive/HovFolder.h"
#include "archive/KexResManager.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "layout/HovAtyList.h"
#include "layout/OstSpline.h"
#include "layout/TerrainSplineProjection.h"
#include "platform/MessageBoxService.h"
#include "platform/NewTrackDialog.h"
#include "ride/KexPlayer.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "scene/HovToyFile.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/Services.h"
#include "track/TrackEdits.h"

#include <QDateTime>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace samples
{
namespace
{
constexpr double Pi = 3.14159265358979323846;
constexpr int SampleSections = 2;

// World height of a terrain sample (u, v) of the whole grid.
using THeightField = std::function<double(int u, int v)>;

// Section (row, column) as a 16-bit displacement map (red the high byte, green and blue the
// low byte; the top image row is the section's last sample row).
QImage SectionMap(int row, int column, double maxElevation, const THeightField& height)
{
    QImage map(257, 257, QImage::Format_RGB888);
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 257; ++x)
        {
            const double h = height(column * 256 + x, row * 256 + (256 - y));
            const long value = std::clamp(std::lround(h / maxElevation * 65535.0), 0L, 65535L);
            map.setPixel(x, y, qRgb(int(value >> 8), int(value & 255), int(value & 255)));
        }
    return map;
}

// A new track with these settings, given to the services' new-track dialog (one that answers
// with fixed settings).
bool NewTrack(THOVTrackType& document, const TNewTrackSettings& settings)
{
    auto* dialog = dynamic_cast<TFixedNewTrackDialog*>(document.Services().NewTrackDialog());
    if (!dialog)
        return false;
    const TNewTrackSettings previous = dialog->Settings;
    dialog->Settings = settings;
    const int result = document.NewTrack();
    dialog->Settings = previous;
    return result == 0;
}

// A new track of 2 x 2 sections with these heights and spacing, shown under sceneName.
bool NewSample(THOVTrackType& document, float maxElevation, float baseLevel, float gridStrength,
               const char* sceneName)
{
    TNewTrackSettings settings;
    settings.Tiles = SampleSections;
    settings.MaxElevation = maxElevation;
    settings.BaseLevel = baseLevel;
    settings.GridStrength = gridStrength;
    if (!NewTrack(document, settings))
        return false;
    const std::string name = sceneName;
    return document.Execute(TrackEdits::EditScene("Rename track",
                                                  [name](THOVScene& scene)
                                                  {
                                                      scene.SceneName = name;
                                                      return true;
                                                  }));
}

// Section (row, column) as a 960 x 960 ground texture: the base colour lit by a low sun from
// the height field's slopes, with a fine grain so the ground reads as a surface. Image row y
// lies over sample row y * 256 / 960 of the section.
QImage SectionTexture(int row, int column, double spacing, QRgb base, const THeightField& height)
{
    const double sun[3] = {0.48, 0.80, 0.36}; // unit length
    QImage map(960, 960, QImage::Format_RGB888);
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 960; ++x)
        {
            const int u = column * 256 + x * 256 / 960, v = row * 256 + y * 256 / 960;
            const double dx = (height(u + 1, v) - height(u - 1, v)) / (2.0 * spacing);
            const double dz = (height(u, v + 1) - height(u, v - 1)) / (2.0 * spacing);
            const double len = std::sqrt(dx * dx + 1.0 + dz * dz);
            const double lit = std::max(0.0, (-dx * sun[0] + sun[1] - dz * sun[2]) / len);
            // A small integer hash: the same grain on every run and every machine.
            uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^
                         uint32_t(row * 7 + column) * 83492791u;
            h = (h ^ (h >> 13)) * 1274126177u;
            const double grain = 0.94 + 0.12 * double(h >> 24) / 255.0;
            const double shade = (0.45 + 0.55 * lit) * grain;
            map.setPixel(x, y,
                         qRgb(std::clamp(int(qRed(base) * shade), 0, 255),
                              std::clamp(int(qGreen(base) * shade), 0, 255),
                              std::clamp(int(qBlue(base) * shade), 0, 255)));
        }
    return map;
}

// Applies the height field to the sections, with ground textures of the base colour; with
// unique, each section takes storage of its own first, else every section shows the one
// shared storage.
bool Shape(THOVTrackType& document, int sections, double maxElevation, bool unique,
           const THeightField& height, QRgb ground)
{
    TOstTerrain* terrain = document.Terrain();
    TScriptedMsgBox box;
    box.DefaultAnswer = unique; // "replace just this one tile?"
    TMessageBoxService* const asked = terrain->Messages;
    terrain->Messages = &box;
    bool ok = true;
    const int count = unique ? sections : 1;
    for (int row = 0; ok && row < count; ++row)
        for (int column = 0; ok && column < count; ++column)
            ok = document.Execute(TrackEdits::ImportDisplacementMap(
                     row, column, SectionMap(row, column, maxElevation, height))) &&
                 document.Execute(TrackEdits::ImportTextureMap(
                     row, column,
                     SectionTexture(row, column, terrain->TileSpacing(), ground, height)));
    terrain->Messages = asked;
    terrain->SetModified(false);
    return ok;
}

// A racing line round an ellipse about (cx, cz), with the start gate on its first node, the
// holeshot a little further on and the finish gate just before the start, stored in the
// track folder as name + ".tdf".
bool AddRacingLine(THOVTrackType& document, const std::string& name, float cx, float cz, float rx,
                   float rz, int nodes, float halfWidth)
{
    TScriptedMsgBox box; // a refusal would be a fault of the generator: it answers No
    TTerrainSplineProjection ground(*document.Terrain()); // the samples are never drawn
    TOstSpline spline;
    spline.Messages = &box;
    spline.Projection = &ground;
    for (int i = 0; i < nodes; ++i)
    {
        const double a = 2.0 * Pi * i / nodes;
        spline.AppendNode(cx + rx * float(std::cos(a)), cz + rz * float(std::sin(a)), halfWidth);
    }
    spline.SelectedNode = 0;
    spline.PlaceStartGate();
    spline.SelectedNode = 2;
    spline.PlaceHoleshot();
    spline.SelectedNode = nodes - 1;
    spline.PlaceFinishGate();
    TMemoryStream stream;
    if (!box.Shown.empty() || !spline.SaveToStream(stream, 1.0f))
        return false;
    return document.Execute(
        TrackEdits::AddOrReplaceEntry(document.TrackFolder + name + ".tdf", stream.Bytes()));
}

// One kind of object placed round a racing line (an ellipse about (cx, cz)): count objects
// evenly from the angle first (radians), offset from the line along its outward normal, each
// turned to face the middle or to run along the line.
struct TPlacement
{
    const char* Model;
    int Count;
    double First;
    float Offset;
    bool FaceMiddle;
};

// One object of the model on the ground at (x, z), looking along look.
bool PlaceOne(THOVTrackType& document, const char* model, float x, float z, const TVector3f& look)
{
    TKexResManager* res = document.ResManager();
    const TOstTerrain* terrain = document.Terrain();
    int folder = -1, entry = -1;
    return res && terrain && res->FindFile(model, folder, entry) == 0 &&
           document.Execute(
               TrackEdits::AddObject(folder, entry, {x, terrain->GetHeight(x, z), z}, 0, 0)) &&
           document.Execute(TrackEdits::SetSelectionTransform(look, 1));
}

bool PlaceObjects(THOVTrackType& document, float cx, float cz, float rx, float rz,
                  const std::vector<TPlacement>& placements)
{
    TKexResManager* res = document.ResManager();
    const TOstTerrain* terrain = document.Terrain();
    if (!res || !terrain)
        return false;
    for (const TPlacement& p : placements)
    {
        int folder = -1, entry = -1;
        if (res->FindFile(p.Model, folder, entry) != 0)
            return false;
        for (int i = 0; i < p.Count; ++i)
        {
            const double a = p.First + 2.0 * Pi * i / p.Count;
            const double nx = std::cos(a) / rx, nz = std::sin(a) / rz;
            const double n = std::sqrt(nx * nx + nz * nz);
            const float x = cx + rx * float(std::cos(a)) + p.Offset * float(nx / n);
            const float z = cz + rz * float(std::sin(a)) + p.Offset * float(nz / n);
            const TVector3f look = p.FaceMiddle
                                       ? Vec3Normalize(MakeVector(cx - x, 0.0f, cz - z))
                                       : Vec3Normalize(MakeVector(float(-std::sin(a) * rx), 0.0f,
                                                                  float(std::cos(a) * rz)));
            if (!document.Execute(
                    TrackEdits::AddObject(folder, entry, {x, terrain->GetHeight(x, z), z}, 0, 0)) ||
                !document.Execute(TrackEdits::SetSelectionTransform(look, 1)))
                return false;
        }
    }
    return true;
}

// The sample models, read from folder, placed round the racing line; the scene names sky.
bool Furnish(THOVTrackType& document, const std::string& folder, const char* sky, float cx,
             float cz, float rx, float rz, float halfWidth)
{
    TKexResManager* res = document.ResManager();
    if (!res)
        return false;
    // Not the game's own folder: packing copies the models, materials and textures in.
    res->AddPath(IncludeTrailingSlash(folder), "Kexora sample models", false, 0);
    // The ground's detail texture goes into the package as the track's own.
    document.ImportFile(6, DetailTexture, 0.0f, 0.0f);
    if (!document.DetailTexture())
        return false;
    const std::string cube = sky;
    if (!document.Execute(TrackEdits::EditScene("Choose sky",
                                                [cube](THOVScene& scene)
                                                {
                                                    scene.SetCubeFile(cube);
                                                    scene.ParticleTextureMapName =
                                                        std::string(ParticleEffects) + ".tga";
                                                    return true;
                                                })))
        return false;
    // A dust emitter by the banner, drifting over the infield.
    const TOstTerrain* ground = document.Terrain();
    const TVector3f dustAt{cx + 24.0f, ground ? ground->GetHeight(cx + 24.0f, cz + 62.0f) : 0.0f,
                           cz + 62.0f};
    if (!document.Execute(TrackEdits::EditEnvironment("Add emitter",
                                                      [dustAt](THovToyFile& toy)
                                                      {
                                                          TToyEmitter e;
                                                          e.Name = "InfieldDust";
                                                          e.Position = dustAt;
                                                          e.Radius = 3.0f;
                                                          e.ParticleType = "Dust";
                                                          e.EmitterFilename = DustEmitter;
                                                          toy.AddEmitter(e);
                                                          return true;
                                                      })))
        return false;
    const float side = halfWidth + 8.0f;
    // In the infield, just ahead of where the editor's camera first stands (the middle of
    // the terrain, looking along +z): a banner behind a row of hay bales and two tyre stacks.
    const TVector3f along{1, 0, 0}, towards{0, 0, -1};
    bool ok = PlaceOne(document, Banner, cx, cz + 70.0f, towards);
    for (int i = -2; i <= 2 && ok; ++i)
        ok = PlaceOne(document, HayBale, cx + 6.0f * float(i), cz + 55.0f, along);
    ok = ok && PlaceOne(document, TyreStack, cx - 16.0f, cz + 48.0f, along) &&
         PlaceOne(document, TyreStack, cx + 16.0f, cz + 48.0f, along);
    return ok && PlaceObjects(document, cx, cz, rx, rz,
                              {{StartGate, 1, 0.0, 0.0f, false},
                               {HayBale, 30, Pi / 30.0, side, false},
                               {TyreStack, 12, Pi / 12.0, -side, false},
                               {Banner, 4, Pi / 4.0, side + 14.0f, true}});
}

// The sample eco-system's trees in groves over the hills: none on or beside the racing line
// (an ellipse round (cx, cz)), in the infield's middle where the camera first stands, or at
// the terrain's rim. The same trees on every run.
bool PlantForest(THOVTrackType& document, float cx, float cz, float rx, float rz, float halfWidth)
{
    TKexResManager* res = document.ResManager();
    const TOstTerrain* ground = document.Terrain();
    int folder = -1, entry = -1;
    if (!res || !ground || res->FindFile(EcoSystemFile, folder, entry) != 0)
        return false;
    document.SelectResource(6, folder, entry);
    const THovEsbFile* eco = document.EcoSystem();
    if (!eco || eco->DefCount() < 2)
        return false;
    const float width = float(ground->SectionsX()) * ground->SectionSize();
    const float clearance = halfWidth + 30.0f;
    // A number in [0, 1) from a hash of (a, b, seed): the same on every run and machine.
    const auto unit = [](uint32_t a, uint32_t b, uint32_t seed)
    {
        uint32_t h = a * 374761393u + b * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) % 100000u) / 100000.0f;
    };
    const auto allowed = [&](float x, float z)
    {
        if (x < 30.0f || z < 30.0f || x > width - 30.0f || z > width - 30.0f)
            return false;
        const float ex = (x - cx) / rx, ez = (z - cz) / rz;
        const float r = std::sqrt(ex * ex + ez * ez);
        return std::fabs(r - 1.0f) * std::min(rx, rz) > clearance && r > 0.3f;
    };
    std::vector<TTreeInstance> trees;
    constexpr int Groves = 48, PerGrove = 70;
    for (int g = 0; g < Groves; ++g)
    {
        const float gx = 40.0f + unit(uint32_t(g), 1, 71) * (width - 80.0f);
        const float gz = 40.0f + unit(uint32_t(g), 2, 71) * (width - 80.0f);
        const float spread = 40.0f + 80.0f * unit(uint32_t(g), 3, 71);
        // Conifers on the higher groves, broadleaves lower down, a few of the other mixed in.
        const uint8_t kind = ground->GetHeight(gx, gz) > 30.0f ? 0 : 1;
        for (int t = 0; t < PerGrove; ++t)
        {
            const float a = 6.2831853f * unit(uint32_t(g), uint32_t(t), 72);
            const float d = spread * std::sqrt(unit(uint32_t(g), uint32_t(t), 73));
            const float x = gx + d * std::cos(a), z = gz + d * std::sin(a);
            if (!allowed(x, z))
                continue;
            TTreeInstance tree;
            tree.Def = unit(uint32_t(g), uint32_t(t), 74) < 0.15f ? uint8_t(1 - kind) : kind;
            const TTreeDef def = eco->GetDef(tree.Def);
            const float ra = unit(uint32_t(g), uint32_t(t), 75),
                        rb = unit(uint32_t(g), uint32_t(t), 76);
            tree.SizeA = (def.SizeAMin() + ra * (def.SizeAMax() - def.SizeAMin())) / def.SizeAMid();
            tree.SizeB = (def.SizeBMin() + rb * (def.SizeBMax() - def.SizeBMin())) / def.SizeBMid();
            tree.Position = {x, ground->GetHeight(x, z) - 0.2f, z};
            trees.push_back(tree);
        }
    }
    return document.Execute(TrackEdits::EditTrees("Plant the forest",
                                                  [trees](THovEsbFile& e)
                                                  {
                                                      e.SetTrees(trees);
                                                      return true;
                                                  }));
}

// Fixes the activity stamps for the lifetime of the object.
struct TFixedClock
{
    TFixedClock()
    {
        THOVAtyList::StampClock() = [] { return QDateTime::fromString(FixedTime, Qt::ISODate); };
    }
    ~TFixedClock() { THOVAtyList::StampClock() = nullptr; }
};

// The default physics settings file: what SavePhysics writes from the defaults, with the
// wheels measured from the sample quad (written before) as loading its model does.
bool WriteDefaultPhysics(const std::string& programFolder, std::string& error)
{
    const std::string folder = IncludeTrailingSlash(programFolder) + "defaults/";
    if (!ForceDirectories(folder))
    {
        error = "cannot create " + folder;
        return false;
    }
    TServiceSetup setup;
    setup.Sound = false; // nothing is played here
    TServices services(setup);
    services.CreateManagers();
    THOVTrackType document(services);
    document.RegisterPlugIns();
    document.MountResources(); // makes the player
    // The player's models from this program folder only, whichever folder this runs from.
    TKexResManager& res = *services.Resources();
    while (res.Count() > 0)
        res.RemoveFolder(0);
    res.AddPath(IncludeTrailingSlash(programFolder) + "models/", "samples", false, 1);
    res.AddPath(folder, "sample defaults", false, 1);
    if (!document.Player() || !document.Player()->LoadModels(*services.Objects(), res))
    {
        error = "the sample player's models do not load from " + programFolder;
        return false;
    }
    const std::string file = folder + "DefaultPhysicsSettings.kex";
    document.SavePhysics(file);
    document.ReleaseResources();
    if (document.PhysicsFileError != 0)
    {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

// Runs make on a document of its own, over services of its own, furnishes it from the
// models folder and packs it.
bool WriteTrack(const std::string& fileName, bool (*make)(THOVTrackType&),
                bool (*furnish)(THOVTrackType&, const std::string&), const std::string& models,
                std::string& error)
{
    TFixedNewTrackDialog dialog;
    TServiceSetup setup;
    setup.Sound = false; // nothing is played here
    setup.NewTrackDialog = &dialog;
    TServices services(setup);
    services.CreateManagers();
    bool ok = false;
    try
    {
        // A fresh file each time: no backup of the previous run beside it.
        if (FileExists(fileName))
            DeleteFileAt(fileName);
        TFixedClock clock;
        THOVTrackType document(services);
        // The plug-ins that read models and textures, as the editor registers them; the
        // only resources are the ones the samples bring.
        document.RegisterPlugIns();
        ok = make(document) && furnish(document, models) && document.PackTrack(fileName) == 0;
        if (!ok)
            error = "cannot make " + fileName;
        document.CloseTrack();
    }
    catch (const std::exception& e)
    {
        error = fileName + ": " + e.what();
        ok = false;
    }
    return ok;
}
} // namespace

bool MakeNaturalTrack(THOVTrackType& document)
{
    constexpr float MaxElevation = 100.0f;
    if (!NewSample(document, MaxElevation, 20.0f, 4.5f, "Kexora Hills"))
        return false;
    // Long, low swells with a shorter ripple across them; the edge of the grid stays near the
    // base level so that the track meets its border smoothly.
    const double span = SampleSections * 256.0;
    const THeightField hills = [span](int u, int v)
    {
        const double x = u / span, z = v / span;
        const double edge = std::sin(Pi * x) * std::sin(Pi * z);
        const double swell = 14.0 * std::sin(2.0 * Pi * x * 1.5) * std::cos(2.0 * Pi * z);
        const double ripple = 5.0 * std::sin(2.0 * Pi * (x + z) * 4.0);
        return 20.0 + edge * (18.0 + swell + ripple);
    };
    // The line keeps to the inner part of the hills, where the ground rolls most.
    return Shape(document, SampleSections, MaxElevation, true, hills, qRgb(96, 132, 64)) &&
           AddRacingLine(document, "NewTrack", 1152.0f, 1152.0f, 800.0f, 600.0f, 24, 15.0f);
}

bool MakeStadiumTrack(THOVTrackType& document)
{
    constexpr float MaxElevation = 60.0f;
    if (!NewSample(document, MaxElevation, 10.0f, 2.0f, "Kexora Stadium"))
        return false;
    // Every section shows the same floor: three rows of table-top jumps across the middle of
    // the section, flat towards its edges so that the sections meet seamlessly.
    const THeightField floor = [](int u, int v)
    {
        const int x = u % 256, z = v % 256;
        double h = 10.0;
        if (x < 24 || x > 232)
            return h;
        for (const int centre : {64, 128, 192})
        {
            const double d = std::abs(z - centre);
            if (d < 6.0)
                h = 16.0; // the table
            else if (d < 18.0)
                h = std::max(h, 16.0 - (d - 6.0) / 2.0); // the ramps
        }
        return h;
    };
    // Round the floor, over every row of jumps on both straights.
    return Shape(document, SampleSections, MaxElevation, false, floor, qRgb(156, 118, 82)) &&
           AddRacingLine(document, "NewTrack", 512.0f, 512.0f, 400.0f, 330.0f, 20, 10.0f);
}

bool WriteSampleTracks(const std::string& programFolder, std::string& error)
{
    const std::string tracks = IncludeTrailingSlash(programFolder) + "tracks/";
    if (!ForceDirectories(tracks))
    {
        error = "cannot create " + tracks;
        return false;
    }
    const std::string models = IncludeTrailingSlash(programFolder) + "models/";
    const auto natural = [](THOVTrackType& d, const std::string& folder)
    {
        return Furnish(d, folder, DaySky, 1152.0f, 1152.0f, 800.0f, 600.0f, 15.0f) &&
               PlantForest(d, 1152.0f, 1152.0f, 800.0f, 600.0f, 15.0f);
    };
    const auto stadium = [](THOVTrackType& d, const std::string& folder)
    { return Furnish(d, folder, DuskSky, 512.0f, 512.0f, 400.0f, 330.0f, 10.0f); };
    return WriteSampleModels(models, error) && WriteSampleParticles(models, error) &&
           WriteSampleTrees(models, error) &&
           WriteTrack(tracks + "kexTestNat.pak", MakeNaturalTrack, natural, models, error) &&
           WriteTrack(tracks + "kexTestSX.pak", MakeStadiumTrack, stadium, models, error) &&
           WriteSamplePlayer(IncludeTrailingSlash(programFolder), error) &&
           WriteSampleMotions(IncludeTrailingSlash(programFolder), error) &&
           WriteSampleSounds(IncludeTrailingSlash(programFolder), error) &&
           WriteDefaultPhysics(programFolder, error);
}
} // namespace samples
