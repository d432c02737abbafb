#!/bin/sh
# Builds a libFuzzer target (clang 14, ASan, UBSan) in WORK/fuzz-build and
# runs it in WORK/fuzz-TARGET from its seed corpus for a bounded time.
# TARGET is settings (the settings reader, the default), playlist (the
# playlist reading), title (the stream-title decoder) or page (the renderer
# of the program's local pages).
#   run_fuzz.sh [TARGET] WORK [SECONDS | -runs=N] [JOBS]   (default 60 s, 1 job)
# With JOBS > 1 that many workers share the corpus; -runs=N is then the total,
# split between them, and each worker logs to WORK/fuzz-TARGET/fuzz-*.log.
# Exits non-zero when the build fails or the fuzzer finds a fault; the
# input that shows it is left in WORK/fuzz-TARGET as crash-*, timeout-*, ...
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
target=settings
case ${1:-} in
  settings|playlist|title|page) target=$1; shift ;;
esac
[ $# -ge 1 ] || { echo "usage: $0 [settings|playlist|title|page] WORK [SECONDS | -runs=N] [JOBS]" >&2; exit 2; }
mkdir -p "$1/fuzz-$target"
out=$(cd "$1/fuzz-$target" && pwd)
limit=${2:-60}
jobs=${3:-1}
case $jobs in
  *[!0-9]*|''|0) echo "$0: '$jobs' is not a number of jobs" >&2; exit 2 ;;
esac
case $limit in
  -runs=*[!0-9]*|-runs=) echo "$0: '$limit' is not -runs=N" >&2; exit 2 ;;
  -runs=*) bound=-runs=$(( (${limit#-runs=} + jobs - 1) / jobs )) ;;
  *[!0-9]*|'') echo "$0: '$limit' is neither seconds nor -runs=N" >&2; exit 2 ;;
  *) bound=-max_total_time=$limit ;;
esac
parallel=
[ "$jobs" -eq 1 ] || parallel="-jobs=$jobs -workers=$jobs"
seeds=$here/corpus-$target
extra=
if [ "$target" = settings ]; then
  seeds=$here/corpus
  extra=-dict=$here/settings.dict
fi

# One build tree for the four targets, the program's own layers in it.
build=$1/fuzz-build
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="${CXX:-clang++-14}" -DARVEL_FUZZ=ON -DARVEL_BUILD_TESTS=OFF \
    -DARVEL_WEB_ENGINE=OFF >"$out/configure.log" 2>&1 || { cat "$out/configure.log" >&2; exit 1; }
fi
cmake --build "$build" --target "fuzz_$target" >"$out/build.log" 2>&1 || { cat "$out/build.log" >&2; exit 1; }
cp "$build/tests/fuzz/fuzz_$target" "$out/"

# New inputs go to a corpus of the work folder; the seeds in the source stay as they are.
mkdir -p "$out/corpus"
cd "$out"
# shellcheck disable=SC2086 # $parallel and $extra are empty or flags
exec "./fuzz_$target" "$bound" $parallel -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  $extra -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus" "$seeds"
