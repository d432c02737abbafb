"""Helpers for the end-to-end tests: start the built program in a fresh
program folder, find its window, drive it with xdotool, look at the screen,
listen to the null sink, and read what reached the local servers.

    import arvel_e2e as e2e

gives all of it in one name: the environment's tools (tests/env/arvelenv:
servers, sound, processes) and this package's own (screen, windows, program,
testcase, runner).
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "env"))

from arvelenv import *  # noqa: E402,F401,F403
from arvelenv.servers import *  # noqa: E402,F401,F403
from arvelenv.sound import *  # noqa: E402,F401,F403
from arvel_e2e.screen import *  # noqa: E402,F401,F403
from arvel_e2e.windows import *  # noqa: E402,F401,F403
from arvel_e2e.program import *  # noqa: E402,F401,F403
from arvel_e2e.testcase import *  # noqa: E402,F401,F403
from arvel_e2e.accessibility import *  # noqa: E402,F401,F403
from arvel_e2e.runner import *  # noqa: E402,F401,F403
