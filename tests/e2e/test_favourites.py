"""Favourites as a user keeps them: added from the list's popup menu, shown in
"Избранное", written to Arvel.ini at exit and found again at the next start,
removed again; the exit question while the window is hidden; and the run's
choices kept however it ends: a moment after each change, on the signals a
session ends with, and when the display goes away."""

import os
import signal
import subprocess
import unittest

from arvel_e2e import (HIGHLIGHT_X, LIST_X, RED, YELLOW, Arvel, ArvelTestCase, key, row_y, run,
                       wait_until)

CAPTION = "Радиоприёмник ARVEL"
FAVOURITES = CAPTION + " - [Избранное]"


def ini(favourites, section, positions):
    """Arvel.ini as the program writes it: one item a line, CR LF, numbers with
    a blank for the sign and a blank after."""
    def number(value):
        return ("" if value < 0 else " ") + str(value) + " "
    lines = ["[arvel]", number(len(favourites) - 1)]
    for strana, nomer in favourites:
        lines += [number(strana), number(nomer)]
    lines += [number(section), number(10)] + [number(p) for p in positions]
    return "".join(line + "\r\n" for line in lines).encode("ascii")


class ListUser(ArvelTestCase):
    """What a user does on the list and the menus, for the tests below."""

    def rows(self, window):
        """Colour at the highlight's place on the first four view rows."""
        return [window.pixel(HIGHLIGHT_X, row_y(r)) for r in range(4)]

    def wait_rows(self, window, expected):
        """Waits until the first view rows show red (highlighted), yellow (plain)
        or something else (None: no station there)."""
        def probe():
            seen = self.rows(window)[:len(expected)]
            return all((s == e) if e else s not in (RED, YELLOW) for s, e in zip(seen, expected))
        wait_until(probe, timeout=5, message=f"the rows to read {expected}")

    def popup_choose_first(self, app):
        app.wait_popup_menu()
        key("Down", "Return", delay=80)
        wait_until(lambda: not app.popup_menus(), timeout=5, message="the popup to close")

    def right_click_row(self, app, window, row):
        window.right_click(LIST_X + 300, row_y(row))
        self.popup_choose_first(app)

    def exit_from_menu(self, app, window):
        window.key("F10", "Up", "Return", delay=80)  # Up wraps to "Выход"
        self.assertEqual(app.wait_exit(timeout=15), 0)

    def read_ini(self, app):
        with open(app.path("Arvel.ini"), "rb") as f:
            return f.read()



class FavouritesTest(ListUser):
    def test_favourites_are_saved_restored_and_removed(self):
        # First run: two favourites from "Россия" and "Беларусь", in another order than their names.
        app, window = self.start_arvel()
        app.wait_caption(window, CAPTION + " - [Россия]")
        self.right_click_row(app, window, 6)  # Blues, number 7
        self.wait_rows(window, [YELLOW] * 6 + [RED])  # the right press highlighted it
        window.choose_section(4)
        app.wait_caption(window, CAPTION + " - [Беларусь]")
        self.right_click_row(app, window, 1)  # 1-й канал (Минск), number 6
        window.key("Down", "Return")  # play Радио Би: its position is saved
        app.wait_caption(window, CAPTION + " - [Беларусь] - Играет: 3 Радио Би (Беларусь)")
        self.right_click_row(app, window, 0)  # 1-й канал (Гомель), number 1
        window.choose_section(0)
        app.wait_caption(window, FAVOURITES + " - Играет: 3 Радио Би (Беларусь)")
        self.wait_rows(window, [RED, YELLOW, YELLOW, None])
        self.exit_from_menu(app, window)
        # Sorted by name; for equal names, by section and number.
        self.assertEqual(self.read_ini(app),
                         ini([(4, 1), (4, 6), (1, 7)], 0, [0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0]))

        # Second run on the same folder: the favourites are on view again.
        second, window = self.start_arvel(folder=app.folder)
        second.wait_caption(window, FAVOURITES)
        self.wait_rows(window, [RED, YELLOW, YELLOW, None])
        window.right_click(LIST_X + 300, row_y(0))  # the highlighted row has its popup too
        second.wait_popup_menu()
        key("Escape")
        # Pressed on row 2, released on row 1: the highlighted row 0 goes.
        window.move_mouse(LIST_X + 300, row_y(2))
        run(["xdotool", "mousedown", "3"])
        window.move_mouse(LIST_X + 300, row_y(1))
        run(["xdotool", "mouseup", "3"])
        self.popup_choose_first(second)
        self.wait_rows(window, [RED, YELLOW, None])
        self.right_click_row(second, window, 1)  # Blues
        self.wait_rows(window, [RED, None])
        self.assertEqual(window.name(), FAVOURITES)
        window.key("Return")
        second.wait_caption(window, FAVOURITES + " - Играет: 1 1-й канал (Избранное)")
        self.exit_from_menu(second, window)
        self.assertEqual(self.read_ini(second),
                         ini([(4, 6)], 0, [0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0]))

        # Third run: only the one that is left.
        third, window = self.start_arvel(folder=app.folder)
        third.wait_caption(window, FAVOURITES)
        self.wait_rows(window, [RED, None])
        window.key("Return")
        third.wait_caption(window, FAVOURITES + " - Играет: 1 1-й канал (Избранное)")
        # The last one can go as well: the view returns to "Россия", playback goes on.
        self.right_click_row(third, window, 0)
        third.wait_caption(window, CAPTION + " - [Россия] - Играет: 1 1-й канал (Избранное)")
        self.exit_from_menu(third, window)
        self.assertEqual(self.read_ini(third),
                         ini([], 1, [0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0]))

    def test_closing_while_hidden_asks_first(self):
        app, window = self.start_arvel()
        app.wait_caption(window, CAPTION + " - [Россия]")
        ini_path = app.path("Arvel.ini")

        def tray_menu(*keys):
            app.open_tray_menu()
            key(*keys, delay=80)

        # Escape and Return answer No (the default); "Д" is the mnemonic of "Да".
        for answer, ends in (("Escape", False), ("Return", False), ("Cyrillic_de", True)):
            with self.subTest(answer=answer):
                tray_menu("Down", "Return")  # "Скрыть / Показать"
                wait_until(lambda: not window.is_viewable(), timeout=5,
                           message="the window to hide")
                tray_menu("Up", "Return")  # "Выход"
                question = app.wait_named_window(CAPTION)
                self.assertTrue(window.is_viewable(), "the window is shown before the question")
                self.assertEqual(question.transient_for().id, window.id)
                key(answer)
                if ends:
                    code = app.wait_exit(timeout=15)
                    self.assertEqual(self.read_ini(app), ini([], 1, [0] * 11))
                    self.assertEqual(code, 0, "the program ends cleanly")
                else:
                    wait_until(lambda: not app.named_windows(CAPTION), timeout=5,
                               message="the question to close")
                    self.assertTrue(app.running())
                    self.assertTrue(window.is_viewable())
                    self.assertFalse(os.path.exists(ini_path), "nothing is written")


class EndOfSessionTest(ListUser):
    def add_blues(self, app, window):
        app.wait_caption(window, lambda caption: caption.startswith(CAPTION + " - [Россия]"))
        self.right_click_row(app, window, 6)  # Blues, number 7

    def test_a_signal_writes_the_settings(self):
        for name in ("SIGTERM", "SIGHUP", "SIGINT"):
            with self.subTest(signal=name):
                app, window = self.start_arvel()
                # A station played first: the information page has started the web engine.
                window.key("Down", "Return")
                app.wait_caption(window, lambda caption: "Играет" in caption)
                self.add_blues(app, window)
                os.kill(app.pid, getattr(signal, name))
                self.assertEqual(app.wait_exit(timeout=15), 0, "the program ends cleanly")
                self.assertEqual(self.read_ini(app), ini([(1, 7)], 1, [0, 1] + [0] * 9))

    def test_each_change_reaches_the_file_soon(self):
        app, window = self.start_arvel()
        self.add_blues(app, window)
        expected = ini([(1, 7)], 1, [0] * 11)
        wait_until(lambda: os.path.exists(app.path("Arvel.ini")) and self.read_ini(app) == expected,
                   timeout=5, message="the favourite to reach the file")
        window.choose_section(4)
        app.wait_caption(window, CAPTION + " - [Беларусь]")
        expected = ini([(1, 7)], 4, [0] * 11)
        wait_until(lambda: self.read_ini(app) == expected, timeout=5,
                   message="the section to reach the file")
        # Killed outright, the run has lost nothing.
        os.killpg(app.pid, signal.SIGKILL)
        app.wait_exit(timeout=10)
        self.assertEqual(self.read_ini(app), expected)

    def test_the_display_going_away_writes_the_settings(self):
        # A display of this test alone, ended under the program.
        number = 400 + os.getpid() % 500
        display = f":{number}"
        server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: server.poll() is None and (server.kill(), server.wait()))
        x = {**os.environ, "DISPLAY": display}
        wait_until(lambda: subprocess.run(["xdpyinfo"], env=x, capture_output=True).returncode == 0,
                   timeout=10, message="the display to start")
        app = Arvel(extra_env={"DISPLAY": display}).start()
        self.apps.append(app)
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + CAPTION],
                               env=x, capture_output=True, text=True, timeout=30)
        window_id = found.stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], env=x, timeout=10)
        # Plays row 1 of "Россия", then the display goes before that is written.
        subprocess.run(["xdotool", "key", "--delay", "40", "Down", "Return"], env=x, timeout=10)
        server.kill()
        server.wait()
        app.wait_exit(timeout=15)
        self.assertEqual(self.read_ini(app), ini([], 1, [0, 1] + [0] * 9))


if __name__ == "__main__":
    unittest.main()
