"""The tray menu where the panel draws it: with a StatusNotifierItem host on the
session bus (Plasma, GNOME's AppIndicator extension), the icon exports the
window's tray menu over DBusMenu, under the program's Russian name, and its
entries run the same commands. Without such a host the icon docks in the
XEmbed tray as before (test_desktop)."""

import os
import queue
import subprocess
import threading
import unittest

import arvel_e2e as e2e
from arvel_e2e import wait_until

CAPTION = "Радиоприёмник ARVEL"
HOST = os.path.join(os.path.dirname(os.path.abspath(e2e.__file__)), "sni_host.py")
# Debian's own Python carries the bus bindings the host needs.
SYSTEM_PYTHON = "/usr/bin/python3"


class ExportedTrayMenuTest(e2e.ArvelTestCase):
    def setUp(self):
        super().setUp()
        self.bus = self.start_session_bus()
        self.host_env = {**e2e.env(), **self.bus}
        self.host = subprocess.Popen([SYSTEM_PYTHON, HOST, "watch"], env=self.host_env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.addCleanup(self.stop_host)
        self.lines = queue.Queue()
        threading.Thread(target=self.read_host, daemon=True).start()
        self.assertEqual(self.next_line(), "ready")

    def read_host(self):
        for line in self.host.stdout:
            self.lines.put(line.strip())

    def next_line(self, timeout=15):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            self.fail("the tray host said nothing")

    def stop_host(self):
        self.host.terminate()
        self.host.wait(timeout=5)
        self.host.stdout.close()

    def ask(self, *arguments):
        return subprocess.run([SYSTEM_PYTHON, HOST, *arguments], env=self.host_env, check=True,
                              capture_output=True, text=True, timeout=15).stdout

    def layout(self, service):
        return [tuple(line.split("\t")) for line in self.ask("layout", service).splitlines()]

    def test_the_host_draws_the_menu_and_its_entries_act(self):
        app, window = self.start_arvel(extra_env=self.bus)
        app.wait_caption(window, CAPTION + " - [Россия]")
        line = self.next_line()
        self.assertTrue(line.startswith("item "), line)
        service = line.split()[1]
        self.assertEqual(self.ask("property", service, "Title").strip(), CAPTION)
        self.assertEqual(self.ask("property", service, "Menu").strip(), "/MenuBar")
        # The window keeps its Latin class, which the desktop entry names.
        self.assertRegex(e2e.run(["xprop", "-id", window.id, "WM_CLASS"]).stdout, r'"Arvel"$')

        entries = self.layout(service)
        self.assertEqual([(label, enabled) for _, label, enabled in entries],
                         [("Скрыть / Показать", "1"), ("Повторить подключение", "0"),
                          ("Выход", "1")])
        ids = {label: entry_id for entry_id, label, _ in entries}

        self.ask("click", service, ids["Скрыть / Показать"])
        wait_until(lambda: not window.is_viewable(), timeout=5, message="the window to hide")
        self.ask("click", service, ids["Скрыть / Показать"])
        wait_until(window.is_viewable, timeout=5, message="the window to come back")

        # Playing enables the re-connect entry in the exported menu too.
        window.key("Return")
        app.wait_caption(window, lambda name: "Играет" in name)
        wait_until(lambda: ("Повторить подключение", "1") in
                   [(label, enabled) for _, label, enabled in self.layout(service)],
                   timeout=5, message="the re-connect entry enabled")


if __name__ == "__main__":
    unittest.main()
