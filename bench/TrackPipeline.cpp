// Opening and packing whole tracks: the natural sample track and a new 7 x 7-section track.
// Opening should stay under 3 times reading the package file's bytes (the plain layout
// inflates nothing), packing under 4 times writing the same number of bytes.
#include "SampleTracks.h"
#include "archive/KexResManager.h"
#include "core/Streams.h"
#include "platform/MessageBoxService.h"
#include "platform/NewTrackDialog.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Built once per process: it writes the sample tracks and a new 7 x 7-section track packed as
// Large.pak into one temporary folder, and its Services are shared by every benchmark's document.
struct TFixture
{
    std::string Dir;
    std::string Natural;
    std::string Large;
    TScriptedMsgBox Box;
    TFixedNewTrackDialog Dialog;
    std::unique_ptr<TServices> Services;

    TFixture()
    {
        // The process id in the folder name keeps runs going at the same time from writing into
        // each other's files.
        Dir =
            (fs::temp_directory_path() / ("brakkentiv-track-" + std::to_string(getpid()))).string();
        fs::create_directories(Dir);
        TServiceSetup setup;
        setup.MsgBox = &Box;
        setup.NewTrackDialog = &Dialog;
        Services = std::make_unique<TServices>(setup);
        Services->CreateManagers();
        std::string error;
        // A failure here throws out of the first Fixture() call, so no benchmark runs on missing
        // tracks.
        if (!samples::WriteSampleTracks(Dir, error))
            throw std::runtime_error(error);
        Natural = Dir + "/tracks/kexTestNat.pak";
        Large = Dir + "/Large.pak";
        // Set before NewTrack, which makes the track from the dialog's settings.
        Dialog.Settings.Tiles = 7;
        THOVTrackType maker(*Services);
        if (maker.NewTrack() != 0 || maker.PackTrack(Large) != 0)
            throw std::runtime_error("cannot make the 7 x 7 track");
        maker.CloseTrack();
    }
    // Removing the folder also takes written.bin and Packed.pak, which the benchmarks leave there.
    ~TFixture() { fs::remove_all(Dir); }
};

TFixture& Fixture()
{
    // A function-local static is made on first use, so the folder is written once, before the
    // first benchmark's timing begins.
    static TFixture fixture;
    return fixture;
}

const std::string& File(int which)
{
    // Argument 0 picks the natural sample track; any other value picks the 7 x 7 track.
    return which == 0 ? Fixture().Natural : Fixture().Large;
}

void ReadBytes(benchmark::State& state)
{
    const std::string& file = File(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadWholeFile(file));
    // Reporting bytes per second gives the baseline that OpenTrack's rate is set against.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(file)));
}

void OpenTrack(benchmark::State& state)
{
    const std::string& file = File(int(state.range(0)));
    THOVTrackType document(*Fixture().Services);
    document.RegisterPlugIns();
    for (auto _ : state)
    {
        if (document.OpenTrack(file) != 0)
            state.SkipWithError("open failed");
        // Closing each time makes every open start from an empty document.
        document.CloseTrack();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(file)));
}

void WriteBytes(benchmark::State& state)
{
    const std::string& file = File(int(state.range(0)));
    // The bytes are read once, outside the timing; each iteration then overwrites the same output
    // file.
    const std::vector<uint8_t> bytes = ReadWholeFile(file);
    const std::string out = Fixture().Dir + "/written.bin";
    for (auto _ : state)
        WriteFileAtomically(out, bytes.data(), bytes.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void PackTrack(benchmark::State& state)
{
    const std::string& file = File(int(state.range(0)));
    THOVTrackType document(*Fixture().Services);
    document.RegisterPlugIns();
    // The track is opened once, outside the loop, so only packing is timed.
    if (document.OpenTrack(file) != 0)
        state.SkipWithError("open failed");
    const std::string out = Fixture().Dir + "/Packed.pak";
    for (auto _ : state)
        if (document.PackTrack(out) != 0)
            state.SkipWithError("pack failed");
    // The rate uses the packed file's size, so it compares with WriteBytes writing a similar count
    // of bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(out)));
    document.CloseTrack();
}
} // namespace

// Argument 0: the natural sample track; 1: the 7 x 7-section track.
BENCHMARK(ReadBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PackTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
