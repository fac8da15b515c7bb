#!/usr/bin/env bash
# bench.sh [--smoke] [benchmark...]: builds the benchmarks (bench/, Google
# Benchmark, in build-bench with the normal build's flags) and runs each in
# turn, or only those named. --smoke runs each benchmark for a moment
# (a short minimum time, one repetition) to check that every one still
# builds and runs; without it each runs as long as Google Benchmark decides,
# for figures. Further --benchmark_* flags in RUVADE_BENCH_FLAGS.
# "bench.sh capacity_frame" runs the capacity scene's frame budget and its
# 3,000-frame inline-against-threaded comparison instead
# (scripts/capacity_frame.sh).
set -euo pipefail
source "$(dirname "$0")/common.sh"
root="$ruvade_root"
build="${RUVADE_BENCH_BUILD_DIR:-$root/build-bench}"
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
names=("$@")

# The capacity scene's frame budget runs the game itself, not a benchmark
# program (scripts/capacity_frame.sh).
if [ ${#names[@]} -eq 1 ] && [ "${names[0]}" = "capacity_frame" ]; then
  exec "$root/scripts/capacity_frame.sh"
fi

"$root/scripts/setup.sh"
ruvade_cache_setup
ruvade_phase_start
if [ ${#names[@]} -ne 0 ]; then
  RUVADE_BUILD_TARGETS="${names[*]}" "$root/scripts/build.sh" "$build" -DRUVADE_BENCH=ON
else
  "$root/scripts/build.sh" "$build" -DRUVADE_BENCH=ON
fi
ruvade_phase_end "build (benchmarks)"

if [ ${#names[@]} -eq 0 ]; then
  # Every benchmark, in the folder of the area it measures (bench/<area>/).
  while IFS= read -r f; do names+=("$(basename "$f" .cpp)"); done \
    < <(find "$root/bench" -name '*_bench.cpp' -printf '%f\n' | sort)
fi
flags=()
[ "$smoke" -eq 0 ] || flags+=(--benchmark_min_time=0.01 --benchmark_repetitions=1)
# shellcheck disable=SC2206
flags+=(${RUVADE_BENCH_FLAGS:-})
status=0
failed=()
ruvade_phase_start
for name in "${names[@]}"; do
  exe="$build/bench/$name"
  if [ ! -x "$exe" ]; then
    echo "bench $name: not built"; status=1; failed+=("$name"); continue
  fi
  echo "== $name"
  if ! "$exe" "${flags[@]}"; then status=1; failed+=("$name"); fi
done
ruvade_phase_end "benchmarks ($([ "$smoke" -eq 1 ] && echo smoke || echo full))"
if [ ${#failed[@]} -ne 0 ]; then echo "benchmarks failed: ${failed[*]}"; fi
echo "benchmarks: $(( ${#names[@]} - ${#failed[@]} )) ran, ${#failed[@]} failed"
exit $status
