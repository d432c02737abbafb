#!/usr/bin/env bash
# Builds the program against a catalogue of local test stations and runs the
# end-to-end tests against it in the test environment.
#
#   tests/e2e/run.sh [test_file.py | test_module.Class.test ...]   (default: every test_*.py)
#
# With no arguments and no ARVEL_E2E_INFO_PAGE, runs every test against a build
# with the web server's information page (in the web engine), then the tests
# of the pages and of playing against a second build with the local page, as
# the default build has it; the last line counts both.
#
# ARVEL_E2E_BUILD   build tree (default build/e2e, build/e2e-local for a local page)
# ARVEL_E2E_INFO_PAGE  http (default: the web server's page, in the web engine)
#                   or local (the shipped info.htm, as the default build)
# ARVEL_E2E_TIMEOUT seconds for the whole test run (default 1800)
# Ends with a line "N passed, N failed"; exits non-zero on any failure.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
LOCAL_PAGE_TESTS=(test_startup.py test_playback.py test_desktop.py)

if [ -z "${ARVEL_E2E_INFO_PAGE:-}" ] && [ $# -eq 0 ]; then
    passed=0 failed=0 rc=0
    for mode in http local; do
        echo "e2e: information page $mode"
        log=$(mktemp "${TMPDIR:-/tmp}/arvel-e2e-$mode.XXXXXX")
        tests=()
        [ "$mode" = local ] && tests=("${LOCAL_PAGE_TESTS[@]}")
        ARVEL_E2E_INFO_PAGE=$mode "$0" "${tests[@]}" 2>&1 | tee "$log" || rc=1
        counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1)
        rm -f "$log"
        [ -n "$counts" ] || { rc=1; continue; }
        passed=$((passed + ${counts%% passed*}))
        failed=$((failed + $(echo "$counts" | sed 's/.*, \([0-9]*\) failed/\1/')))
    done
    echo "$passed passed, $failed failed"
    [ "$rc" -eq 0 ] && [ "$failed" -eq 0 ]
    exit
fi
if [ "${ARVEL_E2E_INFO_PAGE:-http}" = local ]; then
    BUILD=${ARVEL_E2E_BUILD:-$ROOT/build/e2e-local}
else
    BUILD=${ARVEL_E2E_BUILD:-$ROOT/build/e2e}
fi
export ARVEL_E2E_INFO_PAGE=${ARVEL_E2E_INFO_PAGE:-http}
TESTENV=$ROOT/tests/env/testenv.sh
# shellcheck source=tests/e2e/program.sh
. "$HERE/program.sh"
STATE=

e2e_traps

mkdir -p "$BUILD"
STATE=$(mktemp -d "${TMPDIR:-/tmp}/arvel-e2e-env.XXXXXX")

t0=$SECONDS
e2e_start_environment "$BUILD/e2e-ports"
echo "e2e: environment up in $((SECONDS - t0)) s (display $DISPLAY, web $WEB_PORT, icecast $ICECAST_PORT)"

catalogue=$BUILD/e2e-stations.tsv
e2e_write_catalogue "$catalogue" <"$HERE/stations.tsv.in"

t0=$SECONDS
e2e_build_program "$catalogue" "$BUILD/e2e-ports" "$BUILD/e2e-configure.log"
echo "e2e: program built in $((SECONDS - t0)) s"

export ARVEL_E2E_PROGRAM=$BUILD/Arvel
export ARVEL_E2E_CATALOGUE=$catalogue
export ARVEL_E2E_ARTIFACTS=$BUILD/e2e-artifacts
rm -rf "$ARVEL_E2E_ARTIFACTS"

# In the background so that a signal reaches this script at once; the tests
# end their programs on TERM.
(cd "$HERE" && exec timeout --signal=TERM --kill-after=30 "${ARVEL_E2E_TIMEOUT:-1800}" \
    python3 -c 'import sys, arvel_e2e; sys.exit(arvel_e2e.run_tests(sys.argv[1:]))' "$@") &
E2E_CHILD=$!
rc=0
wait "$E2E_CHILD" || rc=$?
E2E_CHILD=
[ "$rc" -eq 124 ] && echo "e2e: the tests ran out of time (ARVEL_E2E_TIMEOUT)" >&2
exit "$rc"
