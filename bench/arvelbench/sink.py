"""Sound at the sink on the monotonic clock: when a tone starts or stops."""

import array
import math
import os
import threading
import time

import arvel_e2e as e2e
from arvelbench.results import log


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


def quiet_after(samples, recorder, start, end):
    """Milliseconds of silence between start and end: the quiet 5 ms windows,
    a gap or a drop-out in a tone that should play throughout."""
    i = recorder.index_of(start)
    stop = min(recorder.index_of(end), len(samples))
    quiet = 0
    while i + ONSET_WINDOW <= stop:
        quiet += not loud(samples, i, 0.003)
        i += ONSET_WINDOW
    return quiet * ONSET_WINDOW * 1000 // e2e.SAMPLE_RATE


def await_onset(recorder, frequency, after, timeout, alive=lambda: True):
    """Reads the recording every half second until the tone starts after
    `after` (see onset), the player ends, or timeout seconds pass; returns
    the onset or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.5)
        heard = onset(recorder.so_far(), recorder, frequency, after)
        if heard or not alive():
            return heard
    return None


def quiet_sink(timeout=10):
    """Waits until nothing plays any more (a program just ended may still drain)."""
    try:
        e2e.wait_for_silence(timeout=timeout, window=0.3)
    except e2e.Timeout:
        log("  (the sink is not silent)")
