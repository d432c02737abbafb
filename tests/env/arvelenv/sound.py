"""Sound at the environment's null sink: recordings and what is in them, a
recorder running in the background, waiting for a tone or for silence, and the
plain mpv player as a peer to compare with."""

import array
import math
import os
import subprocess
import tempfile
import time

from arvelenv import Timeout, end_process, env, wait_until
from arvelenv.servers import ICECAST_TONES, MMS_TONE, WEB_TONE

SAMPLE_RATE = 44100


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
        end_process(self.process)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
