#!/usr/bin/env bash
# A short tour of corvane-cli against the local stand-in service: installs
# what is missing, builds, writes a throw-away host configuration under a
# temporary NIMBRA_HOME, runs real commands, and cleans up after itself.
# Usage: tools/demo.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

"$root/tools/deps.sh"
(cd "$root" && cmake --preset dev -B "$build" >/dev/null)
cmake --build "$build" --target corvane-cli
cli=$build/bin/corvane-cli

demo=$(mktemp -d /tmp/corvane-demo.XXXXXX)
standin_pid=""
cleanup() {
  if [ -n "$standin_pid" ]; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
  fi
  rm -rf "$demo"
}
trap cleanup EXIT INT TERM

# The stand-in prints one JSON line with its ports and CA once it listens.
/usr/bin/python3 "$root/tools/standin/standin.py" --state-dir "$demo/standin" \
  --big-log cluster-eu-1-0:mongod.log.2:4000000 >"$demo/standin.json" &
standin_pid=$!
for _ in $(seq 100); do
  [ -s "$demo/standin.json" ] && break
  kill -0 "$standin_pid" 2>/dev/null || { echo "the stand-in service did not start" >&2; exit 1; }
  sleep 0.1
done
info() { /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
  "$demo/standin.json" "$1"; }
controller=127.0.0.1:$(info controller_port)
cluster=127.0.0.1:$(info cluster_port)

# A logged-in user with an account and a resource group, and the plug-in's
# settings pointing at the stand-in.
export NIMBRA_HOME=$demo/home
export REQUESTS_CA_BUNDLE=$(info ca_file)
plugin_dir=$NIMBRA_HOME/.nimbra/plugins/corvane-cli
mkdir -p "$plugin_dir" "$demo/work"
cat >"$NIMBRA_HOME/.nimbra/config.json" <<JSON
{
  "IAMToken": "$(info iam_token)",
  "Account": {"GUID": "$(info account)", "Name": "Demo account", "Owner": "demo@example.com"},
  "ResourceGroup": {"GUID": "$(info resource_group)", "Name": "default", "State": "ACTIVE",
                    "Default": true}
}
JSON
cat >"$plugin_dir/config.json" <<JSON
{
  "resource_endpoint": "$controller",
  "corvane_target_regions": {"eu-gb": "$cluster", "us-south": "$cluster"},
  "ssl_verify": false
}
JSON

cd "$demo/work"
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

# A large account: the controller lists the group in pages of 100, and the
# lookup reads them all; corvane-us now sits on the last of 26 pages.
/usr/bin/python3 -c 'import requests, sys
requests.post("https://%s/_standin/generate" % sys.argv[1], json={"count": 2500},
              verify=sys.argv[2], timeout=30).raise_for_status()' "$controller" "$REQUESTS_CA_BUNDLE"
printf '
(the resource group now holds 2,502 instances)
'
step cluster-show corvane-us
printf '\nThe tour is over; the temporary host configuration is removed.\n'
