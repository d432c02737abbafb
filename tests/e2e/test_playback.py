"""Playing a station as a user does: Enter, a double-click or F6 in the real
window, heard on the null sink; the caption, the information page with its
token, the player box in place of the logo, every kind of address of the
test catalogue, directory rows substituted, favourites and section changes;
the sound server's buffer as each kind of stream leaves it."""

import os
import re
import shutil
import tempfile
import time
import unittest

import arvel_e2e as e2e
from arvel_e2e import LIST_X, ListeningCase, row_y, station_row, wait_until
from arvelenv.procstat import maps_library, thread_names

CAPTION = "Радиоприёмник ARVEL"
INFO_BLUE = (30, 144, 255)  # the test information page's background
INFO_REQUEST = re.compile(r"^GET /info\.htm\?([A-Z]{10}) HTTP/1\.[01]$")
# Built with the shipped information page beside the program (as the default
# build) instead of the web server's: nothing is fetched, and the web engine
# never starts.
LOCAL_INFO_PAGE = os.environ.get("ARVEL_E2E_INFO_PAGE") == "local"
LOCAL_INFO_WHITE = (600, 150)  # right of the local information page's text
STREAM_REQUEST = r"^GET /(pl|c\d|mms|tone|icy|redirect|drop)"
# Spots of the logo that are red, all outside the player box.
LOGO_SPOTS = [(26, 98), (100, 150), (150, 120)]
# Inside the player, away from its text, button and slider.
PLAYER_INSIDE = [(16, 67), (120, 40)]
# The player frame's margin around the player.
FRAME_MARGIN = [(11, 24), (233, 75), (12, 50), (120, 75)]
WINDOW_SPOT = (630, 440)  # the window's own background, right of the list


def media_threads(pid):
    """Names of the media library's threads in the process."""
    return [n for n in thread_names(pid).values() if n.startswith("mpv/")]


def sink_inputs_of(pid):
    """The properties of the sound server's streams of the process, one dict each."""
    text = e2e.run(["pactl", "list", "sink-inputs"]).stdout
    streams = []
    for block in re.split(r"^Sink Input #\d+", text, flags=re.M)[1:]:
        props = dict(re.findall(r'^\s+([\w.]+) = "(.*)"$', block, flags=re.M))
        if props.get("application.process.id") == str(pid):
            streams.append(props)
    return streams


def buffer_latencies(pid):
    """The sound server's buffer of each stream of the process, in seconds."""
    text = e2e.run(["pactl", "list", "sink-inputs"]).stdout
    found = []
    for block in re.split(r"^Sink Input #\d+", text, flags=re.M)[1:]:
        if f'application.process.id = "{pid}"' in block:
            found += [int(us) / 1e6 for us in re.findall(r"Buffer Latency: (\d+) usec", block)]
    return found


def quiet_windows(recording, window=0.005, threshold=0.003):
    """The times (seconds into the recording) of its quiet 5 ms windows."""
    n = int(recording.seconds / window)
    return [round(i * window, 3) for i in range(n)
            if recording.part(i * window, (i + 1) * window).rms() < threshold]


def playing(section, row, name, source=None):
    return f"{CAPTION} - [{section}] - Играет: {row + 1} {name} ({source or section})"


class PlaybackCase(ListeningCase):
    """One program and one recording of the sink for the whole test."""

    def setUp(self):
        super().setUp()
        self.tokens = []

    def info_tokens(self):
        return [m.group(1) for m in map(INFO_REQUEST.match, self.weblog.lines()) if m]

    def highlight(self, row):
        self.window.key("Home", *(["Down"] * row), delay=25)
        self.wait_highlight(min(row, 13))  # a row below the view becomes its bottom row

    def play(self, *keys, how=None):
        """Presses the keys (or runs how()) and checks that exactly one new
        information page was asked for, with a token not seen before;
        returns the recording's time of the press."""
        before = len(self.info_tokens())
        self.assertEqual(before, len(self.tokens), "no information page between plays")
        pressed = self.listener.now()
        if how:
            how()
        else:
            self.window.key(*keys)
        if LOCAL_INFO_PAGE:
            self.assertEqual(self.info_tokens(), [], "the local page is read, not fetched")
            return pressed
        self.weblog.wait_for(INFO_REQUEST.pattern, count=before + 1)
        tokens = self.info_tokens()
        self.assertEqual(len(tokens), before + 1, "one information page per play")
        self.assertNotIn(tokens[-1], self.tokens, "a fresh token on every play")
        self.tokens.append(tokens[-1])
        return pressed

    def assertHears(self, tone, pressed, replaced=None, timeout=15):
        """The tone starts after the press and carries the sound a second
        later, with nothing left of the tone it replaced; returns its onset."""
        heard = self.listener.onset(tone, since=pressed, timeout=timeout)
        later = self.listener.part(heard + 0.5, heard + 1.5)
        self.assertTrue(later.has_tone(tone), f"{tone} Hz goes on playing")
        if replaced and replaced != tone:
            self.assertLess(later.tone_share(replaced), 0.02, f"{replaced} Hz has stopped")
        return heard

    def wait_request(self, pattern, mark):
        """Waits for a request line after the mark (a count of log lines)."""
        return wait_until(lambda: [line for line in self.weblog.lines()[mark:] if re.search(pattern, line)],
                          timeout=10, message=f"a request matching {pattern!r}")

    def stream_requests_since(self, mark):
        return [line for line in self.weblog.lines()[mark:] if re.search(STREAM_REQUEST, line)]


def logo_red(pixel):
    r, g, b = pixel
    return r > 200 and g < 60 and b < 60


class PanelMenuTest(PlaybackCase):
    def test_only_the_introduction_refuses_a_context_menu(self):
        panel_spot = (420, 150)  # below the text, right of the logo and the player
        self.window.right_click(*panel_spot)
        time.sleep(1.0)
        self.assertEqual(self.app.popup_menus(), [], "no menu on the introduction page")

        self.play("Return")
        if LOCAL_INFO_PAGE:
            wait_until(lambda: not logo_red(self.window.pixel(*LOGO_SPOTS[0])), timeout=10,
                       message="the information page")
        else:
            wait_until(lambda: self.window.pixel(*LOGO_SPOTS[0]) == INFO_BLUE, timeout=10,
                       message="the information page")
        self.window.right_click(*panel_spot)
        menu = self.app.wait_popup_menu(timeout=10)
        self.assertTrue(menu.is_viewable())
        e2e.key("Escape")
        wait_until(lambda: not self.app.popup_menus(), timeout=5, message="the menu to close")
        # The page asked for nothing beside itself (no site icon).
        self.assertEqual([r for r in self.weblog.lines() if "favicon" in r or "apple-touch" in r], [])


class FirstPlayTest(PlaybackCase):
    def assertWebEngineNeverStarted(self):
        """No helper process of the engine, and its library not even mapped."""
        tree = e2e.run(["ps", "-o", "pid=,comm=", "--ppid", str(self.app.pid)], check=False).stdout
        self.assertNotIn("QtWebEngine", tree)
        self.assertIs(maps_library(self.app.pid, "libQt6WebEngineCore"), False)

    def test_enter_plays_announces_and_f6_replays(self):
        shot = e2e.Screenshot()
        for spot in LOGO_SPOTS:
            self.assertTrue(logo_red(self.window.pixel(*spot, shot)), f"the logo is shown at {spot}")
        background = self.window.pixel(*WINDOW_SPOT, shot)
        self.assertNotEqual([self.window.pixel(*p, shot) for p in PLAYER_INSIDE],
                            [background] * len(PLAYER_INSIDE), "no player box before the first play")

        with self.subTest("the media library is not made before the first play"):
            self.assertEqual(media_threads(self.app.pid), [])

        pressed = self.play("Return")
        self.app.wait_caption(self.window, playing("Россия", 0, "440 Гц MP3"))
        heard = self.assertHears(440, pressed)
        print(f"\ne2e figure: Enter to the first 440 Hz tone: {heard - pressed:.2f} s")
        self.assertNotEqual(media_threads(self.app.pid), [], "the media library made on play")

        with self.subTest("the mixer shows the program by name, icon and role"):
            streams = sink_inputs_of(self.app.pid)
            self.assertEqual(len(streams), 1, streams)
            self.assertEqual(streams[0].get("application.name"), CAPTION)
            self.assertEqual(streams[0].get("media.name"), CAPTION)
            self.assertEqual(streams[0].get("application.icon_name"), "io.github.arvel.Arvel")
            self.assertEqual(streams[0].get("media.role"), "music")

        # The logo gives way to the information page; the player box is shown whole.
        if LOCAL_INFO_PAGE:
            def logo_gone():
                return (self.window.pixel(*LOCAL_INFO_WHITE) == (255, 255, 255)
                        and not any(logo_red(self.window.pixel(*s)) for s in LOGO_SPOTS))
            wait_until(logo_gone, timeout=10, message="the local information page where the logo was")
            self.assertWebEngineNeverStarted()
        else:
            wait_until(lambda: all(self.window.pixel(*s) == INFO_BLUE for s in LOGO_SPOTS), timeout=10,
                       message="the information page where the logo was")
        shot = e2e.Screenshot()
        background = self.window.pixel(*WINDOW_SPOT, shot)
        for spot in PLAYER_INSIDE:
            self.assertEqual(self.window.pixel(*spot, shot), background, f"player at {spot}")
        border = self.window.pixel(e2e.PLAYER[0], e2e.PLAYER[1], shot)
        self.assertLess(sum(border), sum(background), "the player's border")
        self.assertIsNotNone(e2e.player_status_colour(self.window, shot), "the player shows its state")
        with self.subTest("the player's frame (225 x 54) is filled, not see-through"):
            self.assertEqual([self.window.pixel(*spot, shot) for spot in FRAME_MARGIN],
                             [background] * len(FRAME_MARGIN))

        # F6 replays the station last played, not the row highlighted since.
        row = station_row(1, "Радио Тон 770")
        self.highlight(row)
        mark = len(self.weblog.lines())
        pressed = self.play("Return")
        self.app.wait_caption(self.window, playing("Россия", row, "Радио Тон 770"))
        self.assertHears(e2e.WEB_TONE, pressed, replaced=440)
        self.wait_request(r"^GET /tone\.mp3 ", mark)
        self.window.key("Up", "Up")
        mark = len(self.weblog.lines())
        pressed = self.play("F6")
        self.wait_request(r"^GET /tone\.mp3 ", mark)  # the same address again
        self.assertHears(e2e.WEB_TONE, pressed)
        self.assertEqual(len(self.stream_requests_since(mark)), 1)
        self.assertEqual(self.window.name(), playing("Россия", row, "Радио Тон 770"))
        self.assertTrue(self.app.running())


class LocaleTest(e2e.ArvelTestCase):
    """The program's own users run it in Russian: it plays there as in C."""

    def test_plays_in_each_locale(self):
        self.assertIn("ru_RU.utf8", e2e.run(["locale", "-a"]).stdout.split(),
                      "the ru_RU.UTF-8 locale is missing (scripts/test.sh generates it)")
        listener = e2e.Listener().start()
        self.addCleanup(listener.stop)
        for locale in ("C.UTF-8", "ru_RU.UTF-8"):
            with self.subTest(locale=locale):
                app, window = self.start_arvel(extra_env={"LANG": locale, "LC_ALL": None, "LANGUAGE": None})
                app.wait_caption(window, CAPTION + " - [Россия]")
                pressed = listener.now()
                window.key("Return")
                app.wait_caption(window, playing("Россия", 0, "440 Гц MP3"))
                listener.onset(440, since=pressed, timeout=15)
                window.key("F10", "Up", "Return", delay=80)  # "Выход"
                self.assertEqual(app.wait_exit(timeout=15), 0, app.output()[-2000:])


# (station of "Россия", how it is started, tone heard, request that the web
# server must see). Consecutive rows differ in tone, so each shows that the
# new station replaced the old one.
FORMATS = [
    ("440 Гц MP3", "Return", 440, None),
    ("550 Гц AAC", "Return", 550, None),
    ("660 Гц MP3", "double-click", 660, None),
    ("880 Гц Opus", "Return", 880, None),
    ("ASX 440", "Return", 440, "/pl/tone440.mp3.asx"),
    ("PLS 660", "Return", 660, "/pl/tone660.mp3.pls"),
    ("Ambient", "Return", e2e.MMS_TONE, "/c3_3_128"),  # directory row, number 1
    ("M3U 440", "double-click", 440, "/pl/tone440.mp3.m3u"),
    ("XSPF 660", "Return", 660, "/pl/tone660.mp3.xspf"),
    ("Blues", "Return", e2e.MMS_TONE, "/c4_2_128"),  # directory row, number 7
    ("Redirect 660", "Return", 660, "/redirect/tone660.mp3"),
    ("Радио Тон 770", "Return", e2e.WEB_TONE, "/tone.mp3"),
    ("Chillout", "Return", None, None),  # directory row, number 2: no table entry
    ("MMS 990", "Return", e2e.MMS_TONE, "/mms/direct"),
]


class AddressKindsTest(PlaybackCase):
    def test_every_kind_of_address_gives_its_tone(self):
        previous = None
        took = []
        for name, how, tone, request in FORMATS:
            with self.subTest(station=name):
                row = station_row(1, name)
                mark = len(self.weblog.lines())
                if how == "double-click":
                    self.window.key("Home")
                    pressed = self.play(how=lambda: self.window.double_click(LIST_X + 300, row_y(row)))
                else:
                    self.highlight(row)
                    pressed = self.play("Return")
                self.app.wait_caption(self.window, playing("Россия", row, name))
                if tone is None:
                    self.assertSilentAfter(pressed)
                    wait_until(lambda: e2e.player_status_colour(self.window) == e2e.PLAYER_FAILED,
                               timeout=5, message="the player to say there is nothing to play")
                    self.assertEqual(self.stream_requests_since(mark), [])
                else:
                    heard = self.assertHears(tone, pressed, replaced=previous)
                    took.append(f"{name} {heard - pressed:.2f} s")
                    if request:
                        self.wait_request(rf"^GET {re.escape(request)} ", mark)
                self.assertTrue(self.app.running(), "the program is still running")
                previous = tone
        print("\ne2e figure: press to tone: " + ", ".join(took))


# A stream with a burst in hand plays on from a larger buffer of the sound
# server, which asks for sound less often; one that comes at its real rate
# keeps the small one it started with, which a larger one would gap.
OUTPUT_BUFFERS = [
    ("Icecast with its burst", lambda: e2e.icecast_url("tone440.mp3"), 440, (0.4, 0.6)),
    ("paced at its real rate", lambda: e2e.web_url("live.mp3"), e2e.WEB_TONE, (0.05, 0.15)),
]


@unittest.skipUnless(shutil.which("dbus-daemon"), "dbus-daemon is needed")
class OutputBufferTest(e2e.ArvelTestCase):
    def test_the_buffer_grows_only_from_a_burst_and_the_sound_never_breaks(self):
        folder = tempfile.mkdtemp(prefix="arvel-e2e-buffer-")
        self.addCleanup(shutil.rmtree, folder, True)
        bus = self.start_session_bus()
        for kind, url, tone, (least, most) in OUTPUT_BUFFERS:
            with self.subTest(stream=kind):
                playlist = os.path.join(folder, "station.m3u")
                with open(playlist, "w", encoding="utf-8") as f:
                    f.write(f"#EXTM3U\n#EXTINF:-1,Тон\n{url()}\n")
                listener = e2e.Listener().start()
                try:
                    app, _ = self.start_arvel(extra_env=bus, arguments=[playlist])
                    heard = listener.onset(tone, timeout=20)
                    sound = listener.part(heard + 0.1, heard + 3.1)
                    buffers = buffer_latencies(app.pid)
                finally:
                    listener.stop()
                    app.cleanup()
                self.assertEqual(quiet_windows(sound), [], "no gap once the sound started")
                self.assertTrue(sound.has_tone(tone), f"{tone} Hz plays throughout")
                self.assertEqual(len(buffers), 1, "one stream at the sound server")
                self.assertGreaterEqual(buffers[0], least)
                self.assertLessEqual(buffers[0], most)


class SectionsTest(PlaybackCase):
    def test_favourites_and_section_changes(self):
        # A favourite made from the directory row number 1 of "Россия" is substituted too.
        row = station_row(1, "Ambient")
        self.window.right_click(LIST_X + 300, row_y(row))
        self.app.wait_popup_menu()
        e2e.key("Down", "Return", delay=80)  # "Добавить в "Избранное""
        wait_until(lambda: not self.app.popup_menus(), timeout=5, message="the popup to close")
        self.app.open_section(self.window, 0, "Избранное")
        pressed = self.play("Return")
        self.app.wait_caption(self.window, playing("Избранное", 0, "Ambient"))
        self.wait_request(r"^GET /c3_3_128 ", 0)
        self.assertHears(e2e.MMS_TONE, pressed)

        # Another section on view: the sound and the now-playing text stay.
        switched = self.listener.now()
        self.app.open_section(self.window, 4, "Беларусь")
        self.assertEqual(self.window.name(), CAPTION + " - [Беларусь] - Играет: 1 Ambient (Избранное)")
        self.assertTrue(self.listener.part(switched, switched + 2).has_tone(e2e.MMS_TONE, min_share=0.9),
                        "the favourite goes on playing")

        # F6 plays the current row of the section on view.
        pressed = self.play("F6")
        self.app.wait_caption(self.window, playing("Беларусь", 0, "1-й канал"))
        self.assertHears(440, pressed, replaced=e2e.MMS_TONE)

        self.app.open_section(self.window, 3, "Разные стили")  # section 3 has its own table: number 1 is c7_8_128
        mark = len(self.weblog.lines())
        pressed = self.play("F6")
        self.app.wait_caption(self.window, playing("Разные стили", 0, "Classic"))
        self.wait_request(r"^GET /c7_8_128 ", mark)
        self.assertHears(e2e.MMS_TONE, pressed, replaced=440)

        # "Armenia" carries a directory address too, played unchanged from its own section.
        self.app.open_section(self.window, 5, "Армения")
        mark = len(self.weblog.lines())
        pressed = self.play("Return")
        self.app.wait_caption(self.window, playing("Армения", 0, "Armenia"))
        self.assertSilentAfter(pressed, message="Classic (990 Hz) to stop")
        self.assertEqual(self.stream_requests_since(mark), [])
        self.assertTrue(self.app.running())


if __name__ == "__main__":
    unittest.main()
