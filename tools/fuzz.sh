#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one.
# Usage: tools/fuzz.sh [seconds-per-target] [target...]
# Crashes are written to build-fuzz/artifacts/<target>/; the seed corpora live
# in fuzz/corpus/<name>/ and grow with what the runs find (kept in build-fuzz).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seconds=${1:-300}
shift || true

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_FUZZ=ON >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
status=0
for t in "${targets[@]}"; do
  name=${t%_fuzz}
  corpus=$build/corpus/$name
  mkdir -p "$corpus" "$build/artifacts/$name"
  [ -d "$root/fuzz/corpus/$name" ] && cp -n "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  echo "== $t ($seconds s)"
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
       -artifact_prefix="$build/artifacts/$name/" "$corpus" 2>"$build/$t.log"; then
    echo "   FAILED: see $build/$t.log and $build/artifacts/$name/"
    status=1
  else
    tail -n 1 "$build/$t.log" | sed 's/^/   /'
  fi
done
exit $status
