#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need. Quick when they are
# all present already; otherwise needs root (or sudo) and the Debian package registry.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  libsodium-dev nlohmann-json3-dev libasio-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev googletest libcpp-httplib-dev libssl-dev
)
# Node.js and npm run the MCP client test. A Node.js package that brings its own npm (as some
# machines have) conflicts with Debian's npm package, so each is installed only when missing.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(hyperfine valgrind jq time curl)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
$sudo apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
