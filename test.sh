#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and UBSan, and runs them.
# Window and OpenGL tests run under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build_dir=${BRAKKENTIV_TEST_BUILD:-build-test}
jobs=$(nproc)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRAKKENTIV_SANITIZE=ON \
  -DBRAKKENTIV_WERROR=ON -DBRAKKENTIV_TESTS=ON -DBRAKKENTIV_BENCH=ON
cmake --build "$build_dir" -j "$jobs"

export ALSOFT_DRIVERS=null
export QT_QPA_PLATFORM=xcb
cd "$build_dir"
# -noreset: the virtual X server otherwise resets whenever its last client leaves, and drops
# a test that connects at that moment (it dies of SIGPIPE).
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j "$jobs" "$@"

# --- Fuzzing: the binary readers ------------------------------------------------------------
# A separate clang build of tests/fuzz (each reader with libFuzzer, ASan and UBSan), seeded
# with valid files of every layout made by our own writers and fixtures: the archive reader
# for 60 seconds, then the terrain, spline, texture container, stadium, model, sky, collision
# mesh, physics settings, MOT motion and suspension animation readers for 15 seconds each,
# about four minutes in all. A crash, leak or sanitizer report fails the script. Set
# BRAKKENTIV_SKIP_FUZZ=1 to leave it out.
if [ -z "${BRAKKENTIV_SKIP_FUZZ:-}" ]; then
  repo_root=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' CMakeCache.txt)
  fuzz_dir=$PWD/fuzz
  cmake -S "$repo_root/tests/fuzz" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$fuzz_dir" -j "$jobs"
  mkdir -p "$fuzz_dir/seeds"
  "$fuzz_dir/fuzz_seeds" "$fuzz_dir/seeds"
  # The physics settings seeds: the program folder's default file, which SavePhysics wrote.
  mkdir -p "$fuzz_dir/seeds/physics"
  cp bin/defaults/DefaultPhysicsSettings.kex "$fuzz_dir/seeds/physics/"
  # target, seed folder, seconds, longest input, the reader's name for the error message
  while read -r target seeds seconds max_len reader; do
    mkdir -p "$fuzz_dir/corpus/$seeds" "$fuzz_dir/artifacts/$seeds"
    log="$fuzz_dir/$target.log"
    if ! "$fuzz_dir/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$fuzz_dir/artifacts/$seeds/" \
        "$fuzz_dir/corpus/$seeds" "$fuzz_dir/seeds/$seeds" </dev/null >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "test.sh: the $reader fuzzer found a crash (input saved in $fuzz_dir/artifacts/$seeds)" >&2
      exit 1
    fi
    echo "$reader:"
    grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
  done <<'TARGETS'
fuzz_hovfolder archive 60 16384 archive reader
fuzz_trnfile trn 15 65536 terrain file reader
fuzz_spline spline 15 16384 spline reader
fuzz_dxtcontainer dxt 15 16384 texture container reader
fuzz_stadiumfile stadium 15 16384 stadium file reader
fuzz_dxgmodel dxg 15 16384 model reader
fuzz_skyfile sky 15 8192 sky file reader
fuzz_colfile col 15 8192 collision mesh reader
fuzz_physicssettings physics 15 8192 physics settings reader
fuzz_motfile mot 15 16384 MOT motion reader
fuzz_suspensionanim spring 15 16384 suspension animation reader
fuzz_wavfile wav 15 8192 WAV reader
fuzz_particledefinition prt 15 8192 particle definition reader
fuzz_esbfile esb 15 16384 eco-system reader
TARGETS
fi
# --- End of fuzzing --------------------------------------------------------------------------
