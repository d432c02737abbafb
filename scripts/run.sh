#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it from its folder.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

arvel_install_packages "$ARVEL_ROOT/scripts/packages-run.txt"
arvel_configure "$ARVEL_ROOT/build" -DARVEL_BUILD_TESTS=OFF
# Everything, which without the tests is the program and the files that
# `cmake --install build` puts in place.
cmake --build "$ARVEL_ROOT/build"
cd "$ARVEL_ROOT/build/Arvel"
exec ./Arvel
