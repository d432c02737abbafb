#!/usr/bin/env python3
"""The local web server of the end-to-end tests: the maker's site, playlists,
streams with chosen ICY titles and the faults a radio meets on the way.

usage: webserver.py --port PORT --state DIR [--icecast-port PORT]

Every request line goes to DIR/requests.log as it arrives (one line, e.g.
"GET /info.htm?ABCDEFGHIJ HTTP/1.1"), and with its headers as one JSON object
a line to DIR/requests.jsonl. DIR/ready appears once the server accepts.

Paths (GET and HEAD):
  /info.htm?ANYTHING      the information page (blue page, title "Информация ARVEL"),
                          or the hostile page chosen with /control/info/NAME
  /site/                  the maker's site
  /pl/MOUNT.EXT           a playlist (EXT m3u, pls, asx, xspf, ref) naming the Icecast
                          mount MOUNT (tone440.mp3, tone660.mp3, tone880.ogg, tone550.aac)
  /pl/any.EXT?url=URL     the same format naming URL
  /pl/fallback.m3u        a dead entry (404) first, then tone440.mp3
  /pl/quirky.asx          upper-case tags, comments and an entity in the address
  /redirect/PATH          302 to the Icecast mount PATH when it is one, else to /PATH
  /tone.mp3               endless 770 Hz MP3, no ICY metadata
  /live.mp3               the same, sent at its real rate from the first byte (no burst),
                          in small pieces
  /live.aac, /live.opus   the same tone as AAC (ADTS) and as Opus in Ogg (a page per
                          20 ms packet, as a live encoder sends), paced the same way
  /file/tone.mp3          the same tone as a finite file with Content-Length (10 s)
  /icy/NAME               endless 770 Hz MP3 with ICY metadata (icy-metaint) when the
                          client asks for it; NAME: utf8, cp1251, markup, long (the
                          largest title one metadata block carries, 4065 bytes),
                          longname (a 64 KiB icy-name header), plain (no title),
                          custom?title=PERCENT-ENCODED-BYTES, changing (a new title
                          every 5 s of the stream: "Песня 1", "Песня 2", ...)
  /shoutcast.mp3          an old "ICY 200 OK" status line, then the tone with a title
  /drop.mp3               the tone that stops after a few seconds; then the server
                          answers it 503 until /control/drop/up
  /garbage.mp3            audio/mpeg that is random bytes
  /silent.mp3             accepts and never sends a byte
  /stall.mp3              sends the headers, then nothing
  /page.mp3               a short HTML error page with no Content-Length, ended by closing
                          (a stream address that answers with a page)
  /empty.mp3              the headers of a stream, then the server closes
  /mms/PATH, /cN_M_128    a stand-in for the MMS streaming host: a 990 Hz tone, as MMS
                          over HTTP (ASF in $H/$D chunks) to a client that calls itself
                          NSPlayer (FFmpeg's mms://HOST/PATH sends GET /PATH so), else
                          as plain endless MP3
  /control/drop/up        the next /drop.mp3 plays without end
  /control/drop/down      cut running /drop.mp3 streams now and refuse new ones (503)
  /control/drop/arm?after=SECONDS  the next /drop.mp3 plays SECONDS, then goes down
  /control/info/NAME      /info.htm answers with the hostile page NAME (HOSTILE_PAGES:
                          script dialogs without end, links to other programs'
                          schemes, a web link asking for a new window); "normal" again
  /control/reset          back to the start state (drop armed for 3 s, the normal
                          information page)
  /health                 200 "ok"
Anything else is 404.
"""

import argparse
import json
import os
import random
import re
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

WEB_TONE_HZ = 770
MMS_TONE_HZ = 990
MP3_BYTES_PER_SECOND = 128000 // 8
META_INT = 16000
BURST_SECONDS = 2.0
DROP_AFTER_DEFAULT = 3.0
MMS_ASF_SECONDS = 300

TITLES = {
    "utf8": "Тестовая станция — Песня «ёлка» UTF-8".encode("utf-8"),
    "cp1251": "Тестовая станция — Песня «ёлка» 1251".encode("cp1251"),
    "markup": b"<b>bold</b>&amp; <i>italic</i> &lt;tag&gt; 'quote'",
    "plain": b"",
}
# One metadata block holds at most 255 * 16 bytes, "StreamTitle='';" included.
LONG_TITLE = (b"Long title " * 400)[: 255 * 16 - len(b"StreamTitle='';")]
TITLES["long"] = LONG_TITLE
TITLES["longname"] = b"Normal title"
# /icy/changing: a station that names a new song every this many seconds.
CHANGING_TITLE_SECONDS = 5.0


MP3_ENCODER = ["-ar", "44100", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0",
               "-id3v2_version", "0", "-f", "mp3"]
ASF_ENCODER = ["-c:a", "wmav2", "-b:a", "128k", "-f", "asf"]
AAC_ENCODER = ["-ar", "44100", "-c:a", "aac", "-b:a", "128k", "-f", "adts"]
OPUS_ENCODER = ["-ar", "48000", "-c:a", "libopus", "-b:a", "96k", "-page_duration", "20000", "-f", "ogg"]
# The paced streams in other formats: (file, encoder, content type, seconds).
LIVE_FORMATS = {
    "aac": (f"tone{WEB_TONE_HZ}.aac", AAC_ENCODER, "audio/aac", 10),
    "opus": (f"tone{WEB_TONE_HZ}.opus", OPUS_ENCODER, "audio/ogg", 30),
}


def make_tone(path, frequency, seconds, encoder):
    """A stereo sine tone file, made once and kept in the state folder."""
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return
    tmp = path + ".tmp"
    subprocess.run(
        ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
         "-f", "lavfi", "-i", f"sine=frequency={frequency}:sample_rate=44100:duration={seconds}",
         "-ac", "2", *encoder, tmp],
        check=True)
    os.replace(tmp, path)


def keep_pace(start, sent_seconds, burst):
    """Sleeps a little (at most 0.1 s, so that a stop is seen soon) while more
    than `burst` seconds of the stream are sent ahead of real time since
    start; returns whether it slept."""
    ahead = sent_seconds - (time.monotonic() - start)
    if ahead <= burst:
        return False
    time.sleep(min(ahead - burst, 0.1))
    return True


class State:
    """What the control paths change; shared by all handler threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.drop_mode = "armed"  # armed, going (the armed stream runs), down, up
        self.drop_after = DROP_AFTER_DEFAULT
        self.drop_generation = 0  # bumped to cut running drop streams
        self.info_page = "normal"  # or a name of HOSTILE_PAGES


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, state_dir, icecast_port):
        super().__init__(("127.0.0.1", port), Handler)
        self.state_dir = state_dir
        self.icecast_port = icecast_port
        self.state = State()
        self.log_lock = threading.Lock()
        self.log_plain = open(os.path.join(state_dir, "requests.log"), "a", encoding="utf-8")
        self.log_json = open(os.path.join(state_dir, "requests.jsonl"), "a", encoding="utf-8")
        self.tone = open_bytes(os.path.join(state_dir, f"tone{WEB_TONE_HZ}.mp3"))
        self.live = {name: open_bytes(os.path.join(state_dir, file))
                     for name, (file, _, _, _) in LIVE_FORMATS.items()}
        self.mms_tone = open_bytes(os.path.join(state_dir, f"tone{MMS_TONE_HZ}.mp3"))
        self.mms_asf = AsfFile(os.path.join(state_dir, f"tone{MMS_TONE_HZ}.asf"), MMS_ASF_SECONDS)

    def log_request_line(self, handler):
        entry = {
            "time": time.time(),
            "client": handler.client_address[0],
            "line": handler.requestline,
            "headers": {k: v for k, v in handler.headers.items()},
        }
        with self.log_lock:
            self.log_plain.write(handler.requestline + "\n")
            self.log_plain.flush()
            self.log_json.write(json.dumps(entry, ensure_ascii=False) + "\n")
            self.log_json.flush()


def open_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class Handler(BaseHTTPRequestHandler):
    server_version = "ArvelTest/1.0"
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_HEAD(self):
        self.dispatch(head=True)

    def do_GET(self):
        self.dispatch(head=False)

    # --- plumbing ---------------------------------------------------------

    def dispatch(self, head):
        self.server.log_request_line(self)
        self.head = head
        url = urllib.parse.urlsplit(self.path)
        self.query = url.query
        self.params = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        path = url.path
        try:
            for pattern, method in ROUTES:
                match = re.fullmatch(pattern, path)
                if match:
                    method(self, *match.groups())
                    return
            self.send_text(404, "Not Found\n")
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError, TimeoutError):
            pass

    def send_body(self, status, content_type, body, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if not self.head:
            self.wfile.write(body)

    def send_text(self, status, text, content_type="text/plain; charset=utf-8"):
        self.send_body(status, content_type, text.encode("utf-8"))

    def icecast_url(self, mount):
        return f"http://127.0.0.1:{self.server.icecast_port}/{mount}"

    def own_url(self, path):
        return f"http://127.0.0.1:{self.server.server_address[1]}/{path}"

    # --- pages --------------------------------------------------------------

    def page_info(self):
        with self.server.state.lock:
            hostile = HOSTILE_PAGES.get(self.server.state.info_page)
        if hostile is not None:
            html = ("<html><head><meta charset=\"utf-8\"><title>Враждебная страница</title></head>"
                    "<body style=\"margin:0;background:#1e90ff\">"
                    + hostile.replace("@SITE@", self.own_url("site/")) + "</body></html>")
            self.send_body(200, "text/html; charset=utf-8", html.encode("utf-8"))
            return
        token = urllib.parse.unquote(self.query)
        html = (
            "<html><head><meta charset=\"utf-8\"><title>Информация ARVEL</title></head>"
            "<body style=\"margin:0;background:#1e90ff;color:#ffffff\">"
            f"<p id=\"token\">{escape_html(token)}</p></body></html>")
        self.send_body(200, "text/html; charset=utf-8", html.encode("utf-8"))

    def page_site(self):
        html = ("<html><head><meta charset=\"utf-8\"><title>Сайт ARVEL</title></head>"
                "<body><h1>Сайт ARVEL</h1></body></html>")
        self.send_body(200, "text/html; charset=utf-8", html.encode("utf-8"))

    def page_health(self):
        self.send_text(200, "ok\n")

    # --- playlists --------------------------------------------------------

    def playlist(self, name, ext):
        if "url" in self.params:
            urls = [self.params["url"][0]]
        elif name == "fallback" and ext == "m3u":
            urls = [self.own_url("missing.mp3"), self.icecast_url("tone440.mp3")]
        elif name == "quirky" and ext == "asx":
            self.send_body(200, "video/x-ms-asf", QUIRKY_ASX.replace(
                "@URL@", self.icecast_url("tone440.mp3") + "?a=1&amp;b=2").encode("utf-8"))
            return
        elif name in ICECAST_MOUNTS:
            urls = [self.icecast_url(name)]
        else:
            self.send_text(404, "no such playlist\n")
            return
        title = f"Test {name}"
        if ext == "m3u":
            body = "#EXTM3U\n" + "".join(f"#EXTINF:-1,{title}\n{u}\n" for u in urls)
            ctype = "audio/x-mpegurl"
        elif ext == "pls":
            body = "[playlist]\n" + "".join(
                f"File{i}={u}\nTitle{i}={title}\nLength{i}=-1\n" for i, u in enumerate(urls, 1))
            body += f"NumberOfEntries={len(urls)}\nVersion=2\n"
            ctype = "audio/x-scpls"
        elif ext == "asx":
            body = "<asx version=\"3.0\">\n<title>" + escape_html(title) + "</title>\n" + "".join(
                f"<entry><title>{escape_html(title)}</title><ref href=\"{escape_html(u)}\"/></entry>\n"
                for u in urls) + "</asx>\n"
            ctype = "video/x-ms-asf"
        elif ext == "xspf":
            body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n<trackList>\n"
                    + "".join(f"<track><location>{escape_html(u)}</location>"
                              f"<title>{escape_html(title)}</title></track>\n" for u in urls)
                    + "</trackList>\n</playlist>\n")
            ctype = "application/xspf+xml"
        elif ext == "ref":
            body = "[Reference]\r\n" + "".join(f"Ref{i}={u}\r\n" for i, u in enumerate(urls, 1))
            ctype = "video/x-ms-asf"
        else:
            self.send_text(404, "no such playlist format\n")
            return
        self.send_body(200, ctype, body.encode("utf-8"))

    def redirect(self, rest):
        target = self.icecast_url(rest) if rest in ICECAST_MOUNTS else self.own_url(rest)
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    # --- streams ----------------------------------------------------------

    def stream_headers(self, name, metaint, status_line=None, content_type="audio/mpeg"):
        if status_line:
            self.wfile.write(status_line.encode("ascii") + b"\r\n")
        else:
            self.send_response_only(200)
        headers = [
            ("Content-Type", content_type),
            ("icy-name", f"ARVEL test {name}"),
            ("icy-genre", "test"),
            ("icy-br", "128"),
            ("Cache-Control", "no-cache"),
        ]
        if name == "longname":
            headers[1] = ("icy-name", "N" * 65536)
        if metaint:
            headers.append(("icy-metaint", str(metaint)))
        for key, value in headers:
            self.send_header(key, value)
        self.end_headers()
        self.wfile.flush()

    def wants_metadata(self):
        return self.headers.get("Icy-MetaData", "").strip() == "1"

    def pump(self, data, title=None, seconds=None, stop=None, burst=BURST_SECONDS, chunk=4000,
             rate=MP3_BYTES_PER_SECOND):
        """Sends data in a loop at its real bit rate of `rate` bytes a second
        (after a burst of `burst` seconds), with a metadata block every META_INT
        bytes when title is not None (bytes, or a function of the seconds of
        stream sent that gives them)."""
        start = time.monotonic()
        sent = 0
        offset = 0
        until_meta = META_INT
        block = b""
        if title is not None and not callable(title):
            block = metadata_block(title)
        while True:
            if seconds is not None and time.monotonic() - start >= seconds:
                return
            if stop is not None and stop():
                return
            if keep_pace(start, sent / rate, burst):
                continue
            n = chunk if title is None else min(chunk, until_meta)
            piece = data[offset:offset + n]
            if len(piece) < n:
                piece += data[: n - len(piece)]
            offset = (offset + n) % len(data)
            out = piece
            if title is not None:
                until_meta -= n
                if until_meta == 0:
                    # A changing title is named by how far the stream has got.
                    out += metadata_block(title(sent / rate)) if callable(title) else block
                    until_meta = META_INT
            self.wfile.write(out)
            sent += n

    def stream_tone(self):
        self.stream_headers("tone", 0)
        if not self.head:
            self.pump(self.server.tone)

    def stream_live(self):
        # About two MP3 frames a piece, each sent when its time has come.
        self.stream_headers("live", 0)
        if not self.head:
            self.pump(self.server.tone, burst=0, chunk=836)

    def stream_live_format(self, name):
        file, _, content_type, seconds = LIVE_FORMATS[name]
        data = self.server.live[name]
        self.stream_headers("live " + name, 0, content_type=content_type)
        if not self.head:
            self.pump(data, burst=0, chunk=836, rate=len(data) / seconds)

    def stream_file(self):
        self.send_body(200, "audio/mpeg", self.server.tone)

    def stream_icy(self, name):
        if name == "custom":
            # From the raw query: parse_qs would decode the bytes as UTF-8.
            raw = re.search(r"(?:^|&)title=([^&]*)", self.query)
            title = urllib.parse.unquote_to_bytes(raw.group(1) if raw else "")
        elif name in TITLES:
            title = TITLES[name]
        elif name == "changing":
            def title(at):
                return f"Песня {int(at // CHANGING_TITLE_SECONDS) + 1}".encode("utf-8")
        else:
            self.send_text(404, "no such ICY stream\n")
            return
        metaint = META_INT if self.wants_metadata() else 0
        self.stream_headers(name, metaint)
        if not self.head:
            self.pump(self.server.tone, title if metaint else None)

    def stream_shoutcast(self):
        metaint = META_INT if self.wants_metadata() else 0
        self.stream_headers("shoutcast", metaint, status_line="ICY 200 OK")
        if not self.head:
            self.pump(self.server.tone, TITLES["utf8"] if metaint else None)

    def stream_drop(self):
        state = self.server.state
        with state.lock:
            mode, after, generation = state.drop_mode, state.drop_after, state.drop_generation
            if mode == "armed":
                state.drop_mode = "going"
        if mode in ("down", "going"):
            self.send_text(503, "Service Unavailable\n")
            return
        self.stream_headers("drop", 0)
        if self.head:
            return
        self.pump(self.server.tone,
                  seconds=after if mode == "armed" else None,
                  stop=lambda: state.drop_generation != generation)
        with state.lock:
            if state.drop_mode == "going":
                state.drop_mode = "down"
        self.close_connection = True

    def stream_garbage(self):
        self.stream_headers("garbage", 0)
        if self.head:
            return
        rng = random.Random(1)
        noise = bytes(rng.getrandbits(8) for _ in range(64000))
        self.pump(noise, seconds=30)

    def hold_open(self):
        """Holds the connection open, sending nothing more, until the client gives up."""
        self.connection.settimeout(120)
        try:
            self.connection.recv(1)
        except OSError:
            pass
        self.close_connection = True

    def stream_silent(self):
        self.hold_open()

    def stream_stall(self):
        self.stream_headers("stall", 0)
        self.hold_open()

    def stream_page(self):
        """An error page where a stream should be: its end is the closing."""
        self.send_response_only(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.end_headers()
        if not self.head:
            self.wfile.write("<html><body><h1>503</h1>Сервер занят</body></html>\n".encode())
        self.close_connection = True

    def stream_empty(self):
        self.stream_headers("empty", 0)
        self.close_connection = True

    def stream_mms(self, _path):
        # FFmpeg's mms:// (MMS over HTTP) announces itself as NSPlayer and wants
        # ASF in "$H"/"$D" chunks; anything else gets the same tone as plain MP3.
        if not self.headers.get("User-Agent", "").startswith("NSPlayer"):
            self.stream_headers("mms", 0)
            if not self.head:
                self.pump(self.server.mms_tone)
            return
        asf = self.server.mms_asf
        pragmas = ",".join(self.headers.get_all("Pragma") or [])
        playing = "xPlayStrm=1" in pragmas
        self.send_response_only(200)
        self.send_header("Content-Type",
                         "application/x-mms-framed" if playing else "application/vnd.ms.wms-hdr.asfv1")
        self.send_header("Server", "Cougar/9.01.01.3814")
        self.send_header("Pragma", "no-cache, client-id=1, features=\"broadcast\"")
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        self.close_connection = True
        if self.head:
            return
        self.wfile.write(mms_chunk(b"$H", 0, asf.header))
        if not playing:
            return
        start = time.monotonic()
        seq = 0
        while True:
            if keep_pace(start, seq / asf.packets_per_second, BURST_SECONDS):
                continue
            self.wfile.write(mms_chunk(b"$D", seq, asf.packet(seq % asf.packet_count)))
            seq += 1

    # --- control ----------------------------------------------------------

    def control(self, what):
        state = self.server.state
        if what.startswith("info/"):
            name = what[len("info/"):]
            if name != "normal" and name not in HOSTILE_PAGES:
                self.send_text(404, "no such page\n")
                return
            with state.lock:
                state.info_page = name
        elif what == "reset":
            with state.lock:
                state.info_page = "normal"
                state.drop_mode = "armed"
                state.drop_after = DROP_AFTER_DEFAULT
                state.drop_generation += 1
        elif what == "drop/up":
            with state.lock:
                state.drop_mode = "up"
        elif what == "drop/down":
            with state.lock:
                state.drop_mode = "down"
                state.drop_generation += 1
        elif what == "drop/arm":
            with state.lock:
                state.drop_mode = "armed"
                state.drop_after = float(self.params.get("after", [DROP_AFTER_DEFAULT])[0])
        else:
            self.send_text(404, "no such control\n")
            return
        self.send_text(200, "ok\n")


# Information pages a hostile site could send. A link fills the whole page, so
# that a click anywhere on the panel follows it; @SITE@ is this server's site.
_WHOLE_PAGE_LINK = "<a style=\"display:block;height:100vh\" "
HOSTILE_PAGES = {
    "alert-loop": "<script>while (true) alert('Ты не уйдёшь')</script>",
    "confirm-loop": "<script>while (!confirm('Уйти?')) {}</script>",
    "prompt-loop": "<script>for (let i = 0; i < 1000; ++i) prompt('Пароль?')</script>",
    "leave-question": "<script>onbeforeunload = e => { e.preventDefault(); return 'Останься'; }"
                      "</script>",
    "mail-link": _WHOLE_PAGE_LINK + "href=\"mailto:someone@example.org\">почта</a>",
    "scheme-link": _WHOLE_PAGE_LINK + "href=\"arvel-test://launch\">программа</a>",
    "file-link": _WHOLE_PAGE_LINK + "href=\"file:///etc/passwd\">файл</a>",
    "script-scheme": "<script>location.href = 'mailto:someone@example.org'</script>",
    "new-window-link": _WHOLE_PAGE_LINK + "target=\"_blank\" href=\"@SITE@\">сайт</a>",
}

ICECAST_MOUNTS = ("tone440.mp3", "tone660.mp3", "tone880.ogg", "tone550.aac")

QUIRKY_ASX = """<ASX VERSION="3.0">
<!-- a comment -->
<TITLE>Quirky</TITLE>
<ENTRY>
  <TITLE>Quirky entry</TITLE>
  <REF HREF="@URL@" />
</ENTRY>
</ASX>
"""

ROUTES = [
    (r"/info\.htm", Handler.page_info),
    (r"/site/.*", Handler.page_site),
    (r"/health", Handler.page_health),
    (r"/pl/(.+)\.(m3u|pls|asx|xspf|ref)", Handler.playlist),
    (r"/redirect/(.+)", Handler.redirect),
    (r"/tone\.mp3", Handler.stream_tone),
    (r"/live\.mp3", Handler.stream_live),
    (r"/live\.(aac|opus)", Handler.stream_live_format),
    (r"/file/tone\.mp3", Handler.stream_file),
    (r"/icy/([a-z0-9]+)", Handler.stream_icy),
    (r"/shoutcast\.mp3", Handler.stream_shoutcast),
    (r"/drop\.mp3", Handler.stream_drop),
    (r"/garbage\.mp3", Handler.stream_garbage),
    (r"/silent\.mp3", Handler.stream_silent),
    (r"/stall\.mp3", Handler.stream_stall),
    (r"/page\.mp3", Handler.stream_page),
    (r"/empty\.mp3", Handler.stream_empty),
    (r"/mms/(.+)", Handler.stream_mms),
    (r"/(c\d+_\d+_128)", Handler.stream_mms),
    (r"/control/(reset|drop/up|drop/down|drop/arm|info/[a-z-]+)", Handler.control),
]


def escape_html(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;")
            .replace(">", "&gt;").replace("\"", "&quot;"))


class AsfFile:
    """An ASF file cut the way MMS sends it: the header with the start of the
    data object, then fixed-size data packets."""

    def __init__(self, path, seconds):
        data = open_bytes(path)
        header_size = struct.unpack_from("<Q", data, 16)[0]
        data_size = struct.unpack_from("<Q", data, header_size + 16)[0]
        self.packet_count = struct.unpack_from("<Q", data, header_size + 40)[0]
        self.header = data[:header_size + 50]
        self.packets_start = header_size + 50
        self.packet_size = (data_size - 50) // self.packet_count
        self.packets_per_second = self.packet_count / seconds
        self.data = data

    def packet(self, index):
        start = self.packets_start + index * self.packet_size
        return self.data[start:start + self.packet_size]


def mms_chunk(kind, seq, payload):
    # kind, length, then sequence number, two unused bytes and the length again
    length = len(payload) + 8
    return kind + struct.pack("<HIHH", length, seq, 0, length) + payload


def metadata_block(title):
    text = b"StreamTitle='" + title + b"';" if title else b""
    text += b"\0" * (-len(text) % 16)
    if len(text) > 255 * 16:
        raise ValueError("an ICY metadata block holds at most 4080 bytes")
    return bytes([len(text) // 16]) + text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("--icecast-port", default="")
    args = parser.parse_args()
    os.makedirs(args.state, exist_ok=True)
    make_tone(os.path.join(args.state, f"tone{WEB_TONE_HZ}.mp3"), WEB_TONE_HZ, 10, MP3_ENCODER)
    make_tone(os.path.join(args.state, f"tone{MMS_TONE_HZ}.mp3"), MMS_TONE_HZ, 10, MP3_ENCODER)
    make_tone(os.path.join(args.state, f"tone{MMS_TONE_HZ}.asf"), MMS_TONE_HZ, MMS_ASF_SECONDS, ASF_ENCODER)
    for file, encoder, _, seconds in LIVE_FORMATS.values():
        make_tone(os.path.join(args.state, file), WEB_TONE_HZ, seconds, encoder)
    server = Server(args.port, args.state, args.icecast_port or "0")
    with open(os.path.join(args.state, "ready"), "w") as f:
        f.write(f"{server.server_address[1]}\n")
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
