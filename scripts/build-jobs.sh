#!/usr/bin/env bash
# Prints how many compile jobs ./run.sh builds with: every core but one, so
# that the desktop stays usable while it builds, and no more jobs than
# gigabytes of memory available, since one compiler with the Qt headers
# takes some hundreds of megabytes. VARNELLE_JOBS=N overrides both.
set -euo pipefail

if [[ -n "${VARNELLE_JOBS:-}" ]]; then
    echo "$VARNELLE_JOBS"
    exit 0
fi
cores=$(nproc)
jobs=$((cores > 1 ? cores - 1 : 1))
free_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
by_memory=$((free_kb / 1048576))
if [[ $by_memory -lt 1 ]]; then
    jobs=1
elif [[ $by_memory -lt $jobs ]]; then
    jobs=$by_memory
fi
echo "$jobs"
