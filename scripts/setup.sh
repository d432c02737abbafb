# Shared by run.sh and test.sh: installs the missing Debian packages of the
# given lists and configures the build tree. Source it; do not run it.

ARVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

arvel_install_packages() {
    local wanted missing=()
    wanted=$(grep -hv '^\s*#' "$@" | grep -v '^\s*$')
    for pkg in $wanted; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# arvel_configure BUILD_DIR [cmake options...]
arvel_configure() {
    local dir=$1
    shift
    cmake -S "$ARVEL_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}
