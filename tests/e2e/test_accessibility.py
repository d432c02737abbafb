"""Every user reaches every function: what a screen reader hears over the
accessibility bus (the station list's rows and every move of its highlight,
the player's status line), what the keyboard alone does (Space, "+" and "-"
heard at the sink), and the list's contrast read from pixels under a dark
style and under the default."""

import time
import unittest

import arvel_e2e as e2e
from arvel_e2e import wait_until

HINT = ("Чтобы добавить радиостанцию в \"Избранное\" или удалить ее, "
        "нажмите правую кнопку мыши.")
LIST_FRAME = (e2e.LIST_X, e2e.LIST_Y)  # the list's first row, window coordinates


def row_name(section, r):
    """Row r as a reader must hear it: what its four columns show."""
    fields = e2e.catalogue()[section][r]["fields"]
    parts = [f"{r + 1} {fields[1].strip()}".strip()]
    parts += [f.strip() for f in fields[2:5] if f.strip()]
    return ", ".join(parts)


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def text_contrast(window, x, y, w, h, background, shot):
    """The contrast of the text in a box against its background: that of the
    pixel that stands out most (a glyph's full-ink pixel)."""
    left, top = window.to_screen(x, y)
    return max(contrast(shot.pixel(left + dx, top + dy), background)
               for dy in range(h) for dx in range(w))


class ReaderCase(e2e.ArvelTestCase):
    """A program on the accessibility bus and a reader listening to it."""

    def setUp(self):
        super().setUp()
        self.reader = e2e.Reader()
        self.addCleanup(self.reader.close)

    def start_on_bus(self, **kwargs):
        app, window = self.start_arvel(extra_env=e2e.a11y_env(), **kwargs)
        app.wait_caption(window, e2e.WINDOW_NAME + " - [Россия]")
        accessible = self.reader.application(app.pid)
        return app, window, accessible

    def station_list(self, accessible):
        return self.reader.wait_for(lambda: e2e.find_accessible(accessible, "list"),
                                    message="the station list")

    def highlighted(self, stations):
        """The names of the rows a reader finds selected and focused."""
        names = []
        for i in range(stations.childCount):
            row = stations.getChildAtIndex(i)
            states = self.reader.states(row)
            if "selected" in states:
                names.append((row.name, "focused" in states))
        return names


class StationListTest(ReaderCase):
    def test_tree_of_the_main_window(self):
        app, window, accessible = self.start_on_bus()
        self.assertEqual(accessible.name, "Радиоприёмник ARVEL")
        frame = accessible.getChildAtIndex(0)
        self.assertEqual(frame.getRoleName(), "frame")
        self.assertEqual(frame.name, window.name())
        stations = self.station_list(accessible)
        russia = e2e.catalogue()[1]
        self.assertEqual(stations.name, "Россия")
        self.assertEqual(stations.childCount, len(russia))
        # Every row is there and named, those below the frame too.
        for r in (0, 1, 13, 14, len(russia) - 1):
            self.assertEqual(stations.getChildAtIndex(r).getRoleName(), "list item")
            self.assertEqual(stations.getChildAtIndex(r).name, row_name(1, r))
        self.assertIn("showing", self.reader.states(stations.getChildAtIndex(0)))
        self.assertNotIn("showing", self.reader.states(stations.getChildAtIndex(14)))
        self.assertEqual(self.highlighted(stations), [(row_name(1, 0), True)])
        # Nothing a user can reach is left without a Russian name; the logo is named.
        unnamed = []
        for _, acc in e2e.walk_accessible(frame):
            role = acc.getRoleName()
            if role in ("separator", "list item") or (role == "label" and not acc.name):
                continue
            if not any("а" <= c.lower() <= "я" or c in "ёЁ" for c in acc.name or ""):
                unnamed.append(f"[{role}] {acc.name!r}")
        self.assertEqual(unnamed, [])
        self.assertIsNotNone(e2e.find_accessible(frame, "image", "Логотип ARVEL"))
        # The information panel's page is plain text, without the document's inner marks.
        page = e2e.find_accessible(frame, "document frame")
        self.assertIsNotNone(page)
        text = e2e.text_of(page)
        for mark in ("\ufdd0", "\ufdd1", "\u2028", "\u2029"):
            self.assertNotIn(mark, text)

    def test_every_move_is_spoken(self):
        app, window, accessible = self.start_on_bus()
        stations = self.station_list(accessible)
        rows = len(e2e.catalogue()[1])
        x_name = 100  # window x inside the first column

        def heard(name, message):
            self.reader.wait_for(lambda: name in self.reader.focus_names(), message=message)

        # (what, how, the row the reader must land on; None: no move)
        # End shows the last 14 rows; three notches of the wheel slide the view 9 rows up.
        view_top_after_wheel = max(0, max(0, rows - 14) - 9)
        moves = [
            ("Down", lambda: window.key("Down"), 1),
            ("Page Down", lambda: window.key("Next"), 14),
            ("End", lambda: window.key("End"), rows - 1),
            ("wheel", lambda: window.wheel(300, 250, -3), None),
            ("Up after the wheel takes the top row", lambda: window.key("Up"),
             view_top_after_wheel),
            ("click", lambda: window.click(x_name, e2e.row_y(2)), view_top_after_wheel + 2),
        ]
        for what, act, row in moves:
            with self.subTest(what):
                self.reader.pump(0.2)
                self.reader.news.clear()
                act()
                if row is None:
                    self.reader.pump(0.8)
                    self.assertEqual(self.reader.focus_names(), [], "a slide moves no highlight")
                    continue
                heard(row_name(1, row), f"the focus on row {row} after {what}")
                selected = [n.name for n in self.reader.news
                            if n.type == "object:state-changed:selected" and n.detail == 1]
                self.assertIn(row_name(1, row), selected)
                self.assertEqual(self.highlighted(stations), [(row_name(1, row), True)])

        with self.subTest("empty favourites"):
            app.open_section(window, 0, "Избранное")
            self.reader.wait_for(lambda: self.station_list(accessible).name == "Избранное",
                                 message="the list named after the favourites")
            stations = self.station_list(accessible)
            self.assertEqual(stations.childCount, 0)
            self.assertEqual(stations.description, HINT)

        with self.subTest("section switch"):
            self.reader.news.clear()
            app.open_section(window, 1, "Россия")
            heard(row_name(1, 0), "the focus on the section's current row")
            self.assertEqual(self.station_list(accessible).name, "Россия")

        with self.subTest("favourite added"):
            self.reader.pump(0.2)
            self.reader.news.clear()
            # The Menu key opens the row's popup on its first item: Enter adds.
            window.key("Menu")
            app.wait_popup_menu()
            e2e.key("Return")
            heard(row_name(1, 0), "the row again, back on the list")
            self.reader.news.clear()
            app.open_section(window, 0, "Избранное")
            favourite = f"1 {e2e.catalogue()[1][0]['name']}"
            self.reader.wait_for(
                lambda: any(n and n.startswith(favourite) for n in self.reader.focus_names()),
                message="the focus on the new favourite")
            stations = self.station_list(accessible)
            self.assertEqual(stations.childCount, 1)
            self.assertEqual(stations.description, "")


class PlayerBoxTest(ReaderCase):
    def test_status_label_after_play_and_stop(self):
        app, window, accessible = self.start_on_bus()
        window.key("Return")
        e2e.wait_for_tone(440, timeout=15)
        box = self.reader.wait_for(lambda: e2e.find_accessible(accessible, "filler", "Проигрыватель")
                                   or e2e.find_accessible(accessible, "panel", "Проигрыватель"),
                                   message="the player box")
        labels = [box.getChildAtIndex(i) for i in range(box.childCount)
                  if box.getChildAtIndex(i).getRoleName() == "label"]
        self.assertEqual(len(labels), 2)
        status = labels[0]
        self.reader.wait_for(lambda: status.name == "Воспроизведение", message="the status label")
        self.reader.news.clear()
        window.key("space")
        self.reader.wait_for(lambda: status.name == "Остановлено", message="the stopped status")
        self.reader.wait_for(lambda: any(n.type == "object:property-change:accessible-name"
                                         and n.role == "label" for n in self.reader.news),
                             message="the news of the status's new name")
        self.assertNotIn("<", status.name)
        # The list kept the keyboard; Tab reaches the button and the slider, and back.
        self.reader.news.clear()
        window.key("Tab")
        self.reader.wait_for(lambda: "Слушать" in self.reader.focus_names(), message="the button")
        window.key("Tab")
        self.reader.wait_for(lambda: "Громкость" in self.reader.focus_names(),
                             message="the slider")
        window.key("shift+Tab", "shift+Tab")
        self.reader.wait_for(lambda: row_name(1, 0) in self.reader.focus_names(),
                             message="back on the list's row")

    def test_long_title_shown_whole_over_time_and_in_the_tooltip(self):
        e2e.set_icecast_title("tone660.mp3", LONG_TITLE)
        app, window, accessible = self.start_on_bus()
        window.key("Down", "Down", "Return")
        box = self.reader.wait_for(lambda: e2e.find_accessible(accessible, "filler", "Проигрыватель")
                                   or e2e.find_accessible(accessible, "panel", "Проигрыватель"),
                                   message="the player box")
        self.reader.wait_for(lambda: e2e.find_accessible(box, "label", LONG_TITLE), timeout=15,
                             message="the title label")
        # It rests at its start, then moves left until its end shows, then starts again.
        start = wait_until(lambda: (lambda a, b: a == b and a)(title_line(window), title_line(window)),
                           timeout=5, message="the title at rest")
        previous, moved, back = start, 0, False
        until = time.monotonic() + 25
        while time.monotonic() < until and not back:
            now = title_line(window)
            if moved and now == start:
                back = True
                break
            step = e2e.player_title_moved_by(previous, now)
            self.assertIsNotNone(step, f"the title drawn anew, not moved, {moved} pixels in")
            moved += step
            previous = now
        print(f"e2e figure: the title line moved {moved} pixels before it showed its start again")
        self.assertTrue(back, "the title's start shown again")
        # More than the line holds was shown: the end came into view.
        self.assertGreater(moved, 60)
        # The pointer on the box: its tooltip holds the whole title.
        window.move_mouse(120, 19 + 8 + 20)
        tip = self.reader.wait_for(
            lambda: next((acc for _, acc in e2e.walk_accessible(accessible)
                          if acc.getRoleName() == "tool tip" and LONG_TITLE in (acc.name or "")
                          + "".join(c.name or "" for _, c in e2e.walk_accessible(acc))), None),
            timeout=10, message="the tooltip with the whole title")
        self.assertIsNotNone(tip)


# Longer than the title line, its start and end unlike each other.
LONG_TITLE = "Начало названия песни, длинного, что идёт до самого конца"


def title_line(window):
    """The player's title line as rows of pixels."""
    return e2e.player_text_pixels(window)[14:]


class KeyboardSoundTest(e2e.ListeningCase):
    def test_space_and_minus_heard_at_the_sink(self):
        self.window.key("Return")
        start = self.listener.onset(440, timeout=15)
        loud = self.listener.part(start + 0.5, start + 1.5).tone_amplitude(440)
        self.window.key("minus", "minus", "KP_Subtract", "minus", delay=80)
        changed = self.listener.now()
        quiet = self.listener.part(changed + 0.8, changed + 1.8).tone_amplitude(440)
        self.assertGreater(quiet, 0.0, "still playing")
        self.assertLess(quiet, loud * 0.9, "the tone quieter after four presses of -")
        self.window.key("space")
        self.assertSilentAfter(self.listener.now(), message="Space stopped the station")
        self.window.key("space")
        self.listener.onset(440, since=self.listener.now(), timeout=15)


class ContrastTest(e2e.ArvelTestCase):
    def check_rows(self, style):
        extra = {"QT_STYLE_OVERRIDE": style} if style else {}
        app, window = self.start_arvel(extra_env=extra)
        app.wait_caption(window, e2e.WINDOW_NAME + " - [Россия]")
        shot = e2e.Screenshot()
        top = e2e.row_y(0, offset=1)
        highlighted = text_contrast(window, e2e.LIST_X + 4, top, 186, 14, e2e.RED, shot)
        plain = text_contrast(window, e2e.LIST_X + 4, top + 18, 186, 14, e2e.YELLOW, shot)
        print(f"e2e figure: contrast under {style or 'the default style'}: "
              f"plain row {plain:.2f}:1, highlighted row {highlighted:.2f}:1")
        self.assertGreaterEqual(plain, 4.5)
        self.assertGreaterEqual(highlighted, 4.5)
        return app, window

    def test_rows_readable_under_the_default_style(self):
        self.check_rows(None)

    def test_rows_and_about_window_readable_under_adwaita_dark(self):
        app, window = self.check_rows("Adwaita-Dark")
        # Справка → О программе, from the keyboard.
        window.key("F10", "Right", "Right", "Down", "Return", delay=120)
        about = app.wait_named_window("О программе")
        shot = e2e.Screenshot()
        author = text_contrast(about, 104, 8, 200, 18, (192, 192, 192), shot)
        print(f"e2e figure: contrast of the About window's labels under Adwaita-Dark: {author:.2f}:1")
        self.assertGreaterEqual(author, 4.5)
        about.key("Escape")


if __name__ == "__main__":
    unittest.main()
