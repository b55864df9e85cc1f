#!/usr/bin/env bash
# Start-up cost of one-shot commands: instructions counted by callgrind (repeatable) and wall
# time by hyperfine, each beside a minimal C++ program built with the same flags.
# Usage: bench/startup.sh [extra command ...]   (each extra command is one quoted string)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --bench
cmake --preset release > /dev/null
cmake --build --preset release --target velmarune-vault > /dev/null
program=build/release/apps/velmarune_vault/velmarune-vault
baseline=build/release/bench-minimal
g++ -std=c++20 -O3 -DNDEBUG -static-libstdc++ -static-libgcc bench/minimal.cc \
  /usr/lib/x86_64-linux-gnu/libsodium.a -o "$baseline"

commands=(
  "--help"
  "status"
  "seal"
  "metal-backup"
  "pass-store -s mail -u ann --secret pw"
  "pass-get -s mail"
  "demo"
  "shamir-split"
  "fido2-register"
)
commands+=("$@")

source bench/instructions.sh

printf '%-45s %12s\n' "command" "instructions"
printf '%-45s %12s\n' "(minimal C++ program)" "$(instructions "$baseline")"
for command in "${commands[@]}"; do
  # shellcheck disable=SC2086
  printf '%-45s %12s\n' "$command" "$(instructions $program $command)"
done

echo
table=$(mktemp)
hyperfine_commands=("$baseline")
for command in "${commands[@]}"; do hyperfine_commands+=("$program $command"); done
hyperfine --warmup 20 -N --style none --ignore-failure --export-markdown "$table" \
  "${hyperfine_commands[@]}" > /dev/null 2>&1
cat "$table"
rm -f "$table"
