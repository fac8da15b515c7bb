#!/usr/bin/env bash
# build.sh <build-dir> [extra cmake args...]: configure and build (every
# target, or those in RUVADE_BUILD_TARGETS). The cmake arguments are applied
# on every call, so a folder configured earlier takes them too.
set -euo pipefail
source "$(dirname "$0")/common.sh"
ruvade_cache_setup
dir="$1"; shift
cmake -S "$ruvade_root" -B "$dir" -G Ninja "$@" >/dev/null
jobs="${RUVADE_BUILD_JOBS:-$(nproc)}"
targets=()
[ -z "${RUVADE_BUILD_TARGETS:-}" ] || read -r -a targets <<<"$RUVADE_BUILD_TARGETS"
cmake --build "$dir" ${targets[@]:+--target "${targets[@]}"} -- -j"$jobs"
