"""The Debian package as a user meets it: made by scripts/package.sh from the
shipped configuration (without the web engine), unpacked into a scratch root,
`arvel` run from its bin by an ordinary user who cannot write the program
folder; a favourite added survives a restart, kept in the user's own settings
folder. And `cmake --install` of a tree built as scripts/run.sh builds it,
after a run: only the program's own files.

ARVEL_E2E_PACKAGE_BUILD names the package's build tree (scripts/test.sh
passes its own); without it, scripts/package.sh's default tree is used."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from arvel_e2e import (HIGHLIGHT_X, LIST_X, RED, ROOT, Arvel, ArvelTestCase, catalogue, key,
                       program_source_dir, row_y, run, wait_until)

CAPTION = "Радиоприёмник ARVEL"
RUSSIA = CAPTION + " - [Россия]"
FAVOURITES = CAPTION + " - [Избранное]"
APP_ID = "io.github.arvel.Arvel"
# The program folder's files besides the program: the pages, as the source has them.
PAGES = sorted(os.listdir(os.path.join(ROOT, "resources", "pages")))


def cache_value(build, name):
    """A setting of a configured build tree."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep and key.split(":")[0] == name:
                return value
    raise KeyError(f"{name} is not set in {build}")


def make_package():
    """The package as scripts/package.sh makes it; its path and build tree."""
    build = os.environ.get("ARVEL_E2E_PACKAGE_BUILD") or os.path.join(ROOT, "build", "package")
    # A first build of the default tree takes a while.
    done = subprocess.run([os.path.join(ROOT, "scripts", "package.sh"), build], check=True,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=3600)
    return done.stdout.strip().splitlines()[-1], build


class PackageTest(ArvelTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.deb, cls.build = make_package()
        cls.root = tempfile.mkdtemp(prefix="arvel-e2e-package-")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        os.chmod(cls.root, 0o755)
        # As installed: the program folder belongs to the system, not to the user.
        program = os.path.join(cls.root, "usr", "lib", "arvel")
        for folder, _, names in os.walk(program):
            for path in [folder] + [os.path.join(folder, n) for n in names]:
                os.chmod(path, os.stat(path).st_mode & ~0o222)

    @classmethod
    def tearDownClass(cls):
        for folder, _, _ in os.walk(cls.root):
            os.chmod(folder, 0o755)
        shutil.rmtree(cls.root, ignore_errors=True)
        super().tearDownClass()

    def user(self):
        # Root stands in for the system; the user is nobody then.
        return "nobody" if os.geteuid() == 0 else None

    def test_package_names_its_dependencies_and_files(self):
        self.assertRegex(os.path.basename(self.deb), r"^arvel_\d+\.\d+\.\d+_amd64\.deb$")
        self.assertEqual(cache_value(self.build, "ARVEL_WEB_ENGINE"), "OFF", "the shipped configuration")
        depends = run(["dpkg-deb", "-f", self.deb, "Depends"]).stdout
        # Computed from the binaries; the media library, loaded rather than
        # linked, from the version built against.
        for library in ("libmpv2", "libqt6widgets6", "libc6"):
            self.assertRegex(depends, rf"\b{library} \(>= ", library)
        self.assertNotIn("webengine", depends)
        usr = os.path.join(self.root, "usr")
        self.assertEqual(os.readlink(os.path.join(usr, "bin", "arvel")), "../lib/arvel/Arvel")
        self.assertEqual(sorted(os.listdir(os.path.join(usr, "lib", "arvel"))), sorted(["Arvel"] + PAGES))
        with open(os.path.join(usr, "share", "applications", APP_ID + ".desktop"), encoding="utf-8") as f:
            entry = f.read()
        self.assertIn("\nName[ru]=Радиоприёмник ARVEL\n", entry)
        self.assertIn(f"\nIcon={APP_ID}\n", entry)
        for size in (16, 22, 24, 32, 48, 64, 128, 256):
            icon = os.path.join(usr, "share", "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png")
            self.assertEqual(run(["identify", "-format", "%wx%h", icon]).stdout, f"{size}x{size}")
        self.assertTrue(os.path.isfile(os.path.join(usr, "share", "metainfo", APP_ID + ".metainfo.xml")))
        # The manual in English and in Russian, each read by man without a warning.
        for folder, says in (("man1", "Print the version and exit."),
                             (os.path.join("ru", "man1"), "Показать версию и выйти.")):
            with self.subTest(manual=folder):
                page = run(["zcat", os.path.join(usr, "share", "man", folder, "arvel.1.gz")]).stdout
                shown = subprocess.run(["groff", "-k", "-Tutf8", "-man", "-ww", "-P", "-cbou"],
                                       input=page, capture_output=True, text=True, check=True)
                self.assertEqual(shown.stderr, "")
                self.assertIn(says, shown.stdout)
                self.assertIn("--version", shown.stdout)

    def test_installed_program_keeps_a_favourite_in_the_users_folder(self):
        program = os.path.join(self.root, "usr", "bin", "arvel")
        folder = os.path.join(self.root, "usr", "lib", "arvel")
        installed = sorted(os.listdir(folder))
        first = Arvel(executable=program, user=self.user())
        self.apps.append(first)
        window = first.start().wait_window()
        first.wait_caption(window, RUSSIA)
        # The window's class is the one the desktop entry names.
        wm_class = run(["xprop", "-id", window.id, "WM_CLASS"]).stdout
        with open(os.path.join(self.root, "usr", "share", "applications", APP_ID + ".desktop"),
                  encoding="utf-8") as f:
            startup_class = re.search(r"^StartupWMClass=(.*)$", f.read(), re.M).group(1)
        self.assertRegex(wm_class, rf', "{startup_class}"$')

        window.right_click(LIST_X + 300, row_y(2))
        first.wait_popup_menu()
        key("Down", "Return", delay=80)  # "Добавить в "Избранное""
        wait_until(lambda: not first.popup_menus(), timeout=5, message="the popup to close")
        window.key("F10", "Up", "Return", delay=80)  # "Выход"
        self.assertEqual(first.wait_exit(timeout=15), 0)

        # Nothing beside the program; the file in the user's folder.
        self.assertEqual(sorted(os.listdir(folder)), installed)
        settings = os.path.join(first.home, ".config", "arvel", "Arvel.ini")
        with open(settings, "rb") as f:
            content = f.read()
        number = catalogue(cache_value(self.build, "ARVEL_CATALOGUE"))[1][2]["number"]
        self.assertTrue(content.startswith(f"[arvel]\r\n 0 \r\n 1 \r\n {number} \r\n".encode()), content)

        second = Arvel(executable=program, user=self.user(), home=first.home)
        self.apps.append(second)
        window = second.start().wait_window()
        second.wait_caption(window, RUSSIA)
        window.choose_section(0)
        second.wait_caption(window, FAVOURITES)
        wait_until(lambda: window.pixel(HIGHLIGHT_X, row_y(0)) == RED, timeout=5,
                   message="the favourite in the list")


class InstallTest(unittest.TestCase):
    def test_install_takes_only_the_programs_files_whatever_a_run_left(self):
        # The e2e program's tree, built as scripts/run.sh builds one.
        build = os.path.dirname(program_source_dir())
        leftovers = ["Arvel.ini", "Arvel-player.ini", "Arvel.ini.Ab12Cd", "Радиоприёмник ARVEL.lnk"]
        for name in leftovers:
            with open(os.path.join(program_source_dir(), name), "w", encoding="utf-8") as f:
                f.write("[arvel]\n")
        prefix = tempfile.mkdtemp(prefix="arvel-e2e-install-")
        try:
            done = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True,
                                  text=True, timeout=120, stdin=subprocess.DEVNULL)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            engine = ["arvel_webengine.so"] if cache_value(build, "ARVEL_WEB_ENGINE") == "ON" else []
            self.assertEqual(sorted(os.listdir(os.path.join(prefix, "lib", "arvel"))),
                             sorted(["Arvel"] + engine + PAGES))
            self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "doc", "arvel", "changelog.gz")))
        finally:
            shutil.rmtree(prefix, ignore_errors=True)
            for name in leftovers:
                os.remove(os.path.join(program_source_dir(), name))


class SandboxTest(ArvelTestCase):
    NOTICE = "running as root, so the web engine runs without its sandbox"

    def test_only_root_goes_without_the_sandbox_and_says_so(self):
        # Nothing set from outside: the program decides by itself.
        users = [None] + (["nobody"] if os.geteuid() == 0 else [])
        for user in users:
            as_root = os.geteuid() == 0 and user is None
            with self.subTest(user=user or "this user", root=as_root):
                app, window = self.start_arvel(user=user, extra_env={"QTWEBENGINE_DISABLE_SANDBOX": None})
                app.wait_caption(window, RUSSIA)
                window.key("F10", "Up", "Return", delay=80)  # "Выход"
                self.assertEqual(app.wait_exit(timeout=15), 0, app.output()[-2000:])
                self.assertEqual(app.output().count(self.NOTICE), 1 if as_root else 0, app.output()[-2000:])
