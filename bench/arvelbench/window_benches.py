"""The window: how soon it shows after the start, and how soon it answers a
key while a stream fails."""

import time

import arvel_e2e as e2e
from arvelenv.procstat import tree_anon, tree_pss
from arvelbench.results import HTTP, fmt_s, log
from arvelbench.runs import PEERS, ArvelRun, PeerRun, http_program
from arvelbench.screen import highlight_at, intro_painted, poll, press


def start_and_wait(app, timeout):
    """Starts a prepared program; the start time, when its window mapped and
    when the list's highlight was painted (None when not seen), and the window."""
    t0 = time.monotonic()
    app.start()
    windows = []
    t_map = poll(lambda: windows.extend(app.windows()) or windows, timeout, 0.005)
    if t_map is None:
        raise RuntimeError("no window")
    window = max(windows, key=lambda w: w.geometry()[2] * w.geometry()[3])
    x, y, _, _ = window.geometry()
    t_list = poll(lambda: highlight_at((x, y), 0), timeout, 0.002)
    return t0, t_map, t_list, (x, y)


def bench_window(results, runs):
    log("\n== process start → window mapped, list and introduction page painted ==")
    group = "start-up"
    programs = [("Arvel", None)] + ([(HTTP, http_program())] if http_program() else [])
    for i in range(runs):
        for label, program_dir in programs:
            app = e2e.Arvel(program_dir=program_dir).prepare()
            try:
                t0, t_map, t_list, origin = start_and_wait(app, 20)
                t_intro = poll(lambda: intro_painted(origin), 20, 0.002)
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


FAVOURITE_COUNTS = (0, 100, 1000, 32767)


def favourites_ini(count):
    """Arvel.ini with count favourites taken in turn from the США rows (stable
    numbers 1 to 100), opening on the favourites section."""
    numbers = [count - 1]
    for i in range(count):
        numbers += [9, i % 100 + 1]
    numbers += [0 if count else 1, 10] + [0] * 11
    # As the program writes it: a blank for the sign unless negative.
    return ("[arvel]\r\n" + "".join(f"{n: d} \r\n" for n in numbers)).encode("ascii")


def bench_favourites(results, runs):
    log("\n== start → window mapped and list painted, PSS idle, with many favourites ==")
    group = "start-up and memory with favourites (list on the favourites section)"
    for i in range(runs):
        painted_without = None
        for count in FAVOURITE_COUNTS:
            app = e2e.Arvel(files={"Arvel.ini": favourites_ini(count)}).prepare()
            try:
                t0, t_map, t_list, _ = start_and_wait(app, 30)
                time.sleep(2.0)
                pss, rows = tree_pss(app.pid)
            finally:
                app.cleanup()
            label = f"{count} favourites"
            results.add(group, f"start → window mapped, {label}", "Arvel", t_map - t0, "s", "≤ 0.07 s")
            painted = t_list and t_list - t0
            results.add(group, f"start → list painted, {label}", "Arvel", painted, "s")
            if count == 0:
                painted_without = painted
            else:
                results.add(group, f"list painted later than with none, {label}", "Arvel",
                            painted and painted_without and painted - painted_without, "s",
                            "≤ 0.15 s" if count == FAVOURITE_COUNTS[-1] else "")
            results.add(group, f"PSS idle, {label}", "Arvel", pss, "MB", "≤ 30 MB" if count <= 1000 else "")
            results.add(group, f"Pss_Anon idle, {label}", "Arvel", tree_anon(rows), "MB")
            log(f"  run {i + 1} {label:17}: mapped {t_map - t0:.3f} s, list {fmt_s(t_list and t_list - t0)},"
                f" PSS {pss:.1f} MB (anon {tree_anon(rows):.1f})")
            time.sleep(0.5)
