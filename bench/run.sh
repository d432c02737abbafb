#!/usr/bin/env bash
# Benchmarks of the built program against the plain mpv player, in the
# end-to-end test environment: first sound, CPU, memory, start-up, key response
# during stream faults, recovery after a drop. Prints figures; never fails on them.
#
#   bench/run.sh [--quick] [--soak] [--soak-minutes N] [--fuzz] [--only NAME,...] [--build-only]
#
# --quick       3 runs and shorter measuring times (default 5 runs)
# --soak        also the one-hour memory soak (a station with a new title every
#               5 s, beside mpv on the same stream; PSS every 5 minutes)
# --soak-minutes N  the soak's length (default 60; under 30: PSS every minute)
# --fuzz        also the fuzz targets (settings reader, playlist reading,
#               title decoder, local-page renderer) for 10 million inputs
#               each, one worker a core
# --only LIST   just these: firstsound,player,cpu,memory,window,favourites,faults,drop,
#               webengine,soak
#               (the playlist reading on hostile replies always runs)
# --build-only  build the program and stop
# ARVEL_BENCH_BUILD  build tree of the default build, with the local information
#                    page (default build/bench-run: build/bench is the test build's own
#                    folder of the benchmarks); a second build, whose information
#                    page is on the local web server, goes to the same name + "-http"
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
BUILD=${ARVEL_BENCH_BUILD:-$ROOT/build/bench-run}
TESTENV=$ROOT/tests/env/testenv.sh
# shellcheck source=tests/e2e/program.sh
. "$ROOT/tests/e2e/program.sh"
STATE=
FUZZ=
BUILD_ONLY=
ARGS=()

while [ $# -gt 0 ]; do
    case $1 in
        --fuzz) FUZZ=1 ;;
        --build-only) BUILD_ONLY=1 ;;
        --quick | --soak) ARGS+=("$1") ;;
        --only) ARGS+=("$1" "${2:?--only needs a list}"); shift ;;
        --soak-minutes) ARGS+=("$1" "${2:?--soak-minutes needs a number}"); shift ;;
        -h | --help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "bench: unknown option '$1'" >&2; exit 2 ;;
    esac
    shift
done

e2e_traps

mkdir -p "$BUILD"
STATE=$(mktemp -d "${TMPDIR:-/tmp}/arvel-bench-env.XXXXXX")

e2e_start_environment "$BUILD/bench-ports"
echo "bench: environment up (display $DISPLAY, web $WEB_PORT, icecast $ICECAST_PORT)"

# The end-to-end catalogue plus one station on the web server's stream that
# sends at its real rate from the first byte (no burst), last in "Россия".
catalogue=$BUILD/bench-stations.tsv
awk -v row="1	117	http://@WEB@/live.mp3	Тон без запаса	Москва 	интернет	ретро" \
    '{ print } $1 == 1 && $2 == 116 { print row }' "$ROOT/tests/e2e/stations.tsv.in" |
    e2e_write_catalogue "$catalogue"

t0=$SECONDS
HTTP_BUILD=$BUILD-http
(BUILD=$HTTP_BUILD && mkdir -p "$BUILD" &&
    e2e_build_program "$catalogue" "$BUILD/bench-ports" "$BUILD/bench-configure.log")
ARVEL_E2E_INFO_PAGE=local e2e_build_program "$catalogue" "$BUILD/bench-ports" "$BUILD/bench-configure.log" \
    player_bench
echo "bench: programs built in $((SECONDS - t0)) s ($(grep -m1 CMAKE_BUILD_TYPE: "$BUILD/CMakeCache.txt" | cut -d= -f2)," \
    "source $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)$(git -C "$ROOT" diff --quiet HEAD 2>/dev/null || echo ' with uncommitted changes'))"
[ -n "$BUILD_ONLY" ] && exit 0

export ARVEL_E2E_PROGRAM=$BUILD/Arvel
export ARVEL_BENCH_HTTP_PROGRAM=$HTTP_BUILD/Arvel
export ARVEL_BENCH_PLAYER=$BUILD/bench/player_bench
export ARVEL_E2E_CATALOGUE=$catalogue

# In the background so that a signal reaches this script at once; the driver
# ends its programs on TERM.
python3 "$HERE/bench.py" "${ARGS[@]}" &
E2E_CHILD=$!
rc=0
wait "$E2E_CHILD" || rc=$?
E2E_CHILD=

# Playlist reading on hostile 256 KiB replies, on the window's thread in the program.
# shellcheck disable=SC2046 # pkg-config's flags are meant to split
c++ -std=c++20 -O2 -fPIC -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII -I"$ROOT" \
    $(pkg-config --cflags Qt6Core) "$HERE/playlist_bench.cpp" "$ROOT/playback/Playlist.cpp" \
    "$ROOT/playback/StreamTitle.cpp" $(pkg-config --libs Qt6Core) -o "$BUILD/playlist_bench"
"$BUILD/playlist_bench"

if [ -n "$FUZZ" ]; then
    jobs=$(nproc)
    for target in settings playlist title page; do
        echo "bench: fuzzing the $target target for 10 million inputs in $jobs workers"
        fuzzlog=$BUILD/bench-fuzz-$target.log
        rm -f "$BUILD/fuzz-$target"/fuzz-*.log
        t0=$SECONDS
        frc=0
        "$ROOT/tests/fuzz/run_fuzz.sh" "$target" "$BUILD" -runs=10000000 "$jobs" >"$fuzzlog" 2>&1 || frc=$?
        secs=$((SECONDS - t0))
        logs=("$fuzzlog")
        for f in "$BUILD/fuzz-$target"/fuzz-*.log; do [ -e "$f" ] && logs+=("$f"); done
        grep -hE '^Done|ERROR|SUMMARY' "${logs[@]}" || true
        runs=$(cat "${logs[@]}" | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ n += $1 } END { print n + 0 }')
        faults=$(cat "${logs[@]}" | grep -c '^==[0-9]*==ERROR\|^SUMMARY' || true)
        cov=$(cat "${logs[@]}" | sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p' | sort -n | tail -n 1)
        printf 'fuzz %s: %s inputs in %d s by %d workers, coverage %s edges (%s features), %s fault reports, exit %d (logs %s, %s)\n' \
            "$target" "$runs" "$secs" "$jobs" "${cov% *}" "${cov#* }" "$faults" "$frc" "$fuzzlog" "$BUILD/fuzz-$target/fuzz-*.log"
        [ "$frc" -eq 0 ] && [ "$faults" -eq 0 ] || rc=1
    done
fi
exit "$rc"
