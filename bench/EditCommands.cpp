// What keeping an edit revertable costs. On a terrain of 5 x 5 sections with storage of their
// own, a displacement import into one section is run bare and as an edit command (the section
// memento taken before and after), then reverted; a whole-terrain memento is taken for
// comparison. The command should add well under half the import's own time, and its memento
// (counter "memento_bytes") should stay a small fraction of the whole file's.
#include "terrain/OstTerrain.h"
#include "track/TrackEdits.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kSections = 5;

void Prepare(TOstTerrain& ground)
{
    ground.CreateFlatTerrain(kSections, 10.0f, 200.0f, 2.0f);
    for (int r = 0; r < kSections; ++r)
        for (int c = 0; c < kSections; ++c)
            ground.MakeSectionUnique(r, c);
}

QImage Heights(int seed)
{
    QImage heights(257, 257, QImage::Format_BGR888);
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 257; ++x)
            heights.setPixel(x, y, qRgb((x + seed) % 256, y % 256, y % 256));
    return heights;
}

size_t MementoBytes(const TOstTerrain::TMemento& m)
{
    size_t bytes = 0;
    for (const auto& tile : m.Tiles)
        bytes += tile.second.size();
    for (const auto& texture : m.Textures)
        bytes += size_t(texture.second.sizeInBytes());
    return bytes;
}

void BM_ImportBare(benchmark::State& state)
{
    TOstTerrain ground;
    Prepare(ground);
    const QImage a = Heights(0), b = Heights(1);
    bool flip = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(ground.ImportDisplacementMap(2, 2, (flip = !flip) ? a : b));
}
BENCHMARK(BM_ImportBare)->Unit(benchmark::kMillisecond);

void BM_ImportAsCommandAndRevert(benchmark::State& state)
{
    TOstTerrain ground;
    Prepare(ground);
    TTrackParts parts;
    parts.Terrain = &ground;
    const QImage a = Heights(0);
    for (auto _ : state)
    {
        auto command = TrackEdits::ImportDisplacementMap(2, 2, a);
        benchmark::DoNotOptimize(command->Apply(parts));
        command->Revert(parts);
    }
    state.counters["memento_bytes"] = double(MementoBytes(ground.SaveSection(2, 2)));
}
BENCHMARK(BM_ImportAsCommandAndRevert)->Unit(benchmark::kMillisecond);

void BM_WholeMemento(benchmark::State& state)
{
    TOstTerrain ground;
    Prepare(ground);
    for (auto _ : state)
    {
        TOstTerrain::TMemento m = ground.SaveWhole();
        benchmark::DoNotOptimize(m.File.get());
    }
    TMemoryStream bytes;
    ground.File()->SaveToStream(bytes, false);
    state.counters["file_bytes"] = double(bytes.Size());
}
BENCHMARK(BM_WholeMemento)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
