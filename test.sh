#!/usr/bin/env bash
# Checks the formatting, builds with assertions on and every warning an
# error, and runs the whole suite; then the reading road's and the tools'
# tests in an optimised build; the whole suite again under AddressSanitizer
# with UndefinedBehaviorSanitizer (LeakSanitizer on) and the reading-road
# fuzzers for 60 seconds, from one clang tree; the loader, search-thread,
# filing-thread, discovery and window tests and the loader stress under
# ThreadSanitizer, and from the same tree the reading road's tests over the
# plain loops behind the SIMD scans. Any failure or sanitizer report fails
# the run. VARNELLE_JOBS=N runs N jobs at a time (default: every core).
# Usage: ./test.sh [--quick]   (--quick: formatting and the plain suite,
# without the tests labelled "heavy", the hostile table and the memory checks)
#
# The trees are kept from one run to the next, so a run rebuilds only what
# changed; a tree's tests run while the next tree builds. Each step's output
# goes to a log of its own (build-logs/), shown when the step fails.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

# The tests run again in the optimised build (the optimiser has changed
# arithmetic the Debug build gets right: a rounding to single precision
# dropped behind a range check), under ThreadSanitizer, and over the scalar
# scans. A test joins a list by its name.
release_tests=(tst_parser tst_decode tst_relay tst_nest tst_nestreader tst_nestreaderparse tst_pattern
    tst_cyclebuilder tst_cyclesearchrandom tst_logloader tst_searchpool tst_analyze tst_analyzepng
    tst_split tst_parallelread tst_keytable tst_layers)
tsan_tests=(tst_loadthread tst_loadstress tst_win tst_routinesfinder tst_routinesproxy tst_searchpool tst_relay
    tst_discovery tst_traces tst_workpool tst_parallelread tst_layers tst_leaves)
scalar_tests=(tst_parser tst_parser_tiny tst_nestreaderparse tst_logloader tst_split tst_parallelread)
# Test functions left out under ThreadSanitizer, as TEST:FUNCTION. tst_win's
# open-dialog tests: QFileDialog's own gatherer thread races inside
# uninstrumented Qt, with no frame of ours to tell it by; the same for the
# thread pool of Qt's raster engine, which it runs painting at two device
# pixels a logical one.
tsan_skip=(tst_win:openDialog tst_win:openDialogAsksHowToReadACsvLog tst_layers:discsAtTwiceThePixelsDrawAsOnePainter)

root=$PWD
jobs=${VARNELLE_JOBS:-$(nproc)}
supp=$root/tests/sanitizers
logs=$root/build-logs
mkdir -p "$logs"
# The debug trees keep line tables only: enough for every report's stack,
# and a good part of the compile time less. -Og, with the assertions on:
# it compiles as fast as -O0 and runs the tests (the hostile table above
# all) in a third of the time.
debug=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-Og -g1" -DVARNELLE_WERROR=ON)
# The plain tree compiles file by file, as a user's build does (so a file
# that leans on another's includes fails here); the others compile the
# libraries in batches of files, the most of their time from scratch. The
# trees that build a few tests of each folder make no shared test headers:
# those cost more to make than they save there.
unity=-DVARNELLE_UNITY=ON
fewTests=-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON

# Background steps run in process groups of their own (job control), so
# that a failed or interrupted run ends them with everything they started.
set -m
declare -A pids=() began=()
failures=()
stopAll() {
    for name in "${!pids[@]}"; do
        kill -TERM -- "-${pids[$name]}" 2>/dev/null || true
    done
}
trap stopAll EXIT

# start NAME COMMAND...: runs the command in the background, its output to
# build-logs/NAME.log.
start() {
    local name=$1
    shift
    printf '=== %s: started\n' "$name"
    began[$name]=$SECONDS
    rm -f "$logs/$name.end"
    (
        # Not "$@" || ...: that would turn errexit off inside the step.
        set +e
        (
            set -e
            "$@"
        )
        status=$?
        echo "$SECONDS" >"$logs/$name.end"
        exit "$status"
    ) >"$logs/$name.log" 2>&1 </dev/null &
    pids[$name]=$!
}
# The seconds NAME took, from its start to its own end.
took() {
    local ended
    ended=$(cat "$logs/$1.end" 2>/dev/null || echo "$SECONDS")
    echo $((ended - began[$1]))
}
# finish NAME: waits for the step; false, with the end of its log shown,
# when it failed.
finish() {
    local name=$1 status=0
    wait "${pids[$name]}" || status=$?
    unset "pids[$name]"
    if ((status == 0)); then
        printf '=== %s: passed in %ds\n' "$name" "$(took "$name")"
        return 0
    fi
    printf '=== %s: FAILED (status %d) in %ds; the end of build-logs/%s.log:\n' \
        "$name" "$status" "$(took "$name")" "$name"
    tail -n 150 "$logs/$name.log"
    failures+=("$name")
    return 1
}
# step NAME COMMAND...: the same, in the foreground; then the run ends if
# any step has failed.
step() {
    start "$@"
    finish "$1" || true
    checkpoint
}
# Takes in the background steps that have ended; when a step failed, stops
# the others and ends the run.
checkpoint() {
    local name
    for name in "${!pids[@]}"; do
        kill -0 "${pids[$name]}" 2>/dev/null || finish "$name" || true
    done
    ((${#failures[@]} == 0)) && return 0
    stopAll
    printf '\n=== failed: %s\n' "${failures[*]}"
    exit 1
}

# configure DIR COMPILER CMAKE-ARGS...: a tree made with Ninja when new; one
# made with another compiler is made anew.
configure() {
    local dir=$1 compiler
    compiler=$(command -v "$2")
    shift 2
    if [[ -f $dir/CMakeCache.txt ]] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$compiler" "$dir/CMakeCache.txt"; then
        rm -rf "$dir"
    fi
    local generator=()
    [[ -f $dir/CMakeCache.txt ]] || generator=(-G Ninja)
    CXX=$compiler cmake "${generator[@]}" -S . -B "$dir" "$@"
}
# build DIR [TARGET...]
build() {
    local dir=$1
    shift
    local targets=()
    (($# == 0)) || targets=(--target "$@")
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
}
# ctestOnly DIR TEST... [-- CTEST-ARGS...]: exactly those tests.
ctestOnly() {
    local dir=$1
    shift
    local names=()
    while (($#)) && [[ $1 != -- ]]; do
        names+=("$1")
        shift
    done
    (($# == 0)) || shift
    (cd "$dir" && ctest --output-on-failure -j "$jobs" -R "^($(IFS='|' && echo "${names[*]}"))\$" "$@")
}

formatting() {
    # Every C++ file as the root .clang-format has it; a file it would change
    # fails the run (clang-format -i FILE mends it).
    local sources
    mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests tools bench fuzz -name '*.cpp' -o -name '*.h')
    clang-format --dry-run --Werror "${sources[@]}"
}
plainBuild() {
    configure build-test c++ "${debug[@]}"
    build build-test
}
plainTests() {
    (cd build-test && ctest --output-on-failure -j "$jobs" "$@")
}

step formatting formatting
step plain-build plainBuild
if [[ "${1:-}" == "--quick" ]]; then
    step plain-tests plainTests -LE heavy
    exit 0
fi
start plain-tests plainTests

# A report ends the process with an exit status of its own (86 ASan and
# LSan, 87 UBSan, 66 TSan), so a test, or a tool that a test runs, that
# meets one fails. QtTest's stack dump is off: it waits on a debugger.
export QTEST_DISABLE_STACK_DUMP=1
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=86:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=87:suppressions=$supp/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$supp/tsan.supp"

# One clang tree for the suite under ASan+UBSan and for the fuzzers (which
# bring their own sanitizer options): optimised a little, as the fuzzers
# want, with the assertions on. Its warnings are the plain build's to judge.
asanBuild() {
    configure build-asan clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
        -DVARNELLE_SANITIZE=address,undefined -DVARNELLE_FUZZ=ON -DVARNELLE_BENCH=OFF "$unity"
    build build-asan
}
# The heaviest hostile inputs (hundreds of MB under the sanitizer's
# allocator) stay in the plain run, and so does the resident-size check.
asanTests() {
    (cd build-asan && VARNELLE_SKIP_HEAVY=1 ctest --output-on-failure -j "$jobs" -LE memory)
}
step asan-build asanBuild
start asan-tests asanTests
start fuzz fuzz/run.sh build-asan 60

# The scalar scans' tests join the ThreadSanitizer tree's: neither check
# needs a tree of its own, and the SIMD scans, pure functions, are run by
# every other tree.
tsan_all=("${tsan_tests[@]}")
for extra in "${scalar_tests[@]}"; do
    [[ " ${tsan_all[*]} " == *" $extra "* ]] || tsan_all+=("$extra")
done
tsanBuild() {
    configure build-tsan c++ "${debug[@]}" -DVARNELLE_SANITIZE=thread -DVARNELLE_SCALAR_SCAN=ON -DVARNELLE_BENCH=OFF "$unity" "$fewTests"
    build build-tsan "${tsan_all[@]}"
}
# Each test whole, unless some of its functions are left out: then every
# other function of it by name, in the environment ctest gives it.
tsanTests() {
    local whole=() test entry functions
    for test in "${tsan_all[@]}"; do
        local skipped=()
        for entry in "${tsan_skip[@]}"; do
            [[ ${entry%%:*} == "$test" ]] && skipped+=("${entry#*:}")
        done
        if ((${#skipped[@]} == 0)); then
            whole+=("$test")
            continue
        fi
        local binary
        binary=$(find build-tsan/tests -type f -name "$test" | head -n 1)
        (
            cd "$(dirname "$binary")"
            export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$PWD/xdg-config XDG_DATA_HOME=$PWD/xdg-data HOME=$PWD/home
            mapfile -t functions < <(./"$test" -functions | sed 's/()$//' | grep -vxF -f <(printf '%s\n' "${skipped[@]}"))
            ./"$test" "${functions[@]}"
        )
    done
    export VARNELLE_SKIP_HEAVY=1
    ctestOnly build-tsan "${whole[@]}"
}
# Before the release tree: its tests take longer.
step tsan-build tsanBuild
start tsan-tests tsanTests

releaseBuild() {
    configure build-release c++ -DCMAKE_BUILD_TYPE=Release -DVARNELLE_WERROR=ON -DVARNELLE_BENCH=OFF "$unity" "$fewTests"
    build build-release "${release_tests[@]}"
}
step release-build releaseBuild
start release-tests ctestOnly build-release "${release_tests[@]}"

for name in "${!pids[@]}"; do
    finish "$name" || true
done
checkpoint
# Each suite's own closing line, for whoever reads only the end of the run.
for name in plain-tests asan-tests tsan-tests release-tests; do
    grep -h 'tests passed' "$logs/$name.log" | tail -n 1 || true
done
printf '\n=== all checks passed in %ds\n' "$SECONDS"
