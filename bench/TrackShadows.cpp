// The view's shadows: the natural sample track with its objects and 5,000 sample trees spread
// over its terrain, seen from the same turning camera on the same device in one run (1280 x
// 720 offscreen, 50 frames a pass), first with the view's shadows off, then on with shadow
// maps of 512, 1,024 and 2,048 texels a side (one extra pass, drawing the casters near the
// view; the window and ze2 use TSceneView::ShadowMapSize). "ratio" is the frame with shadows
// over the frame without on the wall clock; "casters" the objects and trees drawn into the map
// each frame.
#include "render/SceneView.h"
#include "render/TrackDrawing.h"
#include "render/TrackView.h"
#include "render/gfx/GLDevice.h"

#include "BenchContext.h"
#include "NaturalTrack.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr uint32_t W = 1280, H = 720;
constexpr int Frames = 50;
double PlainFrame = 0.0;

double DrawNatural(benchmark::State& state, uint32_t mapSize)
{
    gfx::THeadlessContext& context = BenchContext(W, H);
    if (!context.IsValid())
    {
        state.SkipWithError(context.Error().c_str());
        return 0.0;
    }
    TNaturalTrack track(5000);
    if (!track.Opened)
    {
        state.SkipWithError("cannot open the natural sample track");
        return 0.0;
    }
    const TOstTerrain& terrain = *track.Doc->Terrain();
    for (int i = 0; i < 5000; ++i)
    {
        TTreeInstance t;
        t.Def = uint8_t(i % 2);
        const float x = track.Next() * track.Side, z = track.Next() * track.Side;
        t.Position = {x, terrain.GetHeight(x, z) - 0.2f, z};
        t.SizeA = t.SizeB = 0.8f + 0.4f * track.Next();
        track.Eco->AddTree(t);
    }
    gfx::TGLDevice device;
    device.SetTargetSize(W, H);
    TSceneView view;
    view.BackBufferWidth = W;
    view.BackBufferHeight = H;
    view.FarCutOff = 5000.0f;
    view.AttachDevice(&device);
    view.SetPanelSize(W, H);
    TTrackDrawing& drawing = AssembleTrackView(view, *track.Doc);
    view.OnRenderShadowMap = [&drawing](gfx::TGfxDevice& d) { drawing.RenderShadowMap(d); };
    view.ShadowsOn = mapSize > 0 && view.CreateShadowMap(mapSize, 0.0f);
    if (mapSize > 0 && !view.ShadowsOn)
    {
        state.SkipWithError("no shadow map");
        return 0.0;
    }
    const float middle = track.Side / 2.0f;
    const TVector3f eye{middle, terrain.GetHeight(middle, middle) + 60.0f, middle};
    const auto place = [&](int frame)
    {
        const float angle = float(frame) * 0.05f;
        view.PlaceCamera(eye, eye + TVector3f{std::cos(angle), -0.4f, std::sin(angle)});
    };
    // A first turn outside the timing: every copy made for the device once.
    for (int i = 0; i < 130; ++i)
    {
        place(i);
        view.Frame(W, H);
    }
    benchmark::DoNotOptimize(context.ReadPixels());
    int frame = 0;
    double casters = 0, seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Frames; ++i, ++frame)
        {
            place(frame);
            view.Frame(W, H);
            casters += drawing.Stats().ShadowCasters;
        }
        benchmark::DoNotOptimize(context.ReadPixels());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double frames = double(state.iterations()) * Frames;
    state.counters["casters"] = casters / frames;
    state.counters["frame_time"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    return frames > 0 ? seconds / frames : 0.0;
}

void BM_NaturalShadowsOff(benchmark::State& state)
{
    PlainFrame = DrawNatural(state, 0);
}
BENCHMARK(BM_NaturalShadowsOff)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NaturalShadowsOn(benchmark::State& state)
{
    const double frame = DrawNatural(state, uint32_t(state.range(0)));
    if (PlainFrame > 0.0 && frame > 0.0)
        state.counters["ratio"] = frame / PlainFrame;
}
BENCHMARK(BM_NaturalShadowsOn)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
