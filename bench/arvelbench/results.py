"""The figures: collected by group and measure, printed as one table at the end."""

import statistics


def log(text):
    print(text, flush=True)


def fmt_s(v):
    return "—" if v is None else f"{v:.3f} s"


class Results:
    def __init__(self):
        self.rows = []  # (group, measure, {program: [values]}, unit, goal)
        self.notes = []

    def add(self, group, measure, program, value, unit, goal=""):
        for row in self.rows:
            if row[0] == group and row[1] == measure:
                row[2].setdefault(program, []).append(value)
                return
        self.rows.append((group, measure, {program: [value]}, unit, goal))

    def note(self, text):
        self.notes.append(text)
        log("  note: " + text)


def summary(values, unit):
    good = [v for v in values if v is not None]
    missing = len(values) - len(good)
    if not good:
        return f"none of {len(values)}"
    fmt = "{:.2f}" if unit == "s" else "{:.0f}" if unit == "ms" else "{:.1f}" if unit == "MB" else "{:.2f}"
    med = statistics.median(good)
    text = fmt.format(med)
    if len(good) > 1:
        text += f" ({fmt.format(min(good))}–{fmt.format(max(good))})"
    text += f" {unit}" if unit != "%" else " %"
    if missing:
        text += f", {missing} of {len(values)} never"
    return text


PROGRAMS = ("Arvel", "Arvel, http info page", "mpv", "mpv+reconnect", "Goodvibes", "Audacious")
COLUMNS = PROGRAMS + ("mpv+small probe",)
HTTP = "Arvel, http info page"


def print_table(results, runs):
    log("")
    log(f"=== Arvel against its peers: median (min–max) over the runs (default {runs}) ===")
    width = max(len(r[1]) for r in results.rows) + 2
    columns = [c for c in COLUMNS if any(c in r[2] for r in results.rows)]
    header = f"{'':{width}}" + "".join(f"{p:<30}" for p in columns) + "goal"
    group = None
    for g, measure, values, unit, goal in results.rows:
        if g != group:
            log("")
            log(f"[{g}]")
            log(header)
            group = g
        cells = "".join(f"{summary(values[p], unit) if p in values else '–':<30}" for p in columns)
        log(f"{measure:<{width}}{cells}{goal}")
    log("")
    log("Goals are those of the default build; the peers were run in turn with Arvel (A B A B).")
    if results.notes:
        log("")
        log("Notes:")
        for n in results.notes:
            log("  - " + n)


def print_breakdown(title, rows, columns):
    log(f"  {title}:")
    for row in sorted(rows, key=lambda r: -r[2]):
        log("    " + f"{row[0]:<40}" + "".join(f"{v:>8.2f}" for v in row[2:])
            + f"  [pid {row[1]}]")
    log("    columns: " + columns)
