"""The program on the screens and in the sessions a child may meet: small screens and two
monitors, a scaled screen, a session without a message bus, a window destroyed from outside, and
the message box under the window manager."""

import contextlib
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from zajic_testkit import (  # noqa: E402
    ARTIFACTS, CHOOSER_TITLE, COMMAND_TIMEOUT, HARE_TITLE, MESSAGE_TITLE, PROGRAM,
    environment_without_desktop, failure_hook, HareWindowFiles, Monitor, poll, Rect, XSession)


CENTRE_TOLERANCE = 2  # pixels; halves of odd sizes round either way
SETTLE_TIMEOUT = 5  # seconds for a window to reach its place once it is framed


class SessionTestCase(HareWindowFiles, unittest.TestCase):
    """Each test brings up its own X server, with the screen and window manager it asks for."""


    def setUp(self):
        self.session = None
        failure_hook(self)

    @contextlib.contextmanager
    def session_named(self, name, session_bus=True, **options):
        """A session of its own for one case of a test, its artifacts in a folder `name`; with
        no session bus of its own when `session_bus` is false."""
        folder = ARTIFACTS / type(self).__name__ / self._testMethodName / name
        self.session = XSession(PROGRAM, folder, **options)
        self.session.session_bus = session_bus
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


def placement_faults(frame, client, area, centre_on):
    """What is wrong with a window (its `frame` and `client` rectangles) placed on the work area
    `area`: along each axis it must lie inside the area where it fits, centred on `centre_on`
    (the frame or, while the window manager's margins are not yet known, the client area), or
    pushed just inside the edge it would cross; where it does not fit, the frame must start at
    the area's start, so its title bar and close box stay on the screen."""
    faults = []
    for axis in (0, 1):
        start, size = (frame.x, frame.width) if axis == 0 else (frame.y, frame.height)
        margin = (client.x - frame.x) if axis == 0 else (client.y - frame.y)
        client_size = client.width if axis == 0 else client.height
        area_start, area_size = (area.x, area.width) if axis == 0 else (area.y, area.height)
        name = "xy"[axis]
        if size > area_size:
            if start != area_start:
                faults.append(f"{name}: {size} px do not fit in {area_size}; starts at {start}, "
                              f"expected the work area's {area_start}")
            continue
        if start < area_start or start + size > area_start + area_size:
            faults.append(f"{name}: {start}..{start + size} leaves the work area "
                          f"{area_start}..{area_start + area_size}")
            continue
        centre = centre_on[axis]
        acceptable = (centre - size / 2, centre - client_size / 2 - margin, area_start,
                      area_start + area_size - size)
        if not any(abs(start - a) <= CENTRE_TOLERANCE for a in acceptable):
            faults.append(f"{name}: starts at {start}, expected the frame or the client area "
                          f"centred on {centre:.0f}")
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
            return window if not placement_faults(window.frame, window.client, area,
                                                  centre_on(window)) else None
        window = poll(placed, SETTLE_TIMEOUT)
        if not window:
            seen = last[0]
            if seen is None:
                self.session.fail(f"{what}: no window {title!r}")
            faults = placement_faults(seen.frame, seen.client, area, centre_on(seen))
            self.session.fail(f"{what}: {title!r} not placed on the work area {area}: {faults}; "
                              f"frame {seen.frame}, client {seen.client}")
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
                self.wait_for_mapped(CHOOSER_TITLE, "a press on the left ear")
                centre = hare.center()
                area = next((a for a in areas if a.contains(*map(int, centre))), primary)
                placed = poll(lambda: (lambda r: r if r and not placement_faults(
                    r, r, area, centre) else None)(session.mapped_window(CHOOSER_TITLE)),
                    SETTLE_TIMEOUT)
                seen = placed or session.mapped_window(CHOOSER_TITLE)
                print(f"\n{name}, no window manager, hare window at {hare}: chooser at {seen}",
                      file=sys.stderr)
                self.assertTrue(placed, f"chooser at {seen} over the hare window at {hare}: "
                                        f"{placement_faults(seen, seen, area, centre)}")

    def wait_for_mapped(self, title, what, condition=lambda rect: True):
        rect = poll(lambda: (lambda r: r if r and condition(r) else None)(
            self.session.mapped_window(title)), COMMAND_TIMEOUT)
        if not rect:
            self.session.fail(f"{what}: no window {title!r} as expected; last seen at "
                              f"{self.session.mapped_window(title)}")
        return rect

    def on_screen_rect(self, rect, point):
        return rect.x + point[0], rect.y + point[1]

def started_at(pid):
    """When a process started, in clock ticks since the machine booted."""
    stat = Path(f"/proc/{pid}/stat").read_text()
    return int(stat.rpartition(")")[2].split()[19])


def processes_started_since(ticks, display, own):
    """Processes other than `own` (pids), started at `ticks` or later, whose environment names
    `display`: what a session's program started and left running."""
    left = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) in own:
            continue
        try:
            environ = (entry / "environ").read_bytes().split(b"\0")
            command = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode().strip()
            started = started_at(entry.name)
        except (OSError, ValueError, IndexError):
            continue  # gone meanwhile
        if started >= ticks and f"DISPLAY={display}".encode() in environ and command:
            left.append(f"{entry.name}: {command}")
    return left


def files_under(folder):
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*"))


class NoMessageBusTest(SessionTestCase):
    def test_a_session_without_a_bus_gets_no_files_and_no_processes_left(self):
        with tempfile.TemporaryDirectory(prefix="zajic-home-") as home, \
                self.session_named("no bus", session_bus=False) as session:
            # As a plain startx session: dbus-launch on PATH, no bus address, a fresh HOME.
            self.assertTrue(any(Path(d, "dbus-launch").exists()
                                for d in session.env["PATH"].split(os.pathsep)),
                            "dbus-launch (dbus-x11) is not installed; the test needs it")
            self.assertNotIn("DBUS_SESSION_BUS_ADDRESS", session.env)
            hare = session.start_program({"HOME": home})
            program_started = started_at(session.program.pid)
            session.click(*self.on_screen(hare, self.hare.point_only_on("hlava")))
            session.wait_for_windows([HARE_TITLE, MESSAGE_TITLE], "a press on the head")
            session.key("Return")
            session.wait_for_windows([HARE_TITLE], "Enter in the message box")
            session.click(*hare.close_button())
            code = session.wait_for_exit(COMMAND_TIMEOUT)
            self.assertEqual(code, 0, "exit code after the close box")
            own = {os.getpid(), *(p.pid for p in session._helpers)}
            left = processes_started_since(program_started, session.display, own)
            written = files_under(home)
            print(f"\nno bus: files under HOME {written}, processes left {left}",
                  file=sys.stderr)
            self.assertEqual(written, [], "files the program's start wrote under HOME")
            self.assertEqual(left, [], "processes left running on the session's display")


class DestroyedFromOutsideTest(SessionTestCase):
    EXIT_TIMEOUT = 5  # seconds from the window's destruction to the end of the process

    def test_destroying_the_hare_window_ends_the_program(self):
        for what, opened in (("nothing open", None), ("the chooser open", "leve_ucho"),
                             ("a message box open", "hlava")):
            with self.subTest(what), self.session_named(what) as session:
                hare = session.start_program()
                if opened is not None:
                    session.click(*self.on_screen(hare, self.hare.point_only_on(opened)))
                    title = CHOOSER_TITLE if opened == "leve_ucho" else MESSAGE_TITLE
                    session.wait_for_windows([HARE_TITLE, title], f"a press on {opened}")
                session._xdotool("windowclose", hex(hare.id))
                code = session.wait_for_exit(self.EXIT_TIMEOUT)
                errors = session.artifacts.path("zajic.err").read_text(errors="replace")
                self.assertIsNotNone(code, f"{what}: program still running "
                                           f"{self.EXIT_TIMEOUT} s after its window was "
                                           f"destroyed; windows {session.mapped_titles()}")
                if code == 0:
                    self.assertEqual(errors, "", f"{what}: output after ending with 0")
                else:
                    self.assertEqual((code, len(errors.splitlines())), (1, 1),
                                     f"{what}: expected 0, or 1 with one line; saw {errors!r}")


def title_bar_label_columns(bar):
    """The columns of a title bar picture where something other than the bar's background is
    drawn between the window icon at its left end and the buttons at its right end: the
    caption's columns. The buttons are what lies right of the last gap of at least GAP
    background columns."""
    gap = 8
    columns = [tuple(bar.pixel(x, y) for y in range(bar.height)) for x in range(bar.width)]
    background = max(set(columns), key=columns.count)
    plain = [c == background for c in columns]
    buttons_start = bar.width
    run = 0
    for x in range(bar.width - 1, bar.height - 1, -1):
        run = run + 1 if plain[x] else 0
        if run >= gap:
            buttons_start = x
            break
    return [x for x in range(bar.height, buttons_start) if not plain[x]]


class MessageBoxTest(SessionTestCase):
    def test_the_window_manager_shows_the_caption_info_in_the_title_bar(self):
        with self.session_named("openbox") as session:
            hare = session.start_program()
            session.click(*self.on_screen(hare, self.hare.point_only_on("hlava")))
            box = session.wait_for_windows([HARE_TITLE, MESSAGE_TITLE], "a press on the head")[1]
            session.wait_until_active(box)
            top = box.frame_extents[2]
            frame = box.frame
            bar = Rect(frame.x, frame.y, frame.width, top)

            def caption_drawn():
                return title_bar_label_columns(session.grab(bar, "message-box-title-bar"))
            columns = poll(caption_drawn, SETTLE_TIMEOUT)
            print(f"\nmessage box client {box.client}; caption drawn over {len(columns)} "
                  f"columns of its {frame.width}-pixel title bar", file=sys.stderr)
            self.assertTrue(columns, f"no caption in the {frame.width}-pixel title bar of the "
                                     f"message box ({box.client.width} px client area)")


def last_device_pixel(logical, ratio):
    return math.ceil((logical + 1) * ratio) - 1


def first_device_pixel(logical, ratio):
    return math.ceil(logical * ratio)


class ScaledScreenTest(SessionTestCase):
    """Real presses at single device pixels of a scaled screen, on both sides of part edges:
    each must do what the pictures show in the logical pixel holding that device pixel."""
    RATIOS = (2, 1.5)
    EDGES = (("prave_ucho", (1, 0)), ("prava_noha", (0, 1)), ("hlava", (1, 0)),
             ("leve_ucho", (1, 0)))

    def outcome_at(self, pixel):
        """The window a press on a logical pixel opens, read from the pictures: a single part
        there decides it (the chooser for the left ear, a message box for any other)."""
        parts = self.hare.parts_at(*pixel)
        if not parts:
            return None
        self.assertEqual(len(parts), 1, f"{pixel} lies on {parts}; the cases need one part")
        return CHOOSER_TITLE if parts == {"leve_ucho"} else MESSAGE_TITLE

    def edge_pixel(self, part, step, ratio):
        """The last pixel of `part` along `step` (only that part drawn there, one part or none
        beyond), whose last device pixel Qt's rounding would move onto the next pixel."""
        rect = self.hare.layers[part].rect
        best = None
        for y in range(rect.y, rect.y + rect.height):
            for x in range(rect.x, rect.x + rect.width):
                beyond = (x + step[0], y + step[1])
                along = x if step[0] else y
                if self.hare.parts_at(x, y) != {part} or part in self.hare.parts_at(*beyond) \
                        or len(self.hare.parts_at(*beyond)) > 1:
                    continue
                if round(last_device_pixel(along, ratio) / ratio) == along:
                    continue  # rounding keeps this one; no fault to catch here
                if best is None or along > (best[0] if step[0] else best[1]):
                    best = (x, y)
        self.assertIsNotNone(best, f"{part} has no edge along {step} at ratio {ratio}")
        return best

    def press_and_expect(self, session, hare, ratio, device, expected, near, what):
        """Presses a device pixel of the hare window next to the part `near` and waits for the
        window `expected` to open (then closes it), or checks that nothing opens."""
        session.click(hare.client.x + device[0], hare.client.y + device[1])
        if expected is not None:
            opened = session.wait_for_windows([HARE_TITLE, expected], what)[1]
            session.wait_until_active(opened)
            session.key("Return")  # closes the box, and the chooser by its default button
            session.wait_for_windows([HARE_TITLE], f"Enter after {what}")
            return
        # Nothing may open. The barrier is a press that opens the other kind of window than the
        # part nearby would: had the first press picked that part, its window would be open,
        # the barrier's press blocked by it, and the wrong window seen.
        barrier_part = "hlava" if near == "leve_ucho" else "leve_ucho"
        barrier = self.hare.point_only_on(barrier_part)
        title = CHOOSER_TITLE if barrier_part == "leve_ucho" else MESSAGE_TITLE
        session.click(hare.client.x + first_device_pixel(barrier[0], ratio),
                      hare.client.y + first_device_pixel(barrier[1], ratio))
        opened = session.wait_for_windows([HARE_TITLE, title], f"{what}, then {barrier_part}")[1]
        session.wait_until_active(opened)
        session.key("Return")
        session.wait_for_windows([HARE_TITLE], f"Enter after the barrier of {what}")

    def test_presses_at_device_pixels_across_part_edges_pick_what_is_drawn(self):
        for ratio in self.RATIOS:
            with self.subTest(ratio=ratio), self.session_named(
                    f"ratio {ratio}", screen=(1920, 1200)) as session:
                hare = session.start_program({"QT_SCALE_FACTOR": str(ratio)})
                self.assertLessEqual(abs(hare.client.width - self.main.size[0] * ratio), 1,
                                     "the window is not scaled")
                for part, step in self.EDGES:
                    edge = self.edge_pixel(part, step, ratio)
                    beyond = (edge[0] + step[0], edge[1] + step[1])
                    inside = tuple(last_device_pixel(c, ratio) if along
                                   else first_device_pixel(c, ratio)
                                   for c, along in zip(edge, step))
                    outside = tuple(first_device_pixel(c, ratio) for c in beyond)
                    for device, pixel in ((inside, edge), (outside, beyond)):
                        what = (f"ratio {ratio}: device pixel {device} in logical {pixel}, "
                                f"past {part}'s edge" if pixel == beyond else
                                f"ratio {ratio}: device pixel {device} in logical {pixel} on "
                                f"{part}")
                        self.press_and_expect(session, hare, ratio, device,
                                              self.outcome_at(pixel), part, what)


class StartUpMessageTest(unittest.TestCase):
    """What the program says when it cannot open its window: one line, exit code 1, the real
    cause, and advice that fits an installed program."""

    def start_without_window(self, **extra):
        done = subprocess.run([PROGRAM], env=environment_without_desktop(**extra),
                              capture_output=True, text=True, timeout=COMMAND_TIMEOUT,
                              stdin=subprocess.DEVNULL)
        lines = (done.stdout + done.stderr).splitlines()
        self.assertEqual((done.returncode, len(lines)), (1, 1),
                         f"expected exit code 1 and one line; saw {done.returncode}, {lines}")
        return lines[0]

    def test_no_display_is_said_with_advice_for_an_installed_program(self):
        line = self.start_without_window()
        self.assertIn("no display", line)
        self.assertNotIn("./run", line, "advice only a source tree can follow")

    def test_an_unknown_window_system_plugin_is_named_not_called_no_display(self):
        line = self.start_without_window(QT_QPA_PLATFORM="bogus", DISPLAY=":0")
        self.assertIn('"bogus"', line)
        self.assertNotIn("display", line.lower())


if __name__ == "__main__":
    unittest.main(verbosity=2)
