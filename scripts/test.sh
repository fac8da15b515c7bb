#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (with the headless run
# of the game on the demo data among the tests), then the sanitizer build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
jobs=$(nproc)
build="${RUVADE_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" "$build"
status=0
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 300) || status=1
if [ "${RUVADE_SKIP_SANITIZE:-0}" != "1" ]; then
  asan="${RUVADE_ASAN_BUILD_DIR:-$root/build-asan}"
  "$root/scripts/build.sh" "$asan" -DRUVADE_SANITIZE=ON -DRUVADE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  (cd "$asan" && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j"$jobs" --timeout 600) || status=1
fi
exit $status
