"""The built program, run from a fresh copy of its program folder, and the
test catalogue it was built with."""

import grp
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import unittest

from arvelenv import Timeout, env, run, wait_until
from arvelenv.procstat import descendant
from arvel_e2e.windows import click_tray_icon, find_windows

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(os.path.dirname(HERE))
WINDOW_NAME = "Радиоприёмник ARVEL"

_started_programs = []


def program_source_dir():
    """The built program folder (build/e2e/Arvel unless ARVEL_E2E_PROGRAM says otherwise)."""
    return os.environ.get("ARVEL_E2E_PROGRAM") or os.path.join(ROOT, "build", "e2e", "Arvel")


class Arvel:
    """The built program, run from a fresh copy of its program folder.

        app = Arvel().start()
        window = app.wait_window()
        ...
        app.stop()

    files: {name: bytes or str} written into the folder before the start
    (e.g. an "Arvel.ini"); user: run as that user (e.g. "nobody");
    folder: run again from the program folder of an earlier run (e.g.
    Arvel(folder=first.folder) once first has ended), which is used as it is;
    executable: run that file where it is (an installed program, e.g. a
    package's usr/bin/arvel), its folder left in place at clean-up;
    home: the home of an earlier run, to keep its ~/.config.
    arguments: what follows the program on its command line (files, addresses).
    As an ordinary user, another user is reached through `sudo -n`; a test
    that needs one is skipped when sudo asks for a password.
    """

    def __init__(self, files=None, user=None, extra_env=None, program_dir=None, folder=None,
                 executable=None, home=None, arguments=None):
        self.source = program_dir or program_source_dir()
        self.files = files or {}
        self.user = user
        self.extra_env = extra_env or {}
        self.folder = folder
        self.executable = executable
        self.own_folder = folder is None and executable is None
        if executable:
            self.folder = os.path.dirname(os.path.realpath(executable))
        self.home = home
        self.own_home = home is None
        self.arguments = list(arguments or [])
        self.process = None
        self.log_path = None
        self.via_sudo = False
        self._program_pid = None

    def prepare(self):
        executable = os.path.join(self.source, "Arvel")
        if not os.access(executable, os.X_OK):
            raise RuntimeError(f"no built program at {executable}; run tests/e2e/run.sh")
        self.folder = tempfile.mkdtemp(prefix="arvel-e2e-")
        os.chmod(self.folder, 0o755)
        for entry in os.listdir(self.source):
            source = os.path.join(self.source, entry)
            target = os.path.join(self.folder, entry)
            if os.path.isdir(source):
                shutil.copytree(source, target)
            else:
                shutil.copy2(source, target)
        self.write_files()
        return self

    def write_files(self):
        for name, content in self.files.items():
            mode = "wb" if isinstance(content, bytes) else "w"
            with open(os.path.join(self.folder, name), mode,
                      **({} if mode == "wb" else {"encoding": "utf-8"})) as f:
                f.write(content)

    def path(self, name):
        """A file in the program folder (e.g. "Arvel.ini")."""
        return os.path.join(self.folder, name)

    def start(self):
        if self.folder is None:
            self.prepare()
        else:
            self.write_files()
        run_env = dict(env())
        run_env.pop("QTWEBENGINE_DISABLE_SANDBOX", None)
        if os.geteuid() == 0 and self.user in (None, "root"):
            run_env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        run_env.update(self.extra_env)
        for name in [k for k, v in run_env.items() if v is None]:
            del run_env[name]  # extra_env={"NAME": None} takes a variable away
        command = [self.executable or os.path.join(self.folder, "Arvel"), *self.arguments]
        # A home of its own, so that the web engine's profile does not carry over.
        if self.home is None:
            self.home = tempfile.mkdtemp(prefix="arvel-e2e-home-")
        run_env["HOME"] = self.home
        if self.other_user():
            as_root = [] if os.geteuid() == 0 else sudo_or_skip(f"running as {self.user}")
            if os.geteuid() == 0:
                shutil.chown(self.home, self.user)
            else:
                run(as_root + ["chown", self.user, self.home])
            # The sound server's socket sits in our runtime folder: no sound as another user.
            run_env.pop("XDG_RUNTIME_DIR", None)
            self.via_sudo = bool(as_root)
            command = as_root + ["setpriv", f"--reuid={self.user}", f"--regid={group_of(self.user)}",
                                 "--clear-groups", "--"] + command
        self.log_path = os.path.join(tempfile.gettempdir(),
                                     f"arvel-e2e-{os.path.basename(self.folder)}.log")
        log = open(self.log_path, "wb")
        # Its own process group, so teardown also reaches QtWebEngine's helpers.
        self.process = subprocess.Popen(command, cwd=self.folder, env=run_env, stdin=subprocess.DEVNULL,
                                        stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        _started_programs.append(self)
        return self

    @property
    def pid(self):
        if not self.via_sudo:
            return self.process.pid
        # sudo forks: the program is the "Arvel" among its descendants.
        if self._program_pid is None:
            self._program_pid = wait_until(lambda: descendant(self.process.pid, "Arvel"), timeout=10,
                                           message="the program under sudo")
        return self._program_pid

    def _signal_group(self, sig):
        if self.via_sudo:
            subprocess.run(["sudo", "-n", "kill", f"-{int(sig)}", "--", f"-{self.process.pid}"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        else:
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                pass

    def running(self):
        return self.process is not None and self.process.poll() is None

    def output(self):
        """What the program printed so far (stdout and stderr)."""
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except (TypeError, FileNotFoundError):
            return ""

    def windows(self, name_regex="^" + WINDOW_NAME):
        return find_windows(name_regex, pid=self.pid)

    def wait_window(self, name_regex="^" + WINDOW_NAME, timeout=30):
        """Waits until a visible window of this program matches the regex; returns
        the largest such (tray icon windows are small)."""
        def probe():
            if not self.running():
                raise AssertionError(f"the program ended with code {self.process.returncode}:\n"
                                     + self.output()[-3000:])
            found = self.windows(name_regex)
            if not found:
                return None
            return max(found, key=lambda w: w.geometry()[2] * w.geometry()[3])
        return wait_until(probe, timeout, interval=0.2,
                          message=f"a window named {name_regex!r} of PID {self.pid}")

    def named_windows(self, name):
        """Visible windows of this program whose caption is exactly name (xdotool's
        own name match does not see every caption)."""
        return [w for w in find_windows("", pid=self.pid) if w.name() == name]

    def wait_named_window(self, name, timeout=15):
        """Waits for one visible window of this program captioned exactly name; returns it."""
        def probe():
            if not self.running():
                raise AssertionError(f"the program ended with code {self.process.returncode}")
            found = self.named_windows(name)
            return found[0] if len(found) == 1 else None
        return wait_until(probe, timeout, interval=0.2, message=f"a window captioned {name!r}")

    def popup_menus(self):
        """Open popup menus of this program: visible top-level override-redirect
        windows that are not tooltips (the tray icon is docked, not top-level)."""
        found = []
        for w in find_windows("", pid=self.pid):
            if w.info().get("Override Redirect State") != "yes" or not w.parent_is_root():
                continue
            if "_NET_WM_WINDOW_TYPE_TOOLTIP" not in w.types():
                found.append(w)
        return found

    def wait_popup_menu(self, timeout=5):
        """Waits for one open popup menu; returns it."""
        return wait_until(lambda: (lambda m: m[0] if len(m) == 1 else None)(self.popup_menus()),
                          timeout, message="a popup menu to open")

    def open_tray_menu(self, attempts=3):
        """Right-clicks the tray icon until its menu opens; returns the menu. (A
        click just after the icon docks can go unanswered.)"""
        for attempt in range(attempts):
            click_tray_icon(button=3)
            try:
                return self.wait_popup_menu(timeout=2)
            except Timeout:
                if attempt == attempts - 1:
                    raise

    def wait_caption(self, window, predicate_or_text, timeout=10):
        """Waits until the caption equals a text or satisfies a predicate; returns it."""
        check = predicate_or_text if callable(predicate_or_text) else (
            lambda caption: caption == predicate_or_text)
        return wait_until(lambda: (lambda c: c if check(c) else None)(window.name()), timeout,
                          message=f"the caption to become {predicate_or_text!r}")

    def open_section(self, window, index, name):
        """Chooses the index-th item of "Радиостанции" and waits for its name in the caption."""
        window.choose_section(index)
        self.wait_caption(window, lambda caption: caption.startswith(f"{WINDOW_NAME} - [{name}]"))

    def wait_exit(self, timeout=10):
        """Waits until the program ends by itself; returns its exit code."""
        return self.process.wait(timeout=timeout)

    def stop(self):
        """Ends the program (TERM, then KILL after 5 s) with its helper processes;
        the program folder stays until cleanup()."""
        if self.process is None:
            return
        if self.process.poll() is None:
            self._signal_group(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        self._signal_group(signal.SIGKILL)  # stragglers of the group
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass

    def other_user(self):
        return self.user not in (None, "root", pwd.getpwuid(os.geteuid()).pw_name)

    def cleanup(self):
        self.stop()
        if self in _started_programs:
            _started_programs.remove(self)
        for folder, own in ((self.folder, self.own_folder), (self.home, self.own_home)):
            if folder and own:
                if self.other_user() and os.geteuid() != 0:
                    # What the other user wrote there is theirs to remove.
                    subprocess.run(["sudo", "-n", "rm", "-rf", "--", folder], check=False)
                shutil.rmtree(folder, ignore_errors=True)
        if self.log_path and os.path.exists(self.log_path):
            os.unlink(self.log_path)


def sudo_or_skip(why):
    """`sudo -n` as a command prefix for an ordinary user, or a skipped test
    when sudo would ask for a password."""
    done = subprocess.run(["sudo", "-n", "true"], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    if done.returncode != 0:
        raise unittest.SkipTest(f"{why} needs root, and `sudo -n` gives no root here")
    return ["sudo", "-n", "-E"]


def group_of(user):
    return grp.getgrgid(pwd.getpwnam(user).pw_gid).gr_name


def stop_all_programs():
    """Ends every program still running (at exit, or on the overall timeout)."""
    for app in list(_started_programs):
        try:
            app.stop()
        except Exception:
            pass


def catalogue(path=None):
    """The catalogue the program was built with (or the one at path):
    {section: [row, ...]} in list order, each row a dict with number, fields
    (0 to 4), name (field 1)."""
    path = path or os.environ.get("ARVEL_E2E_CATALOGUE")
    if not path:
        raise RuntimeError("ARVEL_E2E_CATALOGUE is not set; run through tests/e2e/run.sh")
    sections = {}
    with open(path, encoding="utf-8") as f:
        next(f)
        for line in f:
            cols = line.rstrip("\n").split("\t")
            row = {"number": int(cols[1]), "fields": cols[2:7], "name": cols[3]}
            sections.setdefault(int(cols[0]), []).append(row)
    return sections


def station_row(section, name):
    """The 0-based position of the first station with that name in a section."""
    for position, row in enumerate(catalogue()[section]):
        if row["name"] == name:
            return position
    raise KeyError(f"no station {name!r} in section {section}")
