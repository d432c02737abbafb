"""The test cases the end-to-end tests build on, and what their setUp and
checks share: a program open on its first section, the sink recorded for the
whole test, a private session bus, what the program printed."""

import os
import re
import subprocess
import unittest

from arvelenv import env, wait_until
from arvelenv.servers import WebLog, web_control
from arvelenv.sound import Listener
from arvel_e2e.program import WINDOW_NAME, Arvel
from arvel_e2e.screen import HIGHLIGHT_X, RED, row_y, save_screenshot


class ArvelTestCase(unittest.TestCase):
    """A TestCase that ends every program it started, resets the web server's
    faults, marks the request log, and keeps a screenshot and the program's
    output of a failing test in ARVEL_E2E_ARTIFACTS (when set)."""

    def setUp(self):
        super().setUp()
        env()
        self.apps = []
        self.weblog = WebLog()
        web_control("reset")
        self.weblog.mark()

    def start_arvel(self, **kwargs):
        """Starts the program in a fresh folder; returns (app, main window)."""
        app = Arvel(**kwargs).start()
        self.apps.append(app)
        return app, app.wait_window()

    def terminal_lines(self, app, pattern):
        """The lines the program printed (stdout and stderr) that match the regex."""
        return [line for line in app.output().splitlines() if re.search(pattern, line)]

    def assertTerminalQuiet(self, app, pattern, message="nothing on the terminal"):
        self.assertEqual(self.terminal_lines(app, pattern), [], message)

    def start_session_bus(self, socket=None):
        """A private session bus for this test, ended after it; returns the
        variable that names it, for the program's and a client's environment."""
        return self.start_session_bus_process(socket)[1]

    def start_session_bus_process(self, socket=None):
        """The same, and the bus's process, for a test that kills it. On a
        socket path the bus listens there (a session's address, without the
        daemon's guid), so that one started again is found where it was."""
        command = ["dbus-daemon", "--session", "--nofork", "--print-address=1"]
        if socket:
            command.append(f"--address=unix:path={socket}")
        bus = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

        def stop():
            if bus.poll() is None:
                bus.terminate()
                bus.wait(timeout=5)
            bus.stdout.close()
        self.addCleanup(stop)
        address = bus.stdout.readline().strip()
        self.assertTrue(address, "dbus-daemon gave no address")
        if socket:
            address = f"unix:path={socket}"
        return bus, {"DBUS_SESSION_BUS_ADDRESS": address}

    def tearDown(self):
        failed = self._failed()
        artifacts = os.environ.get("ARVEL_E2E_ARTIFACTS")
        if failed and artifacts:
            os.makedirs(artifacts, exist_ok=True)
            base = os.path.join(artifacts, self.id())
            save_screenshot(base + ".png")
            for i, app in enumerate(self.apps):
                with open(f"{base}.program{i}.log", "w", encoding="utf-8") as f:
                    f.write(app.output())
        for app in self.apps:
            app.cleanup()
        super().tearDown()

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        if outcome is not None and getattr(outcome, "success", True) is False:
            return True
        result = getattr(outcome, "result", None)
        # A failing subTest is listed as a _SubTest that names its test case.
        return result is not None and any(
            test is self or getattr(test, "test_case", None) is self
            for test, _ in result.failures + result.errors)


class WindowCase(ArvelTestCase):
    """One program for the whole test, its window open on "Россия"."""

    def setUp(self):
        super().setUp()
        self.app, self.window = self.start_arvel()
        self.app.wait_caption(self.window, WINDOW_NAME + " - [Россия]")

    def wait_highlight(self, view_row, timeout=5):
        """Waits until the red box is on a row of the view."""
        wait_until(lambda: self.window.pixel(HIGHLIGHT_X, row_y(view_row)) == RED, timeout=timeout,
                   message=f"the red box on view row {view_row}")


class ListeningCase(WindowCase):
    """A WindowCase with the sink recorded for the whole test (self.listener)."""

    def setUp(self):
        super().setUp()
        self.listener = Listener().start()
        self.addCleanup(self.listener.stop)

    def assertSilentAfter(self, since, timeout=5, message="silence on the sink"):
        """Half a second of silence comes within timeout seconds, later than
        since (a time of the recording)."""
        def quiet():
            t = self.listener.now()
            return t - since > 0.5 and self.listener.part(t - 0.5, t).is_silent()
        wait_until(quiet, timeout, interval=0.1, message=message)
