#!/usr/bin/env bash
# fuzz.sh [seconds] [target...]: builds the fuzz targets (clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, in build-fuzz) and runs
# each for `seconds` (default 600), as many at a time as there are cores
# (RUVADE_FUZZ_JOBS sets another number), from the seeds the
# writers make and the demo data, growing a corpus per target that later
# runs start from. Fails when any target finds a fault: its log and the
# input that shows it (build-fuzz/artifacts/<target>/) are printed; run the
# target on that file to reproduce it. The targets are those that
# fuzz/CMakeLists.txt declares (the build writes their list); the sanitizer
# test run replays the same targets' seeds and saved inputs on every change.
set -euo pipefail
source "$(dirname "$0")/common.sh"
root="$ruvade_root"
seconds="${1:-600}"
shift || true
build="${RUVADE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
corpus="${RUVADE_FUZZ_CORPUS_DIR:-$build/corpus}"
artifacts="$build/artifacts"
"$root/scripts/setup.sh" fuzz
ruvade_cache_setup
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DRUVADE_FUZZ=ON -DRUVADE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target fuzz_all -- -j"${RUVADE_FUZZ_BUILD_JOBS:-$(nproc)}"
mapfile -t all <"$build/fuzz/fuzz_targets.txt"
targets=("$@")
[ ${#targets[@]} -ne 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  if ! printf '%s\n' "${all[@]}" | grep -qx -- "$t"; then
    echo "fuzz.sh: no fuzz target $t (fuzz/CMakeLists.txt declares: ${all[*]})" >&2
    exit 2
  fi
done

# Seeds, made fresh each run: the writers' samples and the demo data's files.
seeds="$build/seeds"
cmake -DSEEDS="$build/fuzz/fuzz_seeds" -DDEMO="$build/tools/ruvade_demo_data" -DOUT="$seeds" \
  -P "$root/fuzz/make_seeds.cmake"

logs="$build/logs"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
# A target may take up to its memory limit, so no more run at once than the
# machine has cores: all of them together would starve each other of memory
# and time, and the time-outs that follow would be the machine's, not theirs.
most="${RUVADE_FUZZ_JOBS:-$(nproc)}"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$most" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  mkdir -p "$corpus/$t" "$artifacts/$t"
  saved=()
  [ ! -d "$root/fuzz/saved/$t" ] || saved=("$root/fuzz/saved/$t")
  (
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$t/" "$corpus/$t" "$seeds/$t" ${saved[@]:+"${saved[@]}"} >"$logs/$t.log" 2>&1
    echo $? >"$logs/$t.status"
  ) &
  running=$((running + 1))
done
wait
status=0
for t in "${targets[@]}"; do
  if [ "$(cat "$logs/$t.status" 2>/dev/null)" = "0" ]; then
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$logs/$t.log" | tail -1)
    echo "fuzz $t: clean, ${runs:-?} inputs in ${seconds} s"
  else
    status=1
    echo "fuzz $t: FAILED (log $logs/$t.log)"
    tail -n 60 "$logs/$t.log"
    ls -1 "$artifacts/$t" 2>/dev/null | sed "s|^|  reproduce: $build/fuzz/fuzz_$t $artifacts/$t/|"
  fi
done
exit $status
