#!/usr/bin/env bash
# Sets up, builds, generates the demo data folder and runs the game headless
# for a bounded number of frames, printing a short frame summary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${RUVADE_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" "$build" -DRUVADE_BENCH=OFF
data="$build/demo-data"
"$build/tools/ruvade_demo_data" "$data"
frames="${RUVADE_FRAMES:-120}"
exec "$build/src/ruvade" --data "$data" --frames "$frames" "$@"
