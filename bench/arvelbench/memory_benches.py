"""What the program costs: CPU and memory playing, idle, hidden in the tray,
after many plays, under web-engine settings, and over an hour."""

import time

import arvel_e2e as e2e
from arvelenv.procstat import (label_of, maps_library, process_tree, processes_mapping,
                               thread_cpu, tree_anon, tree_cpu, tree_pss, tree_resident_once, tree_uss)
from arvelbench.results import HTTP, log, print_breakdown
from arvelbench.runs import PEERS, ArvelRun, MpvRun, PeerRun, http_program
from arvelbench.screen import poll, press, screen
from arvelbench.sink import quiet_sink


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


WEB_ENGINE = "libQt6WebEngineCore"


def web_engine_programs(root):
    """Other processes on the machine with the web engine's library mapped (they lower our Pss)."""
    return processes_mapping(WEB_ENGINE, set(process_tree(root)))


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
    goals_play = {"pss": "≤ 120 MB (Strawberry 118)"} if http else \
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
        once = tree_resident_once(run.pid)
        others = web_engine_programs(run.pid)
        mapped = maps_library(run.pid, WEB_ENGINE)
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
        if others == 0:
            results.add(group, "PSS playing, no other web-engine program up", label, pss, "MB", goals_play["pss"])
        results.add(group, "resident pages counted once, playing", label, once, "MB")
        add_memory(results, group, "hidden in the tray, playing", label, hidden_rows)
        add_memory(results, group, "idle, window shown (before the first page)", label, shown_rows)
        results.add(group, CPU_ALONE, label, alone, "%")
    else:
        results.add(group, "CPU idle, window shown", label, idle, "%", "0.0 %")
        results.add(group, CPU_SHARED_SINK, label, play, "%")
        results.add(group, CPU_ALONE, label, alone, "%", "≤ 0.75 % (was 1.05 %; best peer 1.15 %)")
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


def playing_figures(run, play_s, tone_timeout):
    """CPU with the sink shared and alone on it, and memory, of a player once
    its tone plays; stops it. (cpu, cpu alone, PSS MB, tree_pss rows)"""
    try:
        e2e.wait_for_tone(440, timeout=tone_timeout, window=0.3)
        time.sleep(3.0)
        play, _ = tree_cpu(run.pid, play_s)
        alone = cpu_alone_on_sink(run.pid, play_s)
        pss, rows = tree_pss(run.pid)
    finally:
        run.stop()
    return play, alone, pss, rows


def measure_peer(results, i, name, play_s):
    """A peer playing the same stream, then idle with its window and no station."""
    quiet_sink()
    play, alone, pss, rows = playing_figures(PeerRun(name, e2e.icecast_url("tone440.mp3")).start(), play_s, 15)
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
        play, alone, pss, pss_rows = playing_figures(MpvRun(e2e.icecast_url("tone440.mp3")).start(), play_s, 10)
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


WEBENGINE_VARIANTS = [
    # label, extra environment (the tests' flags are --disable-gpu, the
    # program adds its own)
    ("as run by the tests", {}),
    ("--enable-low-end-device-mode", {"QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --enable-low-end-device-mode"}),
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
                once = tree_resident_once(run.pid)
                others = web_engine_programs(run.pid)
                cpu, _ = tree_cpu(run.pid, 10)
            except Exception as error:  # a setting that breaks the program is a result too
                log(f"  {label}: failed ({error})")
                results.add(group, label + ": PSS", "Arvel", None, "MB")
                continue
            finally:
                run.stop()
            results.add(group, label + ": PSS", "Arvel", pss, "MB", "≤ 120 MB")
            results.add(group, label + ": USS", "Arvel", uss, "MB")
            results.add(group, label + ": resident pages counted once", "Arvel", once, "MB")
            if others == 0:
                results.add(group, label + ": PSS, no other web-engine program up", "Arvel", pss, "MB")
            log(f"  run {i + 1} {label}: PSS {pss:.1f} MB, USS {uss:.1f} MB, once {once or 0:.1f} MB, CPU {cpu:.2f} %,"
                f" info page {'shown' if info == (30, 144, 255) else 'NOT shown ' + str(info)},"
                f" {others} other web-engine processes | "
                + ", ".join(f"{r[0]} {r[2]:.1f}" for r in sorted(rows, key=lambda r: -r[2])))


SOAK_STREAM = "icy/changing"  # a new ICY title every 5 s


def bench_soak(results, minutes, every):
    """Arvel and mpv side by side on a stream whose title changes every 5 s:
    their PSS every `every` minutes, and its growth an hour."""
    url = e2e.web_url(SOAK_STREAM)
    log(f"\n== soak: PSS while playing {url} (a new title every 5 s) for {minutes:g} min,"
        f" Arvel and mpv side by side ==")
    quiet_sink()
    arvel = ArvelRun(arguments=[url]).start()
    mpv = MpvRun(url).start()
    readings = {"Arvel": [], "mpv": []}  # (minute, PSS, anon)
    try:
        e2e.wait_for_tone(e2e.WEB_TONE, timeout=10, window=0.3)
        t0 = time.monotonic()
        steps = int(minutes // every)
        for step in range(steps + 1):
            time.sleep(max(0.0, t0 + 60 * every * step - time.monotonic()))
            line = []
            for name, run in (("Arvel", arvel), ("mpv", mpv)):
                total, rows = tree_pss(run.pid)
                readings[name].append((every * step, total, tree_anon(rows)))
                line.append(f"{name} PSS {total:.1f} MB (anonymous {tree_anon(rows):.1f})")
            log(f"  minute {every * step:5.1f}: " + ", ".join(line))
        playing = e2e.record(0.5).has_tone(e2e.WEB_TONE)
        cpu, _ = tree_cpu(arvel.pid, 10)
        still = mpv.running()
    finally:
        arvel.stop()
        mpv.stop()
    group = f"soak, {minutes:g} min playing a stream with a new title every 5 s"
    # Growth from the first reading after the start (the stream's buffers
    # and the engine's first allocations settle in the first minutes).
    base = 1 if len(readings["Arvel"]) > 2 else 0
    hours = (readings["Arvel"][-1][0] - readings["Arvel"][base][0]) / 60 or None
    for name, series in readings.items():
        first, last = series[base], series[-1]
        results.add(group, f"PSS at minute {first[0]:g}", name, first[1], "MB")
        results.add(group, f"PSS at minute {last[0]:g}", name, last[1], "MB")
        results.add(group, "PSS growth an hour", name, hours and (last[1] - first[1]) / hours, "MB",
                    "≤ 1 MB an hour" if name == "Arvel" else "")
        results.add(group, "anonymous memory growth an hour", name, hours and (last[2] - first[2]) / hours, "MB",
                    "≤ 1 MB an hour" if name == "Arvel" else "")
    results.add(group, "CPU in the last 10 s", "Arvel", cpu, "%")
    if not playing:
        results.note("soak: no tone at the end")
    if not still:
        results.note("soak: mpv had ended before the end")
