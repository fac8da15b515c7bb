#!/usr/bin/env bash
# capacity_frame.sh: the capacity scene's frame budget and its determinism
# over a long run (scripts/bench.sh capacity_frame runs it). Builds the game
# and the capacity scene's writer in build-bench, writes the scene and then:
#   1. runs 3,000 world frames inline and with 3 workers and compares the
#      state checksum after every world frame (the first frame they part on
#      fails the case);
#   2. times the world frame (and its parts between the frame's observer
#      points, each numbered step by the frame's own step timers, and the
#      whole frame with the render and the stand-in device) at 0, 1 and 3
#      workers, pinned to four cores, the worker counts
#      interleaved over RUVADE_CAPACITY_REPEATS rounds (3), each run's own
#      line printed and the median of each count's world frame;
#   3. counts the instructions of two inline runs under callgrind
#      (RUVADE_CAPACITY_CALLGRIND_FRAMES frames, 904: 600 world frames), the
#      world frame's per world frame and per step, and the render's with the
#      device's share;
#      the share run as jobs gives the floor of the frame at 3 workers (the
#      world thread's own work and a quarter of the jobs'; and again with the
#      jobs the frame runs whole, one a frame, counted whole), in ms from the
#      inline median, against which the 3-worker median is reported;
#   4. runs the scene inline once more with the job callbacks timed
#      (--job-times) and makes the same floors from the real time the jobs
#      and the world thread's own steps took (scripts/capacity_job_floor.py):
#      the jobs' code and the world thread's do not run at one rate, so the
#      shares by time are the floor that the instruction shares estimate;
#      with the most 3 workers can gain over 1 by those shares and the
#      share of the frame in shared jobs that 1.1x would need.
#   5. compares the counts in pairs inside single runs (--alternate-workers
#      A,B: A workers in the even world frames, B in the odd ones), 0 against
#      1, 0 against 3 and 1 against 3, RUVADE_CAPACITY_PAIR_RUNS runs a pair
#      (3): each half's median frame and step times, each pair's ratio, and
#      "3 workers against 1 (paired): <ratio>" (the frame at 1 worker over
#      the frame at 3, the median of the runs' ratios), and step 3's floors
#      at the 0,3 pairs' halves, with the most 3 workers can gain over 1 by
#      the jobs' share (and the share 1.1x would need) and each timed
#      step's floor at 3 workers against its measured time, the steps most
#      over their floors first (what separates the frame from its floor);
#      separate runs are swamped by the host's noise, the halves of one run
#      are not.
# RUVADE_CAPACITY_CORES names the cores; "near" (the default) has
# ruvade_core_pairs pick, before each run, the four processors nearest
# each other (the least largest round trip of a cache line between two of
# them), as the four cores of one processor package are, and prints their
# round trips before and after the run: on a virtual machine the
# processors may lie in different core groups of the host, a different
# placement from one minute to the next. RUVADE_CAPACITY_FRAMES the
# frames of the long runs (3313: play begins at frame 313, after the boot
# movies);
# RUVADE_CAPACITY_NO_BUILD=1 uses the build folder as it stands.
set -euo pipefail
source "$(dirname "$0")/common.sh"
root="$ruvade_root"
build="${RUVADE_BENCH_BUILD_DIR:-$root/build-bench}"
frames="${RUVADE_CAPACITY_FRAMES:-3313}"
cores="${RUVADE_CAPACITY_CORES:-near}"
repeats="${RUVADE_CAPACITY_REPEATS:-3}"
callgrind_frames="${RUVADE_CAPACITY_CALLGRIND_FRAMES:-904}"
pair_runs="${RUVADE_CAPACITY_PAIR_RUNS:-3}"

if [ "${RUVADE_CAPACITY_NO_BUILD:-0}" != 1 ]; then
  RUVADE_BUILD_TARGETS="ruvade ruvade_capacity_data ruvade_core_pairs" "$root/scripts/build.sh" "$build" -DRUVADE_BENCH=ON
fi
game="$build/src/ruvade"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
data="$work/capacity"
"$build/tools/ruvade_capacity_data" "$data" >/dev/null

pairs="$build/tools/ruvade_core_pairs"
have_taskset=0
if command -v taskset >/dev/null 2>&1; then have_taskset=1; fi
# Sets `pin` (and `pinned`, the cores' list) for the next runs: the named
# cores, or the four nearest each other now.
pin=()
pinned="(not pinned)"
choose_cores() {
  pin=()
  pinned="(not pinned)"
  [ "$have_taskset" = 1 ] || return 0
  if [ "$cores" = near ]; then
    if [ ! -x "$pairs" ] || ! pinned=$("$pairs" --quiet); then
      echo "capacity scene: no four cores picked: pinned to cores 0-3" >&2
      pinned=0-3
    fi
  else
    pinned="$cores"
  fi
  pin=(taskset -c "$pinned")
}
# The largest round trip among the pinned cores now, in ns.
pinned_spread() {
  if [ "$have_taskset" = 1 ] && [ -x "$pairs" ]; then
    taskset -c "$pinned" "$pairs" | sed -n 's/^pick: .* max \([0-9]*\) ns$/\1 ns/p'
  else
    echo "unknown"
  fi
}
status=0
choose_cores

echo "== capacity scene: $frames frames inline against 3 workers"
for workers in 0 3; do
  "${pin[@]}" "$game" --data "$data" --frames "$frames" --workers "$workers" \
    --checksum-log "$work/checksums_$workers.txt" >"$work/summary_$workers.txt" 2>/dev/null
done
world_frames=$(wc -l <"$work/checksums_0.txt")
if cmp -s "$work/checksums_0.txt" "$work/checksums_3.txt" && cmp -s "$work/summary_0.txt" "$work/summary_3.txt"; then
  echo "the same state checksum in each of $world_frames world frames, and the same summary"
else
  first=$(diff <(cat "$work/checksums_0.txt") <(cat "$work/checksums_3.txt") | sed -n 's/^< \([0-9]*\) .*/\1/p' | head -1)
  echo "the runs part at world frame ${first:-(the summary only)}"
  status=1
fi
grep '^pool ' "$work/summary_0.txt"

echo "== capacity scene: frame times, pinned to cores $cores"
for round in $(seq 1 "$repeats"); do
  for workers in 0 1 3; do
    # Picked again for each run: the host moves the processors within a
    # round's minute or so, and a run's cores are best known at its start.
    choose_cores
    before=$(pinned_spread)
    "${pin[@]}" "$game" --data "$data" --frames "$frames" --workers "$workers" --frame-times 2>/dev/null |
      grep -E '^(frame|step) times:' >"$work/times_${workers}_$round.txt" || true
    line=$(grep '^frame times:' "$work/times_${workers}_$round.txt")
    after=$(pinned_spread)
    echo "workers $workers, round $round: cores $pinned, largest round trip $before before and $after after"
    echo "  $line"
    echo "  $(grep '^step times:' "$work/times_${workers}_$round.txt")"
    # The run's mean and median frame, its round, and its cores' largest
    # round trip before and after it (ns, or "unknown"): for the medians and
    # for each round's ratio to its floor. A run with no figures adds none.
    figures=$(sed -n 's/.* world frame \([0-9.]*\) ms (median \([0-9.]*\);.*/\1 \2/p' <<<"$line")
    if [ -n "$figures" ]; then
      echo "$workers $figures $round ${before% ns} ${after% ns}" >>"$work/times.txt"
    fi
  done
done
# Per count: the median over the rounds of each run's mean world frame, and
# of each run's median frame (a frame whose threads lost their processors
# to another tenant moves a mean, not a median).
median_of() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
for workers in 0 1 3; do
  mean=$(awk -v w="$workers" '$1 == w { print $2 }' "$work/times.txt" | median_of)
  frame=$(awk -v w="$workers" '$1 == w { print $3 }' "$work/times.txt" | median_of)
  echo "workers $workers: world frame $mean ms (the rounds' median of the runs' means), median frame $frame ms"
  echo "$workers $frame $mean" >>"$work/medians.txt"
done
awk '{ m[$1] = $2; a[$1] = $3 } END { if (m[3] > 0 && a[3] > 0) printf "3 workers run the median world frame %.2fx as fast as inline (the mean %.2fx)\n", m[0] / m[3], a[0] / a[3] }' "$work/medians.txt"
medians=()
read -r -a medians < <(awk '{ m[$1] = $2 } END { if (m[0] > 0 && m[3] > 0) print m[0], m[3] }' "$work/medians.txt")

echo "== capacity scene: the job callbacks' time inline"
choose_cores
"${pin[@]}" "$game" --data "$data" --frames "$frames" --workers 0 --job-times 2>/dev/null |
  grep -E '^(frame|step|job) times:' >"$work/job_times.txt" || true
grep '^job times:' "$work/job_times.txt" || echo "capacity scene: no job times"
if [ "${#medians[@]}" = 2 ]; then
  python3 "$root/scripts/capacity_job_floor.py" "$work/job_times.txt" "${medians[@]}" "$work/times.txt" || status=1
fi

if command -v valgrind >/dev/null 2>&1; then
  echo "== capacity scene: instructions inline, $callgrind_frames frames under callgrind"
  # Two runs: the world frame's (with the jobs it runs) and the render's,
  # each counted alone, so the render's jobs are not taken for the frame's.
  valgrind --tool=callgrind --collect-atstart=no "--toggle-collect=world_frame_advance(world*, float)" \
    --callgrind-out-file="$work/callgrind_world.out" \
    "$game" --data "$data" --frames "$callgrind_frames" --workers 0 >/dev/null 2>"$work/callgrind.log"
  python3 "$root/scripts/capacity_profile.py" "$work/callgrind_world.out" "${medians[@]}" || status=1
  valgrind --tool=callgrind --collect-atstart=no "--toggle-collect=game_render(game*)" "--toggle-collect=nglPresent()" \
    --callgrind-out-file="$work/callgrind_render.out" \
    "$game" --data "$data" --frames "$callgrind_frames" --workers 0 >/dev/null 2>>"$work/callgrind.log"
  python3 "$root/scripts/capacity_profile.py" "$work/callgrind_render.out" || status=1
else
  echo "capacity scene: no valgrind, no instruction counts"
fi

echo "== capacity scene: worker counts paired inside one run (even world frames at A workers, odd at B), $pair_runs runs a pair"
# Separate runs of one count differ by up to 2x here (the other tenants
# share the cache and memory); inside one run the two halves see the same
# load, a frame apart. Each half's median frame and step times, and the
# ratio of the medians (A's over B's: above 1, B workers run the frame
# faster); the pair's figure is the median of its runs' ratios.
for run in $(seq 1 "$pair_runs"); do
  for pair in 0,1 0,3 1,3; do
    a=${pair%,*}
    b=${pair#*,}
    choose_cores
    "${pin[@]}" "$game" --data "$data" --frames "$frames" --alternate-workers "$pair" --frame-times 2>/dev/null \
      >"$work/pair_${a}_${b}_$run.txt" || true
    echo "workers $a against $b, run $run: cores $pinned"
    grep '^alternate workers ' "$work/pair_${a}_${b}_$run.txt" | sed 's/^/  /'
    # The run's summary is a plain run's: the worker count changes no state.
    if ! cmp -s <(grep '^state checksum:' "$work/pair_${a}_${b}_$run.txt") <(grep '^state checksum:' "$work/summary_0.txt"); then
      echo "  the alternating run's state checksum differs from the inline run's"
      status=1
    fi
    half_a=$(sed -n "s/^alternate workers $a: frame times: .* (median \([0-9.]*\);.*/\1/p" "$work/pair_${a}_${b}_$run.txt")
    half_b=$(sed -n "s/^alternate workers $b: frame times: .* (median \([0-9.]*\);.*/\1/p" "$work/pair_${a}_${b}_$run.txt")
    if [ -n "$half_a" ] && [ -n "$half_b" ]; then
      ratio=$(awk -v x="$half_a" -v y="$half_b" 'BEGIN { if (y > 0) printf "%.3f", x / y }')
      echo "  median frame $half_a ms at $a workers, $half_b ms at $b: $b workers run it ${ratio}x as fast as $a"
      [ -n "$ratio" ] && echo "$ratio" >>"$work/pair_ratios_${a}_${b}.txt"
      echo "$half_a" >>"$work/pair_halves_${a}_${b}_a.txt"
      echo "$half_b" >>"$work/pair_halves_${a}_${b}_b.txt"
      grep "^alternate workers $a: step times:" "$work/pair_${a}_${b}_$run.txt" >"$work/pair_steps_${a}_${b}_a_$run.txt" || true
      grep "^alternate workers $b: step times:" "$work/pair_${a}_${b}_$run.txt" >"$work/pair_steps_${a}_${b}_b_$run.txt" || true
    else
      echo "  no frame times"
    fi
  done
done
for pair in 0,1 0,3 1,3; do
  a=${pair%,*}
  b=${pair#*,}
  if [ -s "$work/pair_ratios_${a}_${b}.txt" ]; then
    echo "workers $b against $a (paired): the frame at $a workers over the frame at $b, the median of $(wc -l <"$work/pair_ratios_${a}_${b}.txt") runs: $(median_of <"$work/pair_ratios_${a}_${b}.txt")"
  fi
done
if [ -s "$work/pair_ratios_1_3.txt" ]; then
  echo "3 workers against 1 (paired): $(median_of <"$work/pair_ratios_1_3.txt")"
else
  echo "3 workers against 1 (paired): no figures"
fi
# The floors of step 3 again, at the inline and 3-worker halves of the 0,3
# pairs (each half's median over the runs): the two medians were taken a
# frame apart, so their ratio to the floor is not the host's noise.
# Then what separates the frame from its floor, step by step: each timed
# step's floor at 3 workers (its inline time at the share of its
# instructions left on the world thread) against its time at 3 workers,
# each the step's median over the 0,3 pairs' halves; and the most that 3
# workers can gain over 1 by the jobs' share of the frame.
if [ -s "$work/pair_halves_0_3_a.txt" ] && [ -s "$work/callgrind_world.out" ]; then
  paired_inline=$(median_of <"$work/pair_halves_0_3_a.txt")
  paired_three=$(median_of <"$work/pair_halves_0_3_b.txt")
  steps_a=$(ls "$work"/pair_steps_0_3_a_*.txt | paste -sd, -)
  steps_b=$(ls "$work"/pair_steps_0_3_b_*.txt | paste -sd, -)
  python3 "$root/scripts/capacity_profile.py" "$work/callgrind_world.out" "$paired_inline" "$paired_three" \
    --steps "$steps_a" "$steps_b" |
    sed -n -e 's/^floor at 3 workers:/floor at 3 workers against the paired halves of 0 and 3:/p' \
      -e '/^3 workers against 1: /p' -e '/^steps against their floors/,$p' || status=1
fi
exit $status
