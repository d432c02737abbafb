"""What lies in the program folder in place of its own files, as a portable
copy unpacked from an archive may carry: nothing there is followed, blocks
the start or is written through. A link is replaced by the program's own
file, whatever it points at stays as it was; a pipe is neither read nor
written; what a killed write left is removed at start."""

import os
import stat
import tempfile
import unittest

from arvel_e2e import Arvel, ArvelTestCase

CAPTION = "Радиоприёмник ARVEL"
# Where the player box's volume slider lies in the window.
SLIDER_LEFT = (70, 19 + 4 + 4 + 31 + 6)
RUSSIA = CAPTION + " - [Россия]"
SHORTCUT = CAPTION + ".lnk"
FOREIGN = b"; another program's file\n[player]\nvolume=3\n"
# A file with a favourite and section 4: read, it would open "Беларусь".
SETTINGS_ELSEWHERE = (b"[arvel]\r\n 0 \r\n 4 \r\n 1 \r\n 4 \r\n 10 \r\n"
                      + b" 0 \r\n" * 11)


class SettingsFilesTest(ArvelTestCase):
    def start_prepared(self, prepare):
        app = Arvel().prepare()
        elsewhere = tempfile.mkdtemp(prefix="arvel-e2e-elsewhere-")
        prepare(app.folder, elsewhere)
        app.start()
        self.apps.append(app)
        window = app.wait_window()
        app.wait_caption(window, RUSSIA)
        return app, window, elsewhere

    def exit(self, app, window):
        window.key("F10", "Up", "Return", delay=80)  # "Выход"
        self.assertEqual(app.wait_exit(timeout=15), 0)

    def test_hostile_entries_in_the_program_folder(self):
        def link_to_file(name, content):
            def prepare(folder, elsewhere):
                target = os.path.join(elsewhere, "target")
                with open(target, "wb") as f:
                    f.write(content)
                os.symlink(target, os.path.join(folder, name))
            return prepare

        def dangling(name):
            def prepare(folder, elsewhere):
                os.symlink(os.path.join(elsewhere, "target"), os.path.join(folder, name))
            return prepare

        def pipe(name):
            return lambda folder, elsewhere: os.mkfifo(os.path.join(folder, name))

        cases = [
            # name, what lies there, preparation, what the target holds
            # afterwards (None: never made)
            ("Arvel.ini", "link", link_to_file("Arvel.ini", SETTINGS_ELSEWHERE),
             SETTINGS_ELSEWHERE),
            ("Arvel.ini", "dangling link", dangling("Arvel.ini"), None),
            ("Arvel-player.ini", "link", link_to_file("Arvel-player.ini", FOREIGN), FOREIGN),
            ("Arvel-player.ini", "pipe", pipe("Arvel-player.ini"), None),
            (SHORTCUT, "dangling link", dangling(SHORTCUT), None),
            (SHORTCUT, "link", link_to_file(SHORTCUT, b"another shortcut"), b"another shortcut"),
        ]
        for name, kind, prepare, target_after in cases:
            with self.subTest(name=name, kind=kind):
                app, window, elsewhere = self.start_prepared(prepare)
                window.key("Down", "Return")  # a change to write
                app.wait_caption(window, lambda caption: "Играет" in caption)
                window.click(*SLIDER_LEFT)  # and a volume
                self.exit(app, window)
                target = os.path.join(elsewhere, "target")
                if target_after is None:
                    self.assertFalse(os.path.exists(target), "the link's target is not made")
                else:
                    with open(target, "rb") as f:
                        self.assertEqual(f.read(), target_after, "the link's target is untouched")
                mode = os.lstat(app.path(name)).st_mode
                if stat.S_ISFIFO(mode):
                    self.assertEqual(name, "Arvel-player.ini", "only the pipe stays a pipe")
                else:
                    self.assertTrue(stat.S_ISREG(mode), f"{name} is a file of its own")
                    if name == "Arvel-player.ini":
                        with open(app.path(name), "rb") as f:
                            self.assertRegex(f.read(), rb"^\[player\]\nvolume=\d+\n$")
                with open(app.path("Arvel.ini"), "rb") as f:
                    self.assertTrue(f.read().startswith(b"[arvel]\r\n-1 \r\n 1 \r\n"))

    def test_leftovers_of_a_killed_write_are_removed(self):
        leftovers = ["Arvel.ini.aB3xYz", "Arvel-player.ini.Q9w8E7"]
        kept = ["Arvel.ini.bak", "notes.txt"]

        def prepare(folder, elsewhere):
            for name in leftovers + kept:
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(b"[arvel]\r\n")

        app, window, _ = self.start_prepared(prepare)
        for name in leftovers:
            self.assertFalse(os.path.exists(app.path(name)), name)
        for name in kept:
            self.assertTrue(os.path.exists(app.path(name)), name)
        self.exit(app, window)


if __name__ == "__main__":
    unittest.main()
