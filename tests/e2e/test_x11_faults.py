"""The program under X11 when something outside it goes wrong: a dialog destroyed or minimised
by another client, a window manager that lets the hare be raised over the open chooser or that
places windows by hand, monitors of different scale, a session without a runtime folder or in a
non-UTF-8 locale, and start-ups that fail in rarer ways."""

import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from zajic_testkit import (  # noqa: E402
    CHOOSER_TITLE, COMMAND_TIMEOUT, HARE_TITLE, MESSAGE_TITLE, PROGRAM, environment_without_desktop,
    Monitor, poll, Rect)
from test_screens import SessionTestCase  # noqa: E402

SETTLE_TIMEOUT = 10  # seconds for the program to answer what another client did


def hints(session, window_id):
    """WM_NORMAL_HINTS of a window as xprop prints them."""
    return session._x("xprop", "-id", hex(window_id), "WM_NORMAL_HINTS")


class DialogDestroyedFromOutsideTest(SessionTestCase):

    def test_a_destroyed_dialog_ends_as_if_closed_and_the_hare_takes_input_again(self):
        for part, title in (("leve_ucho", CHOOSER_TITLE), ("hlava", MESSAGE_TITLE)):
            with self.subTest(title), self.session_named(title) as session:
                hare = session.start_program()
                press_at = self.on_screen(hare, self.hare.point_only_on(part))
                session.click(*press_at)
                dialog = session.wait_for_windows([HARE_TITLE, title], f"a press on {part}")[1]
                session._xdotool("windowclose", hex(dialog.id))
                session.wait_for_windows([HARE_TITLE], f"the {title!r} window destroyed")
                # The hare takes presses again, and the dialog can be shown again and closed.
                for showing in ("again", "a third time"):
                    session.click(*press_at)
                    session.wait_for_windows([HARE_TITLE, title], f"{part} pressed {showing}")
                    session.key("Return")
                    session.wait_for_windows([HARE_TITLE], f"the {title!r} window closed")
                self.assertIsNone(session.program.poll(), "the program ended")
                self.assertEqual(session.program_output(), ("", ""), "the program's output")


class ModalComesBackTest(SessionTestCase):

    def wait_on_top(self, session, dialog_id, hare_id, what):
        """Waits until the dialog is viewable and stacked over the hare window."""
        def on_top():
            order = session.stacking()
            dialog, hare = session.frame_of(dialog_id), session.frame_of(hare_id)
            return dialog in order and hare in order and order.index(dialog) > order.index(hare) \
                and CHOOSER_TITLE in session.mapped_titles()
        if not poll(on_top, SETTLE_TIMEOUT):
            session.fail(f"{what}: the chooser is not shown over the hare window within "
                         f"{SETTLE_TIMEOUT} s; viewable: {session.mapped_titles()}")

    def test_a_minimised_or_unmapped_chooser_comes_back_when_the_hare_is_activated(self):
        # openbox minimises the hare window with the chooser, and a task bar brings the hare
        # window back; another client can unmap the chooser while the hare window stays.
        for how, hide in (("minimised", "windowminimize"), ("unmapped", "windowunmap")):
            with self.subTest(how), self.session_named(how) as session:
                hare = session.start_program()
                session.click(*self.on_screen(hare, self.hare.point_only_on("leve_ucho")))
                chooser = session.wait_for_windows([HARE_TITLE, CHOOSER_TITLE], "the ear")[1]
                session._xdotool(hide, hex(chooser.id))
                # An unmapped chooser may be back at once: the window manager hands the focus
                # to the hare window, which brings it back.
                if how == "minimised" and not poll(
                        lambda: CHOOSER_TITLE not in session.mapped_titles(), SETTLE_TIMEOUT):
                    session.fail(f"the chooser was not {how}")
                session._xdotool("windowactivate", hex(hare.id))
                session.click(*self.on_screen(hare, self.hare.white_point()))
                self.wait_on_top(session, chooser.id, hare.id, f"the hare pressed, chooser {how}")
                session.key("Return")
                session.wait_for_windows([HARE_TITLE], "the chooser closed")
                session.click(*self.on_screen(hare, self.hare.point_only_on("hlava")))
                session.wait_for_windows([HARE_TITLE, MESSAGE_TITLE], "the head pressed")

    def test_under_twm_the_chooser_comes_back_over_the_hare_raised_above_it(self):
        with self.session_named("twm", window_manager="twm") as session:
            session.launch_program()
            session.wait_for_viewable(HARE_TITLE)
            hare_id = session.window_ids_titled(HARE_TITLE)[0]
            client = session.mapped_window(HARE_TITLE)
            ear = self.hare.point_only_on("leve_ucho")
            session.click(client.x + ear[0], client.y + ear[1])
            session.wait_for_viewable(CHOOSER_TITLE)
            chooser_id = session.window_ids_titled(CHOOSER_TITLE)[0]
            chooser = session.mapped_window(CHOOSER_TITLE)
            session._xdotool("windowraise", hex(hare_id))
            if not poll(lambda: session.stacking().index(session.frame_of(hare_id)) >
                        session.stacking().index(session.frame_of(chooser_id)), SETTLE_TIMEOUT):
                session.fail("twm did not raise the hare window over the chooser")
            white = self.hare.white_point(avoid=[chooser.moved(-client.x, -client.y)])
            session.click(client.x + white[0], client.y + white[1])
            self.wait_on_top(session, chooser_id, hare_id, "the hare pressed under twm")


class PlacementAndTitleTest(SessionTestCase):

    def test_a_window_placed_at_the_origin_carries_its_position_and_twm_maps_it(self):
        # The hare window is larger than the screen: its frame starts at the screen's corner.
        with self.session_named("twm", window_manager="twm", screen=(640, 480)) as session:
            session.launch_program()
            if not poll(lambda: HARE_TITLE in session.mapped_titles(), SETTLE_TIMEOUT):
                session.fail(f"twm did not map the hare window within {SETTLE_TIMEOUT} s "
                             f"(placing it by hand?)")
            hare_id = session.window_ids_titled(HARE_TITLE)[0]
            self.assertRegex(hints(session, hare_id), r"user specified location: \d+, \d+")

    def test_the_legacy_title_reads_right_in_a_non_utf8_locale(self):
        with self.session_named("C locale", window_manager=False) as session:
            session.launch_program({"LC_ALL": "C", "LANG": "C"})
            session.wait_for_viewable(HARE_TITLE)
            hare_id = session.window_ids_titled(HARE_TITLE)[0]
            raw = session._x("xprop", "-id", hex(hare_id), "-f", "WM_NAME", "8x", "WM_NAME")
            match = re.search(r"WM_NAME\((\w+)\) = (.*)", raw)
            self.assertIsNotNone(match, f"no WM_NAME: {raw!r}")
            data = bytes(int(b, 16) for b in re.findall(r"0x([0-9a-f]+)", match.group(2)))
            encoding = {"STRING": "latin-1", "UTF8_STRING": "utf-8"}.get(match.group(1))
            self.assertIsNotNone(encoding, f"WM_NAME of type {match.group(1)}")
            self.assertEqual(data.decode(encoding), HARE_TITLE)


class ScreensOfTwoScalesTest(SessionTestCase):
    # The left monitor at scale 1, the right one at 2, large enough for the hare window there.
    MONITORS = (Monitor("M0", Rect(0, 0, 1280, 1200), primary=True),
                Monitor("M1", Rect(1280, 0, 1920, 1200)))

    def wait_for_device_size(self, session, title, size, what):
        """Waits until the window has `size` in device pixels, as its size and as its minimum
        and maximum size."""
        seen = []

        def sized():
            window = next((w for w in session.windows() if w.title == title), None)
            seen[:] = [window]
            return window is not None and (window.client.width, window.client.height) == size \
                and window.min_size == size and window.max_size == size
        if not poll(sized, SETTLE_TIMEOUT):
            session.fail(f"{what}: expected {title!r} at {size} with minimum = maximum; saw "
                         f"{seen}")
        return seen[0]

    def test_windows_moved_between_scales_take_their_size_and_keep_it_fixed(self):
        with self.session_named("two scales", screen=(3200, 1200),
                                monitors=self.MONITORS) as session:
            hare = session.start_program({"QT_SCREEN_SCALE_FACTORS": "M0=1;M1=2"})
            logical = (hare.client.width, hare.client.height)
            double = (logical[0] * 2, logical[1] * 2)
            session.move_window(hare, 1320, 40)
            hare = self.wait_for_device_size(session, HARE_TITLE, double, "moved to scale 2")
            # The picture fills the whole window: the panel's grey reaches its far corner.
            corner = session.grab(Rect(hare.client.x + double[0] - 4,
                                       hare.client.y + double[1] - 4, 2, 2), "far-corner")
            inside = session.grab(Rect(hare.client.x + double[0] // 2 + 40,
                                       hare.client.y + 40, 2, 2), "panel-top-left")
            self.assertEqual(corner.pixel(0, 0), inside.pixel(0, 0),
                             "the panel does not reach the window's far corner")
            ear = self.hare.point_only_on("leve_ucho")
            session.click(hare.client.x + ear[0] * 2, hare.client.y + ear[1] * 2)
            chooser = session.wait_for_windows([HARE_TITLE, CHOOSER_TITLE], "the left ear")[1]
            chooser_logical = (chooser.client.width // 2, chooser.client.height // 2)
            session.move_window(chooser, 100, 100)
            self.wait_for_device_size(session, CHOOSER_TITLE, chooser_logical,
                                      "the chooser moved to scale 1")
            session.key("Return")
            session.wait_for_windows([HARE_TITLE], "the chooser closed")
            session.move_window(hare, 60, 40)
            self.wait_for_device_size(session, HARE_TITLE, logical, "moved back to scale 1")


class RuntimeFolderTest(SessionTestCase):

    def test_no_runtime_folder_is_made_and_no_warning_printed(self):
        for case in ("unset", "missing"):
            with self.subTest(case), self.session_named(case, window_manager=False) as session, \
                    tempfile.TemporaryDirectory(prefix="zajic-tmp-") as temporary:
                missing = Path(temporary) / "runtime"
                session.launch_program({
                    "TMPDIR": temporary,
                    "XDG_RUNTIME_DIR": None if case == "unset" else str(missing)})
                session.wait_for_viewable(HARE_TITLE)
                self.assertEqual(sorted(os.listdir(temporary)), [], "made in the temporary folder")
                self.assertEqual(session.program_output(), ("", ""), "the program's output")


def qt_plugin_folder():
    done = subprocess.run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"], capture_output=True,
                          text=True, timeout=COMMAND_TIMEOUT)
    folder = done.stdout.strip()
    return Path(folder) if folder else Path("/usr/lib/x86_64-linux-gnu/qt6/plugins")


class StartUpLinesTest(unittest.TestCase):
    """One line, exit code 1, and the true cause, when no window system can be reached."""

    def start(self, program=PROGRAM, **extra):
        done = subprocess.run([str(program)], env=environment_without_desktop(**extra),
                              capture_output=True, text=True, timeout=COMMAND_TIMEOUT,
                              stdin=subprocess.DEVNULL)
        lines = (done.stdout + done.stderr).splitlines()
        self.assertEqual((done.returncode, len(lines)), (1, 1),
                         f"expected exit code 1 and one line; saw {done.returncode}, {lines}")
        return lines[0]

    def runtime_folder(self):
        folder = tempfile.TemporaryDirectory(prefix="zajic-runtime-")
        self.addCleanup(folder.cleanup)
        os.chmod(folder.name, 0o700)
        return folder.name

    def test_a_wayland_session_without_the_wayland_plugin_names_the_missing_plugin(self):
        # A copy of the program whose Qt finds only the X11 plugin, as where qt6-wayland is
        # not installed: qt.conf beside a program tells Qt where its plugins are.
        with tempfile.TemporaryDirectory(prefix="zajic-no-wayland-") as folder:
            root = Path(folder)
            plugins = root / "plugins"
            (plugins / "platforms").mkdir(parents=True)
            for kind in qt_plugin_folder().iterdir():
                if kind.name != "platforms":
                    (plugins / kind.name).symlink_to(kind)
            (plugins / "platforms" / "libqxcb.so").symlink_to(
                qt_plugin_folder() / "platforms" / "libqxcb.so")
            shutil.copy(PROGRAM, root / "zajic")
            (root / "qt.conf").write_text(f"[Paths]\nPlugins = {plugins}\n")
            line = self.start(root / "zajic", WAYLAND_DISPLAY="wayland-0",
                              XDG_SESSION_TYPE="wayland", XDG_RUNTIME_DIR=self.runtime_folder())
        self.assertIn('"wayland"', line)
        self.assertIn("qt6-wayland", line)
        self.assertNotIn("xvfb-run", line, "advice for a session without any display")

    def test_wayland_asked_for_without_a_display_name_says_which_name_is_missing(self):
        for asked in ("wayland", "Wayland"):
            with self.subTest(asked):
                line = self.start(QT_QPA_PLATFORM=asked, DISPLAY=":0",
                                  XDG_RUNTIME_DIR=self.runtime_folder())
                self.assertIn("WAYLAND_DISPLAY is not set", line)
                self.assertNotRegex(line, r"at \.", "an empty display name")

    def test_wayland_without_a_runtime_folder_says_so_and_makes_none(self):
        with tempfile.TemporaryDirectory(prefix="zajic-tmp-") as temporary:
            line = self.start(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY="wayland-0",
                              TMPDIR=temporary)
            self.assertEqual(os.listdir(temporary), [], "made in the temporary folder")
        self.assertIn("XDG_RUNTIME_DIR is not set", line)

    def test_a_failing_plugin_is_named_with_its_reason(self):
        line = self.start(QT_QPA_PLATFORM="eglfs")
        self.assertRegex(line, r'"eglfs" failed: \S')


class DisplayKilledAtStartTest(SessionTestCase):
    RUNS = 12
    LATEST_KILL = 0.120  # seconds after the program's start

    def test_an_x_server_killed_as_the_program_starts_is_not_blamed_on_the_plugin(self):
        # Kills spread over the program's first 120 ms: before it connects, while Qt sets up
        # its connection, while the windows are made. The delay is the fault being made, not a
        # wait for anything.
        delays = random.Random(19).sample(range(int(self.LATEST_KILL * 1000)), self.RUNS)
        for run, delay in enumerate(delays):
            with self.subTest(run=run, delay_ms=delay), \
                    self.session_named(f"run {run}", session_bus=False,
                                       window_manager=False) as session:
                session.launch_program()
                time.sleep(delay / 1000)
                session.xvfb.send_signal(signal.SIGKILL)
                code = session.wait_for_exit(COMMAND_TIMEOUT)
                errors = session.program_output()[1].splitlines()
                self.assertEqual((code, len(errors)), (1, 1),
                                 f"killed after {delay} ms: expected code 1 and one line; saw "
                                 f"{code}, {errors}")
                self.assertNotIn("plugin", errors[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
