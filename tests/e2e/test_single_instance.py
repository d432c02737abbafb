"""One program per user and display: a second launch shows the window of the
one running, from the tray too, and ends at once without writing anything;
through the local socket that every instance holds, with a session bus or
without (the test environment), and whatever happens to the bus."""

import os
import socket
import subprocess
import time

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


def launch_second(test, first, env):
    """A second launch from the same folder; it must end at once, with 0."""
    second = Arvel(folder=first.folder, home=first.home, extra_env=env)
    test.apps.append(second)
    before = snapshot(first.folder, first.home)
    started = time.monotonic()
    second.start()
    test.assertEqual(second.wait_exit(timeout=10), 0, second.output())
    test.assertLess(time.monotonic() - started, 5)
    test.assertEqual(snapshot(first.folder, first.home), before, "the second launch wrote nothing")
    return second


class SecondLaunchTest(ArvelTestCase):
    bus_env = {}

    def launch_second(self, first):
        return launch_second(self, first, self.bus_env)

    def check_second_launch_raises_the_first(self):
        first, window = self.start_arvel(extra_env=self.bus_env)
        first.wait_caption(window, RUSSIA)
        find_tray_icon()
        first.open_tray_menu()  # start-up has ended once the tray answers
        key("Escape")
        wait_until(lambda: not first.popup_menus(), timeout=5, message="the menu to close")
        # The socket, with a bus or without.
        self.assertEqual(len(listening_sockets()), 1)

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


class SecondLaunchOnTheBusTest(SecondLaunchTest):
    """The same through a private session bus of the test's own."""

    def setUp(self):
        super().setUp()
        self.bus_env = self.start_session_bus()


NO_BUS = {"DBUS_SESSION_BUS_ADDRESS": None}


class BusComesAndGoesTest(ArvelTestCase):
    """A launch with the session bus and one without (a terminal beside the
    desktop) see each other; so does a launch on a new bus after the first's
    bus died. The second shows the first from the tray and ends."""

    def check(self, first_env, second_env, kill_bus=None):
        first, window = self.start_arvel(extra_env=first_env)
        first.wait_caption(window, RUSSIA)
        find_tray_icon()
        first.open_tray_menu()  # start-up has ended once the tray answers
        key("Down", "Return", delay=80)  # "Скрыть / Показать"
        wait_until(lambda: not window.is_viewable(), timeout=5, message="the window to hide")
        if kill_bus:
            kill_bus()
            second_env = second_env()
        launch_second(self, first, second_env)
        wait_until(window.is_viewable, timeout=5, message="the window to come back")
        self.assertEqual(len(first.windows("^" + CAPTION)), 1, "one main window")
        window.key("F10", "Up", "Return", delay=80)  # "Выход"
        self.assertEqual(first.wait_exit(timeout=15), 0)

    def test_first_on_the_bus_second_without(self):
        bus = self.start_session_bus()
        self.check(bus, NO_BUS)

    def test_first_without_the_bus_second_on_it(self):
        bus = self.start_session_bus()
        self.check(NO_BUS, bus)

    def test_the_bus_dies_and_a_new_one_starts(self):
        daemon, bus = self.start_session_bus_process()

        def kill_bus():
            daemon.kill()
            daemon.wait(timeout=5)
        self.check(bus, self.start_session_bus, kill_bus=kill_bus)
