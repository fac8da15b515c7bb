#!/usr/bin/env bash
# build.sh <build-dir> [extra cmake args...]: configure (once) and build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
fi
jobs=$(nproc)
cmake --build "$dir" -- -j"$jobs"
