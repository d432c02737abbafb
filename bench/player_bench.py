#!/usr/bin/env python3
"""Time to first sound, CPU, memory and reconnect time of the media-player
control, side by side with the plain mpv player on the same local stream.

Sound is judged at a PulseAudio null sink: its monitor is recorded and the
first loud chunk after the play command counts as first sound. A private
PulseAudio server is started when none answers. Figures are printed, never
judged: run it by hand or from CI as information.

    bench/player_bench.py --bench BUILD/player_bench [--runs 3] [--outage 10]
"""

import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RATE = 8000  # recording sample rate, mono s16
CHUNK = 80   # 10 ms
LOUD = 1500  # peak that counts as sound (the tone peaks near 16000)


class StreamServer:
    """A paced MP3 stream on 127.0.0.1 that sends a burst first, as Icecast
    does, and can be taken down and brought back on the same port."""

    def __init__(self, audio, bitrate_bytes, burst):
        self.audio, self.rate, self.burst = audio, bitrate_bytes, burst
        self.port = None
        self.first_bytes = []
        self.listener = None
        self.clients = []
        self.lock = threading.Lock()
        self.up()

    def up(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", self.port or 0))
        self.port = self.listener.getsockname()[1]
        self.listener.listen(8)
        threading.Thread(target=self._accept, args=(self.listener,), daemon=True).start()

    def down(self):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the blocked accept()
        except OSError:
            pass
        self.listener.close()
        with self.lock:
            for c in self.clients:
                try:
                    c.shutdown(socket.SHUT_RDWR)
                    c.close()
                except OSError:
                    pass
            self.clients.clear()

    def _accept(self, listener):
        while True:
            try:
                c, _ = listener.accept()
            except OSError:
                return
            with self.lock:
                self.clients.append(c)
            threading.Thread(target=self._serve, args=(c,), daemon=True).start()

    def _serve(self, c):
        try:
            req = b""
            while b"\r\n\r\n" not in req:
                data = c.recv(4096)
                if not data:
                    return
                req += data
            c.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")
            start = time.monotonic()
            self.first_bytes.append(start)
            sent, pos = 0, 0
            while True:
                due = self.burst + int(self.rate * (time.monotonic() - start)) - sent
                if due <= 0:
                    time.sleep(0.02)
                    continue
                n = min(due, len(self.audio) - pos)
                c.sendall(self.audio[pos:pos + n])
                pos = (pos + n) % len(self.audio)
                sent += n
        except OSError:
            pass
        finally:
            c.close()


class Recorder:
    """Reads the null sink's monitor and keeps (arrival time, peak) per chunk."""

    def __init__(self, env, sink):
        self.chunks = []
        self.proc = subprocess.Popen(
            ["parec", "-d", sink + ".monitor", "--raw", "--format=s16le", "--channels=1",
             "--rate=%d" % RATE, "--latency-msec=10"],
            stdout=subprocess.PIPE, env=env)
        threading.Thread(target=self._read, daemon=True).start()
        time.sleep(1.0)  # parec drops its first moments

    def _read(self):
        while True:
            data = self.proc.stdout.read(CHUNK * 2)
            if not data:
                return
            samples = memoryview(data).cast("h")
            self.chunks.append((time.monotonic(), max(abs(s) for s in samples)))

    def first_sound_after(self, t, timeout=15):
        end = time.monotonic() + timeout
        seen = 0
        while time.monotonic() < end:
            for at, peak in self.chunks[seen:]:
                seen += 1
                if at > t and peak > LOUD:
                    return at
            time.sleep(0.01)
        return None

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def cpu_percent(pid, seconds):
    def ticks():
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    hz = os.sysconf("SC_CLK_TCK")
    a, t0 = ticks(), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (ticks() - a) / hz / (time.monotonic() - t0)


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def start_pulse(tmp):
    run = os.path.join(tmp, "run")
    os.makedirs(run, mode=0o700)
    os.makedirs(os.path.join(tmp, "home"))
    conf = os.path.join(tmp, "default.pa")
    with open(conf, "w") as f:
        f.write("load-module module-null-sink sink_name=benchsink\n"
                "load-module module-native-protocol-unix auth-anonymous=1\n"
                "set-default-sink benchsink\n")
    env = dict(os.environ, XDG_RUNTIME_DIR=run, HOME=os.path.join(tmp, "home"))
    env.pop("PULSE_SERVER", None)
    proc = subprocess.Popen(["pulseaudio", "-n", "-F", conf, "--daemonize=no",
                             "--exit-idle-time=-1"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(50):
        if subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0:
            return proc, env, "benchsink"
        time.sleep(0.1)
    proc.terminate()
    sys.exit("PulseAudio did not start")


def default_sink(env):
    out = subprocess.run(["pactl", "get-default-sink"], env=env, capture_output=True, text=True)
    return out.stdout.strip()


def play_once(kind, cmd, server, rec, env, measure):
    """Starts a player, returns (play→sound, first byte→sound) and, when
    measure is set, (cpu %, rss MiB, outage→sound) as well."""
    before = len(server.first_bytes)
    t_play = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if kind == "arvel":
        line = proc.stdout.readline()  # "play <monotonic>"
        t_play = float(line.split()[1])
        threading.Thread(target=proc.stdout.read, daemon=True).start()
    sound = rec.first_sound_after(t_play)
    first_byte = server.first_bytes[before] if len(server.first_bytes) > before else None
    result = {"play→sound": (sound - t_play) if sound else None,
              "first byte→sound": (sound - first_byte) if sound and first_byte else None}
    if measure and sound:
        time.sleep(2)
        result["cpu %"] = cpu_percent(proc.pid, 5)
        result["rss MiB"] = rss_mib(proc.pid)
        server.down()
        time.sleep(measure)
        server.up()
        t_up = time.monotonic()
        back = rec.first_sound_after(t_up, timeout=20)
        result["outage→sound"] = (back - t_up) if back else None
    proc.terminate()
    proc.wait()
    time.sleep(0.5)
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", required=True, help="the built player_bench program")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--outage", type=float, default=10, help="seconds the server is away")
    args = ap.parse_args()
    for tool in ("mpv", "ffmpeg", "parec", "pactl", "pulseaudio"):
        if not shutil.which(tool):
            sys.exit("missing: " + tool)

    tmp = tempfile.mkdtemp(prefix="player-bench-")
    pulse = None
    env = dict(os.environ)
    if subprocess.run(["pactl", "info"], capture_output=True).returncode == 0:
        sink = default_sink(env)
    else:
        pulse, env, sink = start_pulse(tmp)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")

    mp3 = os.path.join(tmp, "tone.mp3")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=f=440:d=10",
                    "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "128k",
                    "-write_xing", "0", "-id3v2_version", "0", mp3], check=True)
    with open(mp3, "rb") as f:
        audio = f.read()
    server = StreamServer(audio, 16000, 65536)
    url = "http://127.0.0.1:%d/stream" % server.port
    rec = Recorder(env, sink)

    reconnect = "reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1,reconnect_delay_max=4"
    players = [
        ("mpv", "mpv", ["mpv", "--no-config", "--vid=no", "--really-quiet", url]),
        ("mpv+reconnect", "mpv", ["mpv", "--no-config", "--vid=no", "--really-quiet",
                                  "--stream-lavf-o=" + reconnect, url]),
        ("arvel", "arvel", [args.bench, url, "600"]),
    ]
    keys = ["play→sound", "first byte→sound", "cpu %", "rss MiB", "outage→sound"]
    print("stream: MP3 128 kbit/s, 64 KiB burst; outage %.0f s; %d runs each" % (args.outage, args.runs))
    print("%-15s" % "player" + "".join("%18s" % k for k in keys))
    try:
        for name, kind, cmd in players:
            rows = [play_once(kind, cmd, server, rec, env, args.outage if i == 0 else 0)
                    for i in range(args.runs)]
            cells = []
            for k in keys:
                values = [r[k] for r in rows if r.get(k) is not None]
                missing = any(k in r and r[k] is None for r in rows)
                if not values:
                    cells.append("never" if missing else "-")
                elif k.endswith("sound"):
                    cells.append("%.3f s" % statistics.median(values))
                else:
                    cells.append("%.1f" % statistics.median(values))
            print("%-15s" % name + "".join("%18s" % c for c in cells))
    finally:
        rec.stop()
        server.down()
        if pulse:
            pulse.terminate()
            pulse.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
