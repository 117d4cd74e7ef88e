#!/usr/bin/env bash
# Benchmarks corvane-cli against the floors it cannot beat, each pair in the
# same run, and prints a table of ratios:
#   SendMetadata      against /bin/true
#   user-list         against python3 running the same imports and requests,
#                     and against the interpreter's bare start-up
#                     (python3 -I -S -c pass)
#   user-list         in a group of 10,000 instances (100 pages) against the
#                     same command in a group of 2
#   user-list         in a root holding only the C library (chroot; as root)
#                     against the same command on the machine
#   log-get of 1 GiB  against curl from the same server, and against python3
#                     running a bare requests download loop
# The command and the download run against the local stand-in service.
# Usage: bench/run.sh [build-dir]      (default build-bench)
# BENCH_ROUNDS sets how many interleaved rounds each benchmark gets (default 5);
# BENCH_ONLY="metadata command pages bareroot download" picks some of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}

"$root/tools/deps.sh"
# The benchmark's own tools.
missing=()
for tool in hyperfine:hyperfine /usr/bin/time:time curl:curl; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool##*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

(cd "$root" && cmake --preset release -B "$build" >/dev/null)
cmake --build "$build" --parallel 2 --target corvane-cli >/dev/null
exec /usr/bin/python3 "$root/bench/run.py" "$build/bin"
