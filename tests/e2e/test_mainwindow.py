"""The main window as a user sees it: caption, the drawn list and its
highlight, keys, clicks, the wheel, the menus and minimising."""

import unittest

from arvel_e2e import (HIGHLIGHT_X, LIST_X, RED, YELLOW, WindowCase, click_tray_icon, row_y,
                       run, wait_until)

TOP_EDGE = (255, 128, 128)
BOTTOM_EDGE = (128, 0, 0)
RUSSIA_ROWS = 19  # rows of section 1 in the test catalogue


class MainWindowTest(WindowCase):
    def assertHighlightAt(self, view_row):
        self.wait_highlight(view_row)
        self.assertEqual(self.window.pixel(HIGHLIGHT_X, row_y(view_row, 0)), TOP_EDGE)
        self.assertEqual(self.window.pixel(HIGHLIGHT_X, row_y(view_row, 16)), BOTTOM_EDGE)

    def assertPlainAt(self, view_row):
        self.assertEqual(self.window.pixel(HIGHLIGHT_X, row_y(view_row)), YELLOW)

    def test_opens_on_russia_with_the_first_row_highlighted(self):
        self.assertHighlightAt(0)
        self.assertPlainAt(1)
        self.assertEqual(self.window.geometry()[2:], (632, 448))

    def test_keys_move_the_highlight_and_the_view(self):
        self.window.key("Down")
        self.assertHighlightAt(1)
        self.assertPlainAt(0)
        self.window.key("End")  # last row becomes the bottom row of the view
        self.assertHighlightAt(13)
        self.window.key("Prior")  # Page Up: row 18 - 13 = 5, the top row of the view
        self.assertHighlightAt(0)
        self.assertPlainAt(13)
        self.window.key("Home")
        self.assertHighlightAt(0)

    def test_click_highlights_a_row(self):
        self.window.click(LIST_X + 300, row_y(3))
        self.assertHighlightAt(3)
        self.assertPlainAt(0)

    def test_wheel_scrolls_without_moving_the_highlight(self):
        self.window.choose_section(9)  # США, 150 rows
        self.app.wait_caption(self.window, "Радиоприёмник ARVEL - [США]")
        self.assertHighlightAt(0)
        self.window.wheel(LIST_X + 300, row_y(5), 2)
        # Six rows up: row 6 is now the top row, and nothing in view is red.
        wait_until(lambda: self.window.pixel(HIGHLIGHT_X, row_y(0)) == YELLOW, timeout=5,
                   message="the list to scroll")
        self.window.key("Down")  # row 1 is highlighted and becomes the top row
        self.assertHighlightAt(0)

    def test_empty_favourites_show_the_hint(self):
        self.window.choose_section(0)
        self.app.wait_caption(self.window, "Радиоприёмник ARVEL - [Избранное]")
        shot_pixels = [self.window.pixel(x, row_y(0)) for x in range(LIST_X + 2, LIST_X + 400, 3)]
        self.assertIn(YELLOW, shot_pixels)
        self.assertTrue(any(p != YELLOW for p in shot_pixels), "the hint has ink")
        self.assertNotIn(RED, shot_pixels)
        self.window.key("Down")
        self.assertNotEqual(self.window.pixel(HIGHLIGHT_X, row_y(1)), RED)

    def test_minimising_hides_and_the_tray_brings_it_back(self):
        run(["xdotool", "windowminimize", self.window.id])
        wait_until(lambda: not self.window.is_viewable(), timeout=5, message="the window to hide")
        click_tray_icon(repeat=2)
        wait_until(self.window.is_viewable, timeout=5, message="the window to come back")
        self.assertEqual(self.window.name(), "Радиоприёмник ARVEL - [Россия]")


if __name__ == "__main__":
    unittest.main()
