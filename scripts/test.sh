#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

arvel_install_packages "$ARVEL_ROOT/scripts/packages-run.txt" "$ARVEL_ROOT/scripts/packages-test.txt"
jobs=$(nproc)

echo "== Formatting"
# The repository's own .clang-format, on every C++ file it tracks.
(cd "$ARVEL_ROOT" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

echo "== Unit tests"
arvel_configure "$ARVEL_ROOT/build" -DARVEL_BUILD_TESTS=ON -DARVEL_WERROR=ON
cmake --build "$ARVEL_ROOT/build" -j "$jobs"
ctest --test-dir "$ARVEL_ROOT/build" --output-on-failure -j "$jobs" -L unit

echo "== Installed files and the Debian package"
staged=$(mktemp -d)
trap 'rm -rf "$staged"' EXIT
cmake --install "$ARVEL_ROOT/build" --prefix "$staged/usr" >/dev/null
desktop-file-validate "$staged"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$staged"/usr/share/metainfo/*.metainfo.xml
deb=$("$ARVEL_ROOT/scripts/package.sh" "$ARVEL_ROOT/build" | tail -n 1)
echo "package: $deb, $(stat -c %s "$deb") bytes"
# Lintian's warnings are shown; an error fails the run.
lintian_rc=0
lintian_out=$(lintian --fail-on error "$deb" 2>&1) || lintian_rc=$?
printf '%s\n' "$lintian_out" | grep -v 'running with root privileges' || true
[ "$lintian_rc" -eq 0 ] || { echo "lintian found errors in $deb" >&2; exit 1; }

echo "== Unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
arvel_configure "$ARVEL_ROOT/build/sanitize" -DARVEL_BUILD_TESTS=ON -DARVEL_WERROR=ON -DARVEL_SANITIZE=ON
cmake --build "$ARVEL_ROOT/build/sanitize" -j "$jobs"
# Leaks inside Qt's start-up, and the web engine's own sized-delete mismatch
# (inside its uninstrumented library, when a page goes), are not ours to judge.
ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$ARVEL_ROOT/build/sanitize" --output-on-failure -j "$jobs" -L unit

echo "== Settings reader under the fuzzer"
"$ARVEL_ROOT/tests/fuzz/run_fuzz.sh" settings "$ARVEL_ROOT/build" 60
echo "== Playlist reading and title decoder under the fuzzer"
"$ARVEL_ROOT/tests/fuzz/run_fuzz.sh" playlist "$ARVEL_ROOT/build" 30
"$ARVEL_ROOT/tests/fuzz/run_fuzz.sh" title "$ARVEL_ROOT/build" 30
echo "== Local-page renderer under the fuzzer"
"$ARVEL_ROOT/tests/fuzz/run_fuzz.sh" page "$ARVEL_ROOT/build" 30

echo "== End-to-end tests"
"$ARVEL_ROOT/tests/e2e/run.sh"
