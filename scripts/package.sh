#!/usr/bin/env bash
# Installs what is missing, builds the program and makes its Debian package.
#
#   scripts/package.sh [BUILD_DIR]     (default build/package)
#
# Writes BUILD_DIR/arvel_<version>_amd64.deb and prints its path. A build tree
# that is already configured is used with its own settings.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

build=$(realpath -m "${1:-$ARVEL_ROOT/build/package}")
arvel_install_packages "$ARVEL_ROOT/scripts/packages-run.txt" "$ARVEL_ROOT/scripts/packages-package.txt"
if [ ! -f "$build/CMakeCache.txt" ]; then
    arvel_configure "$build" -DARVEL_BUILD_TESTS=OFF "${ARVEL_PACKAGE_OPTIONS[@]}"
fi
cmake --build "$build" --target Arvel arvel_program_files arvel_package_files
# File names in the program folder are UTF-8 whatever the caller's locale.
(cd "$build" && LC_ALL=C.UTF-8 cpack -G DEB -B "$build" >/dev/null)
rm -rf "$build/_CPack_Packages"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "$build/arvel_${version}_amd64.deb"
