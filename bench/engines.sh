#!/usr/bin/env bash
# Cost of the engine commands. Instructions of the whole process by callgrind (repeatable;
# budget 600,000 each) and wall time by hyperfine for the one-shot commands, then wall time and
# peak memory of a one-million-share split printed to /dev/null.
# Usage: bench/engines.sh   (exit status 1 when a command is over the instruction budget)
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in valgrind callgrind_annotate hyperfine /usr/bin/time; do
  command -v "$tool" > /dev/null || { echo "$tool is missing: run scripts/setup.sh --bench" >&2; exit 2; }
done
cmake --preset release > /dev/null
cmake --build --preset release --target velmarune-vault > /dev/null
program=build/release/apps/velmarune_vault/velmarune-vault
budget=600000

commands=("status" "seal" "metal-backup" "demo")

source bench/instructions.sh

over_budget=0
printf '%-16s %12s\n' "command" "instructions"
for command in "${commands[@]}"; do
  count=$(instructions "$program" "$command")
  note=""
  if (( count >= budget )); then note="  over budget"; over_budget=1; fi
  printf '%-16s %12s%s\n' "$command" "$count" "$note"
done

echo
table=$(mktemp)
hyperfine_commands=()
for command in "${commands[@]}"; do hyperfine_commands+=("$program $command"); done
hyperfine --warmup 20 -N --style none --export-markdown "$table" "${hyperfine_commands[@]}" \
  > /dev/null 2>&1
cat "$table"

echo
split="$program shamir-split --total-n 1000000"
hyperfine --runs 5 -N --style none --export-markdown "$table" "$split" > /dev/null 2>&1
cat "$table"
rm -f "$table"
usage=$(mktemp)
# shellcheck disable=SC2086
/usr/bin/time -v -o "$usage" $split > /dev/null
awk -F': ' '/Maximum resident set size/ { print "peak memory of the split: " $2 " KiB" }' "$usage"
rm -f "$usage"

exit "$over_budget"
