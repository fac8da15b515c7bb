#!/usr/bin/env bash
# setup.sh [fuzz]: installs what the build needs on Debian (i386 multiarch),
# only what is missing; with "fuzz" also clang and its runtimes for the
# coverage-guided fuzz build (scripts/fuzz.sh). Packages come without their
# recommended extras, so what is installed does not depend on a machine's apt
# settings (valgrind's recommended debug symbols, for one, change the frames
# the thread checker names: the i386 C library's are named below).
set -euo pipefail
need=(g++-multilib cmake ninja-build ccache liblzo2-dev:i386 libgtest-dev:i386 libbenchmark-dev:i386 googletest
      libmimalloc-dev:i386 libtbb-dev:i386)
need+=(liblua5.4-dev:i386)  # the script machine benchmark's reference interpreter (bench/ only)
need+=(libbullet-dev:i386)  # the collision tree benchmark's and reference test's btDbvt (bench/ and tests only)
need+=(pkgconf)  # pkg-config, through which the build finds that i386 Bullet (without it the reference tests skip)
need+=(valgrind)  # the thread checker (DRD) runs of the job batches and the threaded hero course (tests only)
need+=(libc6-dbg:i386)  # the memory checker (memcheck) cannot start on an i386 program without them (tests only)
need+=(python3)  # the generated tables' tests run each gen_*.py (tests only)
if [ "${1:-}" = "fuzz" ]; then
  need+=(clang-14 libclang-rt-14-dev)  # the fuzz build: libFuzzer and the i386 sanitizer runtimes
fi
missing=()
for p in "${need[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
echo "setup: installing ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
