#!/usr/bin/env bash
# Sets up, builds the game and the demo data writer (not the tests),
# generates the demo data folder and runs the game headless on it: 600 frames
# of 1/60 s of game time, enough to pass the boot, the front end (the run
# presses start and confirms "new game") and the world load and play for
# about 5 s. It prints what ran (see the README).
#   RUVADE_FRAMES=<n> changes the frame count, RUVADE_WALK=<x:z,...> the
#   points the hero walks through; further arguments go to the
#   game (for example --step 0.0333333 or game command-line words).
set -euo pipefail
source "$(dirname "$0")/common.sh"
root="$ruvade_root"
"$root/scripts/setup.sh"
ruvade_cache_setup
build="${RUVADE_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DRUVADE_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target ruvade ruvade_demo_data -- -j"$(nproc)"
data="$build/demo-data"
"$build/tools/ruvade_demo_data" "$data"
frames="${RUVADE_FRAMES:-600}"
# The hero walks from the first district across the city to the far corner.
walk="${RUVADE_WALK:-50:50,250:50,250:250}"
exec "$build/src/ruvade" --data "$data" --frames "$frames" --walk "$walk" "$@"
