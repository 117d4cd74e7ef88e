#!/usr/bin/env bash
# Benchmarks corvane-cli against the floors it cannot beat, each pair in the
# same run, and prints a table of ratios:
#   SendMetadata      against /bin/true
#   user-list         against python3 running the same imports and requests
#   log-get of 1 GiB  against python3 running a bare requests download loop
# The command and the download run against the local stand-in service.
# Usage: bench/run.sh [build-dir]      (default build-bench)
# BENCH_ROUNDS sets how many interleaved rounds each benchmark gets (default 5);
# BENCH_ONLY="metadata command download" picks some of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}

# GCC 12 reports a false -Wrestrict inside std::string at -O3, so the release
# build uses -O2, as distributions do.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build" --parallel 2 --target corvane-cli corvane_bridge corvane_curl >/dev/null
exec /usr/bin/python3 "$root/bench/run.py" "$build/bin"
