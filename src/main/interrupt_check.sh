#!/bin/sh
# Ctrl-C in a run with no end of its own: the run stops at the end of its
# frame, shuts down, prints its summary and exits 130.
#   interrupt_check.sh <demo data writer> <game> <scratch folder>
set -u
demo="$1"; game="$2"; work="$3"
rm -rf "$work"
mkdir -p "$work"
"$demo" "$work/data" >/dev/null || { echo "the demo data writer failed"; exit 1; }
XDG_DATA_HOME="$work/user" "$game" --data "$work/data" --frames 2000000000 --workers 0 \
  >"$work/stdout" 2>"$work/stderr" &
pid=$!
# Let it run into its frames first: its log is begun once the command line
# is read, then a little longer.
tries=0
while [ "$tries" -lt 600 ] && [ ! -s "$work/data/ruvade.log" ]; do
  sleep 0.1
  tries=$((tries + 1))
done
sleep 2
kill -INT "$pid"
# A run that goes on past the signal is stopped after a minute.
(
  waited=0
  while [ "$waited" -lt 600 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$pid" 2>/dev/null
) >/dev/null 2>&1 &
wait "$pid"
code=$?
fail() {
  echo "$1 (exit code $code)"
  tail -n 5 "$work/stdout" "$work/stderr"
  exit 1
}
[ "$code" -eq 130 ] || fail "an interrupted run does not exit 130"
grep -q "^ruvade: interrupted (Ctrl-C): the run ended at the end of its frame$" "$work/stdout" ||
  fail "an interrupted run does not say so"
grep -Eq "^world frames [0-9]+, frames ticked [1-9][0-9]*, .*, exit code 130$" "$work/stdout" ||
  fail "an interrupted run prints no summary"
exit 0
