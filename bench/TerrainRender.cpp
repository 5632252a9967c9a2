// Terrain drawing speed: a generated terrain of 2 x 2 and one of 7 x 7 sections (every section
// with storage of its own) drawn offscreen at 1280 x 720 for 100 frames.
// - BM_RenderTerrain: the camera moving across the terrain near the ground. The full-detail
//   window and culling keep the work per frame nearly independent of the terrain's size.
// - BM_RenderTerrainFromAbove: a camera high over the middle that sees the whole terrain:
//   everything beyond the window is drawn at reduced detail, so the 7 x 7 terrain should
//   stay within twice the frame time of the 2 x 2 one under the same camera.
#include "render/SceneView.h"
#include "render/TerrainRenderer.h"
#include "render/gfx/GLDevice.h"
#include "terrain/OstTerrain.h"

#include "BenchContext.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr uint32_t W = 1280, H = 720;
constexpr int Frames = 100;

// above: the camera high over the middle looking down, else moving across near the ground.
void RenderTerrain(benchmark::State& state, bool above)
{
    const int sections = int(state.range(0));
    gfx::THeadlessContext& context = BenchContext(W, H);
    if (!context.IsValid())
    {
        state.SkipWithError(context.Error().c_str());
        return;
    }
    TOstTerrain ground;
    ground.CreateFlatTerrain(sections, 10.0f, 200.0f, 2.0f);
    for (int r = 0; r < sections; ++r)
        for (int c = 0; c < sections; ++c)
            ground.MakeSectionUnique(r, c);
    gfx::TGLDevice device;
    device.SetTargetSize(W, H);
    TSceneView view;
    view.BackBufferWidth = W;
    view.BackBufferHeight = H;
    view.FarCutOff = above ? 12000.0f : 5000.0f;
    view.AttachDevice(&device);
    view.SetPanelSize(W, H);
    view.AddRenderable(
        std::make_unique<TTerrainRenderer>([&] { return &ground.Mapping(); }, &view.Camera));
    const float middle = ground.SectionSize() * float(sections) / 2.0f;
    int frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < Frames; ++i, ++frame)
        {
            if (above)
            {
                // The same camera for every size: over the middle, seeing a 7 x 7 terrain
                // whole, turning slowly.
                const float angle = float(frame) * 0.01f;
                view.PlaceCamera({middle, 3200.0f, middle},
                                 {middle + std::sin(angle), 0.0f, middle + std::cos(angle)});
                view.Frame(W, H);
                continue;
            }
            // Across the terrain and round, 8 units a frame.
            const float angle = float(frame) * 0.01f;
            const TVector3f eye{middle + 400.0f * std::sin(angle), 80.0f,
                                middle - 400.0f * std::cos(angle)};
            view.PlaceCamera(eye, eye + TVector3f{std::cos(angle), -0.3f, std::sin(angle)});
            view.Frame(W, H);
        }
        benchmark::DoNotOptimize(context.ReadPixels()); // waits for the frames to finish
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()) * Frames, benchmark::Counter::kIsRate);
    state.counters["frame_time"] =
        benchmark::Counter(double(state.iterations()) * Frames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_RenderTerrain(benchmark::State& state)
{
    RenderTerrain(state, false);
}
void BM_RenderTerrainFromAbove(benchmark::State& state)
{
    RenderTerrain(state, true);
}
BENCHMARK(BM_RenderTerrain)->Arg(2)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderTerrainFromAbove)->Arg(2)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
