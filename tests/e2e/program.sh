# Shared by tests/e2e/run.sh and bench/run.sh: the environment and a build of
# the program against the local test stations. Source it; do not run it.
# Needs ROOT, TESTENV, BUILD and STATE set by the caller.

# The background process the caller waits for (the tests, the benchmark
# driver); it is ended first when the caller stops.
E2E_CHILD=

# e2e_traps: on exit, interrupt or termination, ends E2E_CHILD and stops and
# removes the environment, keeping the exit code.
e2e_traps() {
    trap e2e_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

e2e_cleanup() {
    local rc=$?
    trap - EXIT INT TERM
    if [ -n "$E2E_CHILD" ]; then
        kill -TERM "$E2E_CHILD" 2>/dev/null || true
        wait "$E2E_CHILD" 2>/dev/null || true
    fi
    if [ -n "$STATE" ]; then
        "$TESTENV" stop "$STATE" || true
        rm -rf "$STATE"
    fi
    exit "$rc"
}

# e2e_start_environment PORTS_FILE: starts everything, reusing the ports in
# PORTS_FILE when they are free (the ports are built into the program, so a
# re-run then needs no rebuild), and exports the environment's variables.
e2e_start_environment() {
    local ports=$1
    if [ -f "$ports" ]; then
        read -r ARVEL_WEB_PORT ARVEL_ICECAST_PORT <"$ports" || true
        export ARVEL_WEB_PORT ARVEL_ICECAST_PORT
    fi
    "$TESTENV" start "$STATE" all
    e2e_load_environment
}

# e2e_load_environment: the environment's variables in place of the caller's
# desktop session (its bus, sound server, Wayland and desktop name).
e2e_load_environment() {
    local cleared
    cleared=$(sed -n 's/^ARVEL_ENV_CLEARED=//p' "$STATE/env")
    # shellcheck disable=SC2086 # a comma-separated list of names
    [ -z "$cleared" ] || unset ${cleared//,/ }
    set -a
    # shellcheck disable=SC1091
    . "$STATE/env"
    set +a
}

# e2e_write_catalogue CATALOGUE < template: fills in the servers' addresses;
# the file is replaced only when it changes, so that the build stays up to date.
e2e_write_catalogue() {
    local catalogue=$1
    sed -e "s/@WEB@/127.0.0.1:$WEB_PORT/g" -e "s/@ICE@/127.0.0.1:$ICECAST_PORT/g" >"$catalogue.new"
    if cmp -s "$catalogue.new" "$catalogue"; then rm -f "$catalogue.new"; else mv "$catalogue.new" "$catalogue"; fi
}

# e2e_build_program CATALOGUE PORTS_FILE LOG [TARGET...]: the program with that
# catalogue and the local web server as its information page, directory host
# and site, every other setting at its default whatever the tree had; built
# as scripts/run.sh builds it. Further targets (the benchmarks' programs)
# configure the tests too and are built instead.
e2e_build_program() {
    local catalogue=$1 ports=$2 log=$3 tests=OFF targets=()
    shift 3
    if [ $# -gt 0 ]; then tests=ON targets=(--target Arvel arvel_program_files "$@"); fi
    # ARVEL_E2E_INFO_PAGE=local: the shipped local information page, as the
    # default build has it, so that the web engine never starts.
    local info="http://127.0.0.1:$WEB_PORT/info.htm?"
    [ "${ARVEL_E2E_INFO_PAGE:-http}" = local ] && info="info.htm?"
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -U 'ARVEL_*' \
        -DARVEL_BUILD_TESTS=$tests \
        -DARVEL_CATALOGUE="$catalogue" \
        -DARVEL_INFO_PAGE_BASE="$info" \
        -DARVEL_SUBST_HOST="127.0.0.1:$WEB_PORT" \
        -DARVEL_SITE_URL="http://127.0.0.1:$WEB_PORT/site/" >"$log" ||
        { cat "$log"; return 1; }
    cmake --build "$BUILD" "${targets[@]}" || return 1
    echo "$WEB_PORT $ICECAST_PORT" >"$ports"
}
