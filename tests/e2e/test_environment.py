"""The test environment itself: display, window manager, tray host, sound
sink, Icecast and the web server work, before any test of the program
relies on them."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

import arvel_e2e as e2e


class DisplayTest(unittest.TestCase):
    def test_window_manager_and_tray_host_own_their_selections(self):
        for selection in ("WM_S0", "_NET_SYSTEM_TRAY_S0"):
            with self.subTest(selection=selection):
                done = subprocess.run([sys.executable, e2e.ROOT + "/tests/env/envtool.py",
                                       "wait-selection", selection, "5"], env=dict(e2e.env()))
                self.assertEqual(done.returncode, 0, f"nobody owns {selection}")

    def test_screenshot_has_the_screen_size(self):
        shot = e2e.Screenshot()
        self.assertEqual(f"{shot.width}x{shot.height}", e2e.env()["ARVEL_SCREEN_SIZE"])
        self.assertEqual(len(shot.pixel(shot.width - 1, shot.height - 1)), 3)


class SoundTest(unittest.TestCase):
    def test_nothing_playing_is_silence(self):
        recording = e2e.record(1.0)
        self.assertGreater(recording.seconds, 0.8)
        self.assertTrue(recording.is_silent(), f"RMS {recording.rms():.4f}")
        self.assertIsNone(recording.dominant_tone())

    def test_icecast_tones_are_heard_and_told_apart(self):
        for mount, frequency in e2e.ICECAST_TONES.items():
            with self.subTest(mount=mount), e2e.Mpv(e2e.icecast_url(mount)):
                e2e.wait_for_tone(frequency, timeout=10)
                recording = e2e.record(1.0)
                self.assertEqual(recording.dominant_tone(), frequency)
                self.assertAlmostEqual(recording.rough_frequency(), frequency, delta=frequency * 0.03)
                others = [f for f in e2e.ICECAST_TONES.values() if f != frequency]
                for other in others:
                    self.assertFalse(recording.has_tone(other), f"{other} Hz heard in {mount}")
            e2e.wait_for_silence(timeout=5)

    def test_mms_stand_in_plays_through_ffmpegs_mms_over_http(self):
        log = e2e.WebLog()
        with e2e.Mpv(f"mms://127.0.0.1:{e2e.env()['WEB_PORT']}/c3_3_128"):
            e2e.wait_for_tone(e2e.MMS_TONE, timeout=10)
        # a header request, then the play request
        self.assertEqual(len(log.matching(r"^GET /c3_3_128 ")), 2, log.lines())

    def test_icecast_drop_silences_and_restart_restores_the_mount(self):
        url = e2e.icecast_url("tone660.mp3")
        e2e.stop_icecast()
        try:
            with self.assertRaises(urllib.error.URLError):
                e2e.http_get(url, timeout=2)
        finally:
            e2e.start_icecast()
        with e2e.Mpv(url):
            e2e.wait_for_tone(660, timeout=10)

    def test_source_stop_ends_only_that_mount(self):
        e2e.stop_source("tone440.mp3")
        try:
            with self.assertRaises(urllib.error.HTTPError):
                e2e.http_get(e2e.icecast_url("tone440.mp3"), timeout=2)
            with urllib.request.urlopen(e2e.icecast_url("tone660.mp3"), timeout=2) as reply:
                self.assertEqual(reply.status, 200)
        finally:
            e2e.start_source("tone440.mp3")


class WebServerTest(unittest.TestCase):
    def setUp(self):
        e2e.web_control("reset")
        self.log = e2e.WebLog()

    def test_requests_are_logged_with_their_query(self):
        status, body = e2e.http_get(e2e.web_url("info.htm?ABCDEFGHIJ"))
        self.assertEqual(status, 200)
        self.assertIn("Информация ARVEL", body.decode("utf-8"))
        self.assertEqual(self.log.wait_for(r"^GET /info\.htm\?ABCDEFGHIJ HTTP/1\.[01]$", timeout=2),
                         ["GET /info.htm?ABCDEFGHIJ HTTP/1.1"])

    def test_unknown_path_is_404(self):
        with self.assertRaises(urllib.error.HTTPError) as caught:
            e2e.http_get(e2e.web_url("no/such/thing"))
        self.assertEqual(caught.exception.code, 404)

    def test_icy_titles_arrive_as_chosen_bytes(self):
        cases = {
            "/icy/utf8": "Тестовая станция — Песня «ёлка» UTF-8".encode("utf-8"),
            "/icy/cp1251": "Тестовая станция — Песня «ёлка» 1251".encode("cp1251"),
            "/icy/markup": b"<b>bold</b>&amp; <i>italic</i> &lt;tag&gt; 'quote'",
            "/icy/custom?title=%C0%E1%E2": b"\xc0\xe1\xe2",
        }
        for path, title in cases.items():
            with self.subTest(path=path):
                self.assertEqual(e2e.icy_titles(e2e.web_url(path)), [title])
        long_title, = e2e.icy_titles(e2e.web_url("/icy/long"))
        self.assertEqual(len(long_title), 255 * 16 - len("StreamTitle='';"))

    def test_icecast_admin_title_reaches_listeners_as_utf8(self):
        e2e.set_icecast_title("tone660.mp3", "Заголовок <b>&amp;")
        self.assertEqual(e2e.icy_titles(e2e.icecast_url("tone660.mp3")),
                         ["Заголовок <b>&amp;".encode("utf-8")])

    def test_playlists_name_the_icecast_mount(self):
        mount = e2e.icecast_url("tone440.mp3")
        for ext in ("m3u", "pls", "asx", "xspf", "ref"):
            with self.subTest(ext=ext):
                status, body = e2e.http_get(e2e.web_url(f"pl/tone440.mp3.{ext}"))
                self.assertEqual(status, 200)
                self.assertIn(mount, body.decode("utf-8"))

    def test_drop_stream_stops_then_comes_back_on_control(self):
        e2e.web_control("drop/arm?after=1")
        with e2e.Mpv(e2e.web_url("drop.mp3")):
            e2e.wait_for_tone(e2e.WEB_TONE, timeout=10)
            # 1 s of stream after a 2 s burst: mpv runs dry and ends
            e2e.wait_for_silence(timeout=10)
        with self.assertRaises(urllib.error.HTTPError) as caught:
            e2e.http_get(e2e.web_url("drop.mp3"))
        self.assertEqual(caught.exception.code, 503)
        e2e.web_control("drop/up")
        with e2e.Mpv(e2e.web_url("drop.mp3")):
            e2e.wait_for_tone(e2e.WEB_TONE, timeout=10)


def name_owner(bus, name):
    """The unique name owning a bus name, or None."""
    done = subprocess.run(["dbus-send", f"--bus={bus}", "--print-reply", "--dest=org.freedesktop.DBus",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner", f"string:{name}"],
                          capture_output=True, text=True, timeout=10, stdin=subprocess.DEVNULL)
    found = re.search(r'string "(.*)"', done.stdout)
    return found.group(1) if done.returncode == 0 and found else None


class DesktopSessionTest(unittest.TestCase):
    """Started from a user's desktop session (a session bus on which the
    desktop's own PulseAudio owns the sound server's names, that server named
    by PULSE_SERVER, a Russian locale), the environment runs its sound server
    on a bus of its own and leaves the desktop's alone."""

    def start_desktop(self):
        """The desktop's session bus and PulseAudio; the session's variables."""
        folder = tempfile.mkdtemp(prefix="arvel-e2e-desktop-")
        self.addCleanup(shutil.rmtree, folder, True)
        runtime = os.path.join(folder, "runtime")
        os.makedirs(os.path.join(runtime, "pulse"))
        os.chmod(runtime, 0o700)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                f"--address=unix:path={folder}/bus"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(e2e.end_process, bus)
        address = bus.stdout.readline().strip()
        bus.stdout.close()
        self.assertTrue(address, "dbus-daemon gave no address")
        config = os.path.join(folder, "default.pa")
        with open(config, "w", encoding="utf-8") as f:
            f.write("load-module module-null-sink sink_name=desktop\n"
                    f"load-module module-native-protocol-unix auth-anonymous=1 socket={runtime}/pulse/native\n")
        session = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address, XDG_RUNTIME_DIR=runtime, HOME=folder,
                       PULSE_SERVER=f"unix:{runtime}/pulse/native", LANG="ru_RU.UTF-8", LANGUAGE="ru",
                       XDG_CURRENT_DESKTOP="GNOME")
        session.pop("LC_ALL", None)
        session.pop("PULSE_CLIENTCONFIG", None)
        sound = subprocess.Popen(["pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
                                  "--use-pid-file=no"], env=session, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(e2e.end_process, sound)
        e2e.wait_until(lambda: name_owner(address, "org.PulseAudio1"), timeout=10,
                       message="the desktop's PulseAudio on its bus")
        return session

    def start_environment(self, variables):
        state = tempfile.mkdtemp(prefix="arvel-e2e-session-")
        self.addCleanup(shutil.rmtree, state, True)
        self.addCleanup(subprocess.run, [e2e.TESTENV, "stop", state], env=variables,
                        stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        done = subprocess.run([e2e.TESTENV, "start", state, "pulse"], env=variables, capture_output=True,
                              text=True, timeout=120, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        return e2e.read_env_file(os.path.join(state, "env"))

    def test_starts_beside_the_desktops_pulseaudio_under_a_russian_locale(self):
        self.assertIn("ru_RU.utf8", e2e.run(["locale", "-a"]).stdout.split(),
                      "the ru_RU.UTF-8 locale is missing (scripts/test.sh generates it)")
        session = self.start_desktop()
        desktop_sound = name_owner(session["DBUS_SESSION_BUS_ADDRESS"], "org.PulseAudio1")
        ours = self.start_environment(session)
        self.assertNotEqual(ours["PULSE_SERVER"], session["PULSE_SERVER"])
        self.assertTrue(name_owner(ours["ARVEL_ENV_BUS_ADDRESS"], "org.PulseAudio1"), "ours on its own bus")
        self.assertEqual(name_owner(session["DBUS_SESSION_BUS_ADDRESS"], "org.PulseAudio1"), desktop_sound,
                         "the desktop's sound server keeps its name")
        sinks = subprocess.run(["pactl", "list", "short", "sinks"], capture_output=True, text=True,
                               env=dict(session, PULSE_SERVER=ours["PULSE_SERVER"]), timeout=10,
                               stdin=subprocess.DEVNULL)
        self.assertEqual(sinks.returncode, 0, sinks.stderr)
        self.assertIn("testsink", sinks.stdout)
        self.assertNotIn("desktop", sinks.stdout)

if __name__ == "__main__":
    unittest.main()
