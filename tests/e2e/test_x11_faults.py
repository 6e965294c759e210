# SPDX-License-Identifier: GPL-3.0-or-later
"""The program under X11 when something outside it goes wrong: a dialog destroyed by another
client, a window manager that lets the hare window be raised over the
open chooser or that places windows by hand, monitors of different scale, a session without a
runtime folder or in a non-UTF-8 locale, and start-ups that fail in rarer ways."""

import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from zajic_testkit.facts import PROGRAM
from zajic_testkit.hare_user import HareUser
from zajic_testkit.pictures import Rect
from zajic_testkit.processes import (COMMAND_TIMEOUT, UNSERVED_DISPLAY, poll,
                                     start_without_window)
from zajic_testkit.x11 import Monitor

SESSION_NAMES = ["x11"]
SETTLE_TIMEOUT = 10  # seconds for the program to answer what another client did


# -- dialogs another client destroys, minimises or unmaps --------------------------------------

@pytest.mark.parametrize("part", ("leve_ucho", "hlava"))
def test_a_destroyed_dialog_ends_as_if_closed_and_the_hare_takes_input_again(user, part):
    dialog = user.open_part(part)
    user.session.destroy_window(dialog)
    user.session.wait_for_windows([user.windows.hare_title], f"the {dialog.title!r} destroyed")
    # The hare takes presses again, and the dialog can be shown again and closed.
    for showing in ("again", "a third time"):
        user.open_part(part)
        user.close_with_return(f"the {dialog.title!r} shown {showing}")
    assert user.session.program.poll() is None, "the program ended"
    assert user.session.program_output() == ("", ""), "the program's output"


def wait_until_over(session, dialog, hare, what):
    """Waits until `dialog` is viewable and stacked over the hare window."""
    def over():
        return dialog.title in session.mapped_titles() and session.stacked_over(dialog, hare)
    if not poll(over, SETTLE_TIMEOUT):
        session.fail(f"{what}: {dialog.title!r} is not shown over the hare window within "
                     f"{SETTLE_TIMEOUT} s; viewable: {session.mapped_titles()}, stacking "
                     f"{[hex(w) for w in session.stacking()]}")


def test_under_twm_the_chooser_comes_back_over_the_hare_window_raised_above_it(
        open_session, windows):
    with open_session("x11", "twm", window_manager="twm") as session:
        user = HareUser(session, windows)
        user.start()
        user.press_part("leve_ucho")
        chooser = session.wait_for_windows([windows.hare_title, windows.chooser_title],
                                           "a press on the left ear")[1]
        session.raise_window(user.hare_window)
        if not poll(lambda: session.stacked_over(user.hare_window, chooser), SETTLE_TIMEOUT):
            session.fail("twm did not raise the hare window over the chooser")
        session.click(user.hare_window, *user.hare.white_point(avoid=[user.covered_by(chooser)]))
        wait_until_over(session, chooser, user.hare_window, "the hare pressed under twm")


# -- placement and title ---------------------------------------------------------------------

def test_a_window_placed_at_the_origin_carries_its_position_and_twm_maps_it(
        open_session, windows):
    # The hare window is larger than the screen: its frame starts at the screen's corner, where
    # the window already is before it is placed.
    with open_session("x11", "twm", window_manager="twm", screen=(640, 480)) as session:
        hare = session.start_program(title=windows.hare_title)
        assert session.size_hints(hare).user_position, session.size_hints(hare)


def test_the_legacy_title_reads_right_in_a_non_utf8_locale(open_session, windows):
    with open_session("x11", "C locale", window_manager=False) as session:
        hare = session.start_program({"LC_ALL": "C", "LANG": "C"}, title=windows.hare_title)
        kind, data = session.property_bytes(hare, "WM_NAME")
        encodings = {"STRING": "latin-1", "UTF8_STRING": "utf-8"}
        assert kind in encodings, f"WM_NAME of type {kind}"
        assert data.decode(encodings[kind]) == windows.hare_title


# -- monitors of two scales -------------------------------------------------------------------

# The left monitor at scale 1, the right one at 2, large enough for the hare window there.
TWO_SCALES = (Monitor("M0", Rect(0, 0, 1280, 1200), primary=True),
              Monitor("M1", Rect(1280, 0, 1920, 1200)))


def wait_for_device_size(session, title, size, what):
    """Waits until the window `title` has `size` in device pixels, as its size and as its
    minimum and maximum size; returns it."""
    seen = []

    def sized():
        seen[:] = [w for w in session.windows() if w.title == title]
        return bool(seen) and (seen[0].geometry.width, seen[0].geometry.height) == size \
            and seen[0].min_size == size and seen[0].max_size == size
    if not poll(sized, SETTLE_TIMEOUT):
        session.fail(f"{what}: expected {title!r} at {size} with minimum = maximum; saw {seen}")
    return seen[0]


def test_windows_moved_between_scales_take_their_size_and_keep_it_fixed(open_session, windows):
    with open_session("x11", "two scales", screen=(3200, 1200),
                      monitors=TWO_SCALES) as session:
        user = HareUser(session, windows)
        hare = user.start({"QT_SCREEN_SCALE_FACTORS": "M0=1;M1=2"})
        single = (hare.geometry.width, hare.geometry.height)
        double = (single[0] * 2, single[1] * 2)
        session.move_window(hare, 1320, 40)
        hare = wait_for_device_size(session, windows.hare_title, double, "moved to scale 2")
        # The picture fills the whole window: the panel's grey reaches its far corner.
        corner = session.grab(Rect(hare.geometry.x + double[0] - 4,
                                   hare.geometry.y + double[1] - 4, 2, 2), "far-corner")
        panel = session.grab(Rect(hare.geometry.x + double[0] // 2 + 40, hare.geometry.y + 40,
                                  2, 2), "panel")
        assert corner.pixel(0, 0) == panel.pixel(0, 0), "the panel ends before the far corner"
        ear = user.hare.point_only_on("leve_ucho")
        session.click(hare, ear[0] * 2, ear[1] * 2)
        chooser = session.wait_for_windows([windows.hare_title, windows.chooser_title],
                                           "the left ear pressed at scale 2")[1]
        chooser_single = (chooser.geometry.width // 2, chooser.geometry.height // 2)
        session.move_window(chooser, 100, 100)
        wait_for_device_size(session, windows.chooser_title, chooser_single,
                             "the chooser moved to scale 1")
        user.close_with_return("the chooser")
        session.move_window(hare, 60, 40)
        wait_for_device_size(session, windows.hare_title, single, "moved back to scale 1")


# -- the runtime folder -------------------------------------------------------------------------

@pytest.mark.parametrize("runtime_folder", ("unset", "missing"))
def test_no_runtime_folder_is_made_and_no_warning_printed(open_session, windows, runtime_folder):
    with open_session("x11", runtime_folder, window_manager=False) as session, \
            tempfile.TemporaryDirectory(prefix="zajic-tmp-") as temporary:
        missing = Path(temporary) / "runtime"
        session.start_program({
            "TMPDIR": temporary,
            "XDG_RUNTIME_DIR": None if runtime_folder == "unset" else str(missing)},
            title=windows.hare_title)
        assert os.listdir(temporary) == [], "made in the temporary folder"
        assert session.program_output() == ("", ""), "the program's output"


# -- start-up lines -----------------------------------------------------------------------------


@pytest.fixture
def runtime_folder():
    with tempfile.TemporaryDirectory(prefix="zajic-runtime-") as folder:
        os.chmod(folder, 0o700)
        yield folder


def qt_plugin_folder():
    done = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"], capture_output=True,
                          text=True, timeout=COMMAND_TIMEOUT)
    return Path(done.stdout.strip())


def test_a_wayland_session_without_the_wayland_plugin_names_the_missing_plugin(runtime_folder):
    # A copy of the program whose Qt finds only the X11 plugin, as where qt6-wayland is not
    # installed: a qt.conf beside a program tells Qt where its plugins are.
    with tempfile.TemporaryDirectory(prefix="zajic-no-wayland-") as folder:
        root, installed = Path(folder), qt_plugin_folder()
        plugins = root / "plugins"
        (plugins / "platforms").mkdir(parents=True)
        for kind in installed.iterdir():
            if kind.name != "platforms":
                (plugins / kind.name).symlink_to(kind)
        (plugins / "platforms" / "libqxcb.so").symlink_to(installed / "platforms" / "libqxcb.so")
        shutil.copy(PROGRAM, root / "zajic")
        (root / "qt.conf").write_text(f"[Paths]\nPlugins = {plugins}\n")
        line = start_without_window(root / "zajic", WAYLAND_DISPLAY="wayland-0",
                                    XDG_SESSION_TYPE="wayland", XDG_RUNTIME_DIR=runtime_folder)
    assert '"wayland"' in line and "qt6-wayland" in line, line
    assert "xvfb-run" not in line, "advice for a session without any display"


@pytest.mark.parametrize("asked", ("wayland", "Wayland"))
def test_wayland_asked_for_without_a_display_name_says_which_name_is_missing(asked,
                                                                             runtime_folder):
    line = start_without_window(PROGRAM, QT_QPA_PLATFORM=asked, DISPLAY=UNSERVED_DISPLAY,
                                XDG_RUNTIME_DIR=runtime_folder)
    assert "WAYLAND_DISPLAY is not set" in line, line
    assert "at ." not in line, "an empty display name"


def test_wayland_without_a_runtime_folder_says_so_and_makes_none():
    with tempfile.TemporaryDirectory(prefix="zajic-tmp-") as temporary:
        line = start_without_window(PROGRAM, QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY="wayland-0",
                                    TMPDIR=temporary)
        assert os.listdir(temporary) == [], "made in the temporary folder"
    assert "XDG_RUNTIME_DIR is not set" in line, line


def test_a_failing_plugin_is_named_with_its_reason():
    line = start_without_window(PROGRAM, QT_QPA_PLATFORM="eglfs")
    reason = line.partition('"eglfs" failed: ')[2]
    assert reason.strip(" ."), f"no reason given: {line!r}"


# Kills spread over the program's first 120 ms: before it connects, while Qt sets up its
# connection, while the windows are made. The delay is the fault being made, not a wait.
KILL_DELAYS_MS = random.Random(19).sample(range(120), 12)


@pytest.mark.parametrize("delay_ms", KILL_DELAYS_MS)
def test_an_x_server_killed_as_the_program_starts_is_not_blamed_on_the_plugin(open_session,
                                                                             delay_ms):
    with open_session("x11", f"killed after {delay_ms} ms", session_bus=False,
                      window_manager=False) as session:
        session.launch_program()
        time.sleep(delay_ms / 1000)
        session.end_server(signal.SIGKILL)
        code = session.wait_for_exit(COMMAND_TIMEOUT)
        errors = session.program_output()[1].splitlines()
        assert (code, len(errors)) == (1, 1), \
            f"killed after {delay_ms} ms: expected code 1 and one line; saw {code}, {errors}"
        assert "plugin" not in errors[0]
