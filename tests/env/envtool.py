#!/usr/bin/env python3
"""Small probes for testenv.sh: free ports, waiting for servers and X selections.

usage:
  envtool.py ports N [PREFERRED...]     print N free TCP ports on 127.0.0.1
  envtool.py wait-tcp PORT SECONDS      wait until 127.0.0.1:PORT accepts
  envtool.py wait-http URL SECONDS      wait until URL answers 200
  envtool.py wait-selection NAME SECONDS  wait until the X selection NAME has an owner
Exit status 0 on success, 1 on timeout.
"""

import ctypes
import ctypes.util
import socket
import sys
import time
import urllib.request


def port_is_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def free_ports(count, preferred):
    chosen = []
    for text in preferred:
        port = int(text) if text.isdigit() else 0
        if 1024 <= port < 65536 and port not in chosen and port_is_free(port):
            chosen.append(port)
        else:
            chosen.append(None)
    chosen = chosen[:count] + [None] * (count - len(chosen))
    # Keep all probing sockets open until the end so the kernel hands out distinct ports.
    holders = []
    try:
        for i, port in enumerate(chosen):
            if port is None:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.bind(("127.0.0.1", 0))
                holders.append(s)
                chosen[i] = s.getsockname()[1]
    finally:
        for s in holders:
            s.close()
    return chosen


def wait_until(check, seconds):
    deadline = time.monotonic() + seconds
    while True:
        try:
            if check():
                return True
        except Exception:
            pass
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


def tcp_accepts(port):
    with socket.create_connection(("127.0.0.1", port), timeout=1):
        return True


def http_ok(url):
    with urllib.request.urlopen(url, timeout=2) as reply:
        return reply.status == 200


def selection_owned(name):
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetSelectionOwner.restype = ctypes.c_ulong
    xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        return False
    try:
        atom = xlib.XInternAtom(display, name.encode(), 0)
        return xlib.XGetSelectionOwner(display, atom) != 0
    finally:
        xlib.XCloseDisplay(display)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    command, args = argv[1], argv[2:]
    if command == "ports":
        print(" ".join(str(p) for p in free_ports(int(args[0]), args[1:])))
        return 0
    if command == "wait-tcp":
        return 0 if wait_until(lambda: tcp_accepts(int(args[0])), float(args[1])) else 1
    if command == "wait-http":
        return 0 if wait_until(lambda: http_ok(args[0]), float(args[1])) else 1
    if command == "wait-selection":
        return 0 if wait_until(lambda: selection_owned(args[0]), float(args[1])) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
