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
rounds=${BENCH_ROUNDS:-5}
only=" ${BENCH_ONLY:-metadata command download} "
python=/usr/bin/python3
big=$((1 << 30))
quarter=$((1 << 28))

# GCC 12 reports a false -Wrestrict inside std::string at -O3, so the release
# build uses -O2, as distributions do.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build" --parallel 2 --target corvane-cli corvane_bridge corvane_curl >/dev/null
cli=$build/bin/corvane-cli

tmp=$(mktemp -d /tmp/corvane-bench.XXXXXX)
standin_pid=""
cleanup() {
  if [ -n "$standin_pid" ]; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

# The logs are generated while they are served, so the stand-in stays small.
"$python" "$root/tools/standin/standin.py" --state-dir "$tmp/standin" \
  --big-log "cluster-eu-1-0:big.log:$big" --big-log "cluster-eu-1-0:quarter.log:$quarter" \
  >"$tmp/standin.json" &
standin_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/standin.json" ] && break
  kill -0 "$standin_pid" 2>/dev/null || { echo "the stand-in service did not start" >&2; exit 1; }
  sleep 0.1
done
info() { "$python" -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
  "$tmp/standin.json" "$1"; }
controller=127.0.0.1:$(info controller_port)
cluster=127.0.0.1:$(info cluster_port)
ca_file=$(info ca_file)
read -r token_type token <<<"$(info iam_token)"
account=$(info account)
group=$(info resource_group)

# A throw-away host configuration: a logged-in user and the plug-in's settings
# pointing at the stand-in.
export NIMBRA_HOME=$tmp/home
export REQUESTS_CA_BUNDLE=$ca_file
export LANG=C.UTF-8
plugin_dir=$NIMBRA_HOME/.nimbra/plugins/corvane-cli
mkdir -p "$plugin_dir" "$tmp/work" "$tmp/results"
cat >"$NIMBRA_HOME/.nimbra/config.json" <<JSON
{
  "IAMToken": "$token_type $token",
  "Account": {"GUID": "$account", "Name": "Bench account", "Owner": "bench@example.com"},
  "ResourceGroup": {"GUID": "$group", "Name": "default", "State": "ACTIVE", "Default": true}
}
JSON
cat >"$plugin_dir/config.json" <<JSON
{
  "resource_endpoint": "$controller",
  "corvane_target_regions": {"eu-gb": "$cluster", "us-south": "$cluster"},
  "ssl_verify": false
}
JSON

floor_command=("$python" "$root/bench/floor_command.py" "$controller" "$cluster" "$token_type"
               "$token" "$group" "$account" "$ca_file" corvane-eu)
log_url() { echo "https://$cluster/api/v1/$account/instances/cluster-eu-1-0/logs/$1"; }

# Everything below runs in the download directory, emptied before each run.
cd "$tmp/work"
clean_work="find $tmp/work -mindepth 1 -delete"

# A benchmark that does not do its work would measure nothing.
check() {
  local what=$1
  shift
  "$@" >"$tmp/check.out" 2>&1 || { echo "$what failed:" >&2; cat "$tmp/check.out" >&2; exit 1; }
}
check "corvane-cli user-list" "$cli" user-list corvane-eu
grep -qx OK "$tmp/check.out" || { echo "user-list did not succeed:" >&2; cat "$tmp/check.out" >&2; exit 1; }
check "the command floor" "${floor_command[@]}"
check "corvane-cli log-get" "$cli" log-get corvane-eu cluster-eu-1-0 quarter.log
[ "$(stat -c %s quarter.log)" = "$quarter" ] || { echo "log-get saved a wrong size" >&2; exit 1; }
$clean_work

quote() { printf "'%s' " "$@"; }
# hyperfine runs one command's runs together; rounds with alternating order
# spread the machine's changing load over both sides.
bench() {
  local name=$1 round=$2
  shift 2
  [[ "$only" == *" ${name%256} "* ]] || return 0
  local pairs=("$@") order=()
  if ((round % 2)); then order=("${pairs[@]}"); else
    for ((i = ${#pairs[@]} - 2; i >= 0; i -= 2)); do order+=("${pairs[i]}" "${pairs[i + 1]}"); done
  fi
  local args=()
  for ((i = 0; i < ${#order[@]}; i += 2)); do args+=(-n "${order[i]}" "${order[i + 1]}"); done
  hyperfine -N --style none --export-json "$tmp/results/$name-$round.json" "${opts[@]}" \
    "${args[@]}" >/dev/null 2>"$tmp/hyperfine.err" || { cat "$tmp/hyperfine.err" >&2; exit 1; }
}

# Peak RSS comes from /usr/bin/time around the timed download runs.
rss() { quote /usr/bin/time -a -o "$tmp/results/rss-$1.txt" -f %M; }

cut -d' ' -f1-3 /proc/loadavg >"$tmp/results/load-before.txt"
for ((r = 1; r <= rounds; r++)); do
  echo "round $r of $rounds" >&2
  opts=(--warmup 10 --runs 60)
  bench metadata "$r" /bin/true /bin/true corvane-cli "$(quote "$cli" SendMetadata)"
  opts=(--warmup 2 --runs 8)
  bench command "$r" python3 "$(quote "${floor_command[@]}")" \
    corvane-cli "$(quote "$cli" user-list corvane-eu)"
  opts=(--runs 1 --prepare "$clean_work")
  bench download "$r" \
    python3 "$(rss python3-1g)$(quote "$python" "$root/bench/floor_download.py" "$(log_url big.log)" "$token" big.log)" \
    corvane-cli "$(rss corvane-cli-1g)$(quote "$cli" log-get corvane-eu cluster-eu-1-0 big.log)" \
    curl "$(quote curl -sS -k -o /dev/null -H "x-auth-token: $token" "$(log_url big.log)")"
  bench download256 "$r" \
    python3 "$(rss python3-256m)$(quote "$python" "$root/bench/floor_download.py" "$(log_url quarter.log)" "$token" quarter.log)" \
    corvane-cli "$(rss corvane-cli-256m)$(quote "$cli" log-get corvane-eu cluster-eu-1-0 quarter.log)"
done
$clean_work
cut -d' ' -f1-3 /proc/loadavg >"$tmp/results/load-after.txt"
"$python" "$root/bench/table.py" "$tmp/results"
