"""Faults a user met on the list: a short section after a long one, keys
that stopped reaching the list, the popups' buttons and keys, and what the
program prints on the terminal."""

import time
import unittest

from arvel_e2e import (HIGHLIGHT_X, LIST_X, RED, YELLOW, ArvelTestCase, Screenshot, WindowCase,
                       key, mouse_click, row_y, wait_until)

FRAME = (234, 234, 0)  # the list's frame below the last row
TOP_EDGE = (255, 128, 128)
BOTTOM_EDGE = (128, 0, 0)
SEPARATOR = (128, 128, 128)
QT_LINES = r"^(qt\.|QXcb|Sandboxing disabled|Init Parameters)"


class ListFaultsTest(WindowCase):
    def highlighted_view_row(self):
        """The view row of the red box, as a one-element list (so that row 0 counts as found)."""
        for view_row in range(14):
            if self.window.pixel(HIGHLIGHT_X, row_y(view_row)) == RED:
                return [view_row]
        return None

    def test_short_section_after_a_long_one_survives_every_key(self):
        for key_name in ("Up", "Down", "Prior", "Next", "Home", "End", "Return"):
            with self.subTest(key=key_name):
                self.app.open_section(self.window, 9, "США")
                self.window.key("End")
                self.app.open_section(self.window, 3, "Разные стили")  # five rows
                self.window.key("Down")
                self.window.wheel(LIST_X + 300, row_y(2), 2)
                self.window.key(key_name)
                time.sleep(0.3)
                self.assertTrue(self.app.running(), self.app.output()[-2000:])
                [row] = wait_until(self.highlighted_view_row, timeout=5,
                                   message="a highlighted row in view")
                self.assertLess(row, 5)
        # The exit still writes the settings: section 3 is saved.
        self.window.key("F10", "Up", "Return", delay=80)  # Up wraps to "Выход"
        self.assertEqual(self.app.wait_exit(timeout=15), 0)
        with open(self.app.path("Arvel.ini"), "rb") as f:
            lines = f.read().decode("ascii").split("\r\n")
        self.assertEqual(lines[0], "[arvel]")
        self.assertEqual(lines[2].strip(), "3")

    def test_keys_reach_the_list_after_clicks_and_the_empty_favourites(self):
        self.app.open_section(self.window, 0, "Избранное")  # the list is disabled there
        self.app.open_section(self.window, 1, "Россия")
        self.window.key("Down")
        self.wait_highlight(1)
        cases = [
            ("the logo", (8 + 80, 19 + 4 + 80), 2),
            ("the frame", (4 + 1, 19 + 170 + 100), 3),
            # A click on the bar's track pages the view to rows 5 to 18; Down
            # then brings row 4 back as the top row.
            ("the scroll bar", (609 + 8, 19 + 172 + 200), 0),
        ]
        for where, (x, y), view_row in cases:
            with self.subTest(click=where):
                self.window.click(x, y)
                self.window.key("Down")
                self.wait_highlight(view_row)
        # The About window ("Справка", then "О программе"), closed with Enter.
        self.window.key("F10", "Right", "Right", "Down", "Return", delay=80)
        about = self.app.wait_named_window("О программе")
        about.key("Return")
        wait_until(lambda: not self.app.named_windows("О программе"), timeout=5,
                   message="the About window to close")
        self.window.key("Down")
        self.wait_highlight(1)

    def test_menu_key_and_shift_f10_open_the_rows_popup(self):
        self.window.key("Down", "Down")
        self.wait_highlight(2)
        for keys in (("Menu",), ("shift+F10",)):
            with self.subTest(keys=keys):
                self.window.key(*keys)
                menu = self.app.wait_popup_menu()
                wx, wy, _, _ = self.window.geometry()
                mx, my, _, _ = menu.geometry()
                self.assertAlmostEqual(my - wy, row_y(2, 17), delta=2)
                self.assertAlmostEqual(mx - wx, LIST_X + 4, delta=2)
                key("Down", "Return")  # the keyboard alone chooses the item
                wait_until(lambda: not self.app.popup_menus(), timeout=5,
                           message="the popup to close")
        self.app.open_section(self.window, 0, "Избранное")
        self.wait_highlight(0)  # two copies of the station, and no third row
        self.assertEqual(self.window.pixel(HIGHLIGHT_X, row_y(1)), YELLOW)
        self.assertEqual(self.window.pixel(HIGHLIGHT_X, row_y(2)), FRAME)
        self.window.key("Down")
        self.wait_highlight(1)

    def test_popup_item_ignores_the_right_button(self):
        self.window.right_click(LIST_X + 300, row_y(2))
        menu = self.app.wait_popup_menu()
        mx, my, mw, mh = menu.geometry()
        item = (mx + mw // 2, my + mh // 2)
        mouse_click(*item, button=3)
        time.sleep(0.5)
        self.assertEqual(len(self.app.popup_menus()), 1, "the menu stays open")
        key("Escape")
        wait_until(lambda: not self.app.popup_menus(), timeout=5, message="the popup to close")
        self.app.open_section(self.window, 0, "Избранное")
        self.assertNotEqual(self.window.pixel(HIGHLIGHT_X, row_y(0)), RED, "nothing was added")


class ScaleTest(ArvelTestCase):
    def test_list_is_crisp_at_twice_the_scale(self):
        app, window = self.start_arvel(extra_env={"QT_SCALE_FACTOR": "2"})
        app.wait_caption(window, "Радиоприёмник ARVEL - [Россия]")
        self.assertEqual(window.geometry()[2], 2 * 632)
        x = 2 * HIGHLIGHT_X

        def top_of_highlight():
            shot = Screenshot()
            for y in range(2 * 150, 2 * 260):
                if window.pixel(x, y, shot) == TOP_EDGE:
                    return (y, shot)
            return None
        y, shot = wait_until(top_of_highlight, timeout=10, message="the highlighted row")
        # Every line two device pixels high in its own colour, nothing blended.
        expected = ([TOP_EDGE] * 2 + [RED] * 30 + [BOTTOM_EDGE] * 2 + [SEPARATOR] * 2
                    + [YELLOW] * 34 + [SEPARATOR] * 2)
        seen = [window.pixel(x, y + i, shot) for i in range(len(expected))]
        self.assertEqual(seen, expected)
        # The text is drawn at the device's pixels: a 1x picture blown up would
        # show every 2 x 2 block of device pixels in one colour.
        wx, wy, _, _ = window.geometry()
        fine = 0
        for by in range(y + 36 + 2, y + 36 + 32, 2):  # the second row's text
            for bx in range(2 * (LIST_X + 4), 2 * (LIST_X + 150), 2):
                block = shot.region(wx + bx, wy + by, 2, 2)
                if len({p for line in block for p in line}) > 1:
                    fine += 1
        self.assertGreater(fine, 20, "glyph edges finer than a 1x pixel")


class TerminalTest(ArvelTestCase):
    def test_qt_says_nothing_unless_asked(self):
        for debug, expect_lines in ((None, False), ("1", True)):
            with self.subTest(ARVEL_DEBUG=debug):
                app, window = self.start_arvel(extra_env={"ARVEL_DEBUG": debug} if debug else {})
                app.wait_caption(window, "Радиоприёмник ARVEL - [Россия]")
                time.sleep(1)
                said = self.terminal_lines(app, QT_LINES)
                self.assertEqual(bool(said), expect_lines, app.output()[-2000:])
                app.cleanup()


if __name__ == "__main__":
    unittest.main()
