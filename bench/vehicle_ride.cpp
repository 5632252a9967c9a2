// The ride's vehicle driven through the physics manager for 60 simulated seconds a pass, at
// the ride's step of 1/60 s: over the stadium sample with every collision object of its
// scene, and over a 10 x 10-section terrain among 200 convex and triangle-mesh obstacles.
// The figure is simulated seconds per wall second ("x_real_time"); under 20 the benchmark
// reports an error (the aim is 50).
#include "archive/KexResManager.h"
#include "core/Paths.h"
#include "ride/ColFile.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexPlayer.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
constexpr float kStep = 1.0f / 60.0f;
constexpr int kStepsPerPass = 60 * 60;
constexpr double kBar = 20.0;

// Drives one pass: full throttle with a gentle left-right weave. Restarts at the start point
// every pass so that each pass rides the same ground.
void Ride(benchmark::State& state, TKexPhysicsManager& physics, TKexPlayer& player,
          const TVector3f& start)
{
    double wall = 0;
    int64_t passes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        player.PlaceVehicle(start);
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kStepsPerPass; ++i)
        {
            TKexDriveInput in;
            in.Throttle = 1.0f;
            const float weave = (i / 120) % 2 ? 0.4f : 0.0f;
            in.SteerLeft = (i / 240) % 2 ? weave : 0.0f;
            in.SteerRight = (i / 240) % 2 ? 0.0f : weave;
            player.Drive(in, kStep);
            physics.Step(kStep);
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ++passes;
    }
    const double rate = wall > 0 ? passes * 60.0 / wall : 0;
    state.counters["x_real_time"] = rate;
    if (rate < kBar)
        state.SkipWithError("the ride runs under 20 times real time");
}

void BM_RideStadiumSample(benchmark::State& state)
{
    TServiceSetup setup;
    TServices services(setup);
    services.CreateManagers();
    THOVTrackType document(services);
    document.FindGame();
    document.Initialise(nullptr, nullptr);
    const std::string track = std::string(BRAKKENTIV_PROGRAM_DIR) + "tracks/kexTestSX.pak";
    if (document.OpenTrack(track) != 0)
    {
        state.SkipWithError("cannot open the stadium sample");
        return;
    }
    document.SyncPhysics();
    TKexPhysicsManager& physics = *services.Physics();
    state.counters["bodies"] = physics.SceneBodies();
    TVector3f start = document.Terrain()->CenterPoint();
    start.y += 5.0f;
    Ride(state, physics, *document.Player(), start);
    document.Finalise();
}
BENCHMARK(BM_RideStadiumSample)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// A box, 4 across and 3 high, as a collision file.
std::vector<uint8_t> BoxFile()
{
    TColMesh box;
    box.Vertices = {{-2, 0, -2}, {2, 0, -2}, {-2, 3, -2}, {2, 3, -2},
                    {-2, 0, 2},  {2, 0, 2},  {-2, 3, 2},  {2, 3, 2}};
    box.Indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 4, 2, 4, 6, 2,
                   1, 3, 5, 3, 7, 5, 2, 6, 3, 6, 7, 3, 0, 1, 4, 1, 5, 4};
    return colfile::Write(box);
}

void BM_RideObstacleField(benchmark::State& state)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "brakkentiv-bench-obstacles";
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> bytes = BoxFile();
    for (const char* name : {"rock.col", "wall.col"})
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    TKexResManager res(TKexResManager::DefaultKnownTypes);
    res.AddFolder(dir.string() + "/", 0, "Obstacles");

    TKexPhysicsManager physics;
    physics.Resources = &res;
    TOstTerrain ground;
    // Ten sections a side at spacing 2: 5120 units square.
    if (!physics.Available() || !ground.CreateFlatTerrain(10, 20.0f, 100.0f, 2.0f) ||
        !physics.RebuildPhysicsTerrain(ground))
    {
        state.SkipWithError("no physics");
        return;
    }
    std::vector<KexActorHandle> bodies;
    std::vector<KexMeshHandle> meshes;
    const TVector3f start{2560, ground.GetHeight(2560, 2560) + 5.0f, 2400};
    for (int i = 0; i < 200; ++i)
    {
        // Rocks (convex, dynamic) and walls (triangle meshes, static) ahead of the vehicle.
        const bool rock = i % 2 == 1;
        TKexPhysicsBody body;
        body.Mesh = physics.LoadCollisionMesh(rock ? "rock.col" : "wall.col", rock ? 3 : 5);
        body.Shape = rock ? TKexBodyShape::Convex : TKexBodyShape::Mesh;
        body.Dynamic = rock;
        body.Mass = 50;
        body.World = TMatrix4f::Identity();
        const float x = 2400 + float(i % 20) * 17, z = 2450 + float(i / 20) * 31;
        body.World.m[3][0] = x;
        body.World.m[3][1] = ground.GetHeight(x, z) + (rock ? 0.2f : 0.0f);
        body.World.m[3][2] = z;
        meshes.push_back(static_cast<KexMeshHandle>(body.Mesh));
        bodies.push_back(physics.CreateSceneObject(body));
    }
    THovPlayer player(&physics);
    Ride(state, physics, player, start);
    for (KexActorHandle b : bodies)
        physics.RemoveObject(b);
    for (KexMeshHandle m : meshes)
        physics.ReleaseCollisionMesh(m);
}
BENCHMARK(BM_RideObstacleField)->Unit(benchmark::kMillisecond)->MinTime(5.0);
} // namespace

BENCHMARK_MAIN();
