#!/usr/bin/env bash
# Installs, with apt-get, only the Debian packages that are missing.
# Usage: scripts/install-deps.sh [--release] [--bench] [--list]
#   --release  only what a Release build of the viewer and its tools needs
#              (./run.sh); without it, the test tools too (formatting,
#              sanitizers, fuzzer)
#   --bench    adds the peer parsers the benchmarks compare with
#   --list     prints the packages asked for, one a line, and installs nothing
set -euo pipefail

release_only=0
bench=0
list=0
for arg in "$@"; do
    case "$arg" in
        --release) release_only=1 ;;
        --bench) bench=1 ;;
        --list) list=1 ;;
        *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
    esac
done

packages=(cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev)
if [[ $release_only -eq 0 ]]; then
    packages+=(ninja-build clang clang-format libclang-rt-14-dev)
fi
if [[ $bench -eq 1 ]]; then
    packages+=(rapidjson-dev libsimdjson-dev)
fi
if [[ $list -eq 1 ]]; then
    printf '%s\n' "${packages[@]}"
    exit 0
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
