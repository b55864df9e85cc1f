#!/usr/bin/env bash
# Installs the MCP SDK client from the committed lock file into WORK_DIR (only when the lock
# file changed) and runs the client test against the given executable.
# Usage: run_sdk_test.sh EXECUTABLE WORK_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
executable="$1"
work="$2"

mkdir -p "$work"
cp "$here/package.json" "$here/sdk_client_test.mjs" "$work/"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [[ ! -d "$work/node_modules" ]]; then
  cp "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
cd "$work"
exec node sdk_client_test.mjs "$executable"
