#!/usr/bin/env bash
# Builds with assertions on and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug
cmake --build build-test -j "$jobs"
(cd build-test && ctest --output-on-failure -j "$jobs")
