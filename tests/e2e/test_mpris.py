"""The desktop's media controls: the MPRIS2 object on a private session bus,
driven by playerctl as a panel widget or KDE Connect would; the media keys
with the window focused; the volume kept across runs."""

import os
import shutil
import tempfile

import arvel_e2e as e2e
from arvel_e2e import HIGHLIGHT_X, LIST_X, RED, ArvelTestCase, key, row_y, run, wait_until

CAPTION = "Радиоприёмник ARVEL"
RUSSIA = CAPTION + " - [Россия]"
FAVOURITES = CAPTION + " - [Избранное]"
SERVICE = "org.mpris.MediaPlayer2.arvel"
PATH = "/org/mpris/MediaPlayer2"
# The web server's ICY titles.
TITLE_1251 = "Тестовая станция — Песня «ёлка» 1251"
TITLE_UTF8 = "Тестовая станция — Песня «ёлка» UTF-8"
# Where the player box's volume slider lies in the window.
SLIDER_LEFT = (70, 19 + 4 + 4 + 31 + 6)
VOLUME_FILE = "Arvel-player.ini"


class MprisCase(ArvelTestCase):
    """One private session bus for the test, for the program and the clients."""

    def setUp(self):
        super().setUp()
        self.bus_env = self.start_session_bus()
        self.address = self.bus_env["DBUS_SESSION_BUS_ADDRESS"]

    def client_env(self):
        return dict(e2e.env(), **self.bus_env)

    def playerctl(self, *args, check=True):
        result = run(["playerctl", "-p", "arvel", *args], check=check, env=self.client_env())
        return result.stdout.strip()

    def call(self, interface_method):
        run(["dbus-send", "--session", "--print-reply", f"--dest={SERVICE}", PATH,
             interface_method], env=self.client_env())

    def start(self, **kwargs):
        app, window = self.start_arvel(extra_env=self.bus_env, **kwargs)
        app.wait_caption(window, RUSSIA)
        wait_until(lambda: self.playerctl("status", check=False) == "Stopped", timeout=10,
                   message="the player on the bus")
        return app, window

    def wait_status(self, status):
        wait_until(lambda: self.playerctl("status", check=False) == status, timeout=10,
                   message=f"the status {status}")

    def wait_volume(self, volume):
        wait_until(lambda: abs(float(self.playerctl("volume")) - volume) < 0.005, timeout=10,
                   message=f"the volume {volume}")

    def meta(self, field):
        return self.playerctl("metadata", "--format", "{{" + field + "}}", check=False)

    def highlighted(self, window, rows=3):
        """The view rows that show the highlight, of the first few."""
        shot = e2e.Screenshot()
        return [r for r in range(rows) if window.pixel(HIGHLIGHT_X, row_y(r), shot) == RED]


class MprisTest(MprisCase):
    def test_object_status_and_titles_in_both_encodings(self):
        app, window = self.start()
        introspection = run(["busctl", f"--address={self.address}", "introspect", SERVICE, PATH],
                            env=self.client_env()).stdout
        for member in ("org.mpris.MediaPlayer2", "org.mpris.MediaPlayer2.Player", ".PlayPause",
                       ".Raise", ".Quit", ".Volume", ".Metadata", ".PlaybackStatus"):
            self.assertIn(member, introspection)
        self.assertEqual(self.meta("mpris:trackid").strip("'"),
                         "/org/mpris/MediaPlayer2/TrackList/NoTrack")

        cases = [("ICY 1251", TITLE_1251), ("ICY UTF-8", TITLE_UTF8)]
        for name, title in cases:
            with self.subTest(station=name):
                row = e2e.station_row(1, name)
                window.key("Home", *(["Down"] * row), "Return")
                self.wait_status("Playing")
                wait_until(lambda: self.meta("title") == title, timeout=15,
                           message=f"the title {title!r}")
                self.assertEqual(self.meta("artist"), name)
                self.assertEqual(self.meta("album"), "Россия")
                self.assertEqual(self.meta("xesam:url"), e2e.catalogue()[1][row]["fields"][0])
        print("\ne2e figure: busctl introspect " + SERVICE + " " + PATH + "\n" + introspection)
        print("e2e figure: playerctl metadata\n" + self.playerctl("metadata"))

        # A station without a title of its own is named by the station.
        window.key("Home", "Return")
        wait_until(lambda: self.meta("title") == "440 Гц MP3", timeout=15,
                   message="the station's name as the title")
        self.playerctl("stop")
        self.wait_status("Stopped")
        self.assertEqual(self.meta("artist"), "440 Гц MP3", "the station stays chosen")

    def test_play_pause_next_previous(self):
        app, window = self.start()
        self.assertEqual(self.highlighted(window), [0])
        # Nothing played yet: Play plays the highlighted row, as Enter.
        self.playerctl("play")
        self.wait_status("Playing")
        e2e.wait_for_tone(440, timeout=15)
        self.assertEqual(self.meta("artist"), "440 Гц MP3")

        self.playerctl("play-pause")
        self.wait_status("Stopped")
        e2e.wait_for_silence(timeout=10)
        self.playerctl("play-pause")
        self.wait_status("Playing")
        e2e.wait_for_tone(440, timeout=15)

        steps = [("next", [1], 550, "550 Гц AAC"), ("next", [2], 660, "660 Гц MP3"),
                 ("previous", [1], 550, "550 Гц AAC")]
        for command, rows, tone, name in steps:
            with self.subTest(command=command, to=name):
                self.playerctl(command)
                wait_until(lambda: self.highlighted(window) == rows, timeout=5,
                           message=f"the highlight on row {rows}")
                wait_until(lambda: self.meta("artist") == name, timeout=10,
                           message=f"{name} chosen")
                e2e.wait_for_tone(tone, timeout=15)
        self.assertTrue(window.name().endswith(" - Играет: 2 550 Гц AAC (Россия)"), window.name())

    def test_volume_both_ways_and_kept_for_the_next_run(self):
        app, window = self.start()
        self.assertAlmostEqual(float(self.playerctl("volume")), 1.0)
        window.key("Return")
        e2e.wait_for_tone(440, timeout=15)
        loud = e2e.record(1.0).tone_amplitude(440)

        self.playerctl("volume", "0.3")
        self.wait_volume(0.3)
        # The slider moved: its value is what the volume file keeps.
        wait_until(lambda: "volume=30" in read(app.path(VOLUME_FILE)), timeout=5,
                   message="the volume written")
        quiet = e2e.record(1.0).tone_amplitude(440)
        self.assertLess(quiet, loud * 0.5, "heard quieter at the sink")

        # The slider moved by hand reaches the bus.
        window.click(*SLIDER_LEFT)
        wait_until(lambda: float(self.playerctl("volume")) < 0.3, timeout=5,
                   message="the slider's change on the bus")
        volume = float(self.playerctl("volume"))
        wait_until(lambda: f"volume={round(volume * 100)}" in read(app.path(VOLUME_FILE)),
                   timeout=5, message="the new volume written")

        # Quit from the bus: no question, the settings and the volume written.
        self.call("org.mpris.MediaPlayer2.Quit")
        self.assertEqual(app.wait_exit(timeout=15), 0)
        self.assertTrue(os.path.exists(app.path("Arvel.ini")))

        again, window = self.start(folder=app.folder, home=app.home)
        self.assertAlmostEqual(float(self.playerctl("volume")), volume)

    def test_raise_from_the_tray_and_quit_without_asking(self):
        app, window = self.start()
        e2e.find_tray_icon()
        for attempt in range(2):
            with self.subTest(attempt=attempt):
                app.open_tray_menu()
                key("Down", "Return", delay=80)  # "Скрыть / Показать"
                wait_until(lambda: not window.is_viewable(), timeout=5,
                           message="the window to hide")
                self.call("org.mpris.MediaPlayer2.Raise")
                wait_until(window.is_viewable, timeout=5, message="the window back")
                wait_until(window.is_active, timeout=5, message="the window focused")

        # Hidden, the exit asks first; asked from the bus, it does not.
        app.open_tray_menu()
        key("Down", "Return", delay=80)
        wait_until(lambda: not window.is_viewable(), timeout=5, message="the window to hide")
        self.assertFalse(os.path.exists(app.path("Arvel.ini")))
        self.call("org.mpris.MediaPlayer2.Quit")
        self.assertEqual(app.wait_exit(timeout=15), 0, "ended without a question")
        self.assertTrue(os.path.exists(app.path("Arvel.ini")))


class RemoteCommandsWhileOpenTest(MprisCase):
    """A command from the bus while the user is in the middle of something:
    Quit still writes what the run chose, and Next or Previous never make an
    open popup act on another row."""

    def choose_in_popup(self, app):
        key("Down", "Return", delay=80)  # its first item
        wait_until(lambda: not app.popup_menus(), timeout=5, message="the popup to close")

    def test_quit_while_the_exit_question_is_open_writes_the_settings(self):
        app, window = self.start()
        window.right_click(LIST_X + 300, row_y(3))
        app.wait_popup_menu()
        self.choose_in_popup(app)  # "Добавить в «Избранное»"
        window.key("Return")  # the favourite's row plays: its position is kept
        self.wait_status("Playing")
        for keys in (("Down", "Return"), ("Up", "Return")):  # "Скрыть / Показать", "Выход"
            app.open_tray_menu()
            key(*keys, delay=80)
        question = app.wait_named_window(CAPTION)
        self.assertEqual(question.transient_for().id, window.id, "the exit question is open")

        self.call("org.mpris.MediaPlayer2.Quit")
        self.assertEqual(app.wait_exit(timeout=15), 0)
        favourites, section, positions = read_settings(app.path("Arvel.ini"))
        self.assertEqual(favourites, [(1, e2e.catalogue()[1][3]["number"])])
        self.assertEqual((section, positions[1]), (1, 3))

    def test_next_and_previous_leave_an_open_popup_on_its_row(self):
        app, window = self.start()
        window.key("Return")
        self.wait_status("Playing")
        playing = self.meta("artist")
        # The station's popup adds the row it was opened on.
        for command, row in (("next", 1), ("previous", 2)):
            with self.subTest(popup="add", command=command):
                window.right_click(LIST_X + 300, row_y(row))
                app.wait_popup_menu()
                self.playerctl(command)  # answered: the program has handled it
                self.assertEqual(self.meta("artist"), playing, "nothing else was chosen")
                self.choose_in_popup(app)
                self.assertEqual(self.highlighted(window), [row])
        window.choose_section(0)
        app.wait_caption(window, FAVOURITES + " - Играет: 1 " + playing + " (Россия)")
        # The favourite's popup removes the row it was opened on.
        with self.subTest(popup="remove", command="next"):
            window.right_click(LIST_X + 300, row_y(0))
            app.wait_popup_menu()
            self.playerctl("next")
            self.choose_in_popup(app)  # "Удалить из раздела"
        window.key("F10", "Up", "Return", delay=80)  # "Выход"
        self.assertEqual(app.wait_exit(timeout=15), 0)
        favourites, _, _ = read_settings(app.path("Arvel.ini"))
        self.assertEqual(favourites, [(1, e2e.catalogue()[1][2]["number"])])

    def test_a_dialog_keeps_the_list_as_it_is(self):
        app, window = self.start()
        window.key("Return")
        self.wait_status("Playing")
        window.key("F10", "Right", "Right", "Down", "Return", delay=80)  # "О программе"
        about = app.wait_named_window("О программе")
        for command in ("next", "previous", "stop", "play"):
            with self.subTest(command=command):
                self.playerctl(command)
        self.call("org.mpris.MediaPlayer2.Raise")  # as a second launch
        self.assertTrue(about.is_viewable(), "the dialog stays")
        self.assertEqual(self.meta("artist"), "440 Гц MP3", "the same station")
        self.wait_status("Playing")  # stopped and played again
        about.key("Return")
        wait_until(lambda: not app.named_windows("О программе"), timeout=5,
                   message="the dialog to close")
        # Nothing open: Next moves on.
        self.playerctl("next")
        wait_until(lambda: self.meta("artist") == "550 Гц AAC", timeout=10,
                   message="the next station")

    def test_volume_takes_numbers_only(self):
        app, window = self.start()
        cases = [("double:0.4", 0.4), ("string:0.2", None), ("double:nan", None),
                 ("boolean:true", None), ("double:1.5", 1.0), ("double:-1", 0.0)]
        for value, volume in cases:
            with self.subTest(value=value):
                before = float(self.playerctl("volume"))
                result = run(["dbus-send", "--session", "--print-reply", f"--dest={SERVICE}",
                              PATH, "org.freedesktop.DBus.Properties.Set",
                              "string:org.mpris.MediaPlayer2.Player", "string:Volume",
                              "variant:" + value], check=False, env=self.client_env())
                if volume is None:
                    self.assertNotEqual(result.returncode, 0, "refused")
                    self.assertIn("InvalidArgs", result.stderr)
                    self.assertAlmostEqual(float(self.playerctl("volume")), before)
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.wait_volume(volume)
        wait_until(lambda: "volume=0" in read(app.path(VOLUME_FILE)), timeout=5,
                   message="the last volume written")


class RestartedBusTest(MprisCase):
    """The session bus ends and a new one starts at the same address, as when
    the session restarts its bus: panel widgets and media keys find the
    player again, without a restart of the program."""

    def setUp(self):
        ArvelTestCase.setUp(self)
        folder = tempfile.mkdtemp(prefix="arvel-e2e-bus-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.socket = os.path.join(folder, "bus")
        self.bus, self.bus_env = self.start_session_bus_process(self.socket)
        self.address = self.bus_env["DBUS_SESSION_BUS_ADDRESS"]

    def test_the_player_comes_back_on_the_new_bus(self):
        app, _ = self.start()
        for how, volume in (("ended", 0.4), ("killed", 0.7)):
            with self.subTest(bus=how):
                if how == "ended":
                    self.bus.terminate()
                else:
                    self.bus.kill()
                self.bus.wait(timeout=5)
                self.bus, _ = self.start_session_bus_process(self.socket)
                self.wait_status("Stopped")
                self.playerctl("volume", str(volume))
                self.wait_volume(volume)
                self.assertEqual(self.meta("mpris:trackid").strip("'"),
                                 "/org/mpris/MediaPlayer2/TrackList/NoTrack")
        self.assertTrue(app.running())


class MediaKeysTest(MprisCase):
    def test_media_keys_with_the_window_focused(self):
        app, window = self.start()
        window.key("Return")
        e2e.wait_for_tone(440, timeout=15)
        steps = [
            ("XF86AudioStop", "Stopped", None, [0]),
            ("XF86AudioPlay", "Playing", 440, [0]),
            ("XF86AudioPause", "Stopped", None, [0]),
            ("XF86AudioNext", "Playing", 550, [1]),
            ("XF86AudioPrev", "Playing", 440, [0]),
            ("XF86AudioPlay", "Stopped", None, [0]),  # the one play/pause key
        ]
        for name, status, tone, rows in steps:
            with self.subTest(key=name):
                window.key(name)
                self.wait_status(status)
                if tone:
                    e2e.wait_for_tone(tone, timeout=15)
                else:
                    e2e.wait_for_silence(timeout=10)
                self.assertEqual(self.highlighted(window), rows)

        volumes = [("XF86AudioLowerVolume", 0.95), ("XF86AudioLowerVolume", 0.9),
                   ("XF86AudioMute", 0.0), ("XF86AudioMute", 0.9), ("XF86AudioRaiseVolume", 0.95)]
        for name, volume in volumes:
            with self.subTest(key=name, volume=volume):
                window.key(name)
                self.wait_volume(volume)


def read_settings(path):
    """Arvel.ini's favourites as (section, number), the open section and each
    section's chosen row."""
    with open(path, encoding="ascii", newline="") as f:
        numbers = [int(line) for line in f.read().split("\r\n")[1:] if line.strip()]
    count = numbers[0] + 1
    pairs = numbers[1:1 + 2 * count]
    favourites = list(zip(pairs[0::2], pairs[1::2]))
    section, positions = numbers[1 + 2 * count], numbers[3 + 2 * count:]
    return favourites, section, positions


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""
