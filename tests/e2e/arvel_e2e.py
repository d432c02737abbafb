"""Helpers for the end-to-end tests: start the built program in a fresh
program folder, find its window, drive it with xdotool, look at the screen,
listen to the null sink, and read what reached the local servers.

The environment comes from tests/e2e/run.sh (which exports tests/env/testenv.sh's
env file). Run outside it, the first use starts a private environment and
stops it at exit.
"""

import array
import atexit
import base64
import grp
import json
import math
import os
import pwd
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TESTENV = os.path.join(ROOT, "tests", "env", "testenv.sh")

WINDOW_NAME = "Радиоприёмник ARVEL"
SAMPLE_RATE = 44100

# Tones of the environment, in Hz.
ICECAST_TONES = {"tone440.mp3": 440, "tone660.mp3": 660, "tone880.ogg": 880, "tone550.aac": 550}
WEB_TONE = 770   # the web server's own streams (/tone.mp3, /icy/..., /drop.mp3)
MMS_TONE = 990   # the MMS stand-in (/mms/..., /cN_M_128)

_private_state = None
_started_programs = []


class Timeout(AssertionError):
    pass


def wait_until(predicate, timeout=10.0, interval=0.1, message="condition"):
    """Calls predicate until it returns something true and returns that;
    raises Timeout (an AssertionError) after timeout seconds."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # a probe may fail while things come up
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise Timeout(f"timed out after {timeout:g} s waiting for {message}{detail}")
        time.sleep(interval)


# --- the environment -----------------------------------------------------------

def env():
    """The environment's variables (DISPLAY, WEB_PORT, ICECAST_PORT, ...)."""
    global _private_state
    if not os.environ.get("ARVEL_ENV_STATE"):
        _private_state = tempfile.mkdtemp(prefix="arvel-e2e-env-")
        subprocess.run([TESTENV, "start", _private_state, "all"], check=True,
                       stdin=subprocess.DEVNULL)
        atexit.register(subprocess.run, [TESTENV, "stop", _private_state])
        os.environ.update(read_env_file(os.path.join(_private_state, "env")))
    return os.environ


def read_env_file(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                values[key] = value
    return values


def state_dir():
    return env()["ARVEL_ENV_STATE"]


def web_url(path=""):
    return f"http://127.0.0.1:{env()['WEB_PORT']}/{path.lstrip('/')}"


def icecast_url(mount=""):
    return f"http://127.0.0.1:{env()['ICECAST_PORT']}/{mount.lstrip('/')}"


def run(args, timeout=30, check=True, **kwargs):
    kwargs.setdefault("env", {**env(), "LC_ALL": "C.UTF-8"})
    kwargs.setdefault("text", True)
    return subprocess.run(args, timeout=timeout, check=check, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def testenv(command, *args):
    """Runs a testenv.sh subcommand on this environment (source-stop MOUNT, icecast-start...)."""
    run([TESTENV, command, state_dir(), *args], timeout=60)


def stop_source(mount):
    testenv("source-stop", mount)


def start_source(mount):
    testenv("source-start", mount)


def stop_icecast():
    testenv("icecast-stop")


def start_icecast():
    testenv("icecast-start")


def set_icecast_title(mount, title):
    """Changes the ICY title of an MP3 mount through Icecast's admin address
    (a player sees it a few seconds later)."""
    query = urllib.parse.urlencode({"mount": "/" + mount.lstrip("/"), "mode": "updinfo",
                                    "song": title, "charset": "UTF-8"})
    request = urllib.request.Request(icecast_url("admin/metadata?" + query))
    password = env()["ICECAST_ADMIN_PASSWORD"]
    auth = ("admin:" + password).encode()
    request.add_header("Authorization", "Basic " + base64.b64encode(auth).decode())
    with urllib.request.urlopen(request, timeout=5) as reply:
        reply.read()


def icy_titles(url, timeout=10, count=1, skip_empty=True):
    """Listens to an HTTP stream asking for ICY metadata, as a player does, and
    returns the raw bytes of the first `count` StreamTitle values (empty ones
    skipped unless skip_empty is false). Raises Timeout when they do not come."""
    parts = urllib.parse.urlsplit(url)
    path = parts.path + ("?" + parts.query if parts.query else "")
    titles = []
    deadline = time.monotonic() + timeout
    with socket.create_connection((parts.hostname, parts.port or 80), timeout=timeout) as s:
        s.sendall(f"GET {path} HTTP/1.0\r\nHost: {parts.netloc}\r\nIcy-MetaData: 1\r\n\r\n".encode())
        f = s.makefile("rb")
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            byte = f.read(1)
            if not byte:
                raise AssertionError(f"{url} closed before its headers ended: {head!r}")
            head += byte
        metaint = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"icy-metaint:"):
                metaint = int(line.split(b":", 1)[1])
        if not metaint:
            raise AssertionError(f"{url} sends no icy-metaint: {head!r}")
        while len(titles) < count:
            if time.monotonic() > deadline:
                raise Timeout(f"{len(titles)} of {count} ICY titles from {url} in {timeout} s")
            f.read(metaint)
            block = f.read(f.read(1)[0] * 16).rstrip(b"\0")
            if not block and skip_empty:
                continue
            match = re.match(rb"StreamTitle='(.*?)';", block, re.S)
            title = match.group(1) if match else block
            if title or not skip_empty:
                titles.append(title)
    return titles


def web_control(what):
    """/control/WHAT on the web server: "drop/up", "drop/down", "drop/arm?after=5", "reset"."""
    with urllib.request.urlopen(web_url("control/" + what), timeout=5) as reply:
        return reply.read().decode()


def http_get(url, timeout=5):
    with urllib.request.urlopen(url, timeout=timeout) as reply:
        return reply.status, reply.read()


# --- the web server's request log -----------------------------------------------

class WebLog:
    """The request lines that reached the web server. mark() remembers where
    the log stands, so a test looks only at what came after."""

    def __init__(self):
        self.path = env()["WEB_LOG"]
        self.start = len(self.lines(0))

    def lines(self, start=None):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                all_lines = f.read().splitlines()
        except FileNotFoundError:
            all_lines = []
        return all_lines[self.start if start is None else start:]

    def mark(self):
        self.start = len(self.lines(0))
        return self.start

    def requests(self):
        """Full entries (time, client, line, headers) since the mark."""
        path = os.path.join(os.path.dirname(self.path), "requests.jsonl")
        with open(path, encoding="utf-8") as f:
            entries = [json.loads(line) for line in f if line.strip()]
        return entries[self.start:]

    def matching(self, pattern):
        regex = re.compile(pattern)
        return [line for line in self.lines() if regex.search(line)]

    def wait_for(self, pattern, timeout=10, count=1):
        """Waits until count request lines since the mark match the regex; returns them."""
        return wait_until(lambda: len(self.matching(pattern)) >= count and self.matching(pattern),
                          timeout, message=f"{count} request(s) matching {pattern!r}")


# --- sound -----------------------------------------------------------------------

class Recording:
    """Mono 16-bit samples at 44.1 kHz recorded from the null sink's monitor."""

    def __init__(self, samples):
        self.samples = samples

    @property
    def seconds(self):
        return len(self.samples) / SAMPLE_RATE

    def part(self, start, end=None):
        """The recording between two times, in seconds."""
        a = int(start * SAMPLE_RATE)
        b = len(self.samples) if end is None else int(end * SAMPLE_RATE)
        return Recording(self.samples[a:b])

    def rms(self):
        """Root mean square level, 0 to 1."""
        if not self.samples:
            return 0.0
        return math.sqrt(sum(s * s for s in self.samples) / len(self.samples)) / 32768

    def is_silent(self, threshold=0.002):
        return self.rms() < threshold

    def tone_amplitude(self, frequency):
        """Amplitude (0 to 1) of one frequency, by the Goertzel algorithm over a Hann window."""
        n = len(self.samples)
        if n < 2:
            return 0.0
        coeff = 2 * math.cos(2 * math.pi * frequency / SAMPLE_RATE)
        s1 = s2 = 0.0
        window_sum = 0.0
        step = 2 * math.pi / (n - 1)
        for i, sample in enumerate(self.samples):
            w = 0.5 - 0.5 * math.cos(step * i)
            window_sum += w
            s0 = sample * w + coeff * s1 - s2
            s2, s1 = s1, s0
        power = s1 * s1 + s2 * s2 - coeff * s1 * s2
        return 2 * math.sqrt(max(power, 0.0)) / window_sum / 32768

    def tone_share(self, frequency):
        """Share (0 to 1) of the signal's power that lies at the frequency."""
        rms = self.rms()
        if rms == 0:
            return 0.0
        return min(1.0, (self.tone_amplitude(frequency) ** 2 / 2) / (rms * rms))

    def has_tone(self, frequency, min_share=0.5, min_rms=0.005):
        """True when the frequency carries most of an audible signal."""
        return self.rms() >= min_rms and self.tone_share(frequency) >= min_share

    def rough_frequency(self):
        """Frequency from zero crossings: good for one clean tone, 0 for silence."""
        if self.is_silent():
            return 0.0
        crossings = 0
        previous = self.samples[0]
        for sample in self.samples:
            if (previous < 0) != (sample < 0):
                crossings += 1
            previous = sample
        return crossings / 2 / self.seconds

    def tone_timeline(self, frequency, window=0.5):
        """has_tone for consecutive windows of the recording: [(start second, bool), ...]."""
        out = []
        t = 0.0
        while t + window <= self.seconds + 1e-9:
            out.append((t, self.part(t, t + window).has_tone(frequency)))
            t += window
        return out

    def first_tone_time(self, frequency, window=0.25):
        """Start of the first window that carries the tone, in seconds, or None."""
        for start, present in self.tone_timeline(frequency, window):
            if present:
                return start
        return None

    def dominant_tone(self, candidates=None, min_share=0.5):
        """The candidate frequency that carries the signal (by default the
        environment's tones), or None for silence or anything else."""
        candidates = candidates or sorted({*ICECAST_TONES.values(), WEB_TONE, MMS_TONE})
        if self.is_silent():
            return None
        best = max(candidates, key=self.tone_share)
        return best if self.tone_share(best) >= min_share else None


class Recorder:
    """Records the null sink in the background: start(), then stop() gives a Recording.
    recorder.elapsed() tells how long it has been recording."""

    def __init__(self):
        self.process = None
        self.path = None
        self.started_at = None

    def start(self):
        fd, self.path = tempfile.mkstemp(prefix="arvel-rec-", suffix=".raw")
        os.close(fd)
        out = open(self.path, "wb")
        self.process = subprocess.Popen(
            ["parec", "-d", env()["ARVEL_SINK_MONITOR"], "--format=s16le", f"--rate={SAMPLE_RATE}",
             "--channels=1", "--raw", "--latency-msec=20"],
            stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=dict(env()))
        out.close()
        # parec loses its first moments: count from when its file starts growing.
        wait_until(lambda: os.path.getsize(self.path) > 0 or self.process.poll() is not None,
                   timeout=5, interval=0.01, message="parec to start recording")
        if self.process.poll() is not None:
            raise RuntimeError("parec ended at once; is PulseAudio running?")
        self.started_at = time.monotonic()
        return self

    def elapsed(self):
        return time.monotonic() - self.started_at

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=5)
        with open(self.path, "rb") as f:
            data = f.read()
        os.unlink(self.path)
        samples = array.array("h")
        samples.frombytes(data[: len(data) // 2 * 2])
        return Recording(samples)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.path and os.path.exists(self.path):
            os.unlink(self.path)


def record(seconds):
    """Records the null sink for the given time and returns the Recording."""
    recorder = Recorder().start()
    time.sleep(seconds)
    return recorder.stop()


def wait_for_tone(frequency, timeout=15, window=0.5):
    """Records windows of the given length until one carries the tone; returns
    the seconds it took. Raises Timeout when none does."""
    start = time.monotonic()
    wait_until(lambda: record(window).has_tone(frequency), timeout, interval=0,
               message=f"a {frequency} Hz tone on the sink")
    return time.monotonic() - start


def wait_for_silence(timeout=15, window=0.5):
    start = time.monotonic()
    wait_until(lambda: record(window).is_silent(), timeout, interval=0,
               message="silence on the sink")
    return time.monotonic() - start


class Listener:
    """The null sink recorded for as long as a test needs, read while it records,
    so that the moment a tone starts or comes back can be measured:

        listener = Listener().start()
        pressed = listener.now()
        window.key("Return")
        heard = listener.onset(440, since=pressed)   # seconds since the start
        listener.part(heard + 0.5, heard + 1.5).tone_share(660)
    """

    def __init__(self):
        self.recorder = Recorder()
        self.samples = array.array("h")
        self._file = None
        self._rest = b""

    def start(self):
        self.recorder.start()
        self._file = open(self.recorder.path, "rb")
        return self

    def now(self):
        """Seconds since the recording started, on the recording's own clock."""
        return self.recorder.elapsed()

    def _read(self):
        data = self._rest + self._file.read()
        whole = len(data) // 2 * 2
        self.samples.frombytes(data[:whole])
        self._rest = data[whole:]
        return len(self.samples) / SAMPLE_RATE

    def part(self, start, end, timeout=10):
        """The recording between two times in seconds; waits until it is there."""
        wait_until(lambda: self._read() >= end, max(0.0, end - self.now()) + timeout,
                   interval=0.05, message=f"{end:.1f} s of recording")
        return Recording(self.samples[int(start * SAMPLE_RATE):int(end * SAMPLE_RATE)])

    def onset(self, frequency, since=0.0, timeout=15, window=0.1, windows=2):
        """The time (seconds since the start) from which `windows` windows in a
        row carry the tone, looking from `since` on; raises Timeout when it does
        not come within timeout seconds of now."""
        deadline = time.monotonic() + timeout
        t, run_length = since, 0
        while True:
            available = self._read()
            while t + window <= available:
                if self.part(t, t + window).has_tone(frequency):
                    run_length += 1
                    if run_length == windows:
                        return t - (windows - 1) * window
                else:
                    run_length = 0
                t += window
            if time.monotonic() > deadline:
                raise Timeout(f"no {frequency} Hz tone on the sink from {since:.1f} s on "
                              f"(waited {timeout:g} s)")
            time.sleep(0.05)

    def stop(self):
        if self._file:
            self._file.close()
            self._file = None
        self.recorder.__exit__()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class Mpv:
    """The plain mpv player on one address, as a peer to compare with:
        with Mpv(icecast_url("tone440.mp3")): wait_for_tone(440)"""

    def __init__(self, url, *options):
        self.args = ["mpv", "--no-config", "--no-video", "--ao=pulse", "--really-quiet", *options, url]
        self.process = None

    def start(self):
        self.process = subprocess.Popen(self.args, env=dict(env()), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


# --- the screen ------------------------------------------------------------------

class Screenshot:
    """The whole X screen as RGB bytes."""

    def __init__(self):
        width, height = (int(v) for v in env()["ARVEL_SCREEN_SIZE"].split("x"))
        self.width, self.height = width, height
        self.data = run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                        text=False).stdout
        if len(self.data) != width * height * 3:
            raise RuntimeError(f"screenshot of {len(self.data)} bytes for {width}x{height}")

    def pixel(self, x, y):
        """(r, g, b) at absolute screen coordinates."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) is off the screen")
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, x, y, w, h):
        """Rows of (r, g, b) for a rectangle in absolute coordinates."""
        return [[self.pixel(x + i, y + j) for i in range(w)] for j in range(h)]


def save_screenshot(path):
    """Saves the whole screen as PNG (for a failing test's record)."""
    run(["import", "-window", "root", path], check=False)


def colour_close(a, b, tolerance=8):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


# --- windows and input -------------------------------------------------------------

class Window:
    def __init__(self, wid):
        self.id = str(wid)

    def __repr__(self):
        return f"Window({self.id})"

    def name(self):
        """The caption (_NET_WM_NAME, UTF-8)."""
        return run(["xdotool", "getwindowname", self.id]).stdout.rstrip("\n")

    def geometry(self):
        """(x, y, width, height) of the window's inside, in screen coordinates."""
        out = run(["xwininfo", "-id", self.id]).stdout
        values = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("w", "Width"), ("h", "Height")):
            values[key] = int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))
        return values["x"], values["y"], values["w"], values["h"]

    def is_viewable(self):
        out = run(["xwininfo", "-id", self.id], check=False).stdout
        return "Map State: IsViewable" in out

    def info(self):
        """xwininfo's "Label: value" lines as a dict ("Map State", "Override Redirect State", ...)."""
        out = run(["xwininfo", "-id", self.id], check=False).stdout
        return dict(m.groups() for m in re.finditer(r"^\s*([^:\n]+):\s*(.*)$", out, re.M))

    def parent_is_root(self):
        out = run(["xwininfo", "-tree", "-id", self.id], check=False).stdout
        return "(the root window)" in out.split("Parent window id:", 1)[-1].split("\n", 1)[0]

    def types(self):
        """The _NET_WM_WINDOW_TYPE atoms (e.g. _NET_WM_WINDOW_TYPE_DIALOG)."""
        out = run(["xprop", "-id", self.id, "_NET_WM_WINDOW_TYPE"], check=False).stdout
        return set(re.findall(r"_NET_WM_WINDOW_TYPE_\w+", out))

    def transient_for(self):
        """The window this one is transient for (a dialog's owner), or None."""
        out = run(["xprop", "-id", self.id, "WM_TRANSIENT_FOR"], check=False).stdout
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        return Window(int(m.group(1), 16)) if m else None

    def wm_state(self):
        """The window manager's _NET_WM_STATE atoms (e.g. _NET_WM_STATE_HIDDEN)."""
        out = run(["xprop", "-id", self.id, "_NET_WM_STATE"], check=False).stdout
        return set(re.findall(r"_NET_WM_STATE_\w+", out))

    def is_active(self):
        out = run(["xdotool", "getactivewindow"], check=False).stdout.strip()
        return out == self.id

    def activate(self):
        """Makes this the active window, unless it is already (activating again
        would close a popup menu that is open over it)."""
        if self.is_active():
            return
        run(["xdotool", "windowactivate", "--sync", self.id], check=False, timeout=10)
        run(["xdotool", "windowfocus", "--sync", self.id], check=False, timeout=10)

    def to_screen(self, x, y):
        wx, wy, _, _ = self.geometry()
        return wx + x, wy + y

    def move_mouse(self, x, y):
        move_pointer(*self.to_screen(x, y))

    def click(self, x, y, button=1, repeat=1):
        """Clicks at window-relative (x, y); repeat=2 for a double click."""
        self.move_mouse(x, y)
        run(["xdotool", "click", "--repeat", str(repeat), "--delay", "60", str(button)])

    def double_click(self, x, y):
        self.click(x, y, repeat=2)

    def right_click(self, x, y):
        self.click(x, y, button=3)

    def wheel(self, x, y, steps):
        """Turns the wheel over (x, y): positive steps scroll down."""
        self.move_mouse(x, y)
        button = "5" if steps > 0 else "4"
        run(["xdotool", "click", "--repeat", str(abs(steps)), "--delay", "30", button])

    def key(self, *keys, delay=40):
        """Sends X key names (Down, Return, F6, ctrl+shift+c, Cyrillic_a ...) to the
        focused window after activating this one."""
        self.activate()
        run(["xdotool", "key", "--delay", str(delay), *keys])

    def choose_section(self, index):
        """Chooses the index-th item of "Радиостанции" (0 is "Избранное") from the
        keyboard: F10 opens the menu bar, Right moves on to "Радиостанции"."""
        self.key("F10", "Right", *(["Down"] * index), "Return", delay=80)

    def type(self, text):
        self.activate()
        run(["xdotool", "type", "--delay", "30", text])

    def pixel(self, x, y, shot=None):
        """(r, g, b) at window-relative (x, y), from shot or a new screenshot."""
        sx, sy = self.to_screen(x, y)
        return (shot or Screenshot()).pixel(sx, sy)

    def close(self):
        """Asks the window to close, as the window manager's close command does."""
        run(["xdotool", "windowclose", self.id], check=False)


def find_windows(name_regex, pid=None, only_visible=True):
    args = ["xdotool", "search"]
    if only_visible:
        args.append("--onlyvisible")
    if pid is not None:
        # Without --all, xdotool takes a window that has the PID *or* the name.
        args += ["--all", "--pid", str(pid)]
    args += ["--name", name_regex]
    out = run(args, check=False).stdout
    return [Window(w) for w in out.split()]


def screen_tree():
    """(window id, name, class, x, y, width, height, depth) for every window,
    from xwininfo -root -tree, with absolute positions."""
    out = run(["xwininfo", "-root", "-tree", "-int"]).stdout
    rows = []
    pattern = re.compile(r'^(\s*)(\d+) (?:"(.*)"|\(has no name\)): \((.*?)\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')
    for line in out.splitlines():
        m = pattern.match(line)
        if m:
            indent, wid, name, cls, w, h, x, y = m.groups()
            rows.append((wid, name or "", cls, int(x), int(y), int(w), int(h), len(indent)))
    return rows


def tray_icons():
    """Windows docked in tint2's tray, as (Window, x, y, width, height) in screen coordinates."""
    rows = screen_tree()
    icons = []
    panel_depth = None
    for wid, name, cls, x, y, w, h, depth in rows:
        if panel_depth is not None and depth <= panel_depth:
            panel_depth = None
        if '"tint2"' in cls or "Tint2" in cls:
            panel_depth = depth
            continue
        if panel_depth is not None and name and w > 1 and h > 1:
            icons.append((Window(wid), x, y, w, h))
    return icons


def find_tray_icon(timeout=10, name=None):
    """The one docked tray icon (optionally of a window name), as (Window, x, y, w, h)."""
    def probe():
        icons = [i for i in tray_icons() if name is None or i[0].name() == name]
        return icons[0] if len(icons) == 1 else None
    return wait_until(probe, timeout, message="one icon in the tray")


def click_tray_icon(button=1, repeat=1, timeout=10):
    """Clicks the middle of the tray icon: button 3 for its menu, repeat=2 to double-click."""
    _, x, y, w, h = find_tray_icon(timeout)
    move_pointer(x + w // 2, y + h // 2)
    run(["xdotool", "click", "--repeat", str(repeat), "--delay", "60", str(button)])


def pointer_position():
    out = run(["xdotool", "getmouselocation"]).stdout
    return tuple(int(v) for v in re.search(r"x:(-?\d+) y:(-?\d+)", out).groups())


def move_pointer(x, y):
    """Moves the pointer to absolute screen coordinates and waits until it is
    there (xdotool's --sync would wait for a move that never comes when the
    pointer is there already)."""
    if pointer_position() != (x, y):
        run(["xdotool", "mousemove", "--sync", str(x), str(y)])


def key(*keys, delay=40):
    """Keys to whatever has the focus (a popup menu, a message box)."""
    run(["xdotool", "key", "--delay", str(delay), *keys])


def mouse_click(x, y, button=1, repeat=1):
    """A click at absolute screen coordinates."""
    move_pointer(x, y)
    run(["xdotool", "click", "--repeat", str(repeat), "--delay", "60", str(button)])


# --- the player box ------------------------------------------------------------------

# The media player's frame (picWMP) and the player inside it, in window
# coordinates (x, y, width, height); the player's two text lines.
# The station list in window coordinates: menu bar 19, list frame at (4, 170)
# with a 2-pixel border, rows 18 pixels high.
LIST_X, LIST_Y = 6, 19 + 170 + 2
HIGHLIGHT_X = LIST_X + 590  # inside the highlight box, right of any name
RED = (255, 0, 0)       # the highlight box
YELLOW = (255, 255, 0)  # the list's background


def row_y(view_row, offset=8):
    """The y of a pixel row inside the given visible row of the list."""
    return LIST_Y + 18 * view_row + offset


PLAYER_FRAME = (10, 19 + 4, 225, 54)
PLAYER = (14, 19 + 8, 217, 46)
PLAYER_TEXT = (14 + 38, 27 + 3, 175, 27)
# Colours of the player's status line: an error, a retry.
PLAYER_FAILED = (176, 0, 0)
PLAYER_RETRYING = (160, 80, 0)


def player_text_pixels(window, shot=None):
    """(r, g, b) of the player's two text lines, row by row."""
    x, y, w, h = PLAYER_TEXT
    sx, sy = window.to_screen(x, y)
    return (shot or Screenshot()).region(sx, sy, w, h)


def player_status_colour(window, shot=None, tolerance=40, at_least=12):
    """PLAYER_FAILED or PLAYER_RETRYING when the status line (the first) is
    written in that colour, "ink" for dark text, None for an empty line."""
    counts = {PLAYER_FAILED: 0, PLAYER_RETRYING: 0, "ink": 0}
    for row in player_text_pixels(window, shot)[:13]:
        for p in row:
            for colour in (PLAYER_FAILED, PLAYER_RETRYING):
                if colour_close(p, colour, tolerance):
                    counts[colour] += 1
            if max(p) < 90:
                counts["ink"] += 1
    best = max(counts, key=counts.get)
    return best if counts[best] >= at_least else None


# --- the program ---------------------------------------------------------------------

def program_source_dir():
    """The built program folder (build/e2e/Arvel unless ARVEL_E2E_PROGRAM says otherwise)."""
    return os.environ.get("ARVEL_E2E_PROGRAM") or os.path.join(ROOT, "build", "e2e", "Arvel")


class Arvel:
    """The built program, run from a fresh copy of its program folder.

        app = Arvel().start()
        window = app.wait_window()
        ...
        app.stop()

    files: {name: bytes or str} written into the folder before the start
    (e.g. an "Arvel.ini"); user: run as that user (e.g. "nobody");
    folder: run again from the program folder of an earlier run (e.g.
    Arvel(folder=first.folder) once first has ended), which is used as it is;
    executable: run that file where it is (an installed program, e.g. a
    package's usr/bin/arvel), its folder left in place at clean-up;
    home: the home of an earlier run, to keep its ~/.config.
    As an ordinary user, another user is reached through `sudo -n`; a test
    that needs one is skipped when sudo asks for a password.
    """

    def __init__(self, files=None, user=None, extra_env=None, program_dir=None, folder=None,
                 executable=None, home=None):
        self.source = program_dir or program_source_dir()
        self.files = files or {}
        self.user = user
        self.extra_env = extra_env or {}
        self.folder = folder
        self.executable = executable
        self.own_folder = folder is None and executable is None
        if executable:
            self.folder = os.path.dirname(os.path.realpath(executable))
        self.home = home
        self.own_home = home is None
        self.process = None
        self.log_path = None
        self.via_sudo = False
        self._program_pid = None

    def prepare(self):
        executable = os.path.join(self.source, "Arvel")
        if not os.access(executable, os.X_OK):
            raise RuntimeError(f"no built program at {executable}; run tests/e2e/run.sh")
        self.folder = tempfile.mkdtemp(prefix="arvel-e2e-")
        os.chmod(self.folder, 0o755)
        for entry in os.listdir(self.source):
            source = os.path.join(self.source, entry)
            target = os.path.join(self.folder, entry)
            if os.path.isdir(source):
                shutil.copytree(source, target)
            else:
                shutil.copy2(source, target)
        self.write_files()
        return self

    def write_files(self):
        for name, content in self.files.items():
            mode = "wb" if isinstance(content, bytes) else "w"
            with open(os.path.join(self.folder, name), mode,
                      **({} if mode == "wb" else {"encoding": "utf-8"})) as f:
                f.write(content)

    def path(self, name):
        """A file in the program folder (e.g. "Arvel.ini")."""
        return os.path.join(self.folder, name)

    def start(self):
        if self.folder is None:
            self.prepare()
        else:
            self.write_files()
        run_env = dict(env())
        run_env.pop("QTWEBENGINE_DISABLE_SANDBOX", None)
        if os.geteuid() == 0 and self.user in (None, "root"):
            run_env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        run_env.update(self.extra_env)
        for name in [k for k, v in run_env.items() if v is None]:
            del run_env[name]  # extra_env={"NAME": None} takes a variable away
        command = [self.executable or os.path.join(self.folder, "Arvel")]
        # A home of its own, so that the web engine's profile does not carry over.
        if self.home is None:
            self.home = tempfile.mkdtemp(prefix="arvel-e2e-home-")
        run_env["HOME"] = self.home
        if self.other_user():
            as_root = [] if os.geteuid() == 0 else sudo_or_skip(f"running as {self.user}")
            if os.geteuid() == 0:
                shutil.chown(self.home, self.user)
            else:
                run(as_root + ["chown", self.user, self.home])
            # The sound server's socket sits in our runtime folder: no sound as another user.
            run_env.pop("XDG_RUNTIME_DIR", None)
            self.via_sudo = bool(as_root)
            command = as_root + ["setpriv", f"--reuid={self.user}", f"--regid={group_of(self.user)}",
                                 "--clear-groups", "--"] + command
        self.log_path = os.path.join(tempfile.gettempdir(),
                                     f"arvel-e2e-{os.path.basename(self.folder)}.log")
        log = open(self.log_path, "wb")
        # Its own process group, so teardown also reaches QtWebEngine's helpers.
        self.process = subprocess.Popen(command, cwd=self.folder, env=run_env, stdin=subprocess.DEVNULL,
                                        stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        _started_programs.append(self)
        return self

    @property
    def pid(self):
        if not self.via_sudo:
            return self.process.pid
        # sudo forks: the program is the "Arvel" among its descendants.
        if self._program_pid is None:
            self._program_pid = wait_until(lambda: _descendant(self.process.pid, "Arvel"), timeout=10,
                                           message="the program under sudo")
        return self._program_pid

    def _signal_group(self, sig):
        if self.via_sudo:
            subprocess.run(["sudo", "-n", "kill", f"-{int(sig)}", "--", f"-{self.process.pid}"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        else:
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                pass

    def running(self):
        return self.process is not None and self.process.poll() is None

    def output(self):
        """What the program printed so far (stdout and stderr)."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except (TypeError, FileNotFoundError):
            return ""

    def windows(self, name_regex="^" + WINDOW_NAME):
        return find_windows(name_regex, pid=self.pid)

    def wait_window(self, name_regex="^" + WINDOW_NAME, timeout=30):
        """Waits until a visible window of this program matches the regex; returns
        the largest such (tray icon windows are small)."""
        def probe():
            if not self.running():
                raise AssertionError(f"the program ended with code {self.process.returncode}:\n"
                                     + self.output()[-3000:])
            found = self.windows(name_regex)
            if not found:
                return None
            return max(found, key=lambda w: w.geometry()[2] * w.geometry()[3])
        return wait_until(probe, timeout, interval=0.2,
                          message=f"a window named {name_regex!r} of PID {self.pid}")

    def named_windows(self, name):
        """Visible windows of this program whose caption is exactly name (xdotool's
        own name match does not see every caption)."""
        return [w for w in find_windows("", pid=self.pid) if w.name() == name]

    def wait_named_window(self, name, timeout=15):
        """Waits for one visible window of this program captioned exactly name; returns it."""
        def probe():
            if not self.running():
                raise AssertionError(f"the program ended with code {self.process.returncode}")
            found = self.named_windows(name)
            return found[0] if len(found) == 1 else None
        return wait_until(probe, timeout, interval=0.2, message=f"a window captioned {name!r}")

    def popup_menus(self):
        """Open popup menus of this program: visible top-level override-redirect
        windows that are not tooltips (the tray icon is docked, not top-level)."""
        found = []
        for w in find_windows("", pid=self.pid):
            if w.info().get("Override Redirect State") != "yes" or not w.parent_is_root():
                continue
            if "_NET_WM_WINDOW_TYPE_TOOLTIP" not in w.types():
                found.append(w)
        return found

    def wait_popup_menu(self, timeout=5):
        """Waits for one open popup menu; returns it."""
        return wait_until(lambda: (lambda m: m[0] if len(m) == 1 else None)(self.popup_menus()),
                          timeout, message="a popup menu to open")

    def open_tray_menu(self, attempts=3):
        """Right-clicks the tray icon until its menu opens; returns the menu. (A
        click just after the icon docks can go unanswered.)"""
        for attempt in range(attempts):
            click_tray_icon(button=3)
            try:
                return self.wait_popup_menu(timeout=2)
            except Timeout:
                if attempt == attempts - 1:
                    raise

    def wait_caption(self, window, predicate_or_text, timeout=10):
        """Waits until the caption equals a text or satisfies a predicate; returns it."""
        check = predicate_or_text if callable(predicate_or_text) else (
            lambda caption: caption == predicate_or_text)
        return wait_until(lambda: (lambda c: c if check(c) else None)(window.name()), timeout,
                          message=f"the caption to become {predicate_or_text!r}")

    def open_section(self, window, index, name):
        """Chooses the index-th item of "Радиостанции" and waits for its name in the caption."""
        window.choose_section(index)
        self.wait_caption(window, lambda caption: caption.startswith(f"{WINDOW_NAME} - [{name}]"))

    def wait_exit(self, timeout=10):
        """Waits until the program ends by itself; returns its exit code."""
        return self.process.wait(timeout=timeout)

    def stop(self):
        """Ends the program (TERM, then KILL after 5 s) with its helper processes;
        the program folder stays until cleanup()."""
        if self.process is None:
            return
        if self.process.poll() is None:
            self._signal_group(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        self._signal_group(signal.SIGKILL)  # stragglers of the group
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass

    def other_user(self):
        return self.user not in (None, "root", pwd.getpwuid(os.geteuid()).pw_name)

    def cleanup(self):
        self.stop()
        if self in _started_programs:
            _started_programs.remove(self)
        for folder, own in ((self.folder, self.own_folder), (self.home, self.own_home)):
            if folder and own:
                if self.other_user() and os.geteuid() != 0:
                    # What the other user wrote there is theirs to remove.
                    subprocess.run(["sudo", "-n", "rm", "-rf", "--", folder], check=False)
                shutil.rmtree(folder, ignore_errors=True)
        if self.log_path and os.path.exists(self.log_path):
            os.unlink(self.log_path)


def _descendant(pid, name):
    """The PID of a process named name below pid, or None."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(ppid, []).append((int(entry), comm))
    todo = [pid]
    while todo:
        for child, comm in children.get(todo.pop(), []):
            if comm == name:
                return child
            todo.append(child)
    return None


def sudo_or_skip(why):
    """`sudo -n` as a command prefix for an ordinary user, or a skipped test
    when sudo would ask for a password."""
    done = subprocess.run(["sudo", "-n", "true"], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    if done.returncode != 0:
        raise unittest.SkipTest(f"{why} needs root, and `sudo -n` gives no root here")
    return ["sudo", "-n", "-E"]


def group_of(user):
    return grp.getgrgid(pwd.getpwnam(user).pw_gid).gr_name


class ArvelTestCase(unittest.TestCase):
    """A TestCase that ends every program it started, resets the web server's
    faults, marks the request log, and keeps a screenshot and the program's
    output of a failing test in ARVEL_E2E_ARTIFACTS (when set)."""

    def setUp(self):
        super().setUp()
        env()
        self.apps = []
        self.weblog = WebLog()
        web_control("reset")
        self.weblog.mark()

    def start_arvel(self, **kwargs):
        """Starts the program in a fresh folder; returns (app, main window)."""
        app = Arvel(**kwargs).start()
        self.apps.append(app)
        return app, app.wait_window()

    def tearDown(self):
        failed = self._failed()
        artifacts = os.environ.get("ARVEL_E2E_ARTIFACTS")
        if failed and artifacts:
            os.makedirs(artifacts, exist_ok=True)
            base = os.path.join(artifacts, self.id())
            save_screenshot(base + ".png")
            for i, app in enumerate(self.apps):
                with open(f"{base}.program{i}.log", "w", encoding="utf-8") as f:
                    f.write(app.output())
        for app in self.apps:
            app.cleanup()
        super().tearDown()

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        if outcome is not None and getattr(outcome, "success", True) is False:
            return True
        result = getattr(outcome, "result", None)
        # A failing subTest is listed as a _SubTest that names its test case.
        return result is not None and any(
            test is self or getattr(test, "test_case", None) is self
            for test, _ in result.failures + result.errors)


# --- the test catalogue ------------------------------------------------------------

def catalogue():
    """The catalogue the program was built with: {section: [row, ...]} in list
    order, each row a dict with number, fields (0 to 4), name (field 1)."""
    path = os.environ.get("ARVEL_E2E_CATALOGUE")
    if not path:
        raise RuntimeError("ARVEL_E2E_CATALOGUE is not set; run through tests/e2e/run.sh")
    sections = {}
    with open(path, encoding="utf-8") as f:
        next(f)
        for line in f:
            cols = line.rstrip("\n").split("\t")
            row = {"number": int(cols[1]), "fields": cols[2:7], "name": cols[3]}
            sections.setdefault(int(cols[0]), []).append(row)
    return sections


def station_row(section, name):
    """The 0-based position of the first station with that name in a section."""
    for position, row in enumerate(catalogue()[section]):
        if row["name"] == name:
            return position
    raise KeyError(f"no station {name!r} in section {section}")


# --- running the tests ---------------------------------------------------------------

def _stop_all_programs():
    for app in list(_started_programs):
        try:
            app.stop()
        except Exception:
            pass


class _TimedResult(unittest.TextTestResult):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.durations = []

    def startTest(self, test):
        self._started = time.monotonic()
        super().startTest(test)

    def stopTest(self, test):
        self.durations.append((test.id().split(".", 1)[-1], time.monotonic() - self._started))
        super().stopTest(test)


def run_tests(args):
    """Runs the named test files or test names (default: every test_*.py here),
    prints the unittest report and a closing "N passed, N failed"; returns the exit code."""
    # A TERM (the overall timeout) must still end the programs the tests started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    atexit.register(_stop_all_programs)
    sys.path.insert(0, HERE)
    loader = unittest.TestLoader()
    suite = unittest.TestSuite()
    if not args:
        suite.addTests(loader.discover(HERE, pattern="test_*.py", top_level_dir=HERE))
    for arg in args:
        name = os.path.basename(arg)
        if name.endswith(".py"):
            suite.addTests(loader.loadTestsFromName(name[:-3]))
        else:
            suite.addTests(loader.loadTestsFromName(arg))
    started = time.monotonic()
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout,
                                     resultclass=_TimedResult).run(suite)
    slowest = sorted(result.durations, key=lambda d: -d[1])[:5]
    if slowest:
        print("e2e: slowest: " + ", ".join(f"{name} {seconds:.1f} s" for name, seconds in slowest))
    # A test counts once however many of its subtests failed.
    failed = len({getattr(test, "test_case", test).id()
                  for test, _ in result.failures + result.errors}) + len(result.unexpectedSuccesses)
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    print(f"e2e: tests ran in {time.monotonic() - started:.0f} s")
    artifacts = os.environ.get("ARVEL_E2E_ARTIFACTS")
    if artifacts and os.path.isdir(artifacts):
        print(f"e2e: screenshots and program output of the failures: {artifacts}")
    if skipped:
        print(f"{skipped} skipped")
    print(f"{passed} passed, {failed} failed", flush=True)
    return 1 if failed or result.testsRun == 0 else 0
