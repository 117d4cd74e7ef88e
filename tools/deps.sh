#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Usage: tools/deps.sh [--runtime | --arm64]
#   --runtime  only what building and running the program needs (no tests)
#   --arm64    also what the arm64 cross build and its tests under emulation
#              need (the arm64 twins of the libraries, the cross compilers,
#              the static emulator)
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
mode=${1:-}
if [ "$mode" != "--runtime" ]; then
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

[ "$mode" = "--arm64" ] || exit 0
# The arm64 twins. A library installed for two architectures must be one
# version on both: apt moves the amd64 twin along (libc6, libssl3, zlib1g) in
# the same transaction, and the python3.11 family is held at the version
# installed above, whose source the C modules are compiled from.
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $SUDO dpkg --add-architecture arm64
  $SUDO apt-get update -qq
fi
python_version=$(dpkg-query -W -f='${Version}' "libpython3.11-dev:$(dpkg --print-architecture)")
arm64=(
  crossbuild-essential-arm64 qemu-user-static
  "libpython3.11-dev:arm64=$python_version" "libpython3.11:arm64=$python_version"
  "libpython3.11-stdlib:arm64=$python_version" "libpython3.11-minimal:arm64=$python_version"
  libssl-dev:arm64 zlib1g-dev:arm64 libicu-dev:arm64 libbluetooth-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64
)
missing=()
for p in "${arm64[@]}"; do
  name=${p%%=*}
  want=""
  [ "$name" != "$p" ] && want=" ${p#*=}"
  status=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null || true)
  case "$status" in
    "install ok installed$want"*) ;;
    *) missing+=("$p") ;;
  esac
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing for arm64: ${missing[*]}"
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
