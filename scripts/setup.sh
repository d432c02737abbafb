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

# How the Debian package is built: the web engine left out (its information
# page is the local one, so the engine would only weigh), optimised.
ARVEL_PACKAGE_OPTIONS=(-DCMAKE_BUILD_TYPE=Release -DARVEL_WEB_ENGINE=OFF)

# arvel_configure BUILD_DIR [cmake options...]
arvel_configure() {
    local dir=$1
    shift
    cmake -S "$ARVEL_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

# arvel_configure_exactly BUILD_DIR [cmake options...]: the program's settings
# are the defaults but for those given, whatever an earlier configure of the
# tree set. Unchanged settings rebuild nothing.
arvel_configure_exactly() {
    local dir=$1
    shift
    cmake -S "$ARVEL_ROOT" -B "$dir" -G Ninja -U 'ARVEL_*' "$@" >/dev/null
}

# arvel_ensure_locale NAME: generates a locale (e.g. ru_RU.UTF-8) that is missing.
arvel_ensure_locale() {
    local name=$1 normal
    normal=$(echo "$1" | sed 's/UTF-8$/utf8/')
    locale -a 2>/dev/null | grep -qx "$normal" && return 0
    echo "Generating the locale $name"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    if grep -q "^# *$name UTF-8" /etc/locale.gen; then
        "${sudo[@]}" sed -i "s/^# *\($name UTF-8\)/\1/" /etc/locale.gen
    elif ! grep -q "^$name UTF-8" /etc/locale.gen; then
        echo "$name UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo[@]}" locale-gen >/dev/null
}
