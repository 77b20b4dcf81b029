#!/usr/bin/env bash
# Installs, with apt-get, only the Debian packages that are missing.
# Usage: scripts/install-deps.sh [--bench]   (--bench adds the peer parsers)
set -euo pipefail

packages=(cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
          clang clang-format libclang-rt-14-dev)
if [[ "${1:-}" == "--bench" ]]; then
    packages+=(rapidjson-dev libsimdjson-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    echo "install-deps: everything needed is installed"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: done"
