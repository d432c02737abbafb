#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Exits non-zero on any failure.
#
# Its build trees are its own, one per configuration, under build/: test (the
# default build), shipped (the package's, without the web engine), sanitize,
# fuzz-build, e2e and e2e-local. Each is configured with exactly the settings
# it tests, so that what a user set in build/ itself (a catalogue, an
# information page, the tests off) changes nothing here; a second run reuses
# the trees and rebuilds only what changed.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

arvel_install_packages "$ARVEL_ROOT/scripts/packages-run.txt" "$ARVEL_ROOT/scripts/packages-test.txt"
# The program's users run it in Russian; one unit stage does too.
arvel_ensure_locale ru_RU.UTF-8
jobs=$(nproc)
with_tests=(-DARVEL_BUILD_TESTS=ON -DARVEL_WERROR=ON)

# Each stage's wall time and the processor time its commands took (their
# sum over all cores: half of it is the least a two-core machine needs),
# printed at the end.
stage_names=() stage_times=() stage_cpu=() stage_started= stage_cpu_started=
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
times_file=$scratch/times
cpu_seconds() { # sets cpu: the processor time of the finished commands so far
    times >"$times_file" # in this shell: a subshell counts none of them
    # Its second line: the commands' user and system time, as 1m2.345s 0m6.789s.
    cpu=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/)
                         printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")
}
stage() {
    stage_done
    echo "== $*"
    stage_names+=("$*")
    stage_started=$SECONDS
    cpu_seconds
    stage_cpu_started=$cpu
}
stage_done() {
    [ -z "$stage_started" ] || {
        cpu_seconds
        stage_times+=($((SECONDS - stage_started)))
        stage_cpu+=($((cpu - stage_cpu_started)))
    }
    stage_started=
}

stage "Formatting"
# The repository's own .clang-format, on every C++ file it tracks.
(cd "$ARVEL_ROOT" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

stage "Unit tests"
build=$ARVEL_ROOT/build/test
arvel_configure_exactly "$build" "${with_tests[@]}"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L unit

stage "Unit tests of the shipped configuration, in Russian"
# Built as scripts/package.sh builds the package, with the tests beside it.
shipped=$ARVEL_ROOT/build/shipped
arvel_configure_exactly "$shipped" "${ARVEL_PACKAGE_OPTIONS[@]}" "${with_tests[@]}"
cmake --build "$shipped" -j "$jobs"
env -u LC_ALL LANG=ru_RU.UTF-8 LANGUAGE=ru \
    ctest --test-dir "$shipped" --output-on-failure -j "$jobs" -L unit

stage "Installed files and the Debian package"
staged=$scratch/staged
cmake --install "$shipped" --prefix "$staged/usr" >/dev/null
desktop-file-validate "$staged"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$staged"/usr/share/metainfo/*.metainfo.xml
deb=$("$ARVEL_ROOT/scripts/package.sh" "$shipped" | tail -n 1)
echo "package: $deb, $(stat -c %s "$deb") bytes"
# Lintian's warnings are shown; an error fails the run.
lintian_rc=0
lintian_out=$(lintian --fail-on error "$deb" 2>&1) || lintian_rc=$?
printf '%s\n' "$lintian_out" | grep -v 'running with root privileges' || true
[ "$lintian_rc" -eq 0 ] || { echo "lintian found errors in $deb" >&2; exit 1; }

stage "Unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
arvel_configure_exactly "$ARVEL_ROOT/build/sanitize" "${with_tests[@]}" -DARVEL_SANITIZE=ON
cmake --build "$ARVEL_ROOT/build/sanitize" -j "$jobs"
# Leaks inside Qt's start-up, and the web engine's own sized-delete mismatch
# (inside its uninstrumented library, when a page goes), are not ours to judge.
ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$ARVEL_ROOT/build/sanitize" --output-on-failure -j "$jobs" -L unit

stage "Settings reader under the fuzzer"
"$ARVEL_ROOT/tests/fuzz/run_fuzz.sh" settings "$ARVEL_ROOT/build" 60
stage "Playlist reading and title decoder under the fuzzer"
"$ARVEL_ROOT/tests/fuzz/run_fuzz.sh" playlist "$ARVEL_ROOT/build" 30
"$ARVEL_ROOT/tests/fuzz/run_fuzz.sh" title "$ARVEL_ROOT/build" 30
stage "Local-page renderer under the fuzzer"
"$ARVEL_ROOT/tests/fuzz/run_fuzz.sh" page "$ARVEL_ROOT/build" 30

stage "End-to-end tests"
# The package they install is the shipped tree's.
ARVEL_E2E_PACKAGE_BUILD=$shipped "$ARVEL_ROOT/tests/e2e/run.sh"
stage_done

echo "== Time per stage (wall, processor)"
for i in "${!stage_names[@]}"; do
    printf '%6d s %6d s  %s\n' "${stage_times[i]}" "${stage_cpu[i]}" "${stage_names[i]}"
done
