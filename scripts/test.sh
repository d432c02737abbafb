#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

arvel_install_packages "$ARVEL_ROOT/scripts/packages-run.txt" "$ARVEL_ROOT/scripts/packages-test.txt"
arvel_configure "$ARVEL_ROOT/build" -DARVEL_BUILD_TESTS=ON -DARVEL_WERROR=ON
cmake --build "$ARVEL_ROOT/build"
ctest --test-dir "$ARVEL_ROOT/build" --output-on-failure -j "$(nproc)"
