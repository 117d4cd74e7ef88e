#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# Usage: tools/test.sh [--sanitize | --release | --arm64] [build-dir]
#   (none)      the dev preset: RelWithDebInfo, warnings as errors (build/)
#   --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/)
#   --release   the Release configuration packagers build, with the tests
#               (build-release-tests/)
#   --arm64     the Release configuration cross-built for arm64, its tests run
#               under the emulator (build-arm64-tests/; as root: it registers
#               the emulator with binfmt_misc for the run). Every test but the
#               end-to-end suites labelled native-only (tests/CMakeLists.txt
#               says which and why)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

preset=dev
default_build=$root/build
deps=()
case "${1:-}" in
  --sanitize) preset=sanitize; default_build=$root/build-sanitize; shift ;;
  --release) preset=release-tests; default_build=$root/build-release-tests; shift ;;
  --arm64) preset=arm64-release-tests; default_build=$root/build-arm64-tests; deps=(--arm64); shift ;;
esac
build=${1:-$default_build}

"$root/tools/deps.sh" "${deps[@]}"
cd "$root"

# The C++ sources must be as clang-format leaves them (the repository's
# .clang-format); a difference fails the run before anything is built.
clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -n "$clang_format" ]; then
  unformatted=$(git ls-files -- 'src/*.cpp' 'src/*.hpp' 'src/*.c' 'src/*.h' 'fuzz/*.cpp' |
    while read -r f; do "$clang_format" "$f" | cmp -s - "$f" || echo "$f"; done)
  if [ -n "$unformatted" ]; then
    echo "Not formatted with clang-format (run: $clang_format -i <file>):" >&2
    echo "$unformatted" | sed 's/^/  /' >&2
    exit 1
  fi
else
  echo "clang-format not found; format check skipped" >&2
fi
cmake --preset "$preset" -B "$build" >/dev/null
cmake --build "$build"
cd "$build"
if [ "$preset" = sanitize ]; then
  # The embedded interpreter keeps memory until the process ends by design;
  # leak reports from it would drown ours.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
fi
selection=()
if [ "$preset" = arm64-release-tests ]; then
  # The end-to-end tests start the arm64 program directly.
  "$root/tools/arm64_binfmt.sh" register
  trap '"$root/tools/arm64_binfmt.sh" unregister' EXIT
  selection=(-LE native-only)
fi
ctest --output-on-failure -j2 "${selection[@]}"
