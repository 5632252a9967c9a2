// Terrain model speed. A terrain of 5 x 5 sections, each with storage of its own, is loaded
// into the terrain model (the file read, the tile mapping filled and the cached images drawn)
// and set beside reading the file alone: the model's share should stay under half the file's.
// A displacement map and a texture map import into one section are measured too; each should
// stay well under the 100 ms an author waits for without a progress bar.
#include "terrain/OstTerrain.h"
#include "core/Streams.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kSections = 5;

const TMemoryStream& TerrainBytes()
{
    static TMemoryStream* stream = []
    {
        TOstTerrain ground;
        ground.CreateFlatTerrain(kSections, 10.0f, 200.0f, 2.0f);
        for (int r = 0; r < kSections; ++r)
            for (int c = 0; c < kSections; ++c)
                ground.MakeSectionUnique(r, c);
        auto* bytes = new TMemoryStream;
        ground.File()->SaveToStream(*bytes, false);
        return bytes;
    }();
    return *stream;
}

void BM_ReadTerrainFile(benchmark::State& state)
{
    const TMemoryStream& bytes = TerrainBytes();
    for (auto _ : state)
    {
        THovTRNfile file;
        benchmark::DoNotOptimize(file.LoadFromMemory(bytes.Memory(), size_t(bytes.Size())));
    }
}
BENCHMARK(BM_ReadTerrainFile)->Unit(benchmark::kMillisecond);

void BM_LoadTerrainModel(benchmark::State& state)
{
    const TMemoryStream& bytes = TerrainBytes();
    for (auto _ : state)
    {
        TOstTerrain ground;
        benchmark::DoNotOptimize(ground.LoadFromMemory(bytes.Memory(), size_t(bytes.Size())));
    }
}
BENCHMARK(BM_LoadTerrainModel)->Unit(benchmark::kMillisecond);

void BM_ImportMaps(benchmark::State& state)
{
    const TMemoryStream& bytes = TerrainBytes();
    TOstTerrain ground;
    ground.LoadFromMemory(bytes.Memory(), size_t(bytes.Size()));
    QImage heights(257, 257, QImage::Format_BGR888);
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 257; ++x)
            heights.setPixel(x, y, qRgb(x % 256, y % 256, y % 256));
    QImage texture(960, 960, QImage::Format_RGB32);
    texture.fill(qRgb(90, 120, 60));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ground.ImportDisplacementMap(2, 2, heights));
        benchmark::DoNotOptimize(ground.ImportTextureMap(2, 2, texture));
    }
}
BENCHMARK(BM_ImportMaps)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
