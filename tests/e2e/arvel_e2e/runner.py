"""Running the tests: the report, the slowest tests and the closing counts."""

import atexit
import os
import signal
import sys
import time
import unittest

from arvel_e2e.program import HERE, stop_all_programs


class _TimedResult(unittest.TextTestResult):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.durations = []

    def startTest(self, test):
        self._started = time.monotonic()
        super().startTest(test)

    def stopTest(self, test):
        self.durations.append((test.id().split(".", 1)[-1], time.monotonic() - self._started))
        super().stopTest(test)


def run_tests(args):
    """Runs the named test files or test names (default: every test_*.py here),
    prints the unittest report and a closing "N passed, N failed"; returns the exit code."""
    # A TERM (the overall timeout) must still end the programs the tests started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    atexit.register(stop_all_programs)
    sys.path.insert(0, HERE)
    loader = unittest.TestLoader()
    suite = unittest.TestSuite()
    if not args:
        suite.addTests(loader.discover(HERE, pattern="test_*.py", top_level_dir=HERE))
    for arg in args:
        name = os.path.basename(arg)
        if name.endswith(".py"):
            suite.addTests(loader.loadTestsFromName(name[:-3]))
        else:
            suite.addTests(loader.loadTestsFromName(arg))
    started = time.monotonic()
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout,
                                     resultclass=_TimedResult).run(suite)
    slowest = sorted(result.durations, key=lambda d: -d[1])[:5]
    if slowest:
        print("e2e: slowest: " + ", ".join(f"{name} {seconds:.1f} s" for name, seconds in slowest))
    # A test counts once however many of its subtests failed.
    failed = len({getattr(test, "test_case", test).id()
                  for test, _ in result.failures + result.errors}) + len(result.unexpectedSuccesses)
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    print(f"e2e: tests ran in {time.monotonic() - started:.0f} s")
    artifacts = os.environ.get("ARVEL_E2E_ARTIFACTS")
    if artifacts and os.path.isdir(artifacts):
        print(f"e2e: screenshots and program output of the failures: {artifacts}")
    if skipped:
        print(f"{skipped} skipped")
    print(f"{passed} passed, {failed} failed", flush=True)
    return 1 if failed or result.testsRun == 0 else 0
