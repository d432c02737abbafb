#!/usr/bin/env python3
"""The benchmark driver behind bench/run.sh: the built program (in a real
window under Xvfb, driven with xdotool) against the plain mpv player and, where
installed, Goodvibes and Audacious, on the local streams of the end-to-end
environment. Prints each figure beside its goal; judges none.

    bench.py [--quick] [--soak] [--soak-minutes N]
             [--only firstsound,player,cpu,memory,window,favourites,faults,drop,webengine,soak]

Needs the environment and the builds from bench/run.sh (ARVEL_ENV_STATE,
ARVEL_E2E_PROGRAM: the default build with the local information page,
ARVEL_BENCH_HTTP_PROGRAM: a build whose information page is on the web server,
ARVEL_E2E_CATALOGUE). Runs as root: the first byte of a stream is seen on the
loopback device with a packet socket. ARVEL_BENCH_PLAYER: the player alone
(bench/player_bench.cpp), for the player part.

The parts, in bench/arvelbench/: screen, wire (the first bytes on the
loopback device), sink (sound on the monotonic clock), runs (the players),
results (the table), and the benchmarks in sound_benches (first sound, the
player alone, drops), memory_benches (CPU and memory) and window_benches
(start-up, keys during faults). The environment's tools (servers, sound,
/proc readers) are tests/env/arvelenv, through tests/e2e/arvel_e2e.
"""

import argparse
import atexit
import os
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import arvel_e2e as e2e  # noqa: E402
from arvelbench.memory_benches import (bench_cpu_memory, bench_many_plays, bench_soak,  # noqa: E402
                                       bench_webengine)
from arvelbench.results import Results, log, print_table  # noqa: E402
from arvelbench.runs import player_program  # noqa: E402
from arvelbench.sound_benches import (bench_drop, bench_first_sound, bench_player,  # noqa: E402
                                     bench_stream_kinds)
from arvelbench.window_benches import bench_faults, bench_favourites, bench_window  # noqa: E402
from arvelbench.wire import start_sniffer  # noqa: E402

EVERY = ("firstsound", "player", "cpu", "memory", "window", "favourites", "faults", "drop", "webengine")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--soak", action="store_true")
    parser.add_argument("--soak-minutes", type=float, default=60.0)
    parser.add_argument("--only", default="")
    args = parser.parse_args(argv)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    atexit.register(e2e.stop_all_programs)
    runs = 3 if args.quick else 5
    chosen = set(filter(None, args.only.split(","))) or set(EVERY)
    if args.soak:
        chosen.add("soak")
    e2e.env()
    start_sniffer([int(e2e.env()["ICECAST_PORT"]), int(e2e.env()["WEB_PORT"])])
    e2e.web_control("reset")
    results = Results()
    started = time.monotonic()
    log(f"bench: {runs} runs each, {'quick' if args.quick else 'full'} durations; machine: {os.cpu_count()} cores,"
        f" load {os.getloadavg()[0]:.2f}")
    if "window" in chosen:
        bench_window(results, runs)
    if "firstsound" in chosen:
        bench_first_sound(results, runs)
        bench_stream_kinds(results, runs)
    if "player" in chosen:
        if player_program():
            bench_player(results, runs, 10)
        else:
            results.note("player: no player_bench program (ARVEL_BENCH_PLAYER); run through bench/run.sh")
    if "cpu" in chosen:
        bench_cpu_memory(results, runs, 8 if args.quick else 20, 8 if args.quick else 20)
    if "memory" in chosen:
        bench_many_plays(results, runs, 10 if args.quick else 30)
    if "favourites" in chosen:
        bench_favourites(results, runs)
    if "faults" in chosen:
        bench_faults(results, runs)
    if "drop" in chosen:
        bench_drop(results, runs, 10, 15 if args.quick else 20)
    if "webengine" in chosen:
        bench_webengine(results, 2 if args.quick else 3)
    if "soak" in chosen:
        # A reading every 5 minutes; a shorter soak (a check that it works) reads every minute.
        bench_soak(results, args.soak_minutes, 5 if args.soak_minutes >= 30 else 1)
    print_table(results, runs)
    log(f"\nbench: done in {time.monotonic() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
