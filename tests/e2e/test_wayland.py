"""Under a Wayland compositor (sway's headless backend) the program runs
natively: its window at its fixed size without a title bar, the list's keys,
playback heard at the sink, and the exit, with nothing printed."""

import json
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

import arvel_e2e as e2e
from arvel_e2e import HIGHLIGHT_X, RED, row_y, wait_until

CAPTION = "Радиоприёмник ARVEL"
APP_ID = "io.github.arvel.Arvel"
SIZE = (632, 448)
# The one line a root run prints, of the web engine's sandbox.
ROOT_NOTICE = "running as root, so the web engine runs without its sandbox"


class Sway:
    """A headless sway of its own. sway refuses to run as root: root runs it as
    nobody. Clients reach it through the socket's full path."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="arvel-e2e-sway-")
        os.chmod(self.folder, 0o700)
        self.user = "nobody" if os.geteuid() == 0 else pwd.getpwuid(os.geteuid()).pw_name
        config = os.path.join(self.folder, "config")
        with open(config, "w", encoding="utf-8") as f:
            f.write("output HEADLESS-1 resolution 1280x1024\n")
        command = ["sway", "-c", config]
        if os.geteuid() == 0:
            shutil.chown(self.folder, "nobody", "nogroup")
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"] + command
        environment = {"PATH": os.environ["PATH"], "HOME": self.folder,
                       "XDG_RUNTIME_DIR": self.folder, "WLR_BACKENDS": "headless",
                       "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        self.log = open(os.path.join(tempfile.gettempdir(), os.path.basename(self.folder) + ".log"), "wb")
        self.process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.socket = os.path.join(self.folder, "wayland-1")
        wait_until(lambda: os.path.exists(self.socket) and self.ipc_socket(), timeout=10,
                   message="sway's sockets")
        self.keyboard = None

    def ipc_socket(self):
        names = [n for n in os.listdir(self.folder) if n.startswith("sway-ipc.")]
        return os.path.join(self.folder, names[0]) if names else None

    def client_env(self):
        return {"WAYLAND_DISPLAY": self.socket, "QT_QPA_PLATFORM": "wayland"}

    def run_client(self, command, **kwargs):
        environment = dict(e2e.env())
        environment.pop("DISPLAY", None)
        environment["WAYLAND_DISPLAY"] = self.socket
        return subprocess.run(command, env=environment, check=True, timeout=20, **kwargs)

    def hold_keyboard(self):
        """A virtual keyboard that stays for the whole test: a client seeing no
        keyboard on the seat at its start would miss the first keys."""
        environment = dict(e2e.env())
        environment["WAYLAND_DISPLAY"] = self.socket
        self.keyboard = subprocess.Popen(["wtype", "-s", "999999999", "-k", "Shift_L"],
                                         env=environment, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def keys(self, *names):
        for name in names:
            self.run_client(["wtype", "-k", name])

    def windows(self, pid):
        """sway's nodes of the process's windows."""
        tree = json.loads(subprocess.run(["swaymsg", "-s", self.ipc_socket(), "-t", "get_tree"],
                                         capture_output=True, text=True, check=True).stdout)
        found = []

        def walk(node):
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                if child.get("pid") == pid:
                    found.append(child)
                walk(child)
        walk(tree)
        return found

    def pixel(self, x, y):
        """(r, g, b) of the output at (x, y)."""
        done = self.run_client(["grim", "-g", f"{x},{y} 1x1", "-t", "ppm", "-"], capture_output=True)
        return tuple(done.stdout[-3:])

    def stop(self):
        for process in (self.keyboard, self.process):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class WaylandTest(e2e.ArvelTestCase):
    def setUp(self):
        super().setUp()
        self.sway = Sway()
        self.addCleanup(self.sway.stop)
        self.sway.hold_keyboard()

    def test_window_keys_playback_and_exit_under_wayland(self):
        # No X display: the program must find the compositor on its own.
        app = e2e.Arvel(extra_env={**self.sway.client_env(), "DISPLAY": None}).start()
        self.apps.append(app)
        node = wait_until(lambda: [w for w in self.sway.windows(app.pid)
                                   if w.get("name", "").startswith(CAPTION)],
                          timeout=30, message="the main window under sway")[0]
        self.assertEqual(node["app_id"], APP_ID)
        self.assertEqual(node["shell"], "xdg_shell", "a native Wayland window, not XWayland")
        self.assertEqual((node["rect"]["width"], node["rect"]["height"]), SIZE)
        # The window draws its own (no) frame; sway adds no title bar.
        self.assertEqual(node["border"], "csd")
        self.assertEqual(node["deco_rect"]["height"], 0)
        wait_until(lambda: self.sway.windows(app.pid)[0]["name"] == CAPTION + " - [Россия]",
                   timeout=10, message="the caption of the opened section")
        x, y = node["rect"]["x"], node["rect"]["y"]

        # The list's keys: the red box moves down two rows.
        def highlighted(view_row):
            return self.sway.pixel(x + HIGHLIGHT_X, y + row_y(view_row)) == RED
        wait_until(lambda: highlighted(0), timeout=5, message="the red box on the first row")
        self.sway.keys("Down", "Down")
        wait_until(lambda: highlighted(2), timeout=5, message="the red box on the third row")

        # Enter plays the third station of the test catalogue, heard at the sink.
        frequency = int(e2e.catalogue()[1][2]["name"].split()[0])
        listener = e2e.Listener().start()
        self.addCleanup(listener.stop)
        self.sway.keys("Return")
        listener.onset(frequency, timeout=20)
        wait_until(lambda: "Играет" in self.sway.windows(app.pid)[0]["name"], timeout=10,
                   message="the caption of the playing station")

        # "Выход" from the menu bar's first menu ends the program.
        self.sway.keys("F10", "Up", "Return")
        self.assertEqual(app.wait_exit(timeout=15), 0)
        printed = [line for line in app.output().splitlines() if ROOT_NOTICE not in line]
        self.assertEqual(printed, [], "nothing printed under Wayland")


if __name__ == "__main__":
    unittest.main()
