#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Usage: tools/deps.sh [--runtime]
#   --runtime  only what building and running the program needs (no tests)
# Idempotent: prints nothing and touches nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config           # build
  libpython3.11-dev python3-requests         # the carried interpreter and its HTTP package
  python3-charset-normalizer python3-idna    #   (what requests uses, carried frozen)
  libssl-dev                                 # OpenSSL, linked statically
  dpkg-dev libbluetooth-dev                  # the interpreter's C modules, from Debian's source
  nlohmann-json3-dev                         # JSON parsing
  zlib1g-dev libicu-dev                      # catalogue decompression, Unicode facts
)
if [ "${1:-}" != "--runtime" ]; then
  packages+=(
    libgtest-dev libgmock-dev python3-pytest # tests
    openssl                                  # throw-away CA for the local stand-in service
    binutils                                 # readelf, for the install tests
    clang-format                             # the format check of tools/test.sh
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Debian's source of the installed python3.11, for the C modules the program
# compiles in (into .deps/, never committed).
"$(dirname "$0")/python_source.sh"
