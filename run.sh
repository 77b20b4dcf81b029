#!/usr/bin/env bash
# Builds a Release build and starts the viewer. Arguments are not passed on:
# the viewer reads no command line.
set -euo pipefail
cd "$(dirname "$0")"
# Only what the Release build needs: the sanitizers and the formatter are
# ./test.sh's.
scripts/install-deps.sh --release
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
jobs=$(scripts/build-jobs.sh)
cmake --build build -j "$jobs"
if [[ -x build/varnelle ]]; then
    exec build/varnelle
fi
echo "run.sh: build/varnelle is not built yet; built so far:"
find build -maxdepth 2 -type f -perm -u+x -name 'varnelle*' -print
