// Drawing a track's trees: the natural sample track without trees, then with 20,000 sample
// trees spread over its terrain (the same places every run), seen from the same turning
// camera on the same device in one run (1280 x 720 offscreen, 50 frames a pass). Near trees
// are models, the rest within the cut-off billboards. Culling should keep the frame with
// trees under twice the frame without: "ratio" is the one over the other on the wall clock,
// "thread_ratio" the same for the drawing thread's own time (the benchmark without trees
// runs first).
#include "render/SceneView.h"
#include "render/TrackDrawing.h"
#include "render/TrackView.h"
#include "render/gfx/GLDevice.h"

#include "BenchContext.h"
#include "NaturalTrack.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>

namespace
{
constexpr uint32_t W = 1280, H = 720;
constexpr int Frames = 50;
// Seconds a frame without trees took: on the wall clock, and on the drawing thread alone
// (the software rasteriser's own threads do the filling).
double NoTreesFrame = 0.0, NoTreesThreadFrame = 0.0;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The natural sample track with count trees of the two sample kinds spread evenly over it.
struct TForest : TNaturalTrack
{
    explicit TForest(int count) : TNaturalTrack(20000)
    {
        if (!Opened)
            return;
        const TOstTerrain& terrain = *Doc->Terrain();
        for (int i = 0; i < count; ++i)
        {
            TTreeInstance t;
            t.Def = uint8_t(i % 2);
            const float x = Next() * Side, z = Next() * Side;
            t.Position = {x, terrain.GetHeight(x, z) - 0.2f, z};
            t.SizeB = 0.8f + 0.4f * Next();
            t.SizeA = 0.8f + 0.4f * Next();
            Eco->AddTree(t);
        }
    }
};

// Draws the track from the middle, the camera turning; gives the mean wall time of a frame
// and the drawing thread's time of one.
void DrawNatural(benchmark::State& state, int trees, double& frameTime, double& threadTime)
{
    gfx::THeadlessContext& context = BenchContext(W, H);
    if (!context.IsValid())
    {
        state.SkipWithError(context.Error().c_str());
        return;
    }
    TForest track(trees);
    if (!track.Opened)
    {
        state.SkipWithError("cannot open the natural sample track");
        return;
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
    const TOstTerrain& terrain = *track.Doc->Terrain();
    const float middle = float(terrain.SectionsX()) * terrain.SectionSize() / 2.0f;
    const TVector3f eye{middle, terrain.GetHeight(middle, middle) + 25.0f, middle};
    const auto place = [&](int frame)
    {
        const float angle = float(frame) * 0.05f;
        view.PlaceCamera(eye, eye + TVector3f{std::cos(angle), -0.15f, std::sin(angle)});
    };
    // A first turn outside the timing: every copy made for the device once.
    for (int i = 0; i < 130; ++i)
    {
        place(i);
        view.Frame(W, H);
    }
    benchmark::DoNotOptimize(context.ReadPixels());
    int frame = 0;
    double models = 0, billboards = 0, seconds = 0, thread = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double threadStart = ThreadSeconds();
        for (int i = 0; i < Frames; ++i, ++frame)
        {
            place(frame);
            view.Frame(W, H);
            models += drawing.Stats().Trees;
            billboards += drawing.Stats().TreeBillboards;
        }
        benchmark::DoNotOptimize(context.ReadPixels());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        thread += ThreadSeconds() - threadStart;
    }
    const double frames = double(state.iterations()) * Frames;
    state.counters["tree_models"] = models / frames;
    state.counters["tree_billboards"] = billboards / frames;
    state.counters["frame_time"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    frameTime = frames > 0 ? seconds / frames : 0.0;
    threadTime = frames > 0 ? thread / frames : 0.0;
}

void BM_DrawNaturalNoTrees(benchmark::State& state)
{
    DrawNatural(state, 0, NoTreesFrame, NoTreesThreadFrame);
}
BENCHMARK(BM_DrawNaturalNoTrees)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawNatural20000Trees(benchmark::State& state)
{
    double frame = 0.0, thread = 0.0;
    DrawNatural(state, 20000, frame, thread);
    if (NoTreesFrame > 0.0 && frame > 0.0)
        state.counters["ratio"] = frame / NoTreesFrame;
    if (NoTreesThreadFrame > 0.0 && thread > 0.0)
        state.counters["thread_ratio"] = thread / NoTreesThreadFrame;
}
BENCHMARK(BM_DrawNatural20000Trees)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
