#!/usr/bin/env bash
# Builds and runs every test: the release build, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# Cache hits across checkouts in different folders (CI builds a fresh clone each time).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

for preset in release asan; do
  echo "=== $preset ==="
  cmake --preset "$preset" -DVELMARUNE_BUILD_TESTS=ON
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j 2
done
