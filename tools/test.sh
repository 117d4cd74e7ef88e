#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# Usage: tools/test.sh [--sanitize] [build-dir]
#   --sanitize  builds with AddressSanitizer and UndefinedBehaviorSanitizer
#               (default build dir build-sanitize)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sanitize=OFF
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=ON
  shift
fi
default_build=$root/build
[ "$sanitize" = ON ] && default_build=$root/build-sanitize
build=${1:-$default_build}

"$root/tools/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=$sanitize >/dev/null
cmake --build "$build"
cd "$build"
if [ "$sanitize" = ON ]; then
  # The embedded interpreter keeps memory until the process ends by design;
  # leak reports from it would drown ours.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
fi
ctest --output-on-failure -j2
