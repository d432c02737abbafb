"""The program on the desktop: the shortcut it leaves beside itself, the tray
icon and its menu, and the modal windows of the menus (the three pages and
"О программе")."""

import html
import os
import re
import struct
import unittest

from arvel_e2e import (HIGHLIGHT_X, LIST_X, RED, YELLOW, ArvelTestCase, Screenshot,
                       click_tray_icon, find_tray_icon, key, row_y, run, wait_until, work_area)

CAPTION = "Радиоприёмник ARVEL"
RUSSIA = CAPTION + " - [Россия]"
SHORTCUT = "Радиоприёмник ARVEL.lnk"
# What a window manager offers to minimise, maximise or resize a window.
SIZE_ACTIONS = {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE", "FULLSCREEN"}


def page_title(app, name):
    with open(app.path(name), encoding="utf-8") as f:
        return html.unescape(re.search(r"<title>(.*?)</title>", f.read(), re.S | re.I).group(1))


def lnkinfo(path):
    """lnkinfo's "Label : value" lines as a dict."""
    out = run(["lnkinfo", path]).stdout
    return {m.group(1).strip(): m.group(2).strip()
            for m in re.finditer(r"^\t([^:\n]+?)\s*: (.*)$", out, re.M)}


class ShortcutTest(ArvelTestCase):
    def test_the_first_start_writes_the_shortcut_and_a_later_one_leaves_it(self):
        app, window = self.start_arvel()
        link = app.path(SHORTCUT)
        wait_until(lambda: os.path.exists(link), timeout=10, message="the shortcut file")
        program = app.path("Arvel")
        info = lnkinfo(link)
        self.assertEqual(info.get("Local path"), program)
        self.assertEqual(info.get("Icon location"), program)
        self.assertEqual(info.get("Working directory"), app.folder)
        self.assertEqual(info.get("Description"), "Радиоприёмник ARVEL")
        with open(link, "rb") as f:
            header = f.read(0x4C)
        # lnkinfo misreads these two: the show command (1, normal) and the hot
        # key (C with Shift + Ctrl).
        self.assertEqual(struct.unpack_from("<I", header, 0x3C)[0], 1)
        self.assertEqual(header[0x40:0x42], bytes([0x43, 0x03]))

        window.key("F10", "Up", "Return", delay=80)  # "Выход"
        self.assertEqual(app.wait_exit(timeout=15), 0)
        with open(link, "wb") as f:
            f.write(b"edited")
        second, window = self.start_arvel(folder=app.folder)
        second.wait_caption(window, RUSSIA)
        find_tray_icon()
        second.open_tray_menu()  # start-up has ended once the tray answers
        key("Escape")
        with open(link, "rb") as f:
            self.assertEqual(f.read(), b"edited")

    def test_no_shortcut_in_a_folder_without_write_access(self):
        app, window = self.start_arvel(user="nobody")
        app.wait_caption(window, RUSSIA)
        find_tray_icon()
        app.open_tray_menu()
        key("Escape")
        self.assertFalse(os.path.exists(app.path(SHORTCUT)))
        self.assertEqual(app.named_windows(CAPTION), [], "no message")


class TrayTest(ArvelTestCase):
    def test_tray_menu_hides_and_shows_and_a_double_click_brings_the_window_back(self):
        app, window = self.start_arvel()
        app.wait_caption(window, RUSSIA)
        find_tray_icon()
        for step, shown in (("hide", False), ("show again", True), ("hide", False)):
            with self.subTest(step=step):
                app.open_tray_menu()  # also while the window is hidden
                key("Down", "Return", delay=80)  # "Скрыть / Показать"
                wait_until(lambda: window.is_viewable() == shown, timeout=5,
                           message=f"the window to be {'shown' if shown else 'hidden'}")
                wait_until(lambda: not app.popup_menus(), timeout=5, message="the menu to close")
        click_tray_icon(repeat=2)
        wait_until(window.is_viewable, timeout=5, message="the window to come back")
        wait_until(window.is_active, timeout=5, message="the window to get the focus")
        self.assertEqual(window.name(), RUSSIA)
        window.key("Down")  # the list has the keyboard again
        wait_until(lambda: window.pixel(HIGHLIGHT_X, row_y(1)) == RED, timeout=5,
                   message="row 1 to be highlighted")


class ModalWindowsTest(ArvelTestCase):
    def test_menu_windows_are_modal_and_show_their_content(self):
        app, window = self.start_arvel()
        app.wait_caption(window, RUSSIA)
        # (what, keys in the main window, caption, filling the work area, keys that close it)
        cases = [
            ("help", ["F1"], page_title(app, "Справка.htm"), True, ["alt+F4"]),
            ("my programs", ["F10", "Down", "Return"], page_title(app, "Мои программы.htm"),
             True, ["alt+F4"]),
            ("exchange", ["F10", "Down", "Down", "Return"], page_title(app, "Obmennik.dat"),
             False, ["alt+F4"]),
            ("about", ["F10", "Right", "Right", "Down", "Return"], "О программе", False,
             ["Return"]),
        ]
        for what, keys, title, whole_area, close in cases:
            with self.subTest(window=what):
                window.key(*keys, delay=80)
                dialog = app.wait_named_window(title)
                self.assertEqual(dialog.transient_for().id, window.id)
                wait_until(lambda: "_NET_WM_STATE_MODAL" in dialog.wm_state(), timeout=5,
                           message="the window to be modal")
                wait_until(dialog.is_active, timeout=5, message="the window to have the focus")
                # What the window manager itself offers: closing and moving, no
                # minimise (which would hide the main window in the tray behind
                # it), no maximise, no resize.
                actions = dialog.allowed_actions()
                self.assertIn("CLOSE", actions)
                self.assertFalse(actions & SIZE_ACTIONS, actions)
                self.assertFalse(dialog.wm_state() & {"_NET_WM_STATE_HIDDEN",
                                                      "_NET_WM_STATE_MAXIMIZED_VERT"})
                x, y, w, h = dialog.geometry()
                if whole_area:
                    # As a maximised window, frame and all.
                    wait_until(lambda: dialog.outer_geometry() == work_area(), timeout=5,
                               message=f"the window to fill the work area {work_area()}")
                    # The page fills the whole window: far corner as near corner.
                    x, y, w, h = dialog.geometry()
                    wait_until(lambda: dialog.pixel(w - 30, h - 10) == dialog.pixel(10, 10),
                               timeout=10, message="the page to fill the window")
                else:
                    # Row 12 of the main window shows below: a click there does nothing.
                    self.assertGreater(window.to_screen(0, row_y(12))[1], y + h)
                    window.click(LIST_X + 300, row_y(12))
                if what == "about":
                    self.assertAboutBands(dialog)
                key(*close)
                wait_until(lambda: not app.named_windows(title), timeout=10,
                           message="the window to close")
                self.assertEqual(window.pixel(HIGHLIGHT_X, row_y(0)), RED,
                                 "the main window took no input")
                self.assertEqual(window.pixel(HIGHLIGHT_X, row_y(12)), YELLOW)
        # And now it does.
        window.click(LIST_X + 300, row_y(12))
        wait_until(lambda: window.pixel(HIGHLIGHT_X, row_y(12)) == RED, timeout=5,
                   message="the click to highlight row 12")

    def assertAboutBands(self, dialog):
        """Picture1 at (8, 152), 80 x 45: 15 white rows, 16 blue, 14 red."""
        expected = [(255, 255, 255)] * 15 + [(0, 0, 255)] * 16 + [(255, 0, 0)] * 14
        shot = Screenshot()
        for column in (8, 8 + 40, 8 + 79):
            seen = [dialog.pixel(column, 152 + r, shot) for r in range(45)]
            self.assertEqual(seen, expected, f"column {column}")
        self.assertNotEqual(dialog.pixel(48, 152 + 45, shot), (255, 0, 0), "the last red row is cut")


if __name__ == "__main__":
    unittest.main()
