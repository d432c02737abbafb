"""One program per user and display: a second launch shows the window of the
one running, from the tray too, and ends at once without writing anything;
through a local socket where there is no session bus (the test environment),
through the bus name where there is one."""

import os
import shutil
import socket
import subprocess
import time
import unittest

from arvel_e2e import Arvel, ArvelTestCase, find_tray_icon, key, wait_until

CAPTION = "Радиоприёмник ARVEL"
RUSSIA = CAPTION + " - [Россия]"


def snapshot(*folders):
    """Every file below the folders with its bytes."""
    files = {}
    for top in folders:
        for folder, _, names in os.walk(top):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    files[path] = f.read()
    return files


def listening_sockets():
    """The program's sockets in the runtime folder that answer (earlier runs,
    ended by a signal, leave theirs behind)."""
    runtime = os.environ["XDG_RUNTIME_DIR"]
    found = []
    for name in os.listdir(runtime):
        if name.endswith(".socket"):
            with socket.socket(socket.AF_UNIX) as s:
                try:
                    s.connect(os.path.join(runtime, name))
                    found.append(name)
                except OSError:
                    pass
    return found


class SecondLaunchTest(ArvelTestCase):
    bus_env = {}
    on_the_bus = False

    def launch_second(self, first):
        """A second launch from the same folder; it must end at once, with 0."""
        second = Arvel(folder=first.folder, home=first.home, extra_env=self.bus_env)
        self.apps.append(second)
        before = snapshot(first.folder, first.home)
        started = time.monotonic()
        second.start()
        self.assertEqual(second.wait_exit(timeout=10), 0, second.output())
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(snapshot(first.folder, first.home), before, "the second launch wrote nothing")
        return second

    def check_second_launch_raises_the_first(self):
        first, window = self.start_arvel(extra_env=self.bus_env)
        first.wait_caption(window, RUSSIA)
        find_tray_icon()
        first.open_tray_menu()  # start-up has ended once the tray answers
        key("Escape")
        wait_until(lambda: not first.popup_menus(), timeout=5, message="the menu to close")
        # The bus name, where there is a bus, else the socket.
        self.assertEqual(len(listening_sockets()), 0 if self.on_the_bus else 1)

        with self.subTest(state="hidden in the tray"):
            first.open_tray_menu()
            key("Down", "Return", delay=80)  # "Скрыть / Показать"
            wait_until(lambda: not window.is_viewable(), timeout=5, message="the window to hide")
            self.launch_second(first)
            wait_until(window.is_viewable, timeout=5, message="the window to come back")
            wait_until(window.is_active, timeout=5, message="the window to get the focus")

        with self.subTest(state="shown under another window"):
            other = subprocess.Popen(["xmessage", "-geometry", "700x500+0+0", "in front"],
                                     env=os.environ, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: not window.is_active(), timeout=5, message="another window in front")
                self.launch_second(first)
                wait_until(window.is_active, timeout=5, message="the window to come to the front")
            finally:
                other.terminate()
                other.wait(timeout=5)

        self.assertTrue(first.running())
        self.assertEqual(len(first.windows("^" + CAPTION)), 1, "one main window")
        # The one instance still ends as usual and writes its file.
        window.key("F10", "Up", "Return", delay=80)  # "Выход"
        self.assertEqual(first.wait_exit(timeout=15), 0)
        self.assertTrue(os.path.exists(first.path("Arvel.ini")))

    def test_second_launch_raises_the_first(self):
        self.check_second_launch_raises_the_first()

    def test_a_killed_program_does_not_block_the_next(self):
        first, window = self.start_arvel(extra_env=self.bus_env)
        first.wait_caption(window, RUSSIA)
        os.killpg(first.pid, 9)
        first.wait_exit(timeout=10)
        second, window = self.start_arvel(folder=first.folder, extra_env=self.bus_env)
        second.wait_caption(window, RUSSIA)


@unittest.skipUnless(shutil.which("dbus-daemon"), "dbus-daemon is needed for a session bus")
class SecondLaunchOnTheBusTest(SecondLaunchTest):
    """The same through a private session bus of the test's own."""
    on_the_bus = True

    def setUp(self):
        super().setUp()
        self.bus_env = self.start_session_bus()
