#!/usr/bin/env bash
# Builds Release in build-bench/, makes the benchmark logs once (outside the
# repository) and prints one table of every measurement, each sample in a
# fresh process.
#
# Environment: VARNELLE_BENCH_DATA (logs; default ~/.cache/varnelle-bench),
# VARNELLE_BENCH_SAMPLES (default 5), VARNELLE_BENCH_SIZES (MB, default "1 20 100"),
# VARNELLE_BENCH_ROWS (default: every row), VARNELLE_BENCH_SEARCH (events,
# default "1000 10000 100000 1000000"), VARNELLE_BENCH_PAINT (the leaf view's
# paint rows, default "paint-first paint-layout paint-select paint-repaint
# paint-band paint-click paint-zoom paint-pan find take-in rebuild-leaves paint-discs png"; empty for none), VARNELLE_BENCH_HEAVY_LOGS
# (shape:MB of the logs whose load and paint are measured apart, default "cycle-heavy:2
# cycle-heavy:9 many-keys:36 many-keys:73"; empty for none), VARNELLE_BENCH_ROUTINES (the
# routines window's rows, default every one; empty for none), VARNELLE_BENCH_PAINT_SIZES (MB of the compact
# logs whose nests are painted besides the made-up one, default "20 100"),
# VARNELLE_BENCH_CSV_SIZES (MB of the CSV logs loaded against the same events
# in the log format, default "100"; empty for none), VARNELLE_BENCH_SHAPES (the hostile shapes, default every one; empty for
# none), VARNELLE_BENCH_SHAPE_SIZES (MB, default "1 4"),
# VARNELLE_BENCH_SHAPE_LIMIT (seconds a shape's sample may take, default 120)
# and VARNELLE_BENCH_SHAPE_MEMORY (MB of address space it may take, default
# 8192), so that a shape that regresses still lets the run end; its row says so.
# VARNELLE_BENCH_DISCOVERY=no leaves out routine discovery's rows,
# VARNELLE_BENCH_MALLOC=no the allocator's share of the load (perf).
# Installs what is missing through scripts/install-deps.sh --bench.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$root/build-bench"
data=${VARNELLE_BENCH_DATA:-$HOME/.cache/varnelle-bench}
samples=${VARNELLE_BENCH_SAMPLES:-5}
sizes=${VARNELLE_BENCH_SIZES:-"1 20 100"}
rows=${VARNELLE_BENCH_ROWS:-"read decode parse load load-1core load-2core load-4core load-8core load-parts load-parts-4core load-parts-8core rapidjson simdjson qjson rss"}
searches=${VARNELLE_BENCH_SEARCH-"1000 10000 100000 1000000"}
paints=${VARNELLE_BENCH_PAINT-"paint-first paint-layout paint-select paint-repaint paint-band paint-click paint-zoom paint-pan find take-in rebuild-leaves paint-discs png"}
heavyLogs=${VARNELLE_BENCH_HEAVY_LOGS-"cycle-heavy:2 cycle-heavy:9 many-keys:36 many-keys:73"}
routines=${VARNELLE_BENCH_ROUTINES-"routines-open routines-sort-seen routines-sort-steps routines-sort-coverage routines-sort-keys routines-filter routines-filter-all routines-seen routines-scroll routines-choose"}
paintSizes=${VARNELLE_BENCH_PAINT_SIZES-"20 100"}
csvSizes=${VARNELLE_BENCH_CSV_SIZES-"100"}
shapes=${VARNELLE_BENCH_SHAPES-"alternation nested-meta deep-objects tiny-recordings periodic open-brackets open-braces many-keys"}
shapeSizes=${VARNELLE_BENCH_SHAPE_SIZES:-"1 4"}
shapeLimit=${VARNELLE_BENCH_SHAPE_LIMIT:-120}
shapeMemory=${VARNELLE_BENCH_SHAPE_MEMORY:-8192}

# The peers' headers and libraries; the table leaves out a peer that is missing.
"$root/scripts/install-deps.sh" --bench >&2

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target varnelle-bench varnelle-bench-paint varnelle-bench-routines varnelle-bench-discovery varnelle-loggen varnelle-analyze -j "$(nproc)" >/dev/null
bench="$build/varnelle-bench"

mkdir -p "$data"
# The logs are kept from one run to the next only while the generators that
# wrote them are unchanged: a changed generator writes other bytes.
stamp=$(cat "$root"/tools/loggen/*.cpp "$root"/tools/loggen/*.h "$root"/tests/support/shapes.h | sha1sum | cut -d' ' -f1)
if [[ "$(cat "$data/stamp" 2>/dev/null)" != "$stamp" ]]; then
    echo "bench: the generators changed; writing the logs anew" >&2
    rm -f "$data"/pretty-*.json "$data"/compact-*.json "$data"/shape-*.json "$data"/csv-* "$data"/late-escaped-*.json
    echo "$stamp" >"$data/stamp"
fi
makeLog() { # form size: the log's path, written when missing
    local log="$data/$1-$2.json"
    if [[ ! -s "$log" ]]; then
        echo "bench: writing $log" >&2
        "$build/varnelle-loggen" --size "$2" "--$1" "$log.part" >&2
        mv "$log.part" "$log"
    fi
    echo "$log"
}
logs=()
for size in $sizes; do
    for form in pretty compact; do
        logs+=("$(makeLog "$form" "$size")")
    done
done
makeShape() { # name size: the shape's path, written when missing
    local log="$data/shape-$1-$2.json"
    if [[ ! -s "$log" ]]; then
        echo "bench: writing $log" >&2
        "$bench" shape "$1" "$2" "$log.part"
        mv "$log.part" "$log"
    fi
    echo "$log"
}
# A compact log holds more events per megabyte, so it makes the larger nest.
nests=(made-up)
if [[ -n $paints ]]; then
    for size in $paintSizes; do
        nests+=("$(makeLog compact "$size")")
    done
fi

results=$(mktemp "${TMPDIR:-/tmp}/varnelle-bench.XXXXXX")
# The paint rows run Qt's widgets, which want a private runtime folder.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/varnelle-bench-runtime.XXXXXX")
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$runtime}
trap 'rm -f "$results"; rm -rf "$runtime"' EXIT

sample() { # row label command...
    local row=$1 label=$2
    shift 2
    local line status=0
    line=$("$@") || status=$?
    if [[ $status -eq 0 && -n $line ]]; then
        printf '%s\t%s\t%s\n' "$row" "$label" "$line" >>"$results"
    else
        echo "bench: $row on $label did not run (status $status)" >&2
        # The table says how it failed: 124 is the time limit's, above 128 a signal.
        printf '%s\t%s\tfailed=%s\n' "$row" "$label" "$status" >>"$results"
        return 1
    fi
}

# The rows of a log take turns, sample by sample, so that a machine that
# slows down or speeds up meanwhile moves every row alike and the ratios
# between them hold.
for log in "${logs[@]}"; do
    label=$(basename "$log" .json)
    echo "bench: $rows on $label" >&2
    failed=" "
    for ((i = 0; i < samples; ++i)); do
        for row in $rows; do
            [[ $failed == *" $row "* ]] && continue
            status=0
            if [[ $row == rss ]]; then
                sample rss "$label" "$bench" rss "$log" "$build/varnelle-analyze" --summary "$log" || status=1
            elif [[ $row =~ ^(load|load-parts)-([0-9]+)core$ ]]; then
                # The first N processors; a machine with fewer has no such row.
                cores=${BASH_REMATCH[2]}
                ((cores <= $(nproc))) || continue
                sample "$row" "$label" taskset -c "0-$((cores - 1))" "$bench" "${BASH_REMATCH[1]}" "$log" || status=1
            else
                sample "$row" "$label" "$bench" "$row" "$log" || status=1
            fi
            [[ $status -eq 0 ]] || failed+="$row "
        done
    done
done

# CSV logs of loggen's events, and the same events converted to the log
# format: the two loads take turns.
for size in $csvSizes; do
    csv="$data/csv-$size.csv"
    json="$data/csv-$size.json"
    if [[ ! -s "$csv" || ! -s "$json" ]]; then
        echo "bench: writing $csv" >&2
        "$build/varnelle-loggen" --csv --size "$size" "$csv.part" >&2
        mv "$csv.part" "$csv"
        "$build/varnelle-analyze" --convert "$json" "$csv"
    fi
    echo "bench: load-csv on csv-$size" >&2
    for ((i = 0; i < samples; ++i)); do
        sample load-csv "csv-$size" "$bench" load "$csv" || break
        sample load-csv-json "csv-$size" "$bench" load "$json" || break
    done
done

# A log whose escaped quotes first show in its last recording, beside the
# plain compact log it is made from: the escaped read goes on from the raw
# read's checkpoint, so its load should cost little more.
for size in $sizes; do
    [[ " $rows " == *" load "* ]] || break
    plain=$(makeLog compact "$size")
    late="$data/late-escaped-$size.json"
    if [[ ! -s "$late" || "$late" -ot "$plain" ]]; then
        { head -c -2 "$plain"; printf ',{"down":[0,"Report \\"Q3\\" - Editor",39,600],"down":[1,"Esc",39,600]}]\n'; } >"$late.part"
        mv "$late.part" "$late"
    fi
    label=$(basename "$late" .json)
    echo "bench: load on $label" >&2
    for ((i = 0; i < samples; ++i)); do
        sample load "$label" "$bench" load "$late" || break
    done
done

# The hostile shapes: the whole load and varnelle-analyze --summary, each
# within a time and an address-space limit, so that a shape that takes
# gigabytes or hours today ends its sample instead of the machine.
limited() { # command...: runs it within the shape limits
    (
        ulimit -v $((shapeMemory * 1024))
        exec timeout "$shapeLimit" "$@"
    )
}
for shape in $shapes; do
    for size in $shapeSizes; do
        log=$(makeShape "$shape" "$size")
        label="$shape-$size"
        echo "bench: shapes $label" >&2
        printf 'shape-file\t%s\tbytes=%s\n' "$label" "$(stat -c %s "$log")" >>"$results"
        for ((i = 0; i < samples; ++i)); do
            sample shape-load "$label" limited "$bench" load "$log" || break
        done
        for ((i = 0; i < samples; ++i)); do
            sample shape-analyze "$label" limited "$bench" rss "$log" "$build/varnelle-analyze" --summary "$log" || break
        done
    done
done

for events in $searches; do
    echo "bench: search $events" >&2
    for ((i = 0; i < samples; ++i)); do
        sample search "$events events" "$bench" search "$events" || break
    done
done

for nest in "${nests[@]}"; do
    label=$(basename "$nest" .json)
    for row in $paints; do
        echo "bench: $row $label" >&2
        for ((i = 0; i < samples; ++i)); do
            sample "$row" "$label" "$build/varnelle-bench-paint" "$row" "$nest" || break
        done
    done
    for row in $routines; do
        echo "bench: $row $label" >&2
        for ((i = 0; i < samples; ++i)); do
            sample "$row" "$label" "$build/varnelle-bench-routines" "$row" "$nest" || break
        done
    done
done

# A key typed into the routines window's filter over five million routines,
# where each must stay short, and the whole filter there.
for row in routines-filter routines-filter-all; do
    if [[ " $routines " == *" $row "* ]]; then
        echo "bench: $row made-up-5m" >&2
        for ((i = 0; i < samples; ++i)); do
            sample "$row" made-up-5m "$build/varnelle-bench-routines" "$row" made-up-5m || break
        done
    fi
done

# A click's repaint, a zoom's and a pan's, a search of the find field and
# the disc layer drawn anew on a nest of a million keys, where each must
# stay short.
for row in paint-click paint-zoom paint-pan find paint-discs; do
    if [[ " $paints " == *" $row "* ]]; then
        echo "bench: $row million-keys" >&2
        for ((i = 0; i < samples; ++i)); do
            sample "$row" million-keys "$build/varnelle-bench-paint" "$row" million-keys || break
        done
    fi
done

# Logs that are small for what they hold: one key alternating with new
# ones, whose patterns span billions of steps (the first paint after the
# load and the tool's picture), and a million and three million distinct
# keys in one recording (the load, its peak memory and the same two
# pictures).
for entry in $heavyLogs; do
    shape=${entry%%:*}
    size=${entry##*:}
    log=$(makeShape "$shape" "$size")
    label="$shape-$size"
    heavyRows="paint-first png"
    [[ $shape == many-keys ]] && heavyRows="load rss $heavyRows"
    for row in $heavyRows; do
        echo "bench: $row $label" >&2
        for ((i = 0; i < samples; ++i)); do
            if [[ $row == load ]]; then
                sample load "$label" limited "$bench" load "$log" || break
            elif [[ $row == rss ]]; then
                sample rss "$label" limited "$bench" rss "$log" "$build/varnelle-analyze" --summary "$log" || break
            else
                sample "$row" "$label" limited "$build/varnelle-bench-paint" "$row" "$log" || break
            fi
        done
    done
done

# Under taskset nproc counts only the cores the run may use.
used=$(nproc)
all=$(nproc --all)
((used == all)) && threads="$all threads" || threads="$all threads ($used of them for this run)"
echo "Machine: $threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" table "$results"

# The allocator's share of all CPU in the whole load of the 100 MB log, on
# one core and on eight, sampled with perf where it is installed (goal:
# malloc and free under 3%).
if [[ ${VARNELLE_BENCH_MALLOC-yes} == yes ]] && command -v perf >/dev/null; then
    echo
    echo "Allocator share of the load's CPU (perf samples in malloc, free and their helpers):"
    big=$(makeLog compact 100)
    profile=$(mktemp "${TMPDIR:-/tmp}/varnelle-bench-perf.XXXXXX")
    for cores in 0 0-7; do
        for ((i = 0; i < samples; ++i)); do
            perf record -q -F 2000 -o "$profile" taskset -c "$cores" "$build/varnelle-analyze" --summary "$big" \
                >/dev/null 2>&1 || continue
            perf report -q -i "$profile" --no-children --sort symbol --stdio 2>/dev/null
        done | awk -v cores="$cores" -v runs="$samples" '
            $3 ~ /^(malloc|free|cfree(@.*)?|_int_malloc|_int_free|_int_realloc|realloc|malloc_consolidate|unlink_chunk.*|tcache_.*|operator new.*|operator delete.*)$/ {
                sub("%", "", $1); share += $1 }
            END { printf "  %s on cores %s: malloc+free %.1f%% of CPU (mean of %d runs)\n", "compact-100", cores, share / runs, runs }'
    done
    rm -f "$profile"
fi

# Routine discovery: planted routines found by noise level and interleaving
# (goals: F1 at least 0.95 at 30% noise, 0.9 with one in ten interleaved),
# the 100 MB log's routines beside its load (goals: at most 5 s on eight
# cores, within 2x the load; memory within 2x the file), repeated runs and
# the hostile shapes.
if [[ ${VARNELLE_BENCH_DISCOVERY-yes} == yes ]]; then
    echo
    echo "Routine discovery, top 10 pooled, an occurrence matching a case when it holds over 80% of it:"
    "$build/varnelle-bench-discovery" score
    echo "By the shape of the log (CSV where loggers write it):"
    "$build/varnelle-bench-discovery" shapes
    # The 100 MB log's load and routines on one core, on eight and on all.
    big=$(makeLog compact 100)
    taskset -c 0 "$build/varnelle-bench-discovery" time "$big"
    (($(nproc) > 8)) && taskset -c 0-7 "$build/varnelle-bench-discovery" time "$big"
    "$build/varnelle-bench-discovery" time "$big"
    # Repeated discoveries in one process: the resident size stays flat.
    "$build/varnelle-bench-discovery" memory "$(makeLog compact 20)" 50
    # Hostile shapes, each in a process of its own within the shape limits.
    "$build/varnelle-bench-discovery" hostile-header
    for shape in one-key distinct-keys two-keys one-key-and-new-keys loop-30; do
        limited "$build/varnelle-bench-discovery" hostile "$shape" || echo "$shape: failed (status $?)"
    done
fi
