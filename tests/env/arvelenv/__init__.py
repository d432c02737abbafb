"""The test environment (tests/env/testenv.sh) from Python, shared by the
end-to-end tests and the benchmarks: its variables, its servers, the sound at
its null sink and what processes use.

The environment comes from the caller's ARVEL_ENV_STATE (tests/e2e/run.sh and
bench/run.sh export testenv.sh's env file). Without it, the first use starts a
private environment and stops it at exit.
"""

import atexit
import os
import subprocess
import tempfile
import time

TESTENV = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "testenv.sh")

_private_state = None


class Timeout(AssertionError):
    pass


def wait_until(predicate, timeout=10.0, interval=0.1, message="condition"):
    """Calls predicate until it returns something true and returns that;
    raises Timeout (an AssertionError) after timeout seconds."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # a probe may fail while things come up
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise Timeout(f"timed out after {timeout:g} s waiting for {message}{detail}")
        time.sleep(interval)


def env():
    """The environment's variables (DISPLAY, WEB_PORT, ICECAST_PORT, ...)."""
    global _private_state
    if not os.environ.get("ARVEL_ENV_STATE"):
        _private_state = tempfile.mkdtemp(prefix="arvel-e2e-env-")
        subprocess.run([TESTENV, "start", _private_state, "all"], check=True,
                       stdin=subprocess.DEVNULL)
        atexit.register(subprocess.run, [TESTENV, "stop", _private_state])
        use_env_file(os.path.join(_private_state, "env"))
    return os.environ


def use_env_file(path):
    """The environment's variables in place of the caller's desktop session."""
    values = read_env_file(path)
    for name in filter(None, values.get("ARVEL_ENV_CLEARED", "").split(",")):
        os.environ.pop(name, None)
    os.environ.update(values)


def read_env_file(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                values[key] = value
    return values


def state_dir():
    return env()["ARVEL_ENV_STATE"]


def run(args, timeout=30, check=True, **kwargs):
    """Runs a tool in the environment (or in env=...) and returns its output.
    Tools speak C, whatever the caller's locale, so that their output parses."""
    kwargs["env"] = {**(kwargs.get("env") or env()), "LC_ALL": "C.UTF-8"}
    kwargs.setdefault("text", True)
    return subprocess.run(args, timeout=timeout, check=check, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def testenv(command, *args):
    """Runs a testenv.sh subcommand on this environment (source-stop MOUNT, icecast-start...)."""
    run([TESTENV, command, state_dir(), *args], timeout=60)


def end_process(process, timeout=5):
    """Ends a child process still running: TERM, then KILL after timeout seconds."""
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
