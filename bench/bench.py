#!/usr/bin/env python3
"""The benchmark driver behind bench/run.sh: the built program (in a real
window under Xvfb, driven with xdotool) against the plain mpv player and, where
installed, Goodvibes and Audacious, on the local streams of the end-to-end
environment. Prints each figure beside its goal; judges none.

    bench.py [--quick] [--soak] [--only firstsound,cpu,memory,window,faults,drop,webengine,soak]

Needs the environment and the builds from bench/run.sh (ARVEL_ENV_STATE,
ARVEL_E2E_PROGRAM: the default build with the local information page,
ARVEL_BENCH_HTTP_PROGRAM: a build whose information page is on the web server,
ARVEL_E2E_CATALOGUE). Runs as root: the first byte of a stream is seen on the
loopback device with a packet socket.
"""

import argparse
import array
import ctypes
import math
import os
import re
import signal
import socket
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import arvel_e2e as e2e  # noqa: E402
from arvel_e2e import HIGHLIGHT_X, RED, row_y  # noqa: E402

# Where the introduction page's big dark title lies, right of the logo.
INTRO_TEXT = (175, 40, 290, 80)
RUSSIA_ROWS = 20  # with the bench's extra station last
TICKS = os.sysconf("SC_CLK_TCK")
# What a smaller probe and audio buffer give on a stream without burst.
MPV_SMALL_PROBE = ["--demuxer-lavf-probesize=8192", "--demuxer-lavf-analyzeduration=0.1", "--audio-buffer=0.1"]
MPV_RECONNECT = "--stream-lavf-o=reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1,reconnect_delay_max=4"


def log(text):
    print(text, flush=True)


# --- the screen, read directly (a screenshot per poll would take 100 ms) ---------

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Pixels of the root window through XGetImage: a few hundred microseconds a read."""

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        # An X error would end the process through the default handler.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._handler = handler_type(lambda *_: 0)
        x.XSetErrorHandler(self._handler)
        self.x = x
        self.display = x.XOpenDisplay(e2e.env()["DISPLAY"].encode())
        if not self.display:
            raise RuntimeError("cannot open the X display")
        self.root = x.XDefaultRootWindow(self.display)

    def grab(self, x, y, w, h):
        """Rows of (r, g, b) for a rectangle in screen coordinates."""
        image = self.x.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        img = image.contents
        line = img.bytes_per_line
        raw = ctypes.string_at(img.data, line * img.height)
        step = img.bits_per_pixel // 8
        self.x.XDestroyImage(image)
        return [[(raw[j * line + i * step + 2], raw[j * line + i * step + 1], raw[j * line + i * step])
                 for i in range(w)] for j in range(h)]

    def pixel(self, x, y):
        rows = self.grab(x, y, 1, 1)
        return rows[0][0] if rows else None


SCREEN = None


def screen():
    global SCREEN
    if SCREEN is None:
        SCREEN = Screen()
    return SCREEN


def intro_painted(origin):
    """The introduction page shows: dark title pixels on white."""
    x, y, w, h = INTRO_TEXT
    rows = screen().grab(origin[0] + x, origin[1] + y, w, h)
    if not rows:
        return False
    pixels = [p for row in rows for p in row]
    dark = sum(1 for p in pixels if max(p) < 90)
    white = sum(1 for p in pixels if min(p) > 245)
    return dark > 200 and white > len(pixels) // 3


def highlight_at(origin, view_row):
    return screen().pixel(origin[0] + HIGHLIGHT_X, origin[1] + row_y(view_row)) == RED


def press(*keys):
    """One xdotool key call; returns the middle of its run as the moment of the press."""
    t0 = time.monotonic()
    e2e.run(["xdotool", "key", "--delay", "0", *keys])
    t1 = time.monotonic()
    return (t0 + t1) / 2


def poll(predicate, timeout, interval=0.002):
    """The monotonic time at which predicate first held, or None."""
    deadline = time.monotonic() + timeout
    while True:
        now = time.monotonic()
        if predicate():
            return now
        if now > deadline:
            return None
        time.sleep(interval)


# --- the first bytes on the wire --------------------------------------------------

class Sniffer:
    """Watches TCP on the loopback device: for each connection to a watched
    server port, when its request went out (path, User-Agent) and when the
    first byte of the response body came back. Kernel timestamps, turned into
    time.monotonic()."""

    SO_TIMESTAMPNS = 35
    PACKET_OUTGOING = 4

    def __init__(self, ports):
        self.ports = set(ports)
        self.lock = threading.Lock()
        self.connections = {}  # (server port, client port, n) -> dict
        self.current = {}      # (server port, client port) -> key in connections
        self.count = 0
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0800))
        self.sock.bind(("lo", 0))
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
        self.sock.setsockopt(socket.SOL_SOCKET, self.SO_TIMESTAMPNS, 1)
        self.offset = time.clock_gettime(time.CLOCK_REALTIME) - time.monotonic()
        threading.Thread(target=self._loop, daemon=True).start()

    def _loop(self):
        while True:
            try:
                data, anc, _, addr = self.sock.recvmsg(4096, 64)
            except OSError:
                return
            if addr[2] == self.PACKET_OUTGOING:  # only with ETH_P_ALL; never count one twice
                continue
            stamp = None
            for level, kind, value in anc:
                if level == socket.SOL_SOCKET and kind == self.SO_TIMESTAMPNS:
                    sec, nsec = struct.unpack("qq", value[:16])
                    stamp = sec + nsec / 1e9 - self.offset
            if stamp is None:
                stamp = time.monotonic()
            self._packet(data, stamp)

    def _packet(self, data, stamp):
        if len(data) < 20 or data[0] >> 4 != 4 or data[9] != 6:
            return
        ihl = (data[0] & 15) * 4
        total = struct.unpack_from("!H", data, 2)[0]
        tcp = data[ihl:]
        if len(tcp) < 20:
            return
        sport, dport = struct.unpack_from("!HH", tcp, 0)
        flags = tcp[13]
        doff = (tcp[12] >> 4) * 4
        payload_len = total - ihl - doff
        payload = tcp[doff:]
        with self.lock:
            if dport in self.ports and flags & 0x02:  # SYN: a new connection
                self.count += 1
                key = (dport, sport, self.count)
                self.current[(dport, sport)] = key
                self.connections[key] = {"syn": stamp, "request": None, "method": "", "path": "", "agent": "",
                                         "reply": None, "status": 0, "body": None, "head": b"",
                                         "head_done": False}
                return
            if payload_len <= 0:
                return
            if dport in self.ports:
                key = self.current.get((dport, sport))
                c = self.connections.get(key)
                if c is not None and c["request"] is None:
                    c["request"] = stamp
                    m = re.match(rb"([A-Z]+) (\S+)", payload)
                    c["method"] = m.group(1).decode() if m else ""
                    c["path"] = m.group(2).decode("latin-1") if m else ""
                    m = re.search(rb"\r\nUser-Agent: ([^\r\n]*)", payload, re.I)
                    c["agent"] = m.group(1).decode("latin-1") if m else ""
            elif sport in self.ports:
                key = self.current.get((sport, dport))
                c = self.connections.get(key)
                if c is None or c["body"] is not None:
                    return
                if c["reply"] is None:
                    c["reply"] = stamp
                    m = re.match(rb"(?:HTTP/\d\.\d|ICY) (\d+)", payload)
                    c["status"] = int(m.group(1)) if m else 0
                if c["head_done"]:
                    c["body"] = stamp
                    return
                before = len(c["head"])
                c["head"] += payload[:payload_len]
                end = c["head"].find(b"\r\n\r\n")
                if end >= 0:
                    c["head_done"] = True
                    if end + 4 < before + payload_len:  # body bytes in the same packet
                        c["body"] = stamp
                elif len(c["head"]) > 65536:
                    c["head"] = c["head"][-4:]

    def first_body(self, port, after, path=None, agent=None):
        """Of the GET requests to port made after `after` (path and User-Agent
        matching the regexes) that were answered 200, the one whose body came
        first, as a dict; or None."""
        with self.lock:
            found = [dict(c) for (p, _, _), c in self.connections.items()
                     if p == port and c["syn"] >= after and c["method"] == "GET"
                     and c["status"] == 200 and c["body"] is not None
                     and (path is None or re.search(path, c["path"]))
                     and (agent is None or re.search(agent, c["agent"]))]
        return min(found, key=lambda c: c["body"]) if found else None

    def forget(self, before):
        with self.lock:
            for key in [k for k, c in self.connections.items() if c["syn"] < before]:
                del self.connections[key]


SNIFFER = None


# --- sound at the sink, on the monotonic clock ------------------------------------------

class TimedRecorder(e2e.Recorder):
    """The harness's recorder, with each sample placed on time.monotonic():
    the file's growth is watched, and a sample is taken to have been captured
    no later than the moment the file was seen holding it."""

    def start(self):
        super().start()
        self.offset = self.started_at
        self._watching = True
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()
        return self

    def _watch(self):
        while self._watching:
            try:
                size = os.path.getsize(self.path)
            except OSError:
                return
            now = time.monotonic()
            self.offset = min(self.offset, now - size / 2 / e2e.SAMPLE_RATE)
            time.sleep(0.002)

    def time_of(self, index):
        return self.offset + index / e2e.SAMPLE_RATE

    def index_of(self, t):
        return max(0, int((t - self.offset) * e2e.SAMPLE_RATE))

    def so_far(self):
        """The samples recorded until now, without stopping."""
        with open(self.path, "rb") as f:
            data = f.read()
        samples = array.array("h")
        samples.frombytes(data[: len(data) // 2 * 2])
        return samples

    def stop(self):
        self._watching = False
        self._thread.join()
        return super().stop()


ONSET_WINDOW = 220  # 5 ms


def loud(samples, start, threshold=0.01):
    part = samples[start:start + ONSET_WINDOW]
    if not part:
        return False
    return math.sqrt(sum(s * s for s in part) / len(part)) / 32768 >= threshold


def onset(samples, recorder, frequency, after, quiet_first=True):
    """The monotonic time at which the tone starts after `after` (a 5 ms window
    turns loud and the next 0.2 s carries the tone), or None. With quiet_first,
    sound already running at `after` must stop before an onset counts."""
    i = recorder.index_of(after)
    n = len(samples)
    if quiet_first:
        while i < n and loud(samples, i):
            i += ONSET_WINDOW
    while i + ONSET_WINDOW <= n:
        if loud(samples, i):
            confirm = e2e.Recording(samples[i:i + int(0.2 * e2e.SAMPLE_RATE)])
            if confirm.seconds >= 0.19 and confirm.has_tone(frequency):
                # Back up to the first loud sample inside the window.
                j = i
                while j < i + ONSET_WINDOW and abs(samples[j]) < 300:
                    j += 1
                return recorder.time_of(j)
        i += ONSET_WINDOW
    return None


def silence_start(samples, recorder, after):
    """When the sound stops after `after`: the first of 10 quiet windows in a row."""
    i = recorder.index_of(after)
    quiet = 0
    while i + ONSET_WINDOW <= len(samples):
        if loud(samples, i, 0.003):
            quiet = 0
        else:
            quiet += 1
            if quiet == 10:
                return recorder.time_of(i - 9 * ONSET_WINDOW)
        i += ONSET_WINDOW
    return None


# --- process trees ------------------------------------------------------------------

def process_tree(root):
    """root and all its descendants, as PIDs."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def label_of(pid):
    """The program's name, with the web engine's process type (renderer, zygote...)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            # Chromium's helpers rewrite their command line into one string.
            args = f.read().replace(b"\0", b" ").split()
    except OSError:
        return "?"
    name = os.path.basename(args[0].decode(errors="replace")) if args and args[0] else "?"
    kind = [a[7:].decode() for a in args if a.startswith(b"--type=")]
    sub = [a[19:].decode().split(".")[-1] for a in args if a.startswith(b"--utility-sub-type=")]
    if b"--no-zygote-sandbox" in args:
        sub.append("unsandboxed")
    return " ".join([name, *kind, *sub])


def thread_cpu(pid, seconds):
    """Share of one core per thread name of one process over `seconds`."""
    def sample():
        out = {}
        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{tid}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat.rsplit(")", 1)[1].split()
            out[tid] = (name, int(fields[11]) + int(fields[12]))
        return out
    before = sample()
    t0 = time.monotonic()
    time.sleep(seconds)
    after = sample()
    elapsed = time.monotonic() - t0
    names = {}
    for tid, (name, ticks) in after.items():
        used = ticks - before.get(tid, (name, 0))[1]
        names[name] = names.get(name, 0.0) + 100.0 * used / TICKS / elapsed
    return sorted(names.items(), key=lambda kv: -kv[1])


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime, stime
    except OSError:
        return None


def pss_kb(pid):
    """Pss and its anonymous and file parts of one process, in kB."""
    out = {"Rss": 0, "Pss": 0, "Pss_Anon": 0, "Pss_File": 0, "Pss_Shmem": 0,
           "Private_Clean": 0, "Private_Dirty": 0}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in out:
                    out[key] = int(rest.split()[0])
    except OSError:
        return None
    return out


def tree_pss(root):
    """(total Pss MB, [(label, pid, Pss, anon, file, shmem, USS MB)]). Pss shares
    a library's pages among all processes that map it, so it drops while other
    programs with the same libraries run; USS (pages of this tree alone) does not."""
    rows = []
    for pid in process_tree(root):
        p = pss_kb(pid)
        if p:
            rows.append((label_of(pid), pid, p["Pss"] / 1024, p["Pss_Anon"] / 1024,
                         p["Pss_File"] / 1024, p["Pss_Shmem"] / 1024,
                         (p["Private_Clean"] + p["Private_Dirty"]) / 1024))
    return sum(r[2] for r in rows), rows


def tree_uss(rows):
    return sum(r[6] for r in rows)


def tree_anon(rows):
    """Anonymous Pss: heap and the like, shared only inside the tree, so other
    programs do not move it: the figure to watch for growth."""
    return sum(r[3] for r in rows)


def web_engine_programs(root):
    """Other processes on the machine with the web engine's library mapped (they lower our Pss)."""
    ours = set(process_tree(root))
    count = 0
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) not in ours:
            try:
                with open(f"/proc/{entry}/maps") as f:
                    if "libQt6WebEngineCore" in f.read():
                        count += 1
            except OSError:
                pass
    return count


def tree_cpu(root, seconds):
    """Share of one core used by the tree over `seconds`: (total %, [(label, pid, %)])."""
    before = {pid: cpu_ticks(pid) for pid in process_tree(root)}
    t0 = time.monotonic()
    time.sleep(seconds)
    after = {pid: cpu_ticks(pid) for pid in process_tree(root)}
    elapsed = time.monotonic() - t0
    rows = []
    for pid, ticks in after.items():
        if ticks is None:
            continue
        used = ticks - (before.get(pid) or 0)
        rows.append((label_of(pid), pid, 100.0 * used / TICKS / elapsed))
    return sum(r[2] for r in rows), rows


# --- the two programs -------------------------------------------------------------------

class ArvelRun:
    """One start of the program in a fresh folder, with its window found and
    the introduction page painted."""

    def __init__(self, files=None, program_dir=None):
        self.app = e2e.Arvel(files=files, program_dir=program_dir)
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


def quiet_sink(timeout=10):
    """Waits until nothing plays any more (a program just ended may still drain)."""
    try:
        e2e.wait_for_silence(timeout=timeout, window=0.3)
    except e2e.Timeout:
        log("  (the sink is not silent)")


# --- results --------------------------------------------------------------------------

class Results:
    def __init__(self):
        self.rows = []  # (group, measure, {program: [values]}, unit, goal)
        self.notes = []

    def add(self, group, measure, program, value, unit, goal=""):
        for row in self.rows:
            if row[0] == group and row[1] == measure:
                row[2].setdefault(program, []).append(value)
                return
        self.rows.append((group, measure, {program: [value]}, unit, goal))

    def note(self, text):
        self.notes.append(text)
        log("  note: " + text)


def summary(values, unit):
    good = [v for v in values if v is not None]
    missing = len(values) - len(good)
    if not good:
        return f"none of {len(values)}"
    fmt = "{:.2f}" if unit == "s" else "{:.0f}" if unit == "ms" else "{:.1f}" if unit == "MB" else "{:.2f}"
    med = statistics.median(good)
    text = fmt.format(med)
    if len(good) > 1:
        text += f" ({fmt.format(min(good))}–{fmt.format(max(good))})"
    text += f" {unit}" if unit != "%" else " %"
    if missing:
        text += f", {missing} of {len(values)} never"
    return text


PROGRAMS = ("Arvel", "Arvel, http info page", "mpv", "mpv+reconnect", "Goodvibes", "Audacious")
COLUMNS = PROGRAMS + ("mpv+small probe",)
HTTP = "Arvel, http info page"


def http_program():
    """The build whose information page is on the web server (the web engine's cost)."""
    return os.environ.get("ARVEL_BENCH_HTTP_PROGRAM")


def print_table(results, runs):
    log("")
    log(f"=== Arvel against its peers: median (min–max) over the runs (default {runs}) ===")
    width = max(len(r[1]) for r in results.rows) + 2
    columns = [c for c in COLUMNS if any(c in r[2] for r in results.rows)]
    header = f"{'':{width}}" + "".join(f"{p:<30}" for p in columns) + "goal"
    group = None
    for g, measure, values, unit, goal in results.rows:
        if g != group:
            log("")
            log(f"[{g}]")
            log(header)
            group = g
        cells = "".join(f"{summary(values[p], unit) if p in values else '–':<30}" for p in columns)
        log(f"{measure:<{width}}{cells}{goal}")
    log("")
    log("Goals are those of the default build; the peers were run in turn with Arvel (A B A B).")
    if results.notes:
        log("")
        log("Notes:")
        for n in results.notes:
            log("  - " + n)


def print_breakdown(title, rows, columns):
    log(f"  {title}:")
    for row in sorted(rows, key=lambda r: -r[2]):
        log("    " + f"{row[0]:<40}" + "".join(f"{v:>8.2f}" for v in row[2:])
            + f"  [pid {row[1]}]")
    log("    columns: " + columns)


# --- benchmarks ---------------------------------------------------------------------------

STREAMS = {
    # name: (Arvel's keys to reach the row, tone, server port env, path regex, URL)
    "icecast": ([], 440, "ICECAST_PORT", r"^/tone440\.mp3", lambda: e2e.icecast_url("tone440.mp3")),
    "noburst": (["End"], e2e.WEB_TONE, "WEB_PORT", r"^/live\.mp3", lambda: e2e.web_url("live.mp3")),
}
STREAM_TITLES = {"icecast": "local Icecast MP3 (burst)", "noburst": "web server, no burst"}


def first_sound_arvel(stream):
    keys, tone, port_var, path, _ = STREAMS[stream]
    run = ArvelRun().start()
    try:
        if keys:
            run.keys(*keys)
            if poll(lambda: highlight_at(run.origin, 13), 5, 0.02) is None:
                raise RuntimeError("the last row did not get the highlight")
        time.sleep(1.0)
        rec = TimedRecorder().start()
        try:
            time.sleep(0.3)
            run.window.activate()
            t_key = press("Return")
            time.sleep(4.0)
            samples = rec.so_far()
        finally:
            rec.stop()
        heard = onset(samples, rec, tone, t_key)
        conn = SNIFFER.first_body(int(e2e.env()[port_var]), t_key, path=path)
        return t_key, heard, conn
    finally:
        run.stop()


def first_sound_started(stream, start, listen_s):
    """A player started on the stream's address by start(url); its start is the press."""
    _, tone, port_var, path, url = STREAMS[stream]
    rec = TimedRecorder().start()
    try:
        time.sleep(0.3)
        run = start(url()).start()
        t_start = run.started
        time.sleep(listen_s)
        samples = rec.so_far()
        run.stop()
    finally:
        rec.stop()
    heard = onset(samples, rec, tone, t_start)
    conn = SNIFFER.first_body(int(e2e.env()[port_var]), t_start, path=path)
    return t_start, heard, conn


def first_sound_mpv(stream, options=()):
    return first_sound_started(stream, lambda url: MpvRun(url, *options), 4.0)


def first_sound_peer(stream, name):
    # The peers are slower to start: a longer ear.
    return first_sound_started(stream, lambda url: PeerRun(name, url), 6.0)


def bench_first_sound(results, runs):
    log("\n== play command → first sound at the sink (a peer: its start with the address) ==")
    players = [("Arvel", first_sound_arvel), ("mpv", first_sound_mpv),
               ("mpv+small probe", lambda s: first_sound_mpv(s, MPV_SMALL_PROBE))]
    players += [(name, lambda s, name=name: first_sound_peer(s, name)) for name in PEERS]
    for stream in ("icecast", "noburst"):
        group = f"first sound, {STREAM_TITLES[stream]}"
        for i in range(runs):
            for program, fn in players:
                quiet_sink()
                t0, heard, conn = fn(stream)
                body = conn["body"] if conn and conn["body"] else None
                req = conn["request"] if conn and conn["request"] else None
                total = heard - t0 if heard else None
                results.add(group, "play → first sound", program, total, "s",
                            "(was 0.39 s)" if stream == "icecast" else "(was 0.52 s)")
                results.add(group, "play → request sent", program, req - t0 if req else None, "s")
                reply = conn["reply"] if conn and conn["reply"] else None
                results.add(group, "play → response headers", program, reply - t0 if reply else None, "s")
                results.add(group, "play → first body byte", program, body - t0 if body else None, "s")
                results.add(group, "first body byte → first sound", program,
                            heard - body if heard and body else None, "s", "≤ 0.07 s")
                log(f"  {stream} run {i + 1} {program:15}: sound {fmt_s(total)}, request {fmt_s(req and req - t0)},"
                    f" first byte {fmt_s(body and body - t0)}, after first byte {fmt_s(heard and body and heard - body)}")
        SNIFFER.forget(time.monotonic())


def fmt_s(v):
    return "—" if v is None else f"{v:.3f} s"


# How often the sound server asks a player for sound follows the lowest
# latency any stream on the sink wants: the test environment's silent stream
# keeps the sink at 30 ms, as a second program playing would; alone, the
# sink follows the player's own buffer.
CPU_SHARED_SINK = "CPU playing Icecast MP3, sink shared (30 ms stream)"
CPU_ALONE = "CPU playing Icecast MP3, alone on the sink"


def cpu_alone_on_sink(pid, seconds):
    e2e.testenv("keepalive-stop")
    try:
        time.sleep(2.0)
        cpu, _ = tree_cpu(pid, seconds)
    finally:
        e2e.testenv("keepalive-start")
        time.sleep(0.5)
    return cpu


def engine_mapped(pid):
    try:
        with open(f"/proc/{pid}/maps") as f:
            return "libQt6WebEngineCore" in f.read()
    except OSError:
        return None


def add_memory(results, group, when, program, rows, goals=None):
    """PSS, its anonymous part and USS of a tree, each beside its goal."""
    goals = goals or {}
    pss = sum(r[2] for r in rows)
    results.add(group, f"PSS {when}", program, pss, "MB", goals.get("pss", ""))
    results.add(group, f"Pss_Anon {when}", program, tree_anon(rows), "MB", goals.get("anon", ""))
    results.add(group, f"USS {when}", program, tree_uss(rows), "MB", goals.get("uss", ""))
    return pss


def hide_in_tray(run):
    """Minimises the window, which hides it in the notification area."""
    e2e.run(["xdotool", "windowminimize", str(run.window.id)], check=False)
    if poll(lambda: not run.window.is_viewable(), 5, 0.05) is None:
        raise RuntimeError("the window did not hide")


def measure_arvel(results, i, label, program_dir, idle_s, play_s):
    http = label == HTTP
    group = "memory, build with an http information page" if http else CPU_GROUP
    goals_play = {"pss": "≤ 140 MB (under Strawberry's 140)"} if http else \
        {"pss": "≤ 40 MB (mpv 34, Goodvibes 51)", "anon": "≤ 25 MB"}
    goals_idle = {} if http else {"pss": "≤ 30 MB"}
    quiet_sink()
    run = ArvelRun(program_dir=program_dir).start()
    try:
        time.sleep(2.0)
        idle, idle_rows = tree_cpu(run.pid, idle_s)
        _, shown_rows = tree_pss(run.pid)
        run.window.activate()
        press("Return")
        e2e.wait_for_tone(440, timeout=10, window=0.3)
        time.sleep(3.0)
        play, play_rows = tree_cpu(run.pid, play_s)
        alone = cpu_alone_on_sink(run.pid, play_s)
        pss, pss_rows = tree_pss(run.pid)
        others = web_engine_programs(run.pid)
        mapped = engine_mapped(run.pid)
        helpers = sum(1 for pid in process_tree(run.pid) if "QtWebEngine" in label_of(pid))
        playing = e2e.record(0.5).has_tone(440)
        threads = thread_cpu(run.pid, play_s) if i == 0 and not http else []
        hide_in_tray(run)
        time.sleep(3.0)
        hidden, hidden_rows = tree_pss(run.pid)
    finally:
        run.stop()
    if http:
        add_memory(results, group, "playing", label, pss_rows, goals_play)
        add_memory(results, group, "hidden in the tray, playing", label, hidden_rows)
        add_memory(results, group, "idle, window shown (before the first page)", label, shown_rows)
        results.add(group, CPU_ALONE, label, alone, "%")
    else:
        results.add(group, "CPU idle, window shown", label, idle, "%", "0.0 %")
        results.add(group, CPU_SHARED_SINK, label, play, "%")
        results.add(group, CPU_ALONE, label, alone, "%", "≤ 0.8 % (best peer 0.95 %)")
        add_memory(results, group, "playing", label, pss_rows, goals_play)
        add_memory(results, group, "idle, window shown", label, shown_rows, goals_idle)
        add_memory(results, group, "hidden in the tray, playing", label, hidden_rows)
    log(f"  run {i + 1} {label}: idle {idle:.2f} %, playing {play:.2f} % ({alone:.2f} % alone), PSS {pss:.1f} MB"
        f" (anon {tree_anon(pss_rows):.1f}, USS {tree_uss(pss_rows):.1f}), hidden {hidden:.1f} MB,"
        f" shown idle {sum(r[2] for r in shown_rows):.1f} MB; web engine mapped: {mapped},"
        f" {helpers} engine processes ({others} other processes map the engine)"
        + ("" if playing else " (NOT PLAYING at the end)"))
    if i == 0:
        print_breakdown(f"{label}: CPU playing per process (%)", play_rows, "process, % of one core")
        print_breakdown(f"{label}: PSS playing per process (MB)", pss_rows, "process, Pss, anon, file, shmem, USS")
        if threads:
            log("  CPU playing per thread of the Arvel process (%): "
                + ", ".join(f"{n} {v:.2f}" for n, v in threads if v > 0))


def measure_peer(results, i, name, play_s):
    """A peer playing the same stream, then idle with its window and no station."""
    quiet_sink()
    run = PeerRun(name, e2e.icecast_url("tone440.mp3")).start()
    try:
        e2e.wait_for_tone(440, timeout=15, window=0.3)
        time.sleep(3.0)
        play, _ = tree_cpu(run.pid, play_s)
        alone = cpu_alone_on_sink(run.pid, play_s)
        pss, rows = tree_pss(run.pid)
    finally:
        run.stop()
    quiet_sink()
    idle_run = PeerRun(name, None).start()
    try:
        time.sleep(4.0)
        idle, _ = tree_cpu(idle_run.pid, 5)
        _, idle_rows = tree_pss(idle_run.pid)
    finally:
        idle_run.stop()
    results.add(CPU_GROUP, "CPU idle, window shown", name, idle, "%")
    results.add(CPU_GROUP, CPU_SHARED_SINK, name, play, "%")
    results.add(CPU_GROUP, CPU_ALONE, name, alone, "%")
    add_memory(results, CPU_GROUP, "playing", name, rows)
    add_memory(results, CPU_GROUP, "idle, window shown", name, idle_rows)
    log(f"  run {i + 1} {name}: playing {play:.2f} % ({alone:.2f} % alone), PSS {pss:.1f} MB"
        f" (anon {tree_anon(rows):.1f}, USS {tree_uss(rows):.1f}), idle {sum(r[2] for r in idle_rows):.1f} MB")


CPU_GROUP = "CPU (whole process tree, % of one core) and memory (MB)"


def bench_cpu_memory(results, runs, idle_s, play_s):
    log(f"\n== CPU while idle {idle_s:g} s and playing {play_s:g} s; PSS, Pss_Anon and USS"
        " playing, idle with the window shown and hidden in the tray ==")
    group = CPU_GROUP
    for i in range(runs):
        measure_arvel(results, i, "Arvel", None, idle_s, play_s)
        quiet_sink()
        m = MpvRun(e2e.icecast_url("tone440.mp3")).start()
        try:
            e2e.wait_for_tone(440, timeout=10, window=0.3)
            time.sleep(3.0)
            play, _ = tree_cpu(m.pid, play_s)
            alone = cpu_alone_on_sink(m.pid, play_s)
            pss, pss_rows = tree_pss(m.pid)
        finally:
            m.stop()
        results.add(group, CPU_SHARED_SINK, "mpv", play, "%")
        results.add(group, CPU_ALONE, "mpv", alone, "%")
        add_memory(results, group, "playing", "mpv", pss_rows)
        log(f"  run {i + 1} mpv: playing {play:.2f} % ({alone:.2f} % alone), PSS {pss:.1f} MB,"
            f" anon {tree_anon(pss_rows):.1f}, USS {tree_uss(pss_rows):.1f} MB")
        for name in PEERS:
            measure_peer(results, i, name, play_s)
        if http_program():
            measure_arvel(results, i, HTTP, http_program(), idle_s, play_s)


def bench_many_plays(results, runs, plays):
    log(f"\n== PSS after {plays} plays of different stations (США) ==")
    group = "CPU (whole process tree, % of one core) and PSS"
    for i in range(runs):
        quiet_sink()
        run = ArvelRun().start()
        try:
            run.open_section(9, "США")
            run.window.activate()
            press("Return")
            e2e.wait_for_tone(440, timeout=10, window=0.3)
            time.sleep(3.0)
            first, first_rows = tree_pss(run.pid)
            for _ in range(plays - 1):
                run.window.activate()
                press("Down")
                press("Return")
                time.sleep(1.0)
            time.sleep(3.0)
            after, rows = tree_pss(run.pid)
            others = web_engine_programs(run.pid)
            tone = e2e.record(0.5).dominant_tone([440, 660])
        finally:
            run.stop()
        results.add(group, f"PSS after {plays} plays", "Arvel", after, "MB", "≤ 40 MB")
        results.add(group, f"USS after {plays} plays", "Arvel", tree_uss(rows), "MB")
        if others == 0:
            results.add(group, f"PSS after {plays} plays, no other web-engine program up", "Arvel", after, "MB")
        results.add(group, f"PSS growth, 1 → {plays} plays", "Arvel", after - first, "MB")
        results.add(group, f"USS growth, 1 → {plays} plays", "Arvel", tree_uss(rows) - tree_uss(first_rows), "MB")
        results.add(group, f"anonymous memory growth, 1 → {plays} plays", "Arvel",
                    tree_anon(rows) - tree_anon(first_rows), "MB")
        expected = 440 if plays % 2 else 660
        log(f"  run {i + 1}: PSS after 1 play {first:.1f} MB, after {plays} {after:.1f} MB"
            f" (now playing {tone} Hz, expected {expected}; {others} other processes map the web engine)")
        if i == 0:
            print_breakdown(f"PSS after {plays} plays per process (MB)", rows, "process, Pss, anon, file, shmem, USS")


def bench_window(results, runs):
    log("\n== process start → window mapped, list and introduction page painted ==")
    group = "start-up"
    programs = [("Arvel", None)] + ([(HTTP, http_program())] if http_program() else [])
    for i in range(runs):
        for label, program_dir in programs:
            app = e2e.Arvel(program_dir=program_dir).prepare()
            try:
                t0 = time.monotonic()
                app.start()
                windows = []
                t_map = poll(lambda: windows.extend(app.windows()) or windows, 20, 0.005)
                if t_map is None:
                    raise RuntimeError("no window")
                window = max(windows, key=lambda w: w.geometry()[2] * w.geometry()[3])
                x, y, _, _ = window.geometry()
                t_list = poll(lambda: highlight_at((x, y), 0), 20, 0.002)
                t_intro = poll(lambda: intro_painted((x, y)), 20, 0.002)
            finally:
                app.cleanup()
            t_both = max(t_list, t_intro) if t_list and t_intro else None
            results.add(group, "start → window mapped", label, t_map - t0, "s")
            results.add(group, "start → list highlight painted", label, t_list and t_list - t0, "s")
            results.add(group, "start → list and intro page painted", label, t_both and t_both - t0, "s",
                        "≤ 0.15 s (Audacious 0.10, Goodvibes 0.18); http build: ≤ 0.27–0.39 s of before")
            log(f"  run {i + 1} {label}: mapped {t_map - t0:.3f} s, list {fmt_s(t_list and t_list - t0)},"
                f" intro page {fmt_s(t_intro and t_intro - t0)}")
            time.sleep(0.5)
        for name in PEERS:
            run = PeerRun(name, None).start()
            try:
                t_map = poll(lambda: run.windows(), 20, 0.005)
            finally:
                run.stop()
            results.add(group, "start → window mapped", name, t_map and t_map - run.started, "s")
            log(f"  run {i + 1} {name}: mapped {fmt_s(t_map and t_map - run.started)}")
            time.sleep(0.5)


FAULTS = [
    # name, section, section name, row
    ("playing (no fault)", 1, "Россия", 0),
    ("connection refused", 2, "Украина", 2),
    ("HTTP 404", 2, "Украина", 0),
    ("garbage", 2, "Украина", 1),
    ("stall after headers", 2, "Украина", 4),
    ("silent server", 2, "Украина", 3),
]


def bench_faults(results, runs):
    log("\n== key → redraw (highlight moves) while a stream fails ==")
    group = "key Down/Up → highlight redrawn, during a fault"
    presses = max(12, 2 * runs)
    for name, section, section_name, row in FAULTS:
        run = ArvelRun().start()
        try:
            if section != 1:
                run.open_section(section, section_name)
            if row:
                run.keys(*(["Down"] * row))
            if poll(lambda: highlight_at(run.origin, row), 5, 0.01) is None:
                raise RuntimeError(f"the highlight did not reach row {row}")
            time.sleep(0.5)
            run.window.activate()
            t_play = press("Return")
            time.sleep(0.1)
            here = row
            lags = []
            for k in range(presses):
                go = "Down" if k % 2 == 0 else "Up"
                target = here + (1 if go == "Down" else -1)
                t = press(go)
                seen = poll(lambda: highlight_at(run.origin, target), 3, 0.001)
                lag = (seen - t) * 1000 if seen else None
                lags.append(lag)
                results.add(group, name, "Arvel", lag, "ms", "< 100 ms")
                here = target if seen else here
                time.sleep(0.4)
            span = time.monotonic() - t_play
            caption = run.window.name()
        finally:
            run.stop()
        log(f"  {name}: " + ", ".join("—" if v is None else f"{v:.0f}" for v in lags)
            + f" ms over {span:.1f} s after Return; caption then {caption!r}")


DROP_KINDS = {
    # title, Arvel's keys to its row, tone, URL, server port, path, take down, bring back
    "source": ("Icecast source stopped (mount 404)", [], 440,
               lambda: e2e.icecast_url("tone440.mp3"), "ICECAST_PORT", r"^/tone440\.mp3",
               lambda: e2e.stop_source("tone440.mp3"), lambda: e2e.start_source("tone440.mp3")),
    "server": ("Icecast server stopped (connection refused)", [], 440,
               lambda: e2e.icecast_url("tone440.mp3"), "ICECAST_PORT", r"^/tone440\.mp3",
               e2e.stop_icecast, e2e.start_icecast),
    "web": ("web server drop control (cut, then 503)", ["End", "Up", "Up"], e2e.WEB_TONE,
            lambda: e2e.web_url("drop.mp3"), "WEB_PORT", r"^/drop\.mp3",
            lambda: e2e.web_control("drop/down"), lambda: e2e.web_control("drop/up")),
}


def drop_once(kind, program, outage, wait_back):
    _, keys, tone, url, port_var, path, take_down, bring_back = DROP_KINDS[kind]
    port = int(e2e.env()[port_var])
    if kind == "web":
        e2e.web_control("drop/up")  # plays without end until taken down
    if program == "Arvel":
        run = ArvelRun().start()
        if keys:
            run.keys(*keys)
            time.sleep(0.3)
        run.window.activate()
        press("Return")
        alive = lambda: True  # noqa: E731
    else:
        run = MpvRun(url(), *([MPV_RECONNECT] if program == "mpv+reconnect" else [])).start()
        alive = run.running
    result = {}
    try:
        e2e.wait_for_tone(tone, timeout=10, window=0.3)
        rec = TimedRecorder().start()
        try:
            time.sleep(2.0)
            t_down = time.monotonic()
            take_down()
            time.sleep(max(0.0, t_down + outage - time.monotonic()))
            t_up0 = time.monotonic()
            bring_back()  # Icecast's return once its mount answers again
            t_up = time.monotonic()
            back = None
            deadline = t_up + wait_back
            while time.monotonic() < deadline:
                time.sleep(0.5)
                samples = rec.so_far()
                back = onset(samples, rec, tone, t_down)
                if back or not alive():
                    break
            time.sleep(0.3)
            samples = rec.so_far()
        finally:
            rec.stop()
        back = onset(samples, rec, tone, t_down)
        gone = silence_start(samples, rec, t_down)
        # The player's own first connection after the return, and its first byte.
        # The mount is back when it first serves a body again (to anyone,
        # the environment's own probe included), or at the latest when the
        # probe has seen it.
        served = SNIFFER.first_body(port, t_up0, path=path)
        t_back = min(t_up, served["body"]) if served else t_up
        conn = SNIFFER.first_body(port, t_up0, path=path, agent=r"^(?!Python-urllib)")
        result = {"down": t_down, "up": t_back, "up0": t_up0, "confirmed": t_up, "back": back,
                  "gone": gone, "body": conn["body"] if conn else None, "ended": not alive()}
    finally:
        run.stop()
        if kind == "web":
            e2e.web_control("reset")
    return result


def bench_drop(results, runs, outage, wait_back):
    log(f"\n== drop recovery: the server away {outage:g} s ==")
    for kind, drop in DROP_KINDS.items():
        title = drop[0]
        group = f"drop, {title}, {outage:g} s"
        for i in range(runs):
            for program in PROGRAMS:
                quiet_sink()
                r = drop_once(kind, program, outage, wait_back)
                back = r["back"] - r["up"] if r["back"] else None
                results.add(group, "server back → sound back", program, back, "s",
                            "< 2 s" if program == "Arvel" else "")
                results.add(group, "first byte after return → sound", program,
                            r["back"] - r["body"] if r["back"] and r["body"] else None, "s")
                results.add(group, "drop → silence", program, r["gone"] - r["down"] if r["gone"] else None, "s")
                log(f"  {kind} run {i + 1} {program:13}: sound gone {fmt_s(r['gone'] and r['gone'] - r['down'])}"
                    f" after the drop; back {fmt_s(back)} after the server"
                    f" (served again {r['up'] - r['up0']:.2f} s after the restart began,"
                    f" confirmed at {r['confirmed'] - r['up0']:.2f} s),"
                    f" the player's first byte {fmt_s(r['body'] and r['body'] - r['up'])} after it"
                    + (" — the player had ended" if r["ended"] else ""))
        SNIFFER.forget(time.monotonic())


WEBENGINE_VARIANTS = [
    # label, extra environment (the shipped flags are --disable-gpu)
    ("as run by the tests", {}),
    ("--no-zygote", {"QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --no-zygote"}),
    ("--single-process", {"QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --single-process"}),
    ("software Qt Quick, no GL", {"QT_QUICK_BACKEND": "software", "QT_XCB_GL_INTEGRATION": "none"}),
    ("software, no GL, --no-zygote", {"QT_QUICK_BACKEND": "software", "QT_XCB_GL_INTEGRATION": "none",
                                      "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --no-zygote"}),
    ("software, no GL, --single-process", {"QT_QUICK_BACKEND": "software", "QT_XCB_GL_INTEGRATION": "none",
                                           "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --single-process"}),
]


def bench_webengine(results, runs):
    """The same program under web-engine settings that a user cannot see:
    where the memory goes and what would cut it."""
    log(f"\n== experiment: PSS playing under web-engine settings ({runs} runs each, alternating) ==")
    group = "experiment: PSS / USS playing under web-engine settings"
    for i in range(runs):
        for label, extra in WEBENGINE_VARIANTS:
            quiet_sink()
            run = ArvelRun(program_dir=http_program())
            run.app.extra_env.update(extra)
            try:
                run.start()
                run.window.activate()
                press("Return")
                e2e.wait_for_tone(440, timeout=10, window=0.3)
                time.sleep(3.0)
                # The information page (blue) must show in the panel as usual.
                info = screen().pixel(run.origin[0] + 400, run.origin[1] + 100)
                pss, rows = tree_pss(run.pid)
                uss = tree_uss(rows)
                others = web_engine_programs(run.pid)
                cpu, _ = tree_cpu(run.pid, 10)
            except Exception as error:  # a setting that breaks the program is a result too
                log(f"  {label}: failed ({error})")
                results.add(group, label + ": PSS", "Arvel", None, "MB")
                continue
            finally:
                run.stop()
            results.add(group, label + ": PSS", "Arvel", pss, "MB", "≤ 140 MB")
            results.add(group, label + ": USS", "Arvel", uss, "MB")
            if others == 0:
                results.add(group, label + ": PSS, no other web-engine program up", "Arvel", pss, "MB")
            log(f"  run {i + 1} {label}: PSS {pss:.1f} MB, USS {uss:.1f} MB, CPU {cpu:.2f} %,"
                f" info page {'shown' if info == (30, 144, 255) else 'NOT shown ' + str(info)},"
                f" {others} other web-engine processes | "
                + ", ".join(f"{r[0]} {r[2]:.1f}" for r in sorted(rows, key=lambda r: -r[2])))


def bench_soak(results, minutes):
    log(f"\n== soak: PSS while playing one station for {minutes} min ==")
    run = ArvelRun().start()
    series, uss_series, anon_series = [], [], []
    try:
        run.window.activate()
        press("Return")
        e2e.wait_for_tone(440, timeout=10, window=0.3)
        t0 = time.monotonic()
        for minute in range(minutes + 1):
            time.sleep(max(0.0, t0 + 60 * minute - time.monotonic()))
            total, rows = tree_pss(run.pid)
            series.append(total)
            uss_series.append(tree_uss(rows))
            anon_series.append(tree_anon(rows))
            log(f"  minute {minute:3}: PSS {total:.1f} MB, USS {tree_uss(rows):.1f} MB,"
                f" anonymous {tree_anon(rows):.1f} MB  ("
                + ", ".join(f"{r[0]} {r[2]:.1f}" for r in sorted(rows, key=lambda r: -r[2])) + ")")
        playing = e2e.record(0.5).has_tone(440)
        cpu, _ = tree_cpu(run.pid, 10)
    finally:
        run.stop()
    group = f"soak, {minutes} min playing Icecast MP3"
    results.add(group, "PSS at minute 1", "Arvel", series[1] if len(series) > 1 else series[0], "MB")
    results.add(group, f"PSS at minute {minutes}", "Arvel", series[-1], "MB")
    results.add(group, "PSS growth from minute 1", "Arvel",
                series[-1] - (series[1] if len(series) > 1 else series[0]), "MB")
    results.add(group, "USS growth from minute 1", "Arvel",
                uss_series[-1] - (uss_series[1] if len(uss_series) > 1 else uss_series[0]), "MB")
    results.add(group, "anonymous memory growth from minute 1", "Arvel",
                anon_series[-1] - (anon_series[1] if len(anon_series) > 1 else anon_series[0]), "MB")
    results.add(group, "CPU in the last 10 s", "Arvel", cpu, "%")
    if not playing:
        results.note("soak: no 440 Hz tone at the end of the hour")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--soak", action="store_true")
    parser.add_argument("--only", default="")
    args = parser.parse_args(argv)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    e2e.atexit.register(e2e._stop_all_programs)
    runs = 3 if args.quick else 5
    chosen = set(filter(None, args.only.split(","))) or {"firstsound", "cpu", "memory", "window", "faults", "drop", "webengine"}
    if args.soak:
        chosen.add("soak")
    e2e.env()
    global SNIFFER
    SNIFFER = Sniffer([int(e2e.env()["ICECAST_PORT"]), int(e2e.env()["WEB_PORT"])])
    e2e.web_control("reset")
    results = Results()
    started = time.monotonic()
    log(f"bench: {runs} runs each, {'quick' if args.quick else 'full'} durations; machine: {os.cpu_count()} cores,"
        f" load {os.getloadavg()[0]:.2f}")
    if "window" in chosen:
        bench_window(results, runs)
    if "firstsound" in chosen:
        bench_first_sound(results, runs)
    if "cpu" in chosen:
        bench_cpu_memory(results, runs, 8 if args.quick else 20, 8 if args.quick else 20)
    if "memory" in chosen:
        bench_many_plays(results, runs, 10 if args.quick else 30)
    if "faults" in chosen:
        bench_faults(results, runs)
    if "drop" in chosen:
        bench_drop(results, runs, 10, 15 if args.quick else 20)
    if "webengine" in chosen:
        bench_webengine(results, 2 if args.quick else 3)
    if "soak" in chosen:
        bench_soak(results, 60)
    print_table(results, runs)
    log(f"\nbench: done in {time.monotonic() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
