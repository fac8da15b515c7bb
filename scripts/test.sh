#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (with the headless run
# of the game on the demo data among the tests), then the sanitizer build
# (leak detection on), then every fuzz target briefly (scripts/fuzz.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
jobs=$(nproc)
build="${RUVADE_BUILD_DIR:-$root/build}"
asan="${RUVADE_ASAN_BUILD_DIR:-$root/build-asan}"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
status=0

run_ctest() {  # run_ctest <build-dir> <log> [ctest args...]
  local dir="$1" log="$2"; shift 2
  (cd "$dir" && ctest --output-on-failure -j"$jobs" "$@") 2>&1 | tee "$log" || status=1
}

"$root/scripts/build.sh" "$build"
run_ctest "$build" "$logs/normal.log" --timeout 300
if [ "${RUVADE_SKIP_SANITIZE:-0}" != "1" ]; then
  "$root/scripts/build.sh" "$asan" -DRUVADE_SANITIZE=ON -DRUVADE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  # Shut-down frees what start-up made: a leak fails the test that made it.
  # The few objects that live as long as the process, on purpose, are listed
  # with their reasons in the suppression file.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
    run_ctest "$asan" "$logs/asan.log" --timeout 600
fi
# Each fuzz target for a short while, all at once, so that a parser which a
# change broke is caught here; longer runs: scripts/fuzz.sh <seconds>.
fuzz_status="skipped"
if [ "${RUVADE_SKIP_FUZZ:-0}" != "1" ]; then
  if "$root/scripts/fuzz.sh" "${RUVADE_FUZZ_SECONDS:-20}"; then fuzz_status="clean"; else fuzz_status="FAILED"; status=1; fi
fi

# One closing line over both runs. Tests that skip themselves in the
# sanitizer build (the heaps hand every block to the system allocator there)
# count as skipped.
passed=0; failed=0; skipped=0
for log in "$logs"/*.log; do
  line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  if [ -z "$line" ]; then status=1; continue; fi
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  s=$(grep -cE '\(Skipped\)$' "$log" || true)
  failed=$((failed + f)); skipped=$((skipped + s)); passed=$((passed + t - f - s))
done
[ "$failed" -eq 0 ] || status=1
# The failing tests again at the very end, where a short excerpt of the log
# still shows them: for the first few, the lines of their output that say
# why (a failed expectation, a thread checker's report, a watchdog), taken
# from the run's full test log.
why_failed() {  # why_failed <build-dir> <test-name>
  local full="$1/Testing/Temporary/LastTest.log"
  [ -f "$full" ] || return 0
  awk -v name="$2" '
    $0 ~ ("Testing: " name "$") { inside = 1; next }
    inside && /^<end of output>/ { exit }
    inside' "$full" |
    awk '
      /thread error detector|For lists of detected|--error-exitcode/ { next }
      /Conflicting|Lock|lock order|Thread [0-9]+:$/ { frames = 8; print; next }
      frames > 0 && /^==[0-9]+==    (at|by) / { frames--; print; next }
      /Failure|FAILED|Expected|Which is|Value of|Actual|ERROR SUMMARY: [1-9]|did not finish|Timeout|Killed|Sanitizer|runtime error/ { print }' |
    head -n 16 | sed 's/^/    /' || true
}
for log in "$logs"/*.log; do
  if grep -q 'The following tests FAILED' "$log"; then
    run=$(basename "$log" .log)
    dir="$build"; [ "$run" = "asan" ] && dir="$asan"
    echo "failed in the $run run:"
    shown=0
    while read -r failed_line; do
      echo "$failed_line"
      name=$(sed -E 's/^[[:space:]]*[0-9]+ - ([^ ]+).*/\1/' <<<"$failed_line")
      if [ "$shown" -lt 3 ]; then why_failed "$dir" "$name"; shown=$((shown + 1)); fi
    done < <(sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^[[:space:]]*[0-9]+ - ' || true)
  fi
done
echo "fuzz targets: $fuzz_status"
echo "tests: $passed passed, $failed failed, $skipped skipped"
exit $status
