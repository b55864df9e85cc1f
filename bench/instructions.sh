# Sourced by the benchmark scripts: `instructions COMMAND [ARG...]` prints the instructions that
# callgrind counts for the whole process (repeatable, unlike wall time).
instructions() {
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" > /dev/null 2>&1 || true
  callgrind_annotate "$out" 2> /dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
  rm -f "$out"
}
