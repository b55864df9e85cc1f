#!/usr/bin/env bash
# Builds the release program (installing what the build needs) and runs it with the given
# arguments. Build output goes to standard error, so standard output is the program's alone.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >&2
cmake --build --preset release --target velmarune-vault >&2
exec build/release/apps/velmarune_vault/velmarune-vault "$@"
