"""The first bytes on the wire: requests and replies seen on the loopback device."""

import re
import socket
import struct
import threading
import time


class Sniffer:
    """Watches TCP on the loopback device: for each connection to a watched
    server port, when its request went out (path, User-Agent) and when the
    first byte of the response body came back. Kernel timestamps, turned into
    time.monotonic()."""

    SO_TIMESTAMPNS = 35
    PACKET_OUTGOING = 4

    def __init__(self, ports):
        self.ports = set(ports)
        self.lock = threading.Lock()
        self.connections = {}  # (server port, client port, n) -> dict
        self.current = {}      # (server port, client port) -> key in connections
        self.count = 0
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0800))
        self.sock.bind(("lo", 0))
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
        self.sock.setsockopt(socket.SOL_SOCKET, self.SO_TIMESTAMPNS, 1)
        self.offset = time.clock_gettime(time.CLOCK_REALTIME) - time.monotonic()
        threading.Thread(target=self._loop, daemon=True).start()

    def _loop(self):
        while True:
            try:
                data, anc, _, addr = self.sock.recvmsg(4096, 64)
            except OSError:
                return
            if addr[2] == self.PACKET_OUTGOING:  # only with ETH_P_ALL; never count one twice
                continue
            stamp = None
            for level, kind, value in anc:
                if level == socket.SOL_SOCKET and kind == self.SO_TIMESTAMPNS:
                    sec, nsec = struct.unpack("qq", value[:16])
                    stamp = sec + nsec / 1e9 - self.offset
            if stamp is None:
                stamp = time.monotonic()
            self._packet(data, stamp)

    def _packet(self, data, stamp):
        if len(data) < 20 or data[0] >> 4 != 4 or data[9] != 6:
            return
        ihl = (data[0] & 15) * 4
        total = struct.unpack_from("!H", data, 2)[0]
        tcp = data[ihl:]
        if len(tcp) < 20:
            return
        sport, dport = struct.unpack_from("!HH", tcp, 0)
        flags = tcp[13]
        doff = (tcp[12] >> 4) * 4
        payload_len = total - ihl - doff
        payload = tcp[doff:]
        with self.lock:
            if dport in self.ports and flags & 0x02:  # SYN: a new connection
                self.count += 1
                key = (dport, sport, self.count)
                self.current[(dport, sport)] = key
                self.connections[key] = {"syn": stamp, "request": None, "method": "", "path": "", "agent": "",
                                         "reply": None, "status": 0, "body": None, "head": b"",
                                         "head_done": False}
                return
            if payload_len <= 0:
                return
            if dport in self.ports:
                key = self.current.get((dport, sport))
                c = self.connections.get(key)
                if c is not None and c["request"] is None:
                    c["request"] = stamp
                    m = re.match(rb"([A-Z]+) (\S+)", payload)
                    c["method"] = m.group(1).decode() if m else ""
                    c["path"] = m.group(2).decode("latin-1") if m else ""
                    m = re.search(rb"\r\nUser-Agent: ([^\r\n]*)", payload, re.I)
                    c["agent"] = m.group(1).decode("latin-1") if m else ""
            elif sport in self.ports:
                key = self.current.get((sport, dport))
                c = self.connections.get(key)
                if c is None or c["body"] is not None:
                    return
                if c["reply"] is None:
                    c["reply"] = stamp
                    m = re.match(rb"(?:HTTP/\d\.\d|ICY) (\d+)", payload)
                    c["status"] = int(m.group(1)) if m else 0
                if c["head_done"]:
                    c["body"] = stamp
                    return
                before = len(c["head"])
                c["head"] += payload[:payload_len]
                end = c["head"].find(b"\r\n\r\n")
                if end >= 0:
                    c["head_done"] = True
                    if end + 4 < before + payload_len:  # body bytes in the same packet
                        c["body"] = stamp
                elif len(c["head"]) > 65536:
                    c["head"] = c["head"][-4:]

    def first_body(self, port, after, path=None, agent=None):
        """Of the GET requests to port made after `after` (path and User-Agent
        matching the regexes) that were answered 200, the one whose body came
        first, as a dict; or None."""
        with self.lock:
            found = [dict(c) for (p, _, _), c in self.connections.items()
                     if p == port and c["syn"] >= after and c["method"] == "GET"
                     and c["status"] == 200 and c["body"] is not None
                     and (path is None or re.search(path, c["path"]))
                     and (agent is None or re.search(agent, c["agent"]))]
        return min(found, key=lambda c: c["body"]) if found else None

    def forget(self, before):
        with self.lock:
            for key in [k for k, c in self.connections.items() if c["syn"] < before]:
                del self.connections[key]


_sniffer = None


def start_sniffer(ports):
    global _sniffer
    _sniffer = Sniffer(ports)


def sniffer():
    """The one Sniffer, watching the environment's servers (started by main)."""
    return _sniffer
