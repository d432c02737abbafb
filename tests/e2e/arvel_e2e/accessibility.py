"""The program as a screen reader gets it: its accessible tree and the news
it sends, read over the environment's accessibility bus (AT-SPI), the way
Orca reads it."""

import collections
import os
import sys
import time

from arvelenv import env

News = collections.namedtuple("News", "type role name detail")

_atspi = None


def a11y_env():
    """What the program's environment needs to be on the accessibility bus:
    the session bus that holds the bus launcher (Qt looks for it there)."""
    return {"DBUS_SESSION_BUS_ADDRESS": env()["ARVEL_A11Y_SESSION_BUS"]}


def _load():
    """pyatspi, connected to the environment's accessibility bus."""
    global _atspi
    if _atspi is None:
        os.environ["AT_SPI_BUS_ADDRESS"] = env()["ARVEL_A11Y_BUS"]
        try:
            import pyatspi
        except ImportError:
            # A Python of its own on the PATH: the system's bindings.
            sys.path.append("/usr/lib/python3/dist-packages")
            import pyatspi
        pyatspi.Registry.getDesktop(0)  # connects now, while the variable names the bus
        # The programs the tests start must not be handed the bus this way.
        del os.environ["AT_SPI_BUS_ADDRESS"]
        _atspi = pyatspi
    return _atspi


class Reader:
    """Listens as a screen reader does: focus, selection, name and
    description news, kept in self.news until cleared."""

    EVENTS = ("focus:", "object:state-changed:focused", "object:state-changed:selected",
              "object:property-change:accessible-name",
              "object:property-change:accessible-description")

    def __init__(self):
        self.at = _load()
        from gi.repository import GLib
        self._context = GLib.MainContext.default()
        self.news = []
        self.at.Registry.registerEventListener(self._heard, *self.EVENTS)

    def close(self):
        self.at.Registry.deregisterEventListener(self._heard, *self.EVENTS)

    def _heard(self, event):
        try:
            role, name = event.source.getRoleName(), event.source.name
        except Exception:  # the object went while the news travelled
            role, name = None, None
        self.news.append(News(str(event.type), role, name, event.detail1))

    def pump(self, seconds=0.0):
        """Lets the news that arrived be heard, for at least that long."""
        end = time.monotonic() + seconds
        while True:
            while self._context.pending():
                self._context.iteration(False)
            if time.monotonic() >= end:
                return
            time.sleep(0.02)

    def wait_for(self, predicate, timeout=10, message="the news"):
        end = time.monotonic() + timeout
        while True:
            self.pump()
            value = predicate()
            if value:
                return value
            if time.monotonic() > end:
                raise AssertionError(f"timed out waiting for {message}; heard {self.news[-12:]}")
            time.sleep(0.05)

    def focus_names(self):
        """The names of the objects that got the focus, in order."""
        return [n.name for n in self.news if n.type == "focus:"]

    def application(self, pid, timeout=20):
        """The program with that process id, once it is on the bus."""
        def find():
            desktop = self.at.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == pid:
                        return app
                except Exception:
                    continue
            return None
        return self.wait_for(find, timeout, message=f"the program {pid} on the accessibility bus")

    def states(self, acc):
        return {self.at.stateToString(s) for s in acc.getState().getStates()}


def walk_accessible(acc, depth=0):
    """(depth, object) of the object and everything under it, in order."""
    yield depth, acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk_accessible(child, depth + 1)


def find_accessible(root, role, name=None):
    """The first object under root with that role (and name)."""
    for _, acc in walk_accessible(root):
        if acc.getRoleName() == role and (name is None or acc.name == name):
            return acc
    return None


def tree_text(root):
    """The tree as a reader lists it: one "[role] name" line per object."""
    return "\n".join("  " * depth + f"[{acc.getRoleName()}] {acc.name}"
                     for depth, acc in walk_accessible(root))


def text_of(acc):
    """All the text of an object with a text interface."""
    text = acc.queryText()
    return text.getText(0, text.characterCount)
