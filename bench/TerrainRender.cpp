// Terrain drawing speed: a generated terrain of 2 x 2 and one of 7 x 7 sections (every section
// with storage of its own) drawn offscreen at 1280 x 720 for 100 frames, the camera moving
// across the terrain. The tile window and culling keep the work per frame independent of the
// terrain's size: the 7 x 7 terrain should stay within twice the frame time of the 2 x 2 one.
#include "render/SceneView.h"
#include "render/TerrainRenderer.h"
#include "render/gfx/GLDevice.h"
#include "render/gfx/HeadlessContext.h"
#include "terrain/OstTerrain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr uint32_t W = 1280, H = 720;
constexpr int Frames = 100;

gfx::THeadlessContext& Context()
{
    static gfx::THeadlessContext* context = []
    {
        auto* c = new gfx::THeadlessContext;
        c->Create(W, H);
        return c;
    }();
    return *context;
}

void BM_RenderTerrain(benchmark::State& state)
{
    const int sections = int(state.range(0));
    gfx::THeadlessContext& context = Context();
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
    view.FarCutOff = 5000.0f;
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
BENCHMARK(BM_RenderTerrain)->Arg(2)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
