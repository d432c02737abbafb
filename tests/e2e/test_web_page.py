"""Hostile information pages in the web engine (the web server's /info.htm
answers with one of them): scripts open no dialog, the main window keeps the
keyboard, and a page starts no other program; only a click on a web link that
asks for a new window opens the desktop's browser."""

import os
import stat
import tempfile
import time
import unittest

import arvel_e2e as e2e
from arvel_e2e import (HIGHLIGHT_X, LIST_X, RED, ArvelTestCase, row_y, wait_until, web_control,
                       web_url)

CAPTION = "Радиоприёмник ARVEL"
LOCAL_INFO_PAGE = os.environ.get("ARVEL_E2E_INFO_PAGE") == "local"
PANEL_SPOT = (420, 150)  # on the panel, right of the logo and the player

# (page, click the panel, what the desktop's handler is given)
HOSTILE = [
    ("alert-loop", False, []),
    ("confirm-loop", False, []),
    ("prompt-loop", False, []),
    ("leave-question", True, []),
    ("mail-link", True, []),
    ("scheme-link", True, []),
    ("file-link", True, []),
    ("script-scheme", False, []),
    ("new-window-link", True, [web_url("site/")]),
]

RECORDER = """#!/bin/sh
printf '%s\\n' "$*" >> "$(dirname "$0")/opened.log"
"""


@unittest.skipIf(LOCAL_INFO_PAGE, "the local information page never reaches the web engine")
class HostilePageTest(ArvelTestCase):
    def setUp(self):
        super().setUp()
        # Stands for the desktop's handlers: the web engine and the shell hand
        # addresses to xdg-open.
        self.bin = tempfile.mkdtemp(prefix="arvel-e2e-handler.")
        self.addCleanup(lambda: [os.remove(os.path.join(self.bin, f))
                                 for f in os.listdir(self.bin)] and os.rmdir(self.bin))
        handler = os.path.join(self.bin, "xdg-open")
        with open(handler, "w") as f:
            f.write(RECORDER)
        os.chmod(handler, stat.S_IRWXU | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
        self.opened_log = os.path.join(self.bin, "opened.log")

    def opened(self):
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log, encoding="utf-8") as f:
            return f.read().split()

    def test_hostile_pages(self):
        path = dict(e2e.env())["PATH"]
        for page, click, expected in HOSTILE:
            with self.subTest(page=page):
                web_control(f"info/{page}")
                app, window = self.start_arvel(extra_env={"PATH": self.bin + ":" + path})
                try:
                    self.check_page(app, window, page, click, expected)
                finally:
                    app.stop()
                    if os.path.exists(self.opened_log):
                        os.remove(self.opened_log)
                    web_control("info/normal")

    def check_page(self, app, window, page, click, expected):
        app.wait_caption(window, CAPTION + " - [Россия]")
        windows_before = {w.id for w in e2e.find_windows("", pid=app.pid)}
        mark = len(self.weblog.lines())
        window.key("Return")
        wait_until(lambda: any(line.startswith("GET /info.htm?")
                               for line in self.weblog.lines()[mark:]),
                   timeout=10, message="the information page to be asked for")
        time.sleep(2)  # the page's scripts run
        if click:
            window.click(*PANEL_SPOT)
            time.sleep(2)
            # The list takes the keyboard back from the page.
            window.click(LIST_X + 300, row_y(0))
        # No dialog of the page's and no other window.
        self.assertEqual({w.id for w in e2e.find_windows("", pid=app.pid)}, windows_before)
        self.assertEqual(app.popup_menus(), [])
        # The list still takes the keyboard.
        window.key("Down")
        wait_until(lambda: window.pixel(HIGHLIGHT_X, row_y(1)) == RED, timeout=5,
                   message="row 1 highlighted by Down")
        self.assertEqual(self.opened(), expected)
        if page == "leave-question":
            # The page cannot keep the panel: F6 loads the next page.
            mark = len(self.weblog.lines())
            window.key("F6")
            wait_until(lambda: any(line.startswith("GET /info.htm?")
                                   for line in self.weblog.lines()[mark:]),
                       timeout=10, message="the next information page")


if __name__ == "__main__":
    unittest.main()
