#!/usr/bin/env bash
# Checks the formatting, builds with assertions on and every warning an
# error, and runs the whole suite; then the reading road's and the tools'
# tests in an optimised build; then the whole suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer (LeakSanitizer on), the
# loader, search-thread, filing-thread and window tests and the loader
# stress under ThreadSanitizer, and the reading-road fuzzers for 60
# seconds. Any failure or sanitizer report fails the run.
# Usage: ./test.sh [--quick]   (--quick: formatting and the plain suite,
# without the tests labelled "heavy", the hostile table and the memory checks)
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

root=$PWD
jobs=$(nproc)
supp=$root/tests/sanitizers
step() { printf '\n=== %s ===\n' "$*"; }

step "formatting (clang-format)"
# Every C++ file as the root .clang-format has it; a file it would change
# fails the run (clang-format -i FILE mends it).
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests tools bench fuzz -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror "${sources[@]}"

step "plain suite (build-test)"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVARNELLE_WERROR=ON
cmake --build build-test -j "$jobs"
if [[ "${1:-}" == "--quick" ]]; then
    (cd build-test && ctest --output-on-failure -j "$jobs" -LE heavy)
    exit 0
fi
(cd build-test && ctest --output-on-failure -j "$jobs")

step "reading road and tools in an optimised build (build-release)"
# The optimiser has changed arithmetic the Debug build gets right (a
# rounding to single precision dropped behind a range check), so the
# reading road's tests and the tools' outputs run at -O3 too.
release_tests=(tst_parser tst_decode tst_relay tst_nest tst_nestreader tst_nestreaderparse tst_pattern
    tst_cyclebuilder tst_cyclesearchrandom tst_logloader tst_searchpool tst_analyze tst_analyzepng)
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVARNELLE_WERROR=ON
cmake --build build-release -j "$jobs" --target "${release_tests[@]}"
(cd build-release && ctest --output-on-failure -j "$jobs" -R "^($(IFS='|' && echo "${release_tests[*]}"))\$")

# A report ends the process with an exit status of its own (86 ASan and
# LSan, 87 UBSan, 66 TSan), so a test, or a tool that a test runs, that
# meets one fails. QtTest's stack dump is off: it waits on a debugger.
export QTEST_DISABLE_STACK_DUMP=1
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=86:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=87:suppressions=$supp/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$supp/tsan.supp"

step "whole suite under ASan+UBSan (build-asan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVARNELLE_WERROR=ON -DVARNELLE_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
# The heaviest hostile inputs (hundreds of MB under the sanitizer's
# allocator) stay in the plain run, and so does the resident-size check.
(cd build-asan && VARNELLE_SKIP_HEAVY=1 ctest --output-on-failure -j "$jobs" -LE memory)

step "loader, search and filing threads, window and loader stress under TSan (build-tsan)"
tsan_tests=(tst_loadthread tst_loadstress tst_win tst_searchpool tst_relay)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVARNELLE_WERROR=ON -DVARNELLE_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
# tst_win's open-dialog test is left out here: QFileDialog's own gatherer
# thread races inside uninstrumented Qt, with no frame of ours to tell it by.
win_functions=$(cd build-tsan/tests/ui && QT_QPA_PLATFORM=offscreen ./tst_win -functions | sed 's/()$//' | grep -vx openDialog)
(cd build-tsan && VARNELLE_SKIP_HEAVY=1 ctest --output-on-failure -j "$jobs" -R '^(tst_loadthread|tst_loadstress|tst_searchpool|tst_relay)$')
(cd build-tsan/tests/ui && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$PWD/xdg-config XDG_DATA_HOME=$PWD/xdg-data \
    HOME=$PWD/home ./tst_win $win_functions)

step "fuzzer, 60 seconds (build-fuzz)"
if [[ ! -f build-fuzz/CMakeCache.txt ]] || ! grep -q '^VARNELLE_FUZZ:BOOL=ON$' build-fuzz/CMakeCache.txt; then
    rm -rf build-fuzz
    cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DVARNELLE_FUZZ=ON -DBUILD_TESTING=OFF -DVARNELLE_BENCH=OFF
fi
cmake --build build-fuzz -j "$jobs" --target fuzz_readlog fuzz_readlog_tiny
fuzz/run.sh build-fuzz 60

step "all checks passed"
