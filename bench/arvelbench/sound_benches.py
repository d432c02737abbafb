"""How soon sound comes: play → first sound at the sink, and sound back after
the server drops and returns; the player alone against mpv."""

import time

import arvel_e2e as e2e
from arvelbench.results import HTTP, fmt_s, log
from arvelenv.procstat import pss_kb, tree_cpu
from arvelbench.runs import (MPV_RECONNECT, MPV_SMALL_PROBE, PEERS, ArvelRun, MpvRun, PeerRun,
                             PlayerRun, http_program, player_program)
from arvelbench.screen import highlight_at, poll, press
from arvelbench.sink import TimedRecorder, await_onset, onset, quiet_after, quiet_sink, silence_start
from arvelbench.wire import sniffer


STREAMS = {
    # name: (Arvel's keys to reach the row, tone, server port env, path regex, URL)
    "icecast": ([], 440, "ICECAST_PORT", r"^/tone440\.mp3", lambda: e2e.icecast_url("tone440.mp3")),
    "noburst": (["End"], e2e.WEB_TONE, "WEB_PORT", r"^/live\.mp3", lambda: e2e.web_url("live.mp3")),
    # The other kinds, for the player alone and the players started with an address.
    "icecast-aac": (None, 550, "ICECAST_PORT", r"^/tone550\.aac", lambda: e2e.icecast_url("tone550.aac")),
    "icecast-opus": (None, 880, "ICECAST_PORT", r"^/tone880\.ogg", lambda: e2e.icecast_url("tone880.ogg")),
    "paced-aac": (None, e2e.WEB_TONE, "WEB_PORT", r"^/live\.aac", lambda: e2e.web_url("live.aac")),
    "paced-opus": (None, e2e.WEB_TONE, "WEB_PORT", r"^/live\.opus", lambda: e2e.web_url("live.opus")),
}
STREAM_TITLES = {"icecast": "local Icecast MP3 (burst)", "noburst": "web server, no burst",
                 "icecast-aac": "Icecast AAC 128 kbit/s (burst)", "icecast-opus": "Icecast Ogg/Opus 96 kbit/s (burst)",
                 "paced-aac": "AAC 128 kbit/s paced at its real rate (no burst)",
                 "paced-opus": "Ogg/Opus 96 kbit/s paced at its real rate (no burst)"}
# Every kind of stream, for first body byte → first sound: MP3, AAC and Opus,
# with a burst (Icecast) and paced at their real rate from the first byte.
KINDS = ("icecast", "icecast-aac", "icecast-opus", "noburst", "paced-aac", "paced-opus")
# How long after the onset the sound is checked for silence.
AFTER_ONSET_S = 2.5


def first_sound_arvel(stream, program_dir=None):
    keys, tone, port_var, path, _ = STREAMS[stream]
    run = ArvelRun(program_dir=program_dir).start()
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
        conn = sniffer().first_body(int(e2e.env()[port_var]), t_key, path=path)
        return t_key, heard, conn, gaps_after(samples, rec, heard)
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
    conn = sniffer().first_body(int(e2e.env()[port_var]), t_start, path=path)
    return t_start, heard, conn, gaps_after(samples, rec, heard)


def gaps_after(samples, rec, heard):
    """Milliseconds of silence in the AFTER_ONSET_S after the onset (None
    without onset, or when the recording ends sooner)."""
    if not heard or rec.time_of(len(samples)) < heard + AFTER_ONSET_S:
        return None
    return quiet_after(samples, rec, heard + 0.01, heard + AFTER_ONSET_S)


def first_sound_player(stream):
    # Its start includes loading the media library: a longer ear.
    return first_sound_started(stream, PlayerRun, 5.0)


def first_sound_mpv(stream, options=()):
    return first_sound_started(stream, lambda url: MpvRun(url, *options), 4.0)


def first_sound_peer(stream, name):
    # The peers are slower to start: a longer ear.
    return first_sound_started(stream, lambda url: PeerRun(name, url), 6.0)


def bench_first_sound(results, runs):
    log("\n== play command → first sound at the sink (a peer: its start with the address) ==")
    players = [("Arvel", first_sound_arvel)]
    if http_program():
        # The first play starts the web engine for the information page.
        players.append((HTTP, lambda s: first_sound_arvel(s, http_program())))
    players += [("mpv", first_sound_mpv), ("mpv+small probe", lambda s: first_sound_mpv(s, MPV_SMALL_PROBE))]
    players += [(name, lambda s, name=name: first_sound_peer(s, name)) for name in PEERS]
    for stream in ("icecast", "noburst"):
        group = f"first sound, {STREAM_TITLES[stream]}"
        for i in range(runs):
            for program, fn in players:
                quiet_sink()
                t0, heard, conn, gaps = fn(stream)
                body = conn["body"] if conn and conn["body"] else None
                req = conn["request"] if conn and conn["request"] else None
                total = heard - t0 if heard else None
                results.add(group, "play → first sound", program, total, "s",
                            ("(was 0.39 s)" if stream == "icecast" else "(was 0.52 s)")
                            + "; http info page: ≤ the local page's + 0.02 s")
                results.add(group, "play → request sent", program, req - t0 if req else None, "s",
                            "http info page: as the local page's (was 0.15 s later)")
                reply = conn["reply"] if conn and conn["reply"] else None
                results.add(group, "play → response headers", program, reply - t0 if reply else None, "s")
                results.add(group, "play → first body byte", program, body - t0 if body else None, "s")
                results.add(group, "first body byte → first sound", program,
                            heard - body if heard and body else None, "s", "≤ 0.08 s")
                results.add(group, f"silence in the {AFTER_ONSET_S:g} s after onset", program, gaps, "ms", "0 ms")
                log(f"  {stream} run {i + 1} {program:15}: sound {fmt_s(total)}, request {fmt_s(req and req - t0)},"
                    f" first byte {fmt_s(body and body - t0)}, after first byte {fmt_s(heard and body and heard - body)},"
                    f" silent after onset {gaps} ms")
        sniffer().forget(time.monotonic())


def bench_stream_kinds(results, runs):
    """First body byte → first sound on every kind of stream: the player as the
    program makes it (without its window, which is not on that path), mpv
    and the peers, each started with the address."""
    log("\n== first body byte → first sound on every kind of stream (the player alone; a peer: its start) ==")
    players = [("Arvel", first_sound_player)] if player_program() else []
    players += [("mpv", first_sound_mpv)]
    players += [(name, lambda s, name=name: first_sound_peer(s, name)) for name in PEERS]
    group = "first body byte → first sound, every kind of stream (Arvel: its player alone)"
    for stream in KINDS:
        for i in range(runs):
            for program, fn in players:
                quiet_sink()
                _, heard, conn, gaps = fn(stream)
                body = conn["body"] if conn and conn["body"] else None
                after = heard - body if heard and body else None
                results.add(group, STREAM_TITLES[stream], program, after, "s", "≤ 0.08 s")
                results.add(group, f"{STREAM_TITLES[stream]}: silence in the {AFTER_ONSET_S:g} s after onset",
                            program, gaps, "ms", "0 ms")
                log(f"  {stream} run {i + 1} {program:13}: after first byte {fmt_s(after)}, silent after onset {gaps} ms")
        sniffer().forget(time.monotonic())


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


DROP_PROGRAMS = ("Arvel", "mpv", "mpv+reconnect")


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
            await_onset(rec, tone, t_down, t_up + wait_back - time.monotonic(), alive)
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
        served = sniffer().first_body(port, t_up0, path=path)
        t_back = min(t_up, served["body"]) if served else t_up
        conn = sniffer().first_body(port, t_up0, path=path, agent=r"^(?!Python-urllib)")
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
            for program in DROP_PROGRAMS:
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
        sniffer().forget(time.monotonic())


# The player alone (no window, no information page) and mpv on the same stream.
PLAYER_ALONE = {
    "Arvel": PlayerRun,
    "mpv": MpvRun,
    "mpv+reconnect": lambda url: MpvRun(url, MPV_RECONNECT),
}


def player_once(program, outage):
    """One play of the Icecast tone: play → sound, first body byte → sound, CPU
    and RSS while playing and, with an outage, sound back after the server
    returns (Icecast, like a station, sends a 64 KiB burst first)."""
    port = int(e2e.env()["ICECAST_PORT"])
    path = r"^/tone440\.mp3"
    run = PLAYER_ALONE[program](e2e.icecast_url("tone440.mp3"))
    out = {}
    rec = TimedRecorder().start()
    try:
        time.sleep(0.3)
        run.start()
        heard = await_onset(rec, 440, run.started, 15, run.running)
        conn = sniffer().first_body(port, run.started, path=path, agent=r"^(?!Python-urllib)")
        out["play"] = heard and heard - run.started
        out["byte"] = heard - conn["body"] if heard and conn else None
        if heard:
            time.sleep(2.0)
            out["cpu"], _ = tree_cpu(run.pid, 5)
            memory = pss_kb(run.pid)
            out["rss"] = memory and memory["Rss"] / 1024
        if heard and outage:
            t_down = time.monotonic()
            e2e.stop_icecast()
            time.sleep(max(0.0, t_down + outage - time.monotonic()))
            t_up0 = time.monotonic()
            e2e.start_icecast()  # returns once its mount answers again
            t_up = time.monotonic()
            back = await_onset(rec, 440, t_down, 20, run.running)
            served = sniffer().first_body(port, t_up0, path=path)
            out["back"] = back and back - (min(t_up, served["body"]) if served else t_up)
    finally:
        run.stop()
        rec.stop()
    return out


def bench_player(results, runs, outage):
    log(f"\n== the player alone against mpv: play → sound, CPU, RSS; a {outage:g} s outage on the first run ==")
    group = "the player alone (no window) and mpv, Icecast MP3 128 kbit/s"
    for i in range(runs):
        for program in PLAYER_ALONE:
            quiet_sink()
            r = player_once(program, outage if i == 0 else 0)
            results.add(group, "play→sound", program, r.get("play"), "s")
            results.add(group, "first byte→sound", program, r.get("byte"), "s")
            results.add(group, "cpu", program, r.get("cpu"), "%")
            results.add(group, "rss", program, r.get("rss"), "MB")
            if i == 0:
                results.add(group, f"outage {outage:g} s → sound", program, r.get("back"), "s")
            log(f"  run {i + 1} {program:13}: sound {fmt_s(r.get('play'))}, after the first byte"
                f" {fmt_s(r.get('byte'))}" + (f", back {fmt_s(r.get('back'))} after the server" if i == 0 else ""))
        sniffer().forget(time.monotonic())
