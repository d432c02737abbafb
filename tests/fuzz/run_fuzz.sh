#!/bin/sh
# Builds a libFuzzer target (clang 14, ASan, UBSan) in WORK/fuzz-TARGET and
# runs it from its seed corpus for a bounded time. TARGET is settings (the
# settings reader, the default), playlist (the playlist reading) or title
# (the stream-title decoder).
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
  settings|playlist|title) target=$1; shift ;;
esac
[ $# -ge 1 ] || { echo "usage: $0 [settings|playlist|title] WORK [SECONDS | -runs=N] [JOBS]" >&2; exit 2; }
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
cxx=${CXX:-clang++-14}

flags="-std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
  -fno-sanitize-recover=undefined -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII -I$root"
seeds=$here/corpus-$target
extra=
case $target in
settings)
  # The catalogue as the program has it; the substitution prefix does not matter here.
  $cxx -std=c++20 -O1 -o "$out/catalogue_gen" "$root/catalogue/gen/catalogue_gen.cpp"
  "$out/catalogue_gen" "$root/catalogue/stations.tsv" "$out/catalogue_data.cpp" "http://d.test/"

  # shellcheck disable=SC2046 # pkg-config's flags are meant to split
  $cxx -std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII -I"$root" $(pkg-config --cflags Qt6Core) \
    "$here/fuzz_settings.cpp" \
    "$root/settings/ReadSettings.cpp" "$root/settings/SettingsItems.cpp" \
    "$root/settings/WriteSettings.cpp" "$root/settings/IzbrannoeKey.cpp" \
    "$root/settings/KeyList.cpp" "$root/app/State.cpp" "$root/app/SettingsLocation.cpp" \
    "$root/catalogue/clsRadio.cpp" "$root/catalogue/clsInfo.cpp" "$root/catalogue/LoadData.cpp" \
    "$out/catalogue_data.cpp" \
    $(pkg-config --libs Qt6Core) -o "$out/fuzz_settings"
  seeds=$here/corpus
  extra=-dict=$here/settings.dict
  ;;
playlist)
  # shellcheck disable=SC2046,SC2086 # the flags are meant to split
  $cxx $flags $(pkg-config --cflags Qt6Core) "$here/fuzz_playlist.cpp" \
    "$root/playback/Playlist.cpp" "$root/playback/StreamTitle.cpp" \
    $(pkg-config --libs Qt6Core) -o "$out/fuzz_playlist"
  ;;
title)
  # shellcheck disable=SC2046,SC2086 # the flags are meant to split
  $cxx $flags $(pkg-config --cflags Qt6Core) "$here/fuzz_title.cpp" \
    "$root/playback/StreamTitle.cpp" $(pkg-config --libs Qt6Core) -o "$out/fuzz_title"
  ;;
esac

# New inputs go to a corpus of the work folder; the seeds in the source stay as they are.
mkdir -p "$out/corpus"
cd "$out"
# shellcheck disable=SC2086 # $parallel and $extra are empty or flags
exec "./fuzz_$target" "$bound" $parallel -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  $extra -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus" "$seeds"
