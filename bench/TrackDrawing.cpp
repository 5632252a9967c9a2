// Drawing a track's objects: a 7 x 7-section track with 2,000 placed sample models, most of
// them beyond the 800-unit cut-off or out of view, against the same track with none, on the
// same device in one run (1280 x 720 offscreen, 50 frames, the camera turning over the
// middle). Culling should keep the frame with objects under 1.5 times the frame without.
#include "render/TrackDrawing.h"
#include "SampleModels.h"
#include "archive/KexResManager.h"
#include "core/Paths.h"
#include "platform/MessageBoxService.h"
#include "platform/NewTrackDialog.h"
#include "render/SceneView.h"
#include "render/TrackView.h"
#include "render/gfx/GLDevice.h"
#include "scene/HovScene.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/Services.h"
#include "track/TrackEdits.h"

#include "BenchContext.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace
{
constexpr uint32_t W = 1280, H = 720;
constexpr int Frames = 50;

// A new 7 x 7 track with count objects scattered over it (the same places every run).
struct TTrack
{
    explicit TTrack(int count)
    {
        Models = (std::filesystem::temp_directory_path() /
                  ("brakkentiv-bench-models-" + std::to_string(getpid())))
                     .string() +
                 "/";
        std::string error;
        samples::WriteSampleModels(Models, error);
        Setup.MsgBox = &Box;
        Setup.NewTrackDialog = &Dialog;
        Services = std::make_unique<TServices>(Setup);
        Services->CreateManagers();
        Doc = std::make_unique<THOVTrackType>(*Services);
        Doc->RegisterPlugIns();
        Doc->Initialise(nullptr, nullptr);
        Dialog.Settings.Tiles = 7;
        Dialog.Settings.GridStrength = 2.0f;
        Doc->NewTrack();
        Services->Resources()->AddPath(Models, "models", false, 0);
        const char* names[] = {samples::HayBale, samples::TyreStack, samples::Banner};
        const float side = Doc->Terrain()->SectionSize() * 7.0f;
        uint32_t seed = 12345;
        for (int i = 0; i < count; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float x = float(seed >> 8) / float(1u << 24) * side;
            seed = seed * 1664525u + 1013904223u;
            const float z = float(seed >> 8) / float(1u << 24) * side;
            int folder = -1, entry = -1;
            if (Services->Resources()->FindFile(names[i % 3], folder, entry) == 0)
                Doc->Execute(TrackEdits::AddObject(folder, entry, {x, 10.0f, z}, 0, 0));
        }
        Doc->Scene()->DeselectAll();
    }
    ~TTrack()
    {
        Doc->Finalise();
        Doc.reset();
        std::filesystem::remove_all(Models);
    }

    std::string Models;
    TScriptedMsgBox Box;
    TFixedNewTrackDialog Dialog;
    TServiceSetup Setup;
    std::unique_ptr<TServices> Services;
    std::unique_ptr<THOVTrackType> Doc;
};

void BM_DrawTrack(benchmark::State& state)
{
    gfx::THeadlessContext& context = BenchContext(W, H);
    if (!context.IsValid())
    {
        state.SkipWithError(context.Error().c_str());
        return;
    }
    TTrack track(int(state.range(0)));
    gfx::TGLDevice device;
    device.SetTargetSize(W, H);
    TSceneView view;
    view.BackBufferWidth = W;
    view.BackBufferHeight = H;
    view.FarCutOff = 5000.0f;
    view.AttachDevice(&device);
    view.SetPanelSize(W, H);
    TTrackDrawing& drawing = AssembleTrackView(view, *track.Doc);
    const float middle = track.Doc->Terrain()->SectionSize() * 3.5f;
    int frame = 0;
    // A first turn outside the timing: every copy made for the device once.
    for (int i = 0; i < 130; ++i)
    {
        const float angle = float(i) * 0.05f;
        const TVector3f eye{middle, 40.0f, middle};
        view.PlaceCamera(eye, eye + TVector3f{std::cos(angle), -0.2f, std::sin(angle)});
        view.Frame(W, H);
    }
    benchmark::DoNotOptimize(context.ReadPixels());
    for (auto _ : state)
    {
        for (int i = 0; i < Frames; ++i, ++frame)
        {
            const float angle = float(frame) * 0.05f;
            const TVector3f eye{middle, 40.0f, middle};
            view.PlaceCamera(eye, eye + TVector3f{std::cos(angle), -0.2f, std::sin(angle)});
            view.Frame(W, H);
        }
        benchmark::DoNotOptimize(context.ReadPixels());
    }
    state.counters["objects_drawn"] = drawing.Stats().Objects + drawing.Stats().Transparent;
    state.counters["frame_time"] =
        benchmark::Counter(double(state.iterations()) * Frames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawTrack)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
