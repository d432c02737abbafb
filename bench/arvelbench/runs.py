"""The players: the program in its window, the player alone, mpv and the peers
installed here, each started on a stream and stopped again."""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import arvel_e2e as e2e
from arvelenv.procstat import label_of, process_tree
from arvelbench.screen import highlight_at, intro_painted, poll

# What a smaller probe and audio buffer give on a stream without burst.
MPV_SMALL_PROBE = ["--demuxer-lavf-probesize=8192", "--demuxer-lavf-analyzeduration=0.1", "--audio-buffer=0.1"]
MPV_RECONNECT = "--stream-lavf-o=reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1,reconnect_delay_max=4"


class ArvelRun:
    """One start of the program in a fresh folder, with its window found and
    the introduction page painted."""

    def __init__(self, files=None, program_dir=None, arguments=None):
        self.app = e2e.Arvel(files=files, program_dir=program_dir, arguments=arguments)
        self.window = None
        self.origin = None

    def start(self, timeout=30):
        self.started = time.monotonic()
        self.app.start()
        self.window = self.app.wait_window(timeout=timeout)
        x, y, _, _ = self.window.geometry()
        self.origin = (x, y)
        if poll(lambda: intro_painted(self.origin) and highlight_at(self.origin, 0), 15, 0.02) is None:
            raise RuntimeError("the introduction page and the list did not show")
        self.window.activate()
        return self

    @property
    def pid(self):
        return self.app.pid

    def keys(self, *keys, delay=80):
        self.window.activate()
        e2e.run(["xdotool", "key", "--delay", str(delay), *keys])

    def open_section(self, index, name):
        self.app.open_section(self.window, index, name)

    def stop(self):
        self.app.cleanup()


class MpvRun:
    def __init__(self, url, *options):
        self.mpv = e2e.Mpv(url, *options)

    def start(self):
        self.started = time.monotonic()
        self.mpv.start()
        return self

    @property
    def pid(self):
        return self.mpv.process.pid

    def running(self):
        return self.mpv.process.poll() is None

    def stop(self):
        self.mpv.stop()


class PeerRun:
    """Another radio player started on one address, in a home of its own;
    pid is the player's own process (not the session bus it may need)."""

    def __init__(self, name, url):
        self.name = name
        self.home = None
        command, self.process_name = PEERS[name]
        self.command = command(url)
        self.process = None

    def start(self):
        self.home = tempfile.mkdtemp(prefix="arvel-bench-peer-")
        run_env = dict(e2e.env(), HOME=self.home, NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
        self.started = time.monotonic()
        self.process = subprocess.Popen(self.command, env=run_env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        return self

    @property
    def pid(self):
        for pid in process_tree(self.process.pid):
            if label_of(pid).split()[0] == self.process_name:
                return pid
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def windows(self):
        out = e2e.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)], check=False).stdout
        return [w for w in out.split() if w.isdigit()]

    def stop(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)


# Peers on this machine: name → (command for an address, name of the player's process).
PEERS = {
    "Goodvibes": (lambda url: ["dbus-run-session", "--", "goodvibes", *filter(None, [url])], "goodvibes"),
    "Audacious": (lambda url: ["audacious", *filter(None, [url])], "audacious"),
}
PEERS = {name: peer for name, peer in PEERS.items() if shutil.which(peer[1])}


def http_program():
    """The build whose information page is on the web server (the web engine's cost)."""
    return os.environ.get("ARVEL_BENCH_HTTP_PROGRAM")


def player_program():
    """The player alone (bench/player_bench.cpp), when bench/run.sh built it."""
    return os.environ.get("ARVEL_BENCH_PLAYER")


class PlayerRun:
    """The player box alone, without the window, on one address; started is
    when it called play, on the monotonic clock."""

    def __init__(self, url):
        self.command = [player_program(), url, "600"]
        self.process = None

    def start(self):
        self.process = subprocess.Popen(self.command, env=dict(e2e.env(), QT_QPA_PLATFORM="offscreen"),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()  # "play <monotonic seconds>"
        if not line.startswith("play "):
            self.stop()
            raise RuntimeError(f"player_bench said {line!r}")
        self.started = float(line.split()[1])
        threading.Thread(target=self.process.stdout.read, daemon=True).start()
        return self

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def stop(self):
        e2e.end_process(self.process)
