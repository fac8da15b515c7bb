# Sourced by the other scripts: the compiler cache's settings, and the one
# line each phase of a run prints with its wall time and the cache's hits.
# shellcheck shell=bash

ruvade_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The cache lives in the user's cache folder, outside the clone, so a fresh
# clone (in any folder) finds what an earlier one compiled: paths under the
# source root are hashed relative to it, and the build folder's own path is
# left out of the hash.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
export CCACHE_BASEDIR="$ruvade_root"
export CCACHE_NOHASHDIR=1
# The test programs precompile their common headers: the cache hits on a
# file compiled with the precompiled header only when it takes the header's
# own defines and times as they are.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

# Room for the normal, the sanitizer and the fuzz build together; a cache
# set larger already is left as it is.
ruvade_cache_setup() {
  command -v ccache >/dev/null 2>&1 || return 0
  mkdir -p "$CCACHE_DIR"
  local want_gb="${RUVADE_CCACHE_GB:-20}" now
  now=$(ccache -k max_size 2>/dev/null || echo 0)
  local unit="${now: -1}" number="${now%[KMGT]}"
  number="${number%%.*}"
  case "$unit" in
    T) now=$(( ${number:-0} * 1000 )) ;;
    G) now=${number:-0} ;;
    *) now=0 ;;
  esac
  if [ "${now:-0}" -lt "$want_gb" ]; then ccache -M "${want_gb}G" >/dev/null; fi
}

# The cache's hits and calls so far (two numbers), read from its counters.
ruvade_cache_counts() {
  if ! command -v ccache >/dev/null 2>&1; then echo "0 0"; return; fi
  ccache --print-stats 2>/dev/null | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { printf "%d %d\n", hits, hits + misses }'
}

ruvade_phase_start() {
  ruvade_phase_t0=$(date +%s.%N)
  ruvade_phase_cache0=$(ruvade_cache_counts)
}

# ruvade_phase_end <name>: "phase <name>: <s> s, compiler cache <hits>/<calls> hits (<%>)".
ruvade_phase_end() {
  local t1 cache1
  t1=$(date +%s.%N)
  cache1=$(ruvade_cache_counts)
  # shellcheck disable=SC2086
  set -- "$1" $ruvade_phase_cache0 $cache1
  awk -v name="$1" -v t0="$ruvade_phase_t0" -v t1="$t1" -v h0="$2" -v c0="$3" -v h1="$4" -v c1="$5" 'BEGIN {
    hits = h1 - h0; calls = c1 - c0
    if (calls > 0) cache = sprintf("compiler cache %d/%d hits (%.1f%%)", hits, calls, 100 * hits / calls)
    else cache = "compiler cache not used"
    printf "phase %s: %.0f s, %s\n", name, t1 - t0, cache
  }' | tee -a "${ruvade_phase_log:-/dev/null}"
}
