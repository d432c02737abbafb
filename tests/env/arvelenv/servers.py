"""The environment's servers: addresses, Icecast's sources and titles, the
web server's controls and its request log."""

import base64
import json
import os
import re
import socket
import time
import urllib.parse
import urllib.request

from arvelenv import Timeout, env, testenv, wait_until

# Tones of the environment, in Hz.
ICECAST_TONES = {"tone440.mp3": 440, "tone660.mp3": 660, "tone880.ogg": 880, "tone550.aac": 550}
WEB_TONE = 770   # the web server's own streams (/tone.mp3, /icy/..., /drop.mp3)
MMS_TONE = 990   # the MMS stand-in (/mms/..., /cN_M_128)


def web_url(path=""):
    return f"http://127.0.0.1:{env()['WEB_PORT']}/{path.lstrip('/')}"


def icecast_url(mount=""):
    return f"http://127.0.0.1:{env()['ICECAST_PORT']}/{mount.lstrip('/')}"


def stop_source(mount):
    testenv("source-stop", mount)


def start_source(mount):
    testenv("source-start", mount)


def stop_icecast():
    testenv("icecast-stop")


def start_icecast():
    testenv("icecast-start")


def stop_pulse():
    testenv("pulse-stop")


def start_pulse():
    testenv("pulse-start")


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
