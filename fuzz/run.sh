#!/usr/bin/env bash
# Runs the reading-road fuzzer for a while and fails on any crash, sanitizer
# report, leak or timeout. The input that caused a failure is copied into
# fuzz/corpus/regressions/, so every later run tries it first.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-60}

# Both targets at once, each for half the time: the plain one, and the one
# whose tiny decode window makes short inputs cross the window's edges.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$here/../tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$here/corpus/regressions"

# The cycle search gives every recording a budget of two seconds, so inputs
# are kept short enough that a run of many recordings still ends well inside
# the timeout; anything slower than that is a hang.
# New inputs go to the build's own corpus; the seeds in fuzz/corpus
# (regressions included, as subfolders are read too) are only read.
fuzz_one() {
    local target=$1 work=$2 seconds=$3
    rm -rf "$work/artifacts"
    mkdir -p "$work/corpus" "$work/artifacts"
    echo "fuzz: running $target for ${seconds}s (log: $work/fuzz.log)"
    "$build/$target" \
        -max_total_time="$seconds" -max_len=8192 -timeout=25 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
        "$work/corpus" "$here/corpus" >"$work/fuzz.log" 2>&1
    local status=$?

    shopt -s nullglob
    local artifacts=("$work"/artifacts/*)
    if [[ $status -ne 0 || ${#artifacts[@]} -gt 0 ]]; then
        tail -n 60 "$work/fuzz.log"
        for a in "${artifacts[@]}"; do
            kept="$here/corpus/regressions/$(basename "$a")"
            cp "$a" "$kept"
            echo "fuzz: $target FAILED; the input is kept as $kept (add it to git)"
        done
        [[ ${#artifacts[@]} -gt 0 ]] || echo "fuzz: $target FAILED with status $status and no input kept"
        return 1
    fi
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/fuzz.log" | sed "s/^/fuzz: $target: /"
    return 0
}

half=$(( (seconds + 1) / 2 ))
fuzz_one fuzz_readlog "$build/run" "$half" &
plain=$!
fuzz_one fuzz_readlog_tiny "$build/run-tiny" "$(( seconds - half > 0 ? seconds - half : 1 ))" &
tiny=$!
status=0
wait "$plain" || status=1
wait "$tiny" || status=1
((status == 0)) || exit 1
echo "fuzz: clean"
