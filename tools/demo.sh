#!/usr/bin/env bash
# A short tour of corvane-cli against the local stand-in service: installs
# what is missing, builds, writes a throw-away host configuration under a
# temporary NIMBRA_HOME, runs real commands, and cleans up after itself.
# Usage: tools/demo.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Taken from where the script is called; the tour runs in another folder.
build=$(realpath -m "${1:-$root/build}")

"$root/tools/deps.sh"
(cd "$root" && cmake --preset dev -B "$build" >/dev/null)
cmake --build "$build" --target corvane-cli
cli=$build/bin/corvane-cli

demo=$(mktemp -d /tmp/corvane-demo.XXXXXX)
standin_pid=""
cleanup() {
  if [ -n "$standin_pid" ]; then
    kill "$standin_pid" 2>/dev/null || true
    # Not this shell's child: wait until it is gone before its files go.
    for _ in $(seq 50); do kill -0 "$standin_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$demo"
}
trap cleanup EXIT INT TERM

# The stand-in in the background, and a logged-in user with an account and a
# resource group whose plug-in settings point at it, under a temporary
# NIMBRA_HOME; sets standin_pid, NIMBRA_HOME, REQUESTS_CA_BUNDLE and work.
client=$root/tools/standin/standin_client.py
assignments=$(/usr/bin/python3 "$client" start "$demo" \
  --big-log cluster-eu-1-0:mongod.log.2:4000000)
eval "$assignments"
export NIMBRA_HOME REQUESTS_CA_BUNDLE

cd "$work"
step() {
  printf '\n\033[1m$ corvane-cli %s\033[0m\n' "$*"
  "$cli" "$@" || echo "(exit status $?)"
}
step SendMetadata
echo
step cluster-show corvane-eu
step user-create corvane-eu admin.carol Secret-123 sales
step user-list corvane-eu
step user-show corvane-eu admin.carol
step database-create corvane-eu books novels
step database-list corvane-eu
step log-list corvane-eu cluster-eu-1-0
step log-get corvane-eu cluster-eu-1-0 mongod.log.2
step user-delete corvane-eu admin.carol
step database-delete corvane-eu books
step user-show corvane-eu admin.nobody

# A login that expired a minute ago: the command renews it first through the
# stand-in's token service, saves the new tokens and goes on; the trace shows
# the three requests (token service, the group's one page at the resource
# controller, the cluster endpoint) with every credential hidden. It runs
# while the group is small, so that the trace fits a screen.
/usr/bin/python3 "$client" login "$demo" -60
printf '\n(the stored login expired a minute ago; the command runs traced)\n'
NIMBRA_TRACE=true step user-list corvane-eu

# A large account: the controller lists the group in pages of 100, and the
# lookup reads them all; corvane-us now sits on the last of 26 pages.
/usr/bin/python3 "$client" generate "$demo" 2500
printf '
(the resource group now holds 2,502 instances)
'
step cluster-show corvane-us
printf '\nThe tour is over; the temporary host configuration is removed.\n'
