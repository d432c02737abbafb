"""What processes use, read from /proc: process trees, CPU shares, memory
(PSS, USS, RSS) and the libraries a process maps."""

import array
import os
import time

TICKS = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def _stat(path):
    """(command name, the fields after it) of a /proc/.../stat file, or None."""
    try:
        with open(path) as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()


def _children():
    """{parent PID: [(PID, command name), ...]} of every process."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = _stat(f"/proc/{entry}/stat")
            if stat:
                children.setdefault(int(stat[1][1]), []).append((int(entry), stat[0]))
    return children


def process_tree(root):
    """root and all its descendants, as PIDs."""
    children = _children()
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(child for child, _ in children.get(pid, []))
    return out


def descendant(root, name):
    """The PID of a process named name below root, or None."""
    children = _children()
    todo = [root]
    while todo:
        for child, comm in children.get(todo.pop(), []):
            if comm == name:
                return child
            todo.append(child)
    return None


def label_of(pid):
    """The program's name, with the web engine's process type (renderer, zygote...)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            # Chromium's helpers rewrite their command line into one string.
            args = f.read().replace(b"\0", b" ").split()
    except OSError:
        return "?"
    name = os.path.basename(args[0].decode(errors="replace")) if args and args[0] else "?"
    kind = [a[7:].decode() for a in args if a.startswith(b"--type=")]
    sub = [a[19:].decode().split(".")[-1] for a in args if a.startswith(b"--utility-sub-type=")]
    if b"--no-zygote-sandbox" in args:
        sub.append("unsandboxed")
    return " ".join([name, *kind, *sub])


def cpu_ticks(pid):
    """utime + stime of a process (or of a thread, as "PID/task/TID"), or None."""
    stat = _stat(f"/proc/{pid}/stat")
    return int(stat[1][11]) + int(stat[1][12]) if stat else None


def _shares(before, after, elapsed):
    """Share of one core, in %, of each key between two tick counts."""
    return {key: 100.0 * (ticks - (before.get(key) or 0)) / TICKS / elapsed
            for key, ticks in after.items() if ticks is not None}


def tree_cpu(root, seconds):
    """Share of one core used by the tree over `seconds`: (total %, [(label, pid, %)])."""
    before = {pid: cpu_ticks(pid) for pid in process_tree(root)}
    t0 = time.monotonic()
    time.sleep(seconds)
    after = {pid: cpu_ticks(pid) for pid in process_tree(root)}
    rows = [(label_of(pid), pid, share)
            for pid, share in _shares(before, after, time.monotonic() - t0).items()]
    return sum(r[2] for r in rows), rows


def thread_names(pid):
    """{thread id: name} of one process."""
    names = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        stat = _stat(f"/proc/{pid}/task/{tid}/stat")
        if stat:  # not a thread that just ended
            names[tid] = stat[0]
    return names


def thread_cpu(pid, seconds):
    """Share of one core per thread name of one process over `seconds`."""
    before = {tid: cpu_ticks(f"{pid}/task/{tid}") for tid in thread_names(pid)}
    t0 = time.monotonic()
    time.sleep(seconds)
    names = thread_names(pid)
    after = {tid: cpu_ticks(f"{pid}/task/{tid}") for tid in names}
    shares = {}
    for tid, share in _shares(before, after, time.monotonic() - t0).items():
        shares[names[tid]] = shares.get(names[tid], 0.0) + share
    return sorted(shares.items(), key=lambda kv: -kv[1])


def pss_kb(pid):
    """Rss, Pss and its anonymous and file parts of one process, in kB; None when gone."""
    out = {"Rss": 0, "Pss": 0, "Pss_Anon": 0, "Pss_File": 0, "Pss_Shmem": 0,
           "Private_Clean": 0, "Private_Dirty": 0}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in out:
                    out[key] = int(rest.split()[0])
    except OSError:
        return None
    return out


def tree_pss(root):
    """(total Pss MB, [(label, pid, Pss, anon, file, shmem, USS MB)]). Pss shares
    a library's pages among all processes that map it, so it drops while other
    programs with the same libraries run; USS (pages of this tree alone) does not."""
    rows = []
    for pid in process_tree(root):
        p = pss_kb(pid)
        if p:
            rows.append((label_of(pid), pid, p["Pss"] / 1024, p["Pss_Anon"] / 1024,
                         p["Pss_File"] / 1024, p["Pss_Shmem"] / 1024,
                         (p["Private_Clean"] + p["Private_Dirty"]) / 1024))
    return sum(r[2] for r in rows), rows


def tree_resident_once(root):
    """The tree's resident pages, each counted once (MB), from the page frames
    in /proc/PID/pagemap (root only; None otherwise). Unlike PSS it does not
    drop while other programs map the same libraries: the figure to compare
    settings by on a machine where others run the web engine too."""
    frames = set()
    for pid in process_tree(root):
        try:
            ranges = []
            start = None
            with open(f"/proc/{pid}/smaps") as f:
                for line in f:
                    head = line.split(None, 1)[0]
                    if "-" in head and not head.endswith(":"):
                        start, end = (int(x, 16) for x in head.split("-"))
                    elif head == "Rss:" and int(line.split()[1]) > 0:
                        ranges.append((start, end))
            with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
                for start, end in ranges:
                    pagemap.seek(start // PAGE * 8)
                    entries = array.array("Q")
                    entries.frombytes(pagemap.read((end - start) // PAGE * 8))
                    # Bit 63: present; bits 0-54: the frame, zero without the right to see it.
                    frames.update(e & (1 << 55) - 1 for e in entries if e >> 63)
        except OSError:
            continue
    frames.discard(0)
    return len(frames) * PAGE / (1 << 20) if frames else None


def tree_uss(rows):
    return sum(r[6] for r in rows)


def tree_anon(rows):
    """Anonymous Pss: heap and the like, shared only inside the tree, so other
    programs do not move it: the figure to watch for growth."""
    return sum(r[3] for r in rows)


def maps_library(pid, name):
    """Whether the process maps a library whose path holds name; None when it is gone."""
    try:
        with open(f"/proc/{pid}/maps") as f:
            return name in f.read()
    except OSError:
        return None


def processes_mapping(name, besides=()):
    """How many processes, other than those in besides, map a library whose path holds name."""
    return sum(1 for entry in os.listdir("/proc")
               if entry.isdigit() and int(entry) not in besides and maps_library(entry, name))
