#!/usr/bin/env bash
# Bridge throughput and latency.
#  1. 100,000 mixed request lines (vault/seal, vault/pass_store, an unknown method, bad JSON)
#     piped through `velmarune-vault mcp` to /dev/null, timed with hyperfine beside
#     `jq -cR 'fromjson? // "err"'` over the same file (a JSON processor that runs no vault).
#  2. Round trip: one request written, its reply read, repeated, over one bridge process
#     (bench/bridge_round_trip.cc).
# Usage: bench/bridge.sh [ROUND_TRIPS]   (builds the release program first)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --bench
cmake --preset release >/dev/null
cmake --build --preset release --target velmarune-vault >/dev/null
program=build/release/apps/velmarune_vault/velmarune-vault
work=build/bench
mkdir -p "$work"

requests="$work/bridge_requests.jsonl"
if [[ ! -s "$requests" ]]; then
  for ((i = 0; i < 25000; i++)); do
    printf '{"jsonrpc":"2.0","id":%d,"method":"vault/seal","params":{"secret":"launch code %d"}}\n' "$((4 * i))" "$i"
    printf '{"jsonrpc":"2.0","id":%d,"method":"vault/pass_store","params":{"service":"svc%d","user":"user%d","secret":"s3cr3t-%d"}}\n' "$((4 * i + 1))" "$((i % 500))" "$i" "$i"
    printf '{"jsonrpc":"2.0","id":"r%d","method":"vault/list","params":[]}\n' "$i"
    printf '{"jsonrpc":"2.0","id":%d,"method":"vault/seal","params":{"secret":"x"}\n' "$i"
  done >"$requests"
fi
echo "requests: $(wc -l <"$requests") lines, $(wc -c <"$requests") bytes"

hyperfine --warmup 2 --runs 10 --export-markdown "$work/bridge.md" \
  --command-name "velmarune-vault mcp" "$program mcp <$requests >/dev/null" \
  --command-name "jq -cR 'fromjson? // \"err\"'" "jq -cR 'fromjson? // \"err\"' <$requests >/dev/null"

# Round trip over one process: one request written, its reply read, repeated.
round_trip=build/release/bench-bridge-round-trip
g++ -std=c++20 -O2 bench/bridge_round_trip.cc -o "$round_trip"
"$round_trip" "$program" "${1:-20000}"
