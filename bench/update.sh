#!/usr/bin/env bash
# Update path benchmark. A loopback server holds a 150 MiB payload (the size cap) and a notice
# signed with the test key; the test build of the program (velmarune-vault-test-key, copied
# into a temporary directory) runs `mcp` with VELMARUNE_UPDATE_FEED pointing at it. Measured:
# the time from the announcement line to "Atomic binary swap successful", split at the
# verification line (download with hashing while receiving, signature) and the swap (second
# hash, staging write with fsync, link, rename, directory fsync), beside
# `curl -o FILE URL` followed by `sha256sum FILE` twice on the same payload; the peak memory of
# the program during that run (target: payload + 32 MiB); and the one-shot start-up
# instructions of `pass-get -s x` (libcurl must stay unloaded).
# Usage: bench/update.sh [runs]   (needs the bridge, since mcp keeps the program running)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

bash scripts/setup.sh --bench
cmake --preset release > /dev/null
cmake --build --preset release --target velmarune-vault velmarune-vault-test-key > /dev/null
release=build/release
program=$release/apps/velmarune_vault/velmarune-vault
test_program=$release/apps/velmarune_vault/velmarune-vault-test-key
server=$release/bench-update-server
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -I. bench/update_server.cc update_agent/testing/test_signing_key.cc \
  crypto_vault_engine/hashing.cc crypto_vault_engine/hex.cc \
  $(pkg-config --cflags --libs cpp-httplib) /usr/lib/x86_64-linux-gnu/libsodium.a -pthread \
  -o "$server"

work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$server" > "$work/port" &
server_pid=$!
while [[ ! -s "$work/port" ]]; do sleep 0.05; done
url="http://127.0.0.1:$(cat "$work/port")"
payload_mib=150

echo "== curl -o FILE + sha256sum FILE twice ($payload_mib MiB from $url) =="
table=$(mktemp)
hyperfine --runs "$runs" --warmup 1 --style none --export-markdown "$table" \
  "curl -s -o $work/payload $url/update.bin && sha256sum $work/payload && sha256sum $work/payload" \
  > /dev/null 2>&1
cat "$table"
rm -f "$table" "$work/payload"

now_ms() { date +%s%3N; }

echo
echo "== program: notice -> \"Atomic binary swap successful\" =="
printf '%-5s %18s %18s %14s %14s %14s\n' "run" "notice->verified" "verified->swap" \
  "notice->swap" "start->swap" "peak memory"
results=()
for ((run = 1; run <= runs; run++)); do
  dir="$work/run$run"
  mkdir "$dir"
  cp "$test_program" "$dir/velmarune-vault"
  start=$(now_ms)
  noticed=""
  verified=""
  swapped=""
  coproc PROGRAM {
    VELMARUNE_UPDATE_FEED="$url/notice.json" /usr/bin/time -f '%M' -o "$dir/peak" \
      "$dir/velmarune-vault" mcp 2> "$dir/stderr"
  }
  while IFS= read -r line <&"${PROGRAM[0]}"; do
    case "$line" in
      *"New version available"*) noticed=$(now_ms) ;;
      *"integrity verified successfully"*) verified=$(now_ms) ;;
      *"Atomic binary swap successful"*) swapped=$(now_ms); break ;;
    esac
  done
  eval "exec ${PROGRAM[1]}>&-"  # end of input: mcp returns and the program exits
  wait "$PROGRAM_PID" || true
  if [[ -z "$swapped" ]]; then
    echo "run $run: no swap; standard error:" >&2
    cat "$dir/stderr" >&2
    exit 1
  fi
  peak_kib=$(cat "$dir/peak")
  printf '%-5s %15s ms %15s ms %11s ms %11s ms %10s MiB\n' "$run" "$((verified - noticed))" \
    "$((swapped - verified))" "$((swapped - noticed))" "$((swapped - start))" \
    "$((peak_kib / 1024))"
  results+=("$((swapped - noticed)) $((peak_kib / 1024))")
  rm -rf "$dir"
done
printf '%s\n' "${results[@]}" | sort -n | awk -v target=$((payload_mib + 32)) '
  { times[NR] = $1; if ($2 > peak) peak = $2 }
  END { printf "median notice->swap: %d ms; highest peak memory: %d MiB (target: at most %d MiB)\n",
               times[int((NR + 1) / 2)], peak, target }'

echo
echo "== one-shot start-up (callgrind, whole process) =="
source bench/instructions.sh
printf '%-40s %12s\n' "velmarune-vault pass-get -s x" "$(instructions "$program" pass-get -s x)"
if LD_DEBUG=files "$program" pass-get -s x 2>&1 | grep -q libcurl; then
  echo "libcurl was loaded by a one-shot command" >&2
  exit 1
fi
echo "libcurl loaded by pass-get: no"
