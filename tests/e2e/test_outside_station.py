"""Stations from outside the catalogue, as the desktop hands them over: a
playlist file on the command line, an address over MPRIS OpenUri, a second
launch that names one. Each is heard at the sink; the caption and the tray
tip say what plays, the list stays where it was, F6 plays it again, and a
file with nothing to play is said so in the player's display."""

import os
import shutil
import tempfile
import unittest

import arvel_e2e as e2e
from arvel_e2e import HIGHLIGHT_X, RED, ListeningCase, icecast_url, row_y, wait_until

CAPTION = "Радиоприёмник ARVEL"
RUSSIA = CAPTION + " - [Россия]"
SERVICE = "org.mpris.MediaPlayer2.arvel"
PATH = "/org/mpris/MediaPlayer2"


def write_playlist(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


class OutsideCase:
    """A private session bus and a folder for the test's files."""

    def make_room(self):
        self.files = tempfile.mkdtemp(prefix="arvel-e2e-outside-")
        os.chmod(self.files, 0o755)
        self.addCleanup(shutil.rmtree, self.files, True)
        self.bus = self.start_session_bus()

    def open_uri(self, uri):
        e2e.run(["dbus-send", "--session", "--print-reply", f"--dest={SERVICE}", PATH,
                 "org.mpris.MediaPlayer2.Player.OpenUri", f"string:{uri}"],
                env=dict(e2e.env(), **self.bus))

    def assertStaysOnTheFirstRow(self, window):
        self.assertEqual(window.pixel(HIGHLIGHT_X, row_y(0)), RED, "the list did not move")


@unittest.skipUnless(shutil.which("dbus-daemon"), "dbus-daemon is needed")
class OutsideStationTest(OutsideCase, ListeningCase):
    def setUp(self):
        e2e.ArvelTestCase.setUp(self)
        self.make_room()
        self.app, self.window = self.start_arvel(extra_env=self.bus)
        self.app.wait_caption(self.window, RUSSIA)
        self.listener = e2e.Listener().start()
        self.addCleanup(self.listener.stop)

    def test_address_over_mpris_then_f6_then_a_file_with_nothing(self):
        self.open_uri(icecast_url("tone660.mp3"))
        self.listener.onset(660, timeout=20)
        self.app.wait_caption(self.window, RUSSIA + " - Играет: 127.0.0.1")
        self.assertStaysOnTheFirstRow(self.window)

        # F6 plays the same address again, not the list's station.
        since = self.listener.now()
        self.window.key("F6")
        self.listener.onset(660, since=since + 0.5, timeout=20)
        self.assertEqual(self.window.name(), RUSSIA + " - Играет: 127.0.0.1")

        # A file that names only what lies on the disk plays nothing: the
        # player's display says so in its failure colour, the caption stays.
        local = write_playlist(self.files, "local.m3u", "#EXTM3U\n/etc/hostname\nfile:///etc/passwd\n")
        self.open_uri("file://" + local)
        wait_until(lambda: e2e.player_status_colour(self.window) == e2e.PLAYER_FAILED, timeout=10,
                   message="the refusal in the player's display")
        self.assertSilentAfter(self.listener.now())
        self.assertEqual(self.window.name(), RUSSIA + " - Играет: 127.0.0.1")

    def test_second_launch_hands_over_its_playlist(self):
        elsewhere = tempfile.mkdtemp(prefix="arvel-e2e-runtime-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        # (how the second launch reaches the first, its surroundings, the tone of its file)
        cases = [
            ("socket, on the bus", self.bus, 880),
            # A terminal without the desktop's bus.
            ("socket, without a session bus", {"DBUS_SESSION_BUS_ADDRESS": None}, 550),
            # Another runtime folder, so only the bus finds the first.
            ("the bus alone", dict(self.bus, XDG_RUNTIME_DIR=elsewhere), 660),
        ]
        mounts = {880: "tone880.ogg", 550: "tone550.aac", 660: "tone660.mp3"}
        for how, env, tone in cases:
            with self.subTest(how=how):
                name = f"radio{tone}"
                pls = write_playlist(self.files, name + ".pls", "[playlist]\nNumberOfEntries=2\n"
                                     f"File1={icecast_url('missing.mp3')}\n"
                                     f"File2={icecast_url(mounts[tone])}\n")
                since = self.listener.now()
                second = e2e.Arvel(extra_env=env, arguments=[pls])
                self.apps.append(second)
                second.start()
                self.assertEqual(second.wait_exit(timeout=15), 0)
                # The first mirror is missing: the second one plays.
                self.listener.onset(tone, since=since, timeout=30)
                self.app.wait_caption(self.window, RUSSIA + " - Играет: " + name)
                self.assertStaysOnTheFirstRow(self.window)


@unittest.skipUnless(shutil.which("dbus-daemon"), "dbus-daemon is needed")
class CommandLineStationTest(OutsideCase, e2e.ArvelTestCase):
    """Started with a playlist file, as a file manager starts it."""

    def test_the_file_plays_at_start_and_is_not_kept(self):
        self.make_room()
        listener = e2e.Listener().start()
        self.addCleanup(listener.stop)
        m3u = write_playlist(self.files, "Моё радио.m3u",
                             f"#EXTM3U\n#EXTINF:-1,Тон\n{icecast_url('tone440.mp3')}\n")
        app, window = self.start_arvel(extra_env=self.bus, arguments=[m3u])
        listener.onset(440, timeout=20)
        app.wait_caption(window, RUSSIA + " - Играет: Моё радио")
        self.assertStaysOnTheFirstRow(window)
        window.key("F10", "Up", "Return", delay=80)  # "Выход"
        self.assertEqual(app.wait_exit(timeout=15), 0)


if __name__ == "__main__":
    unittest.main()
