"""Windows and input: finding windows and the tray icon, reading their X
properties, and driving them with xdotool."""

import re

from arvelenv import run, wait_until
from arvel_e2e.screen import Screenshot


class Window:
    def __init__(self, wid):
        self.id = str(wid)

    def __repr__(self):
        return f"Window({self.id})"

    def name(self):
        """The caption (_NET_WM_NAME, UTF-8)."""
        return run(["xdotool", "getwindowname", self.id]).stdout.rstrip("\n")

    def geometry(self):
        """(x, y, width, height) of the window's inside, in screen coordinates."""
        out = run(["xwininfo", "-id", self.id]).stdout
        values = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("w", "Width"), ("h", "Height")):
            values[key] = int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))
        return values["x"], values["y"], values["w"], values["h"]

    def is_viewable(self):
        out = run(["xwininfo", "-id", self.id], check=False).stdout
        return "Map State: IsViewable" in out

    def info(self):
        """xwininfo's "Label: value" lines as a dict ("Map State", "Override Redirect State", ...)."""
        out = run(["xwininfo", "-id", self.id], check=False).stdout
        return dict(m.groups() for m in re.finditer(r"^\s*([^:\n]+):\s*(.*)$", out, re.M))

    def parent_is_root(self):
        out = run(["xwininfo", "-tree", "-id", self.id], check=False).stdout
        return "(the root window)" in out.split("Parent window id:", 1)[-1].split("\n", 1)[0]

    def types(self):
        """The _NET_WM_WINDOW_TYPE atoms (e.g. _NET_WM_WINDOW_TYPE_DIALOG)."""
        out = run(["xprop", "-id", self.id, "_NET_WM_WINDOW_TYPE"], check=False).stdout
        return set(re.findall(r"_NET_WM_WINDOW_TYPE_\w+", out))

    def transient_for(self):
        """The window this one is transient for (a dialog's owner), or None."""
        out = run(["xprop", "-id", self.id, "WM_TRANSIENT_FOR"], check=False).stdout
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        return Window(int(m.group(1), 16)) if m else None

    def wm_state(self):
        """The window manager's _NET_WM_STATE atoms (e.g. _NET_WM_STATE_HIDDEN)."""
        out = run(["xprop", "-id", self.id, "_NET_WM_STATE"], check=False).stdout
        return set(re.findall(r"_NET_WM_STATE_\w+", out))

    def allowed_actions(self):
        """What the window manager offers for this window (_NET_WM_ALLOWED_ACTIONS,
        e.g. MINIMIZE, MAXIMIZE_VERT), set by the window manager itself."""
        out = run(["xprop", "-id", self.id, "_NET_WM_ALLOWED_ACTIONS"], check=False).stdout
        return set(re.findall(r"_NET_WM_ACTION_(\w+)", out))

    def outer_geometry(self):
        """(x, y, width, height) with the window manager's frame (_NET_FRAME_EXTENTS)."""
        x, y, w, h = self.geometry()
        out = run(["xprop", "-id", self.id, "_NET_FRAME_EXTENTS"], check=False).stdout
        left, right, top, bottom = (list(map(int, re.findall(r"\d+", out.split("=", 1)[-1])))
                                    + [0, 0, 0, 0])[:4]
        return x - left, y - top, w + left + right, h + top + bottom

    def is_active(self):
        out = run(["xdotool", "getactivewindow"], check=False).stdout.strip()
        return out == self.id

    def activate(self):
        """Makes this the active window, unless it is already (activating again
        would close a popup menu that is open over it)."""
        if self.is_active():
            return
        run(["xdotool", "windowactivate", "--sync", self.id], check=False, timeout=10)
        run(["xdotool", "windowfocus", "--sync", self.id], check=False, timeout=10)

    def to_screen(self, x, y):
        wx, wy, _, _ = self.geometry()
        return wx + x, wy + y

    def move_mouse(self, x, y):
        move_pointer(*self.to_screen(x, y))

    def click(self, x, y, button=1, repeat=1):
        """Clicks at window-relative (x, y); repeat=2 for a double click."""
        self.move_mouse(x, y)
        run(["xdotool", "click", "--repeat", str(repeat), "--delay", "60", str(button)])

    def double_click(self, x, y):
        self.click(x, y, repeat=2)

    def right_click(self, x, y):
        self.click(x, y, button=3)

    def wheel(self, x, y, steps):
        """Turns the wheel over (x, y): positive steps scroll down."""
        self.move_mouse(x, y)
        button = "5" if steps > 0 else "4"
        run(["xdotool", "click", "--repeat", str(abs(steps)), "--delay", "30", button])

    def key(self, *keys, delay=40):
        """Sends X key names (Down, Return, F6, ctrl+shift+c, Cyrillic_a ...) to the
        focused window after activating this one."""
        self.activate()
        run(["xdotool", "key", "--delay", str(delay), *keys])

    def choose_section(self, index):
        """Chooses the index-th item of "Радиостанции" (0 is "Избранное") from the
        keyboard: F10 opens the menu bar, Right moves on to "Радиостанции"."""
        self.key("F10", "Right", *(["Down"] * index), "Return", delay=80)

    def type(self, text):
        self.activate()
        run(["xdotool", "type", "--delay", "30", text])

    def pixel(self, x, y, shot=None):
        """(r, g, b) at window-relative (x, y), from shot or a new screenshot."""
        sx, sy = self.to_screen(x, y)
        return (shot or Screenshot()).pixel(sx, sy)

    def close(self):
        """Asks the window to close, as the window manager's close command does."""
        run(["xdotool", "windowclose", self.id], check=False)


def work_area():
    """(x, y, width, height) of the desktop's work area (_NET_WORKAREA), the
    screen without the panels: what a maximised window fills."""
    out = run(["xprop", "-root", "_NET_WORKAREA"]).stdout
    x, y, w, h = map(int, re.findall(r"\d+", out.split("=", 1)[1])[:4])
    return x, y, w, h


def find_windows(name_regex, pid=None, only_visible=True):
    args = ["xdotool", "search"]
    if only_visible:
        args.append("--onlyvisible")
    if pid is not None:
        # Without --all, xdotool takes a window that has the PID *or* the name.
        args += ["--all", "--pid", str(pid)]
    args += ["--name", name_regex]
    out = run(args, check=False).stdout
    return [Window(w) for w in out.split()]


def screen_tree():
    """(window id, name, class, x, y, width, height, depth) for every window,
    from xwininfo -root -tree, with absolute positions."""
    out = run(["xwininfo", "-root", "-tree", "-int"]).stdout
    rows = []
    pattern = re.compile(r'^(\s*)(\d+) (?:"(.*)"|\(has no name\)): \((.*?)\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)')
    for line in out.splitlines():
        m = pattern.match(line)
        if m:
            indent, wid, name, cls, w, h, x, y = m.groups()
            rows.append((wid, name or "", cls, int(x), int(y), int(w), int(h), len(indent)))
    return rows


def tray_icons():
    """Windows docked in tint2's tray, as (Window, x, y, width, height) in screen coordinates."""
    rows = screen_tree()
    icons = []
    panel_depth = None
    for wid, name, cls, x, y, w, h, depth in rows:
        if panel_depth is not None and depth <= panel_depth:
            panel_depth = None
        if '"tint2"' in cls or "Tint2" in cls:
            panel_depth = depth
            continue
        if panel_depth is not None and name and w > 1 and h > 1:
            icons.append((Window(wid), x, y, w, h))
    return icons


def find_tray_icon(timeout=10, name=None):
    """The one docked tray icon (optionally of a window name), as (Window, x, y, w, h)."""
    def probe():
        icons = [i for i in tray_icons() if name is None or i[0].name() == name]
        return icons[0] if len(icons) == 1 else None
    return wait_until(probe, timeout, message="one icon in the tray")


def click_tray_icon(button=1, repeat=1, timeout=10):
    """Clicks the middle of the tray icon: button 3 for its menu, repeat=2 to double-click."""
    _, x, y, w, h = find_tray_icon(timeout)
    move_pointer(x + w // 2, y + h // 2)
    run(["xdotool", "click", "--repeat", str(repeat), "--delay", "60", str(button)])


def pointer_position():
    out = run(["xdotool", "getmouselocation"]).stdout
    return tuple(int(v) for v in re.search(r"x:(-?\d+) y:(-?\d+)", out).groups())


def move_pointer(x, y):
    """Moves the pointer to absolute screen coordinates and waits until it is
    there (xdotool's --sync would wait for a move that never comes when the
    pointer is there already)."""
    if pointer_position() != (x, y):
        run(["xdotool", "mousemove", "--sync", str(x), str(y)])


def key(*keys, delay=40):
    """Keys to whatever has the focus (a popup menu, a message box)."""
    run(["xdotool", "key", "--delay", str(delay), *keys])


def mouse_click(x, y, button=1, repeat=1):
    """A click at absolute screen coordinates."""
    move_pointer(x, y)
    run(["xdotool", "click", "--repeat", str(repeat), "--delay", "60", str(button)])
