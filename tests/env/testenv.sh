#!/usr/bin/env bash
# The end-to-end test environment: a virtual X display with a window manager and
# a tray host, a headless PulseAudio with a null sink, a local Icecast fed with
# tones, and the local web server. Everything listens on 127.0.0.1 or on unix
# sockets inside the state folder.
#
#   testenv.sh start STATE [x] [wm] [tray] [pulse] [icecast] [web] [a11y] | all
#   testenv.sh stop STATE                  kill exactly what start started
#   testenv.sh source-stop STATE MOUNT     stop the tone feeding one mount (e.g. tone440.mp3)
#   testenv.sh source-start STATE MOUNT    feed it again
#   testenv.sh icecast-stop STATE          stop Icecast and its sources (a drop)
#   testenv.sh icecast-start STATE         bring them back on the same port
#   testenv.sh keepalive-stop STATE        stop the silent stream that keeps the sink busy
#   testenv.sh keepalive-start STATE       start it again
#   testenv.sh pulse-stop STATE            stop PulseAudio (and the keepalive stream)
#   testenv.sh pulse-start STATE           bring it back on the same socket
#
# start writes STATE/env (KEY=VALUE lines, sourceable with `set -a`): DISPLAY,
# XDG_RUNTIME_DIR, HOME, PULSE_SERVER, ICECAST_PORT, WEB_PORT and the rest, and
# ARVEL_ENV_CLEARED, the caller's desktop variables a client must drop.
# The environment keeps to itself whatever session the caller has: its servers
# use a session bus of its own (STATE/bus/socket), never the desktop's one,
# where a PulseAudio of the user's would already own the sound server's names.
# ARVEL_WEB_PORT and ARVEL_ICECAST_PORT name preferred ports, taken when free.
# wm and tray bring x along; web learns the Icecast port when icecast starts first.
# a11y is an accessibility bus as a screen reader's desktop has it, on a session
# bus of its own that only programs given ARVEL_A11Y_SESSION_BUS use (the others
# keep running without a session bus).
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ENVTOOL=(python3 "$HERE/envtool.py")
SCREEN_SIZE=1280x1024
SINK=testsink

# mount frequency encoder-options (format, codec, content type)
MOUNTS=(
    "tone440.mp3 440 mp3"
    "tone660.mp3 660 mp3"
    "tone880.ogg 880 opus"
    "tone550.aac 550 aac"
)

die() { echo "testenv: $*" >&2; exit 1; }

# What a desktop session sets for its own servers and looks, which this
# environment replaces or must not see: the sound server, the buses, Wayland,
# the desktop's name (which picks Qt's look and dialog button order).
DESKTOP_VARIABLES=(
    PULSE_SERVER PULSE_SINK PULSE_SOURCE PULSE_COOKIE PULSE_RUNTIME_PATH PULSE_STATE_PATH
    PULSE_CONFIG_PATH PULSE_CLIENTCONFIG PULSE_PROP PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
    DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS SESSION_MANAGER
    WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION
    GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION KDE_SESSION_VERSION QT_QPA_PLATFORMTHEME
    QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
    QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI GTK_MODULES
)

# --- the state folder -------------------------------------------------------

env_set() { # KEY VALUE: replace or add one line of STATE/env
    local file=$STATE/env tmp
    tmp=$(mktemp "$STATE/env.XXXXXX")
    [ -f "$file" ] && grep -v "^$1=" "$file" >"$tmp" || true
    printf '%s=%s\n' "$1" "$2" >>"$tmp"
    mv "$tmp" "$file"
}

env_get() { # KEY: print its value from STATE/env, or nothing
    [ -f "$STATE/env" ] || return 0
    sed -n "s/^$1=//p" "$STATE/env" | tail -n 1
}

start_time_of() { # PID: the kernel's start time, to tell a reused PID apart; fails for a zombie
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    # fields 3 (state) and 22 (start time) of stat, counted after the command name
    set -- $stat
    [ "$1" != Z ] || return 1
    echo "${20}"
}

spawn() { # NAME LOG COMMAND...: start in the background and record its PID
    local name=$1 log=$2
    shift 2
    "$@" </dev/null >>"$log" 2>&1 &
    local pid=$!
    echo "$pid $(start_time_of "$pid" || echo 0)" >"$STATE/pids/$name"
    grep -qx "$name" "$STATE/pids/order" 2>/dev/null || echo "$name" >>"$STATE/pids/order"
}

running() { # NAME: true while the recorded process is alive and is still ours
    local file=$STATE/pids/$1 pid started now
    [ -f "$file" ] || return 1
    read -r pid started <"$file"
    now=$(start_time_of "$pid") || return 1
    [ "$now" = "$started" ]
}

pid_of() { [ -f "$STATE/pids/$1" ] && awk '{ print $1 }' "$STATE/pids/$1"; }

kill_recorded() { # NAME: TERM, then KILL after five seconds
    local file=$STATE/pids/$1 pid
    [ -f "$file" ] || return 0
    if running "$1"; then
        pid=$(pid_of "$1")
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            running "$1" || break
            sleep 0.05
        done
        if running "$1"; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
    fi
    rm -f "$file"
}

need_alive() { # NAME LOG: fail with the log's tail when the process died
    running "$1" && return 0
    echo "testenv: $1 did not start; its log says:" >&2
    tail -n 20 "$2" >&2 || true
    exit 1
}

wait_while_running() { # NAME TRIES COMMAND...: the probe every 50 ms while NAME runs
    local name=$1 tries=$2
    shift 2
    for _ in $(seq "$tries"); do
        "$@" && return 0
        running "$name" || return 1
        sleep 0.05
    done
    return 1
}

wait_or_die() { # NAME LOG WHAT COMMAND...: run a probe, fail with the log on timeout
    local name=$1 log=$2 what=$3
    shift 3
    if ! "$@"; then
        echo "testenv: $name: timed out waiting for $what; its log says:" >&2
        tail -n 20 "$log" >&2 || true
        exit 1
    fi
}

# --- components --------------------------------------------------------------

# The servers' session bus: a daemon of the environment's own on a socket in
# the state folder, with no services to start, so that nothing of the
# caller's session (its bus, a PulseAudio owning org.PulseAudio1) is reached.
bus_address() { echo "unix:path=$STATE/bus/socket"; }

start_bus() {
    running session-bus && return 0
    local dir=$STATE/bus
    mkdir -p "$dir/services"
    rm -f "$dir/socket"
    cat >"$dir/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>$(bus_address)</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$dir/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    spawn session-bus "$dir/dbus-daemon.log" dbus-daemon --config-file="$dir/session.conf" --nofork --nopidfile
    wait_while_running session-bus 200 test -S "$dir/socket" || true
    need_alive session-bus "$dir/dbus-daemon.log"
    [ -S "$dir/socket" ] || die "the session bus made no socket at $dir/socket"
    env_set ARVEL_ENV_BUS_ADDRESS "$(bus_address)"
}

start_x() {
    running xvfb && return 0
    local dir=$STATE/x
    mkdir -p "$dir"
    rm -f "$dir/display"
    # -displayfd picks a free display number and reports it once the server accepts clients.
    spawn xvfb "$dir/xvfb.log" bash -c 'exec Xvfb -displayfd 3 -screen 0 '"${SCREEN_SIZE}x24"' -dpi 96 -nolisten tcp -noreset 3>"$1"' _ "$dir/display"
    wait_while_running xvfb 200 test -s "$dir/display" || true
    need_alive xvfb "$dir/xvfb.log"
    [ -s "$dir/display" ] || die "Xvfb reported no display number"
    DISPLAY=:$(tr -dc '0-9' <"$dir/display")
    export DISPLAY
    env_set DISPLAY "$DISPLAY"
    env_set ARVEL_SCREEN_SIZE "$SCREEN_SIZE"
}

start_wm() {
    start_x
    running openbox && return 0
    mkdir -p "$STATE/wm"
    spawn openbox "$STATE/wm/openbox.log" openbox --sm-disable
    wait_or_die openbox "$STATE/wm/openbox.log" "the WM_S0 selection" "${ENVTOOL[@]}" wait-selection WM_S0 10
}

start_tray() {
    start_x
    running tint2 && return 0
    local dir=$STATE/tray
    mkdir -p "$dir"
    # A tray-only panel: an XEmbed host (tint2 registers no StatusNotifierWatcher).
    cat >"$dir/tint2rc" <<'EOF'
panel_items = S
panel_position = bottom right horizontal
panel_size = 240 32
panel_margin = 0 0
panel_padding = 4 2 4
panel_layer = top
panel_dock = 0
wm_menu = 0
strut_policy = follow_size
systray_padding = 4 4 6
systray_sort = left2right
systray_icon_size = 24
systray_icon_asb = 100 0 0
systray_monitor = 1
rounded = 0
border_width = 0
background_color = #303030 100
EOF
    spawn tint2 "$dir/tint2.log" tint2 -c "$dir/tint2rc"
    wait_or_die tint2 "$dir/tint2.log" "the _NET_SYSTEM_TRAY_S0 selection" "${ENVTOOL[@]}" wait-selection _NET_SYSTEM_TRAY_S0 10
}

# An idle null sink hands a new recorder its first samples only after about
# 1.8 s; a silent stream keeps it rendering in small steps. It also keeps the
# sink at 30 ms latency, as another program playing at once would.
start_keepalive() {
    running pulse-keepalive && return 0
    spawn pulse-keepalive "$STATE/pulse/keepalive.log" \
        pacat --playback --raw --format=s16le --rate=44100 --channels=2 --latency-msec=30 \
        --client-name=arvel-testenv-keepalive --stream-name=arvel-testenv-keepalive /dev/zero
    need_alive pulse-keepalive "$STATE/pulse/keepalive.log"
}

start_pulse() {
    running pulseaudio && return 0
    local runtime=$STATE/runtime
    mkdir -p "$runtime/pulse" "$STATE/pulse"
    chmod 700 "$runtime"
    cat >"$STATE/pulse/default.pa" <<EOF
load-module module-null-sink sink_name=$SINK rate=44100 channels=2
load-module module-native-protocol-unix auth-anonymous=1 socket=$runtime/pulse/native
set-default-sink $SINK
EOF
    cat >"$STATE/pulse/client.conf" <<'EOF'
autospawn = no
EOF
    spawn pulseaudio "$STATE/pulse/pulseaudio.log" \
        env XDG_RUNTIME_DIR="$runtime" HOME="$STATE/home" \
        pulseaudio -n -F "$STATE/pulse/default.pa" --daemonize=no --exit-idle-time=-1 \
        --use-pid-file=no --log-target=stderr
    export PULSE_SERVER=unix:$runtime/pulse/native PULSE_CLIENTCONFIG=$STATE/pulse/client.conf
    local ok=
    wait_while_running pulseaudio 200 pactl info >/dev/null 2>&1 && ok=1
    need_alive pulseaudio "$STATE/pulse/pulseaudio.log"
    [ -n "$ok" ] || die "pulseaudio does not answer on $PULSE_SERVER"
    start_keepalive
    # Return once a recorder gets samples at once.
    for _ in $(seq 40); do
        if [ "$(timeout 0.3 parec -d "$SINK.monitor" --raw --latency-msec=20 2>/dev/null | head -c 2 | wc -c)" -eq 2 ]; then
            break
        fi
    done
    env_set XDG_RUNTIME_DIR "$runtime"
    env_set PULSE_SERVER "$PULSE_SERVER"
    env_set PULSE_CLIENTCONFIG "$PULSE_CLIENTCONFIG"
    env_set PULSE_SINK "$SINK"
    env_set ARVEL_SINK_MONITOR "$SINK.monitor"
}

write_icecast_config() {
    local dir=$STATE/icecast port=$1 password=$2 admin=$3 mounts="" m changeowner=""
    # Root's Icecast drops to nobody; an ordinary user's runs as that user.
    if [ "$(id -u)" -eq 0 ]; then
        changeowner="        <changeowner><user>nobody</user><group>nogroup</group></changeowner>"$'\n'
    fi
    # Titles set through the admin address stay UTF-8 (Icecast's default,
    # ISO-8859-1, turns Cyrillic into &#NNNN; entities).
    for m in "${MOUNTS[@]}"; do
        mounts+="    <mount type=\"normal\"><mount-name>/${m%% *}</mount-name><charset>UTF-8</charset></mount>"$'\n'
    done
    cat >"$dir/icecast.xml" <<EOF
<icecast>
    <location>test</location>
    <admin>test@localhost</admin>
    <limits>
        <clients>100</clients>
        <sources>10</sources>
        <queue-size>524288</queue-size>
        <client-timeout>30</client-timeout>
        <header-timeout>15</header-timeout>
        <source-timeout>5</source-timeout>
        <burst-on-connect>1</burst-on-connect>
        <burst-size>65535</burst-size>
    </limits>
    <authentication>
        <source-password>$password</source-password>
        <relay-password>$password</relay-password>
        <admin-user>admin</admin-user>
        <admin-password>$admin</admin-password>
    </authentication>
    <hostname>127.0.0.1</hostname>
    <listen-socket>
        <port>$port</port>
        <bind-address>127.0.0.1</bind-address>
    </listen-socket>
${mounts}    <fileserve>1</fileserve>
    <paths>
        <basedir>/usr/share/icecast2</basedir>
        <logdir>$dir/log</logdir>
        <webroot>/usr/share/icecast2/web</webroot>
        <adminroot>/usr/share/icecast2/admin</adminroot>
        <alias source="/" destination="/status.xsl"/>
    </paths>
    <logging>
        <accesslog>access.log</accesslog>
        <errorlog>error.log</errorlog>
        <loglevel>3</loglevel>
        <logsize>10000</logsize>
    </logging>
    <security>
        <chroot>0</chroot>
${changeowner}    </security>
</icecast>
EOF
}

start_source() { # MOUNT
    local mount=$1 line freq codec port password args
    line=$(printf '%s\n' "${MOUNTS[@]}" | awk -v m="$mount" '$1 == m')
    [ -n "$line" ] || die "no such mount: $mount"
    read -r _ freq codec <<<"$line"
    running "source-$mount" && return 0
    port=$(env_get ICECAST_PORT)
    password=$(env_get ICECAST_SOURCE_PASSWORD)
    case $codec in
        mp3) args=(-ar 44100 -ac 2 -c:a libmp3lame -b:a 128k -content_type audio/mpeg -f mp3) ;;
        opus) args=(-ar 48000 -ac 2 -c:a libopus -b:a 96k -content_type application/ogg -f ogg) ;;
        aac) args=(-ar 44100 -ac 2 -c:a aac -b:a 128k -content_type audio/aac -f adts) ;;
    esac
    spawn "source-$mount" "$STATE/icecast/source-$mount.log" \
        ffmpeg -nostdin -hide_banner -loglevel warning -re \
        -f lavfi -i "sine=frequency=$freq:sample_rate=44100" \
        "${args[@]}" -ice_name "Tone $freq Hz" -ice_genre test \
        "icecast://source:$password@127.0.0.1:$port/$mount"
}

wait_source() { # MOUNT
    local port
    port=$(env_get ICECAST_PORT)
    wait_or_die "source-$1" "$STATE/icecast/source-$1.log" "the mount /$1" \
        "${ENVTOOL[@]}" wait-http "http://127.0.0.1:$port/$1" 15
}

start_icecast_server() {
    local dir=$STATE/icecast port
    port=$(env_get ICECAST_PORT)
    running icecast && return 0
    spawn icecast "$dir/icecast.log" icecast2 -c "$dir/icecast.xml"
    wait_or_die icecast "$dir/log/error.log" "port $port" "${ENVTOOL[@]}" wait-tcp "$port" 10
    need_alive icecast "$dir/icecast.log"
}

start_icecast() {
    running icecast && return 0
    local dir=$STATE/icecast port password admin
    mkdir -p "$dir/log"
    # Icecast drops root for nobody, which must reach and write its log folder.
    chmod 755 "$STATE" "$dir"
    [ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$dir/log"
    port=$(env_get ICECAST_PORT)
    [ -n "$port" ] || port=$("${ENVTOOL[@]}" ports 1 "${ARVEL_ICECAST_PORT:-}")
    password=src$RANDOM$RANDOM
    admin=adm$RANDOM$RANDOM
    env_set ICECAST_PORT "$port"
    env_set ICECAST_URL "http://127.0.0.1:$port"
    env_set ICECAST_SOURCE_PASSWORD "$password"
    env_set ICECAST_ADMIN_PASSWORD "$admin"
    env_set ICECAST_MOUNTS "$(printf '%s\n' "${MOUNTS[@]}" | awk '{ print $1 ":" $2 }' | paste -sd,)"
    write_icecast_config "$port" "$password" "$admin"
    start_icecast_server
    local m
    for m in "${MOUNTS[@]}"; do start_source "${m%% *}"; done
    for m in "${MOUNTS[@]}"; do wait_source "${m%% *}"; done
}

stop_icecast() {
    local m
    for m in "${MOUNTS[@]}"; do kill_recorded "source-${m%% *}"; done
    kill_recorded icecast
}

start_web() {
    running web && return 0
    local dir=$STATE/web port
    mkdir -p "$dir"
    port=$(env_get WEB_PORT)
    [ -n "$port" ] || port=$("${ENVTOOL[@]}" ports 1 "${ARVEL_WEB_PORT:-}")
    rm -f "$dir/ready"
    spawn web "$dir/webserver.log" python3 "$HERE/webserver.py" \
        --port "$port" --state "$dir" --icecast-port "$(env_get ICECAST_PORT)"
    wait_while_running web 400 test -f "$dir/ready" || true
    need_alive web "$dir/webserver.log"
    [ -f "$dir/ready" ] || die "the web server did not get ready; see $dir/webserver.log"
    env_set WEB_PORT "$port"
    env_set WEB_URL "http://127.0.0.1:$port"
    env_set WEB_LOG "$dir/requests.log"
}

# The accessibility bus: at-spi-bus-launcher on a private session bus, as a
# desktop with a screen reader running has it (ScreenReaderEnabled, which Qt
# waits for), and the registry that lists the programs on it, started here so
# that it ends with the rest (one the bus started on demand would outlive it).
start_a11y() {
    start_x
    running a11y-registry && return 0
    local dir=$STATE/a11y runtime=$STATE/runtime bus a11y=
    mkdir -p "$dir" "$runtime"
    chmod 700 "$runtime"
    bus=unix:path=$dir/session-bus
    cat >"$dir/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>$bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    rm -f "$dir/session-bus"
    spawn a11y-session-bus "$dir/session-bus.log" dbus-daemon --config-file="$dir/session.conf" --nofork
    wait_or_die a11y-session-bus "$dir/session-bus.log" "its socket" \
        wait_while_running a11y-session-bus 200 test -S "$dir/session-bus"
    # The launcher's own bus gets its socket in XDG_RUNTIME_DIR, inside the state folder.
    spawn a11y-launcher "$dir/launcher.log" env XDG_RUNTIME_DIR="$runtime" DBUS_SESSION_BUS_ADDRESS="$bus" \
        /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 --screen-reader=1
    for _ in $(seq 200); do
        a11y=$(dbus-send --bus="$bus" --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ') && [ -n "$a11y" ] && break
        running a11y-launcher || break
        sleep 0.05
    done
    need_alive a11y-launcher "$dir/launcher.log"
    [ -n "$a11y" ] || die "at-spi-bus-launcher gave no accessibility bus; see $dir/launcher.log"
    spawn a11y-registry "$dir/registry.log" env AT_SPI_BUS_ADDRESS="$a11y" DBUS_SESSION_BUS_ADDRESS="$bus" \
        /usr/libexec/at-spi2-registryd
    wait_or_die a11y-registry "$dir/registry.log" "the registry on the accessibility bus" \
        wait_while_running a11y-registry 200 \
        dbus-send --bus="$a11y" --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetNameOwner string:org.a11y.atspi.Registry >/dev/null
    env_set ARVEL_A11Y_SESSION_BUS "$bus"
    env_set ARVEL_A11Y_BUS "$a11y"
}


# --- commands ----------------------------------------------------------------

cmd_start() {
    local want=("$@")
    [ ${#want[@]} -eq 0 ] && want=(all)
    [ "${want[*]}" = all ] && want=(x wm tray pulse icecast web a11y)
    mkdir -p "$STATE/pids" "$STATE/home"
    touch "$STATE/env"
    env_set ARVEL_ENV_STATE "$STATE"
    env_set ARVEL_ENV_CLEARED "$(IFS=,; echo "${DESKTOP_VARIABLES[*]}")"
    env_set HOME "$STATE/home"
    # The program on the environment's display, not on a Wayland desktop.
    env_set QT_QPA_PLATFORM xcb
    # No session bus for the program: Qt then docks its tray icon through
    # XEmbed into tint2. Tests that want one start their own.
    env_set DBUS_SESSION_BUS_ADDRESS "unix:path=$STATE/no-session-bus"
    env_set QTWEBENGINE_CHROMIUM_FLAGS --disable-gpu
    [ "$(id -u)" -eq 0 ] && env_set QTWEBENGINE_DISABLE_SANDBOX 1
    # A failed start leaves nothing running behind it.
    trap 'if [ $? -ne 0 ]; then echo "testenv: start failed, stopping everything" >&2; cmd_stop; fi' EXIT
    start_bus
    local c
    for c in "${want[@]}"; do
        case $c in
            x) start_x ;;
            wm) start_wm ;;
            tray) start_tray ;;
            pulse) start_pulse ;;
            icecast) start_icecast ;;
            web) start_web ;;
            a11y) start_a11y ;;
            *) die "unknown component '$c' (x wm tray pulse icecast web a11y all)" ;;
        esac
    done
    trap - EXIT
}

cmd_stop() {
    local order=$STATE/pids/order names=() i
    [ -f "$order" ] || return 0
    mapfile -t names <"$order"
    for ((i = ${#names[@]} - 1; i >= 0; i--)); do
        kill_recorded "${names[i]}"
    done
    rm -f "$order"
}

[ $# -ge 2 ] || die "usage: testenv.sh start|stop|source-stop|source-start|icecast-stop|icecast-start|keepalive-stop|keepalive-start|pulse-stop|pulse-start STATE [...]"
command=$1
STATE=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
case $STATE in *[[:space:]]*) die "the state folder must not contain blanks: '$STATE'" ;; esac
# Every server started here sees the environment's bus and none of the desktop.
unset "${DESKTOP_VARIABLES[@]}"
DBUS_SESSION_BUS_ADDRESS=$(bus_address)
export DBUS_SESSION_BUS_ADDRESS

case $command in
    start) cmd_start "$@" ;;
    stop) cmd_stop ;;
    source-stop) kill_recorded "source-${1:?mount}" ;;
    source-start) start_source "${1:?mount}"; wait_source "$1" ;;
    icecast-stop) stop_icecast ;;
    icecast-start)
        start_icecast_server
        for m in "${MOUNTS[@]}"; do start_source "${m%% *}"; done
        for m in "${MOUNTS[@]}"; do wait_source "${m%% *}"; done
        ;;
    keepalive-stop) kill_recorded pulse-keepalive ;;
    # The sound server goes away and comes back on the same socket, as a
    # desktop's does when it is restarted.
    pulse-stop)
        kill_recorded pulse-keepalive
        kill_recorded pulseaudio
        ;;
    pulse-start)
        set -a
        # shellcheck disable=SC1091
        . "$STATE/env"
        set +a
        start_pulse
        ;;
    keepalive-start)
        set -a
        # shellcheck disable=SC1091
        . "$STATE/env"
        set +a
        start_keepalive
        ;;
    *) die "unknown command '$command'" ;;
esac
