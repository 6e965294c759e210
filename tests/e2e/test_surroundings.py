"""The real program in bad surroundings: started without a display, losing its display while it
runs, with a session bus that never answers, and without any font. It must end in one line on
stderr with a failure code, or come up and keep running."""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from zajic_testkit import (  # noqa: E402
    ARTIFACTS, ASSETS, COMMAND_TIMEOUT, PROGRAM, differences, environment_without_desktop,
    failure_hook, Hare, poll, WindowFile, XSession)



def display_nobody_serves():
    """A display number with no server socket on this machine."""
    return next(f":{n}" for n in range(6500, 0, -1)
                if not Path(f"/tmp/.X11-unix/X{n}").exists()
                and not Path(f"/tmp/.X{n}-lock").exists())


class NoDisplayTest(unittest.TestCase):
    def test_without_a_reachable_display_one_line_and_exit_code_1(self):
        with tempfile.TemporaryDirectory(prefix="zajic-runtime-") as runtime:
            os.chmod(runtime, 0o700)
            for what, extra in (("nothing set", {}),
                                ("xcb asked for, no DISPLAY", {"QT_QPA_PLATFORM": "xcb"}),
                                ("DISPLAY naming no server", {"DISPLAY": display_nobody_serves()})):
                with self.subTest(what):
                    env = environment_without_desktop(XDG_RUNTIME_DIR=runtime, **extra)
                    done = subprocess.run([PROGRAM], env=env, capture_output=True, text=True,
                                          timeout=COMMAND_TIMEOUT, stdin=subprocess.DEVNULL)
                    errors = done.stderr.splitlines()
                    self.assertEqual(done.returncode, 1, f"exit code; stderr: {errors}")
                    self.assertEqual(done.stdout, "", "nothing belongs on stdout")
                    self.assertEqual(len(errors), 1, f"expected one line, saw {errors}")
                    self.assertIn("no display", errors[0])


class SessionTestCase(unittest.TestCase):
    def setUp(self):
        self.session = None
        failure_hook(self)

    def open_session(self, name):
        """A display with a window manager of its own for one case; the case before's is
        closed, the last one after the test."""
        if self.session is not None:
            self.session.close()
        else:
            self.addCleanup(lambda: self.session.close())
        self.session = XSession(PROGRAM, ARTIFACTS / type(self).__name__ / name)
        return self.session.__enter__()


class LostDisplayTest(SessionTestCase):
    def test_losing_the_display_ends_in_one_line(self):
        for what, number in (("terminated", signal.SIGTERM), ("killed", signal.SIGKILL)):
            with self.subTest(display_server=what):
                session = self.open_session(f"server-{what}")
                session.start_program()
                session.end_server(number)
                code = session.wait_for_exit(COMMAND_TIMEOUT)
                self.assertIsNotNone(code, f"the program kept running {COMMAND_TIMEOUT} s after "
                                           f"its display server was {what}")
                self.assertGreater(code, 0, "ended by a signal (an abort or a crash) or with 0")
                out, err = session.program_output()
                self.assertEqual(out, "", "nothing belongs on stdout")
                self.assertEqual(len(err.splitlines()), 1, f"expected one line, saw {err!r}")
                self.assertIn("lost its display", err)


class SilentBus:
    """A unix socket that takes D-Bus clients and never answers them, as a bus that hangs."""

    def __init__(self, path):
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(str(path))
        self.listener.listen(16)  # connections complete in the queue; nobody ever reads them
        self.address = f"unix:path={path}"

    def close(self):
        self.listener.close()


class SilentBusTest(SessionTestCase):
    def test_a_session_bus_that_never_answers_does_not_hold_up_the_start(self):
        session = self.open_session("silent-bus")
        bus = SilentBus(session.runtime / "silent-bus")
        self.addCleanup(bus.close)
        session.start_program({"DBUS_SESSION_BUS_ADDRESS": bus.address})
        out, err = session.program_output()
        self.assertEqual(out, "", "nothing belongs on stdout")
        self.assertEqual(len(err.splitlines()), 1, f"expected one line, saw {err!r}")
        self.assertIn("does not answer", err)


class FontlessTest(SessionTestCase):
    def test_without_fonts_it_still_comes_up_and_paints_the_hare(self):
        session = self.open_session("no-fonts")
        config = session.runtime / "fonts.conf"
        cache = session.runtime / "font-cache"
        config.write_text(f'<?xml version="1.0"?>\n<fontconfig>\n<cachedir>{cache}</cachedir>\n'
                          f'</fontconfig>\n')
        window = session.start_program({"FONTCONFIG_FILE": str(config)})
        # The pictures need no font: once they are on the screen, the window has painted.
        hare = Hare(WindowFile(ASSETS / "Unit1.ui", ASSETS))
        ears = hare.layers["leve_ucho"].rect
        expected = hare.composition().crop(ears)
        on_screen = ears.moved(window.client.x, window.client.y)
        painted = poll(lambda: not differences(session.grab(on_screen, "left-ear"), expected),
                       COMMAND_TIMEOUT, interval=0.1)
        self.assertTrue(painted, "the left ear never appeared on the screen without fonts")
        self.assertIsNone(session.program.poll(), "the program ended after painting")


if __name__ == "__main__":
    unittest.main(verbosity=2)
