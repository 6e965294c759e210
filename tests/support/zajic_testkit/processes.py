# SPDX-License-Identifier: GPL-3.0-or-later
"""Processes the tests start: bounded waits, ending a process with what it started, saying
how a process stands, and an environment that leads nowhere near the developer's desktop."""

import os
import signal
import subprocess
import time

COMMAND_TIMEOUT = 30  # seconds for any one helper command; generous for a loaded 2-core machine

# Variables of the developer's own desktop that would lead the program under test to it.
DESKTOP_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY",
                     "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_SESSION_TYPE",
                     "SWAYSOCK")


# A display name no server of the tests answers on: their Xvfb servers serve numbers from a
# million on, the Xwayland of a nested compositor takes the lowest free number, and no machine
# running the tests holds a thousand servers. A test that names a display the program must not
# reach uses it, never ":0", which another test's server may hold.
UNSERVED_DISPLAY = ":999"


def poll(check, timeout, interval=0.05):
    """Calls `check` until it returns something truthy or `timeout` seconds pass; returns the
    last result either way."""
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(interval)


def environment_without_desktop(**extra):
    """This process's environment with no way to the desktop it runs in, plus `extra`."""
    env = {k: v for k, v in os.environ.items() if k not in DESKTOP_VARIABLES}
    env.update(extra)
    return env


def stop(process):
    """Ends a process started here in a session of its own, with whatever it started in its
    process group: politely, then by force; returns the process's exit status."""
    if process is None:
        return None

    def signal_group(number):
        try:
            os.killpg(process.pid, number)
        except (ProcessLookupError, PermissionError):
            pass
    if process.poll() is None:
        signal_group(signal.SIGTERM)
        try:
            process.wait(timeout=3)
        except subprocess.TimeoutExpired:
            signal_group(signal.SIGKILL)
            process.wait(timeout=3)
    signal_group(signal.SIGKILL)  # what it started and left behind
    return process.returncode


def describe_status(process):
    """Running, or ended with which exit code or signal."""
    if process is None:
        return "not started"
    code = process.poll()
    if code is None:
        return f"pid {process.pid}: still running"
    if code < 0:
        return f"pid {process.pid}: killed by signal {-code}"
    return f"pid {process.pid}: ended with exit code {code}"


def start_without_window(program, **extra):
    """`program` started where it can open no window, with `extra` in its environment: its one
    line, after checking that it ended with exit code 1 having said only that."""
    done = subprocess.run([str(program)], env=environment_without_desktop(**extra),
                          capture_output=True, text=True, timeout=COMMAND_TIMEOUT,
                          stdin=subprocess.DEVNULL)
    lines = (done.stdout + done.stderr).splitlines()
    assert (done.returncode, len(lines)) == (1, 1), \
        f"expected exit code 1 and one line; saw {done.returncode}, {lines}"
    return lines[0]
