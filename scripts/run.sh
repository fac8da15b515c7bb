#!/usr/bin/env bash
# Sets up, builds the game and the demo data writer (not the tests),
# generates the demo data folder and runs the game headless on it: the
# tour, 6200 frames of 1/60 s of game time that pass the boot, the front end
# (the run presses start and confirms "new game") and the world load, then
# play the fight with the armed guard, the walk through the city to the
# errand's giver, the errand, the pause menu and the autosave; a second,
# short run takes the main menu's continue and loads that save back. It
# prints what each run did (see the README). The saves go to a user folder
# in the build folder, emptied first, never the user's own.
#   RUVADE_FRAMES=<n> changes the tour's frame count, RUVADE_WALK=<x:z,...>
#   the points the hero walks to on foot once RUVADE_WALK_AFTER seconds of play
#   (11) have passed; further arguments go to the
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
# The demo data with the guard armed as an enemy, and the tour's pad script
# as the folder's own.
"$build/tools/ruvade_demo_data" "$data" --fight
cp "$data/pad_script_tour.txt" "$data/pad_script.txt"
frames="${RUVADE_FRAMES:-6200}"
# After the fight the hero runs on foot (the pad's stick steers him) past
# the collectible and through the gate east of the first district to the
# errand's giver.
walk="${RUVADE_WALK:-50:50,150:50,79:80}"
walk_after="${RUVADE_WALK_AFTER:-11}"
export XDG_DATA_HOME="$build/demo-user"
rm -rf "$XDG_DATA_HOME"
"$build/src/ruvade" --data "$data" --frames "$frames" --walk "$walk" --walk-after "$walk_after" "$@"
echo "--- the Continue: a second run loads the tour's autosave"
exec "$build/src/ruvade" --data "$data" --frames 900 --continue "$@"
