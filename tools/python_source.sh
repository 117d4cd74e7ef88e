#!/usr/bin/env bash
# Fetches Debian's source of the installed python3.11 into .deps/ (never
# committed): the program compiles the interpreter's C modules that Debian
# ships as shared objects (_ssl, _hashlib, ...) from it, and they must match
# the static libpython3.11.a they are linked with, patch for patch.
#
# When the archive no longer serves the source of the installed version (the
# mirrors keep only the newest builds), the python3.11 packages are moved to
# the newest version whose source it does serve, all together, so that the
# static library, Debian's python3 that compiles the frozen modules and the
# module sources are one version again.
#
# Usage: tools/python_source.sh   (idempotent; prints nothing when done before)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$root/.deps
source_package=python3.11

# The build machine's own architecture: arm64 twins of the packages may be
# installed beside them for a cross build (tools/deps.sh --arm64).
native=$(dpkg --print-architecture)

installed_version() {
  dpkg-query -W -f='${Version}' "libpython3.11-dev:$native" 2>/dev/null
}

version=$(installed_version)
[ -n "$version" ] || { echo "libpython3.11-dev is not installed" >&2; exit 1; }
target=$deps/$source_package-$version
[ -f "$target/.complete" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# A private apt state with deb-src lines of the system's own suites: the
# machine's apt configuration is not touched.
apt_dir=$deps/apt
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
: >"$apt_dir/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$f" >>"$apt_dir/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # deb822: every stanza of Debian's archive, as a source stanza.
  awk -v RS= '/debian/ { gsub(/Types: deb\n/, "Types: deb-src\n"); print; print "" }' "$f" \
    >"$apt_dir/$(basename "$f")"
done
apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir"
             -o "Dir::State=$apt_dir/state" -o "Dir::Cache=$apt_dir/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
apt-get -qq "${apt_options[@]}" update

fetch() {  # fetch <version> <into>
  local work
  work=$(mktemp -d "$deps/fetch.XXXXXX")
  if (cd "$work" && apt-get -qq "${apt_options[@]}" source --download-only \
        "$source_package=$1" >/dev/null 2>&1); then
    dpkg-source -x --no-check "$work"/"$source_package"_*.dsc "$work/tree" >/dev/null
    rm -rf "$2"
    mv "$work/tree" "$2"
    touch "$2/.complete"
    rm -rf "$work"
    return 0
  fi
  rm -rf "$work"
  return 1
}

if ! fetch "$version" "$target"; then
  served=$(apt-cache "${apt_options[@]}" showsrc "$source_package" |
    sed -n 's/^Version: //p' | sort -V -r)
  moved=""
  for candidate in $served; do
    dpkg --compare-versions "$candidate" gt "$version" || continue
    if fetch "$candidate" "$deps/$source_package-$candidate"; then moved=$candidate; break; fi
  done
  [ -n "$moved" ] || { echo "No source of $source_package $version or newer can be fetched" >&2; exit 1; }
  # Every architecture's packages move together: apt refuses twins of
  # different versions.
  installed=$(dpkg-query -W -f='${binary:Package} ${source:Package} ${Status}\n' |
    awk -v s="$source_package" '$2 == s && $NF == "installed" { print $1 }')
  echo "Moving the $source_package packages from $version to $moved, whose source is served"
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck disable=SC2046
  $SUDO apt-get install -y -qq --no-install-recommends --allow-downgrades \
    $(for p in $installed; do echo "$p=$moved"; done) >/dev/null
fi
