// Painting trees on the natural sample track with the sample conifer: 10,000 trees planted
// in strokes of 25 clicks, each stroke within one brush-sized patch (16 x 16 units), the
// patches spread over the terrain (the same places every run). "stroke_time_us" is the time of
// one stroke in microseconds, the aim under 50 ms. The second benchmark is one click made as the
// editor makes it, an undoable edit, at 10,000 trees.
#include "track/TrackEdits.h"

#include "NaturalTrack.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
constexpr int Trees = 10000;
constexpr int StrokeClicks = 25;
constexpr float Brush = 16.0f;

void BM_PaintTreeStrokes(benchmark::State& state)
{
    TNaturalTrack track(10000);
    if (!track.Opened || track.Eco->GetDef(0).Model == nullptr)
    {
        state.SkipWithError("cannot open the natural sample track with the sample trees");
        return;
    }
    double seconds = 0;
    int64_t strokes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        track.Eco->ClearTrees();
        state.ResumeTiming();
        while (track.Eco->TreeCount() < Trees)
        {
            const auto start = std::chrono::steady_clock::now();
            const float x = track.Next() * (track.Side - Brush);
            const float z = track.Next() * (track.Side - Brush);
            for (int k = 0; k < StrokeClicks; ++k)
                track.Eco->PaintTree({x + track.Next() * Brush, 0.0f, z + track.Next() * Brush},
                                     false);
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++strokes;
        }
    }
    state.counters["trees"] = track.Eco->TreeCount();
    state.counters["stroke_time_us"] = strokes ? seconds / double(strokes) * 1e6 : 0.0;
}
BENCHMARK(BM_PaintTreeStrokes)->Unit(benchmark::kMillisecond);

// One click as the editor makes it, an undoable edit of the document, at 10,000 trees:
// planting one tree (argument 0) or one on every tile of the clicked tile's type (1). Each
// click is undone outside the timing, so the count stays at 10,000.
void BM_PaintTreeClickAt10000(benchmark::State& state)
{
    TNaturalTrack track(10000);
    if (!track.Opened || track.Eco->GetDef(0).Model == nullptr)
    {
        state.SkipWithError("cannot open the natural sample track with the sample trees");
        return;
    }
    const bool allMatchingTiles = state.range(0) != 0;
    for (int i = 0; i < Trees; ++i)
        track.Eco->PaintTree({track.Next() * track.Side, 0.0f, track.Next() * track.Side}, false);
    const TVector3f click{track.Side * 0.5f + 3.0f, 0.0f, track.Side * 0.5f + 5.0f};
    int planted = 0;
    for (auto _ : state)
    {
        if (!track.Doc->Execute(TrackEdits::PaintTree(click, allMatchingTiles)))
        {
            state.SkipWithError("the click planted nothing");
            return;
        }
        state.PauseTiming();
        planted = track.Eco->TreeCount() - Trees;
        track.Doc->UndoLast();
        state.ResumeTiming();
    }
    state.counters["planted_per_click"] = planted;
}
BENCHMARK(BM_PaintTreeClickAt10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
