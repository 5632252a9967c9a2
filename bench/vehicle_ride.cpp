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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
constexpr float kStep = 1.0f / 60.0f;
constexpr int kStepsPerPass = 60 * 60;
constexpr double kBar = 20.0;

// Drives one pass at full throttle round a square of side 2 x half about centre, steering
// for each corner in turn, so that the vehicle stays on the ground and among what stands on
// it. Every pass starts again at the same place.
void Ride(benchmark::State& state, TKexPhysicsManager& physics, TKexPlayer& player,
          const TVector3f& start, const TVector3f& centre, float half)
{
    const float corners[4][2] = {{centre.x + half, centre.z + half},
                                 {centre.x + half, centre.z - half},
                                 {centre.x - half, centre.z - half},
                                 {centre.x - half, centre.z + half}};
    double wall = 0, distance = 0;
    int64_t passes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        player.PlaceVehicle(start);
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        int corner = 0;
        double travelled = 0;
        KexVec3 last = player.Vehicle().Shared.Pose.t;
        for (int i = 0; i < kStepsPerPass; ++i)
        {
            const KexPose& pose = player.Vehicle().Shared.Pose;
            const float dx = corners[corner][0] - pose.t.x, dz = corners[corner][1] - pose.t.z;
            const float to = std::hypot(dx, dz);
            if (to < 25.0f)
                corner = (corner + 1) % 4;
            // The turn towards the corner: positive when it lies to the right.
            const float fx = pose.M[0][2], fz = pose.M[2][2];
            const float turn = to > 0 ? (fz * dx - fx * dz) / to : 0.0f;
            TKexDriveInput in;
            in.Throttle = 0.8f;
            in.SteerRight = std::clamp(2.0f * turn, 0.0f, 1.0f);
            in.SteerLeft = std::clamp(-2.0f * turn, 0.0f, 1.0f);
            player.Drive(in, kStep);
            physics.Step(kStep);
            const KexVec3 now = player.Vehicle().Shared.Pose.t;
            travelled += std::hypot(now.x - last.x, now.z - last.z);
            last = now;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        distance += travelled;
        ++passes;
    }
    const double rate = wall > 0 ? double(passes) * 60.0 / wall : 0;
    state.counters["x_real_time"] = rate;
    // How far the vehicle went each pass: it must really ride.
    state.counters["distance"] = passes ? distance / double(passes) : 0;
    if (rate < kBar)
    {
        static std::string why;
        why = "the ride runs at " + std::to_string(rate) + " times real time, under 20";
        state.SkipWithError(why.c_str());
    }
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
    const TVector3f centre = document.Terrain()->CenterPoint();
    const TVector3f start{centre.x, centre.y + 5.0f, centre.z};
    // Round the middle of the stadium floor, over its jumps and among its objects.
    Ride(state, physics, *document.Player(), start, centre, 180.0f);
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
        // Rocks (convex hulls, dynamic when the argument says so) and walls (triangle meshes)
        // ahead of the vehicle.
        const bool rock = i % 2 == 1;
        TKexPhysicsBody body;
        body.Mesh = physics.LoadCollisionMesh(rock ? "rock.col" : "wall.col", rock ? 3 : 5);
        body.Shape = rock ? TKexBodyShape::Convex : TKexBodyShape::Mesh;
        body.Dynamic = rock && state.range(0) != 0;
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
    Ride(state, physics, player, start, {2560, 0, 2590}, 140.0f);
    for (KexActorHandle b : bodies)
        physics.RemoveObject(b);
    for (KexMeshHandle m : meshes)
        physics.ReleaseCollisionMesh(m);
}
BENCHMARK(BM_RideObstacleField)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(5.0);
} // namespace

BENCHMARK_MAIN();
