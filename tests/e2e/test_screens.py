"""The program on the screens and in the sessions a child may meet: small screens and two
monitors, a scaled screen, a session without a message bus, a window destroyed from outside, and
the message box under the window manager."""

import contextlib
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from zajic_testkit import (  # noqa: E402
    CHOOSER_TITLE, COMMAND_TIMEOUT, HARE_TITLE, MESSAGE_TITLE, Hare, Monitor, Rect, WindowFile,
    XSession, environment_without_desktop, failure_hook, poll)

ASSETS = Path(os.environ.get("ZAJIC_ASSETS", Path(__file__).resolve().parents[2] / "assets"))
PROGRAM = os.environ.get("ZAJIC_BINARY", "")
ARTIFACTS = Path(os.environ.get("ZAJIC_ARTIFACTS", "e2e-artifacts"))

CENTRE_TOLERANCE = 2  # pixels; halves of odd sizes round either way
SETTLE_TIMEOUT = 5  # seconds for a window to reach its place once it is framed


class SessionTestCase(unittest.TestCase):
    """Each test brings up its own X server, with the screen and window manager it asks for."""

    @classmethod
    def setUpClass(cls):
        cls.main = WindowFile(ASSETS / "Unit1.ui", ASSETS)
        cls.chooser = WindowFile(ASSETS / "Unit2.ui", ASSETS)
        cls.hare = Hare(cls.main)

    def setUp(self):
        self.session = None
        failure_hook(self)

    @contextlib.contextmanager
    def session_named(self, name, **options):
        """A session of its own for one case of a test, its artifacts in a folder `name`."""
        folder = ARTIFACTS / type(self).__name__ / self._testMethodName / name
        self.session = XSession(PROGRAM, folder, **options)
        self.session.__enter__()
        try:
            yield self.session
        finally:
            self.session.close()
            self.session = None

    def on_screen(self, window, point):
        return window.client.x + point[0], window.client.y + point[1]

    def window_titled(self, title):
        return next((w for w in self.session.windows() if w.title == title), None)


def work_areas(session):
    """Each monitor's work area: the monitor's rectangle within the window manager's
    _NET_WORKAREA (the whole screen when no monitors are set)."""
    listing = session._x("xprop", "-root", "_NET_WORKAREA")
    numbers = [int(n) for n in re.findall(r"\d+", listing.partition("=")[2])][:4]
    desktop = Rect(*numbers) if len(numbers) == 4 else session.screen
    monitors = [m.rect for m in session.monitors] or [session.screen]
    return [intersection(m, desktop) for m in monitors]


def intersection(a, b):
    left, top = max(a.x, b.x), max(a.y, b.y)
    right, bottom = min(a.x + a.width, b.x + b.width), min(a.y + a.height, b.y + b.height)
    return Rect(left, top, max(0, right - left), max(0, bottom - top))


def placement_faults(frame, area, centre_on):
    """What is wrong with `frame` placed on the work area `area`: along each axis it must be
    centred on `centre_on` where it fits, kept inside the area, and start at the area's start
    where it does not fit, so its title bar and close box stay on the screen."""
    faults = []
    for axis, start, size, area_start, area_size, centre in (
            ("x", frame.x, frame.width, area.x, area.width, centre_on[0]),
            ("y", frame.y, frame.height, area.y, area.height, centre_on[1])):
        if size > area_size:
            if start != area_start:
                faults.append(f"{axis}: {size} px do not fit in {area_size}; starts at {start}, "
                              f"expected the work area's {area_start}")
            continue
        wanted = min(max(centre - size / 2, area_start), area_start + area_size - size)
        if abs(start - wanted) > CENTRE_TOLERANCE:
            faults.append(f"{axis}: starts at {start}, expected {wanted:.0f} (centred on "
                          f"{centre:.0f} within {area_start}..{area_start + area_size})")
    return faults


class SmallScreensTest(SessionTestCase):
    SCREENS = (  # name, screen size, monitors, index of the monitor the hare window opens on
        ("800x600", (800, 600), (), 0),
        ("640x480", (640, 480), (), 0),
        ("800x600 primary beside 1280x1024", (2080, 1024),
         (Monitor("small", Rect(0, 0, 800, 600), primary=True),
          Monitor("large", Rect(800, 0, 1280, 1024))), 0),
        ("1280x1024 primary beside 800x600", (2080, 1024),
         (Monitor("large", Rect(0, 0, 1280, 1024), primary=True),
          Monitor("small", Rect(1280, 0, 800, 600))), 0),
    )

    def wait_for_placement(self, title, area, centre_on, what):
        """Waits until the window `title` is framed and placed by the rule on `area`; returns
        it, or fails with where it was last seen."""
        last = []

        def placed():
            window = self.window_titled(title)
            last[:] = [window]
            if window is None or window.frame_extents == (0, 0, 0, 0):
                return None
            return window if not placement_faults(window.frame, area, centre_on(window)) \
                else None
        window = poll(placed, SETTLE_TIMEOUT)
        if not window:
            seen = last[0]
            self.session.fail(
                f"{what}: {title!r} not placed on the work area {area}: "
                f"{placement_faults(seen.frame, area, centre_on(seen)) if seen else 'no window'}"
                f"; frame {seen.frame if seen else None}, client {seen.client if seen else None}")
        print(f"\n{what}: {title} frame {window.frame}, client {window.client}", file=sys.stderr)
        return window

    def test_the_hare_window_is_centred_where_it_fits_and_its_title_bar_stays_on_screen(self):
        for name, screen, monitors, monitor in self.SCREENS:
            with self.subTest(screen=name), \
                    self.session_named(name, screen=screen, monitors=monitors) as session:
                session.start_program()
                area = work_areas(session)[monitor]
                hare = self.wait_for_placement(HARE_TITLE, area, lambda w: area.center(), name)
                self.assertEqual(hare.client.width, self.main.size[0])

    def test_the_chooser_is_centred_over_the_hare_window_and_kept_on_its_screen(self):
        # With no window manager to keep windows on the screen, the hare window is moved so far
        # right that the chooser, centred over it, would reach past the screen's right edge or
        # across onto the other monitor. A window with no manager has no frame.
        for name, screen, monitors, _ in self.SCREENS[0], self.SCREENS[3]:
            with self.subTest(screen=name), self.session_named(
                    name, screen=screen, monitors=monitors, window_manager=False) as session:
                session.launch_program()
                hare = self.wait_for_mapped(HARE_TITLE, "the hare window after start")
                areas = work_areas(session)
                primary = areas[0]
                to = (primary.x + primary.width - 300, primary.y + 40)
                session._xdotool("search", "--name", f"^{HARE_TITLE}$", "windowmove", *map(str, to))
                hare = self.wait_for_mapped(HARE_TITLE, f"the hare window moved to {to}",
                                            lambda r: (r.x, r.y) == to)
                session.click(*self.on_screen_rect(hare, self.hare.point_only_on("leve_ucho")))
                chooser = self.wait_for_mapped(CHOOSER_TITLE, "a press on the left ear")
                centre = hare.center()
                area = next((a for a in areas if a.contains(*map(int, centre))), primary)
                placed = poll(lambda: (lambda r: r if r and not placement_faults(
                    r, area, centre) else None)(session.mapped_window(CHOOSER_TITLE)),
                    SETTLE_TIMEOUT)
                seen = placed or session.mapped_window(CHOOSER_TITLE)
                print(f"\n{name}, no window manager, hare window at {hare}: chooser at {seen}",
                      file=sys.stderr)
                self.assertTrue(placed, f"chooser at {seen} over the hare window at {hare}: "
                                        f"{placement_faults(seen, area, centre)}")

    def wait_for_mapped(self, title, what, condition=lambda rect: True):
        rect = poll(lambda: (lambda r: r if r and condition(r) else None)(
            self.session.mapped_window(title)), COMMAND_TIMEOUT)
        if not rect:
            self.session.fail(f"{what}: no window {title!r} as expected; last seen at "
                              f"{self.session.mapped_window(title)}")
        return rect

    def on_screen_rect(self, rect, point):
        return rect.x + point[0], rect.y + point[1]

if __name__ == "__main__":
    unittest.main(verbosity=2)
