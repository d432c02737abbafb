"""Streams that go wrong, played in the real window: dead, refused, garbage,
silent and stalled servers, titles that break naive players, and streams that
drop and come back. The program must live through each, keep answering keys,
stop the station it replaced and show the trouble in the player's display."""

import os
import re
import signal
import subprocess
import time
import unittest

import arvel_e2e as e2e
from arvel_e2e import ArvelTestCase, ListeningCase, station_row, wait_until

CAPTION = "Радиоприёмник ARVEL"
SECTIONS = {1: "Россия", 2: "Украина"}

# (station of "Украина", how long the display may take to show the trouble, the
# trouble: red for final, orange for tried again)
FAULTS = [
    ("404", 5, e2e.PLAYER_FAILED),
    ("Refused", 5, e2e.PLAYER_RETRYING),
    # Noise that never decodes: after the 10 s connect watch, read and found no stream.
    ("Garbage", 15, e2e.PLAYER_FAILED),
    ("Silent", 15, e2e.PLAYER_RETRYING),   # accepts, never answers: the connect watch is 10 s
    ("Stall", 15, e2e.PLAYER_RETRYING),    # headers, then nothing: read 3 s more
    # A directory playlist not substituted here: the build's placeholder prefix host.
    ("Справочник", 5, e2e.PLAYER_FAILED),
    ("Страница", 5, e2e.PLAYER_FAILED),    # an error page at a stream address
    ("Пусто", 5, e2e.PLAYER_RETRYING),     # the headers, then the server closes
]
# Stations of "Украина" that play 440 Hz, taken in turn before each fault.
GOOD = ["Кривой ASX", "Запасной M3U", "Ссылка Reference"]


def text_lines(window, shot=None):
    """The player's status line and title line, as rows of pixels each."""
    rows = e2e.player_text_pixels(window, shot)
    return rows[:13], rows[14:]


def ink_columns(rows, darker=100):
    """Columns of a text line that hold a pixel well darker than the background."""
    background = rows[0][-1]
    return [x for x in range(len(rows[0]))
            if any(sum(background) - sum(row[x]) > darker for row in rows)]


class FaultCase(ListeningCase):
    def play_row(self, section, row, name):
        """Highlights the row and presses Enter; returns the recording's time of the press."""
        self.window.key("Home", *(["Down"] * row), delay=25)
        self.wait_highlight(min(row, 13))  # a row below the view becomes its bottom row
        pressed = self.listener.now()
        self.window.key("Return")
        self.app.wait_caption(self.window, f"{CAPTION} - [{section}] - Играет: {row + 1} {name} ({section})")
        return pressed

    def assertAnswersKeys(self, row):
        """A key moves the highlight at once and another brings it back (the
        row in view, as play_row left it)."""
        view_row = min(row, 13)
        there, back = ("Up", "Down") if view_row else ("Down", "Up")
        self.window.key(there)
        self.wait_highlight(view_row - 1 if view_row else 1, timeout=2)
        self.window.key(back)
        self.wait_highlight(view_row, timeout=2)

    def steady_status(self):
        """The status line when it looks the same twice in a row."""
        first = text_lines(self.window)[0]
        return first == text_lines(self.window)[0] and first

    def wait_status(self, colours, timeout):
        """Waits until the status line is written in one of the colours
        (PLAYER_FAILED, PLAYER_RETRYING, "ink")."""
        seen = []

        def probe():
            seen.append(e2e.player_status_colour(self.window))
            return seen[-1] in colours and seen[-1]
        try:
            return wait_until(probe, timeout, interval=0.2)
        except e2e.Timeout:
            names = {e2e.PLAYER_FAILED: "red", e2e.PLAYER_RETRYING: "orange", "ink": "black", None: "empty"}
            raise e2e.Timeout(f"the player's status stayed {names[seen[-1]]} for {timeout:.0f} s, "
                              f"not {' or '.join(names[c] for c in colours)}") from None


class StreamFaultsTest(FaultCase):
    def test_dead_and_broken_servers(self):
        self.app.open_section(self.window, 2, SECTIONS[2])
        for i, (name, within, trouble) in enumerate(FAULTS):
            with self.subTest(fault=name):
                good = GOOD[i % len(GOOD)]
                pressed = self.play_row("Украина", station_row(2, good), good)
                self.listener.onset(440, since=pressed)

                row = station_row(2, name)
                pressed = self.play_row("Украина", row, name)
                self.assertAnswersKeys(row)  # while it connects
                self.assertSilentAfter(pressed, message=f"{good} to stop")
                self.wait_status({trouble}, within - (self.listener.now() - pressed))
                self.assertAnswersKeys(row)  # while it shows the trouble
                self.assertTrue(self.app.running(), "the program is still running")


class StreamTitlesTest(FaultCase):
    def test_titles_that_break_naive_players(self):
        # The look of the status line while a plain stream plays.
        pressed = self.play_row("Россия", station_row(1, "Радио Тон 770"), "Радио Тон 770")
        self.listener.onset(e2e.WEB_TONE, since=pressed)
        self.wait_status({"ink"}, 5)
        playing_look = wait_until(self.steady_status, timeout=5, message="a steady status line")

        titles = {}
        previous = None
        on_view = 1
        # Each title looks unlike the one before, so none is taken for its predecessor.
        for section, name in [(1, "ICY UTF-8"), (1, "ICY long"), (1, "ICY 1251"), (1, "ICY markup"),
                              (2, "Тяжёлое имя")]:
            with self.subTest(station=name):
                section_name = SECTIONS[section]
                if section != on_view:
                    self.app.open_section(self.window, section, section_name)
                    on_view = section
                mark = len(self.weblog.lines())
                row = station_row(section, name)
                pressed = self.play_row(section_name, row, name)
                wait_until(lambda: any(line.startswith("GET /icy/") for line in self.weblog.lines()[mark:]),
                           timeout=5, message="the stream's request")
                self.listener.onset(e2e.WEB_TONE, since=pressed)
                self.assertAnswersKeys(row)
                # The title arrives a few seconds into the stream.
                title = wait_until(lambda: (lambda s, t: s == playing_look and t != previous and
                                            ink_columns(t) and t)(*text_lines(self.window)),
                                   timeout=12, message="a new title under the status")
                titles[name] = previous = title
                now = self.listener.now()
                self.assertTrue(self.listener.part(now - 0.5, now).has_tone(e2e.WEB_TONE))
                self.assertTrue(self.app.running(), "the program is still running")
                columns = ink_columns(title)
                width = len(title[0])
                if name == "ICY 1251":
                    # Decoded, it reads as the UTF-8 title does up to where they differ.
                    same = 120
                    self.assertEqual([r[:same] for r in title], [r[:same] for r in titles["ICY UTF-8"]])
                elif name in ("ICY long", "ICY markup"):
                    # Shown as plain text, both fill the line, then move across it
                    # to show the rest, under a status that stays as it was.
                    self.assertGreater(columns[-1], width * 0.9)
                    moved = wait_until(
                        lambda: (lambda s, t: s == playing_look and
                                 e2e.player_title_moved_by(title, t))(*text_lines(self.window)),
                        timeout=8, message="the long title moving")
                    self.assertGreater(moved, 0)
                elif name == "Тяжёлое имя":
                    self.assertLess(columns[-1], width * 0.6, "the short title beside a 64 KiB name")


class ShortRepliesTest(FaultCase):
    def test_short_replies_are_not_asked_for_again_and_again(self):
        # The media library's reader used to ask for such replies hundreds of
        # times a second; now a few times a try, at the retry pace.
        self.app.open_section(self.window, 2, SECTIONS[2])
        # (A reconnect of the library may be on its way when its entry is ended: one more.)
        for name, path, trouble, tries, most in [("Страница", "/page.mp3", e2e.PLAYER_FAILED, 1, 6),
                                                  ("Пусто", "/empty.mp3", e2e.PLAYER_RETRYING, 3, 9)]:
            with self.subTest(station=name):
                mark = self.weblog.mark()
                pressed = self.play_row("Украина", station_row(2, name), name)
                self.wait_status({trouble}, 5)
                asked = lambda: len([line for line in self.weblog.lines(mark) if f" {path} " in line])
                if tries > 1:
                    # Three tries: the first, then two retries at the fast pace.
                    wait_until(lambda: asked() >= 2 * tries, timeout=15, message=f"{tries} tries")
                seconds = self.listener.now() - pressed
                count = asked()
                print(f"\ne2e figure: {name}: {count} requests in {seconds:.1f} s")
                self.assertLessEqual(count, most)
                self.assertTrue(self.app.running(), "the program is still running")


# (what drops, station of "Россия", its tone, how it goes down, how it comes back)
DROPS = [
    ("the web server's stream", "Обрыв", e2e.WEB_TONE,
     lambda: e2e.web_control("drop/down"), lambda: e2e.web_control("drop/up")),
    ("an Icecast source", "660 Гц MP3", 660,
     lambda: e2e.stop_source("tone660.mp3"), lambda: e2e.start_source("tone660.mp3")),
]


class StreamDropTest(FaultCase):
    def test_a_dropped_stream_comes_back_by_itself(self):
        for what, name, tone, down, up in DROPS:
            with self.subTest(drop=what):
                e2e.web_control("drop/up")  # the drop stream plays until it is cut below
                row = station_row(1, name)
                pressed = self.play_row("Россия", row, name)
                self.listener.onset(tone, since=pressed)
                self.wait_status({"ink"}, 5)
                dropped = self.listener.now()
                down()
                restored = []
                self.addCleanup(lambda restored=restored, up=up: restored or up())
                self.assertSilentAfter(dropped, timeout=10)
                self.wait_status({e2e.PLAYER_RETRYING}, 10)
                self.assertAnswersKeys(row)
                self.assertTrue(self.app.running(), "the program is still running")
                wait_until(lambda: self.listener.now() - dropped > 5, timeout=10)
                up()
                restored.append(True)
                back = self.listener.now()
                heard = self.listener.onset(tone, since=back, timeout=20)
                print(f"\ne2e figure: sound back {heard - back:.2f} s after {what} returned")
                self.wait_status({"ink"}, 5)
                self.assertEqual(self.window.name(),
                                 f"{CAPTION} - [Россия] - Играет: {row + 1} {name} (Россия)")


# What the media library and the audio libraries print when left alone.
LIBRARY_CHATTER = re.compile(r"ALSA lib|pw\.conf|jack|Jack|\[ao|\[ffmpeg|\[cplayer|"
                             r"Could not open/initialize audio device|AO: ")


class NoSoundServerTest(ArvelTestCase):
    def test_no_sound_server_shows_in_the_player_and_nothing_on_the_terminal(self):
        app, window = self.start_arvel(
            extra_env={"PULSE_SERVER": "unix:/nonexistent/pulse/native"})
        app.wait_caption(window, CAPTION + " - [Россия]")
        window.key("Home", "Return")
        app.wait_caption(window, f"{CAPTION} - [Россия] - Играет: 1 440 Гц MP3 (Россия)")
        # Tried again, at the slow pace: a sound server may come.
        wait_until(lambda: e2e.player_status_colour(window) == e2e.PLAYER_RETRYING, timeout=15,
                   message="the player to show that there is no sound device")
        self.assertTrue(app.running())
        self.assertTerminalQuiet(app, LIBRARY_CHATTER, "the libraries kept quiet")


class FreezeTest(FaultCase):
    def test_a_live_station_resumes_live_after_a_freeze(self):
        # As a suspended laptop is: the program stands still while the
        # station goes on; its connection then holds what was missed.
        name = "Радио Тон 770"
        pressed = self.play_row("Россия", station_row(1, name), name)
        self.listener.onset(e2e.WEB_TONE, since=pressed)
        self.wait_status({"ink"}, 5)
        mark = self.weblog.mark()
        self.signal(signal.SIGSTOP)
        resumed = []
        self.addCleanup(lambda: resumed or self.signal(signal.SIGCONT))
        time.sleep(20)  # the freeze itself
        self.signal(signal.SIGCONT)
        resumed.append(True)
        resumed_at = self.listener.now()
        wait_until(lambda: any(" /tone.mp3 " in line for line in self.weblog.lines(mark)), timeout=10,
                   message="a new connection to the station")
        asked_at = self.listener.now()
        heard = self.listener.onset(e2e.WEB_TONE, since=asked_at, timeout=10)
        print(f"\ne2e figure: after a 20 s freeze, a new connection {asked_at - resumed_at:.2f} s "
              f"and its sound {heard - resumed_at:.2f} s after the program went on")
        self.wait_status({"ink"}, 5)
        self.assertTrue(self.app.running())

    def signal(self, sig):
        if self.app.via_sudo:
            subprocess.run(["sudo", "-n", "kill", f"-{int(sig)}", str(self.app.pid)], check=False)
        else:
            os.kill(self.app.pid, sig)


class SoundServerRestartTest(ArvelTestCase):
    def test_sound_comes_back_after_the_sound_server_restarts(self):
        app, window = self.start_arvel()
        app.wait_caption(window, CAPTION + " - [Россия]")
        window.key("Home", "Return")
        app.wait_caption(window, f"{CAPTION} - [Россия] - Играет: 1 440 Гц MP3 (Россия)")
        e2e.wait_for_tone(440, timeout=10)
        restored = []
        e2e.stop_pulse()
        self.addCleanup(lambda: restored or e2e.start_pulse())
        wait_until(lambda: e2e.player_status_colour(window) == e2e.PLAYER_RETRYING, timeout=15,
                   message="the player to say that there is no sound device")
        e2e.start_pulse()
        restored.append(True)
        back = time.monotonic()
        # The server's socket is back: tried at once, not at the 10 s pace.
        e2e.wait_for_tone(440, timeout=20)
        print(f"\ne2e figure: sound back {time.monotonic() - back:.2f} s after the sound server")
        wait_until(lambda: e2e.player_status_colour(window) == "ink", timeout=5,
                   message="the player to say that it plays")
        self.assertTrue(app.running())


if __name__ == "__main__":
    unittest.main()
