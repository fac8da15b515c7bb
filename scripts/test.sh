#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (with the headless run
# of the game on the demo data among the tests, and every benchmark's source
# compiled), then the sanitizer build (leak detection on), then every fuzz
# target's seeds and saved fault inputs replayed in the sanitizer build. Each
# phase prints its wall time and the compiler cache's hits; the last line
# counts the test cases. The coverage-guided fuzz runs are scripts/fuzz.sh,
# the benchmarks scripts/bench.sh.
#   RUVADE_SKIP_SANITIZE=1 leaves out the sanitizer build (and the replays),
#   RUVADE_SKIP_FUZZ=1 the replays alone.
set -euo pipefail
source "$(dirname "$0")/common.sh"
root="$ruvade_root"
jobs="${RUVADE_TEST_JOBS:-$(nproc)}"
build="${RUVADE_BUILD_DIR:-$root/build}"
asan="${RUVADE_ASAN_BUILD_DIR:-$root/build-asan}"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
ruvade_phase_log="$logs/phases.txt"
status=0

ruvade_phase_start
"$root/scripts/setup.sh"
ruvade_cache_setup
ruvade_phase_end "set-up"

# run_ctest <run> <build-dir> [ctest args...]: the run's console log and a
# copy of CTest's full log (every test's output) go to $logs/<run>.*.
run_ctest() {
  local run="$1" dir="$2"; shift 2
  ruvade_phase_start
  (cd "$dir" && ctest --output-on-failure -j"$jobs" "$@") 2>&1 | tee "$logs/$run.log" || status=1
  cp "$dir/Testing/Temporary/LastTest.log" "$logs/$run.full" 2>/dev/null || true
  ruvade_phase_end "tests ($run)"
}

build_tree() {  # build_tree <name> <build-dir> [cmake args...]
  local name="$1"; shift
  ruvade_phase_start
  "$root/scripts/build.sh" "$@" || { ruvade_phase_end "build ($name)"; return 1; }
  ruvade_phase_end "build ($name)"
}

# The test programs' own files compile at -O0 in both builds (about half
# their compile time), and without debug information in the sanitizer build
# (a report still names their functions; the engine's frames keep file and
# line); the engine keeps its build's level, so what is tested is the engine
# as built. Both builds treat a warning as an error.
build_tree normal "$build" -DRUVADE_WERROR=ON -DRUVADE_BENCH=OFF -DRUVADE_BENCH_CHECK=ON -DRUVADE_DEBUG_INFO=-g1 -DRUVADE_TEST_OPTIMIZE=-O0
run_ctest normal "$build" --timeout 300
fuzz_status="skipped"
if [ "${RUVADE_SKIP_SANITIZE:-0}" != "1" ]; then
  build_tree sanitizer "$asan" -DRUVADE_WERROR=ON -DRUVADE_SANITIZE=ON -DRUVADE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DRUVADE_DEBUG_INFO=-g1 \
    -DRUVADE_TEST_OPTIMIZE=-O0 -DRUVADE_TEST_DEBUG_INFO=-g0
  # Shut-down frees what start-up made: a leak fails the test that made it.
  # The few objects that live as long as the process, on purpose, are listed
  # with their reasons in the suppression file.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
  run_ctest sanitizer "$asan" --timeout 600 -E '^fuzz_replay_'
  if [ "${RUVADE_SKIP_FUZZ:-0}" != "1" ]; then
    # Every fuzz target on its committed seeds and saved fault inputs, under
    # the same sanitizers.
    run_ctest fuzz_replay "$asan" --timeout 300 -R '^fuzz_replay_'
    if grep -q 'The following tests FAILED' "$logs/fuzz_replay.log"; then fuzz_status="FAILED"; else fuzz_status="clean"; fi
  fi
fi

# The closing counts are of test cases: a GoogleTest share counts the cases
# it ran (one that fails after them, a leak found at exit or a crash, counts
# one more failure); every other CTest entry counts as one. Tests that skip
# themselves in the sanitizer build (the heaps hand every block to the
# system allocator there) count as skipped.
count_cases() {  # count_cases <CTest's full log>: "passed failed skipped"
  awk '
    function close_entry() {
      if (!inside) return
      if (ran != "") {
        f = ran - pass - skip
        if (verdict != "Passed" && f == 0) f = 1
        passed += pass; skipped += skip; failed += f
      } else if (verdict == "Passed") passed++
      else if (verdict == "Skipped") skipped++
      else failed++
      inside = 0
    }
    /^[0-9]+\/[0-9]+ Testing: / { close_entry(); inside = 1; ran = ""; pass = 0; skip = 0; verdict = ""; next }
    inside && /^\[==========\] [0-9]+ tests? from .* ran/ { ran = $2 }
    inside && /^\[  PASSED  \] [0-9]+ tests?\./ { pass = $4 }
    inside && /^\[  SKIPPED \] [0-9]+ tests?[,.]/ { skip = $4 }
    inside && /^Test Passed\.|^Test Pass Reason:/ { verdict = "Passed" }
    inside && verdict == "Passed" && /^Skip (regular expression|return code)/ { verdict = "Skipped" }
    inside && /^Test Failed/ { verdict = "Failed" }
    END { close_entry(); printf "%d %d %d\n", passed, failed, skipped }' "$1"
}
passed=0; failed=0; skipped=0
for log in "$logs"/*.log; do
  run=$(basename "$log" .log)
  if ! grep -qE '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log"; then status=1; continue; fi
  read -r p f s < <(count_cases "$logs/$run.full")
  passed=$((passed + p)); failed=$((failed + f)); skipped=$((skipped + s))
done
[ "$failed" -eq 0 ] || status=1
# The failing tests again at the very end, where a short excerpt of the log
# still shows them: for the first few, the lines of their output that say
# why (a failed expectation, a thread checker's report, a watchdog, the case
# a share was running when it died), taken from the run's full test log.
why_failed() {  # why_failed <full log> <test-name>
  [ -f "$1" ] || return 0
  awk -v name="$2" '
    $0 ~ ("Testing: " name "$") { inside = 1; next }
    inside && /^<end of output>/ { exit }
    inside' "$1" |
    awk '
      /thread error detector|For lists of detected|--error-exitcode/ { next }
      /^\[ RUN      \] / { running = substr($0, 14); next }
      /^\[       OK \] |^\[  FAILED  \] |^\[  SKIPPED \] / { if (substr($0, 14) ~ ("^" running)) running = "" }
      /Conflicting|Lock|lock order|Thread [0-9]+:$/ { frames = 8; print; next }
      frames > 0 && /^==[0-9]+==    (at|by) / { frames--; print; next }
      /Failure|FAILED|Expected|Which is|Value of|Actual|ERROR SUMMARY: [1-9]|did not finish|Timeout|Killed|Sanitizer|runtime error|^replay: the target failed on/ { print }
      END { if (running != "") print "died in the case " running }' |
    head -n 16 | sed 's/^/    /' || true
}
for log in "$logs"/*.log; do
  if grep -q 'The following tests FAILED' "$log"; then
    run=$(basename "$log" .log)
    echo "failed in the $run run:"
    shown=0
    while read -r failed_line; do
      echo "$failed_line"
      name=$(sed -E 's/^[[:space:]]*[0-9]+ - ([^ ]+).*/\1/' <<<"$failed_line")
      if [ "$shown" -lt 3 ]; then why_failed "$logs/$run.full" "$name"; shown=$((shown + 1)); fi
    done < <(sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^[[:space:]]*[0-9]+ - ' || true)
  fi
done
echo "phases:"
sed 's/^/  /' "$ruvade_phase_log"
echo "fuzz replay: $fuzz_status"
echo "tests: $passed passed, $failed failed, $skipped skipped"
exit $status
