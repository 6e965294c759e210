# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program in bad surroundings: started without a display, losing its display while it
runs, with a session bus that never answers, and without any font. It must end in one line on
stderr with a failure code, or come up and keep running."""

import os
import signal
import socket
import subprocess
import tempfile

import pytest

from zajic_testkit.facts import PROGRAM
from zajic_testkit.processes import (COMMAND_TIMEOUT, UNSERVED_DISPLAY,
                                     environment_without_desktop)
from zajic_testkit.screen import expect_hare

SESSION_NAMES = ["x11"]


@pytest.mark.parametrize("what, extra", (
    ("nothing set", {}),
    ("xcb asked for, no DISPLAY", {"QT_QPA_PLATFORM": "xcb"}),
    ("DISPLAY naming no server", {"DISPLAY": UNSERVED_DISPLAY})))
def test_without_a_reachable_display_one_line_and_exit_code_1(what, extra):
    with tempfile.TemporaryDirectory(prefix="zajic-runtime-") as runtime:
        os.chmod(runtime, 0o700)
        env = environment_without_desktop(XDG_RUNTIME_DIR=runtime, **extra)
        done = subprocess.run([PROGRAM], env=env, capture_output=True, text=True,
                              timeout=COMMAND_TIMEOUT, stdin=subprocess.DEVNULL)
    errors = done.stderr.splitlines()
    assert done.returncode == 1, f"{what}: exit code; stderr: {errors}"
    assert done.stdout == "", "nothing belongs on stdout"
    assert len(errors) == 1, f"{what}: expected one line, saw {errors}"
    assert "no display" in errors[0]


def assert_one_line(session, saying):
    out, err = session.program_output()
    assert out == "", "nothing belongs on stdout"
    assert len(err.splitlines()) == 1, f"expected one line, saw {err!r}"
    assert saying in err


@pytest.mark.parametrize("what, number", (("terminated", signal.SIGTERM),
                                          ("killed", signal.SIGKILL)))
def test_losing_the_display_ends_in_one_line(session, what, number):
    session.start_program()
    session.end_server(number)
    code = session.wait_for_exit(COMMAND_TIMEOUT)
    assert code is not None, \
        f"the program kept running {COMMAND_TIMEOUT} s after its display server was {what}"
    assert code > 0, "ended by a signal (an abort or a crash) or with 0"
    assert_one_line(session, "lost its display")


class SilentBus:
    """A unix socket that takes D-Bus clients and never answers them, as a bus that hangs."""

    def __init__(self, path):
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(str(path))
        self.listener.listen(16)  # connections complete in the queue; nobody ever reads them
        self.address = f"unix:path={path}"

    def close(self):
        self.listener.close()


def test_a_session_bus_that_never_answers_does_not_hold_up_the_start(session):
    bus = SilentBus(session.runtime / "silent-bus")
    try:
        session.start_program({"DBUS_SESSION_BUS_ADDRESS": bus.address})
        assert_one_line(session, "does not answer")
    finally:
        bus.close()


def test_without_fonts_it_still_comes_up_and_paints_the_hare(session, windows):
    config = session.runtime / "fonts.conf"
    cache = session.runtime / "font-cache"
    config.write_text(f'<?xml version="1.0"?>\n<fontconfig>\n<cachedir>{cache}</cachedir>\n'
                      f'</fontconfig>\n')
    window = session.start_program({"FONTCONFIG_FILE": str(config)})
    # The pictures need no font: once the left ear is on the screen, the window has painted.
    expect_hare(session, window, windows, windows.hare, "left-ear",
                region=windows.hare.layers["leve_ucho"].rect, timeout=COMMAND_TIMEOUT)
    assert session.program.poll() is None, "the program ended after painting"
