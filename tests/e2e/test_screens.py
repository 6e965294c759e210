# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on the screens and in the sessions a child may meet: small screens and two
monitors, monitors unplugged and plugged in under the windows, a scaled screen, a session without a message bus, a window destroyed from outside, and
the message box under the window manager."""

import math
import os
import sys
import tempfile
import time
from dataclasses import replace
from pathlib import Path

import pytest

from zajic_testkit.facts import MESSAGE_TITLE, PROGRAM
from zajic_testkit.hare_user import HareUser
from zajic_testkit.pictures import Rect
from zajic_testkit.processes import (COMMAND_TIMEOUT, UNSERVED_DISPLAY, poll,
                                     start_without_window)
from zajic_testkit.x11 import Monitor

SESSION_NAMES = ["x11"]
CENTRE_TOLERANCE = 2  # pixels; halves of odd sizes round either way
SETTLE_TIMEOUT = 5  # seconds for a window to reach its place once it is framed


def work_areas(session):
    """Each monitor's work area: the monitor's rectangle within the window manager's work
    area (the whole screen when no monitors are set)."""
    desktop = session.work_area()
    monitors = [m.rect for m in session.monitors] or [session.screen()]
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


def wait_for_window(session, title, what, condition, timeout=COMMAND_TIMEOUT,
                    explain=lambda window: ""):
    """The program's window `title` once `condition` holds for it; fails saying where it was
    last seen, and what `explain` says of it."""
    last = []

    def found():
        window = next((w for w in session.windows() if w.title == title), None)
        last[:] = [window]
        return window if window is not None and condition(window) else None
    window = poll(found, timeout)
    if not window:
        seen = last[0]
        session.fail(f"{what}: no window {title!r} as expected; last seen: frame "
                     f"{seen and seen.frame}, client {seen and seen.geometry}"
                     f"{explain(seen) if seen else ''}")
    print(f"\n{what}: {title} frame {window.frame}, client {window.geometry}", file=sys.stderr)
    return window


def wait_for_placement(session, title, area, what):
    """Waits until the window `title` is framed and centred on `area` by the placement rule."""
    def faults(window):
        return placement_faults(window.frame, window.geometry, area, area.center())
    return wait_for_window(
        session, title, f"{what}: placed on the work area {area}",
        lambda w: w.frame_extents != (0, 0, 0, 0) and not faults(w), SETTLE_TIMEOUT,
        lambda w: f"; {faults(w)}")


class TestSmallScreens:
    def test_the_hare_window_is_centred_where_it_fits_and_its_title_bar_stays_on_screen(
            self, open_session, windows):
        for name, screen, monitors, monitor in SCREENS:
            with open_session("x11", name, screen=screen, monitors=monitors) as session:
                HareUser(session, windows).start()
                area = work_areas(session)[monitor]
                hare = wait_for_placement(session, windows.hare_title, area, name)
                assert hare.geometry.width == windows.main.size[0]

    def test_the_chooser_is_centred_over_the_hare_window_and_kept_on_its_screen(
            self, open_session, windows):
        # With no window manager to keep windows on the screen, the hare window is moved so far
        # right that the chooser, centred over it, would reach past the screen's right edge or
        # across onto the other monitor. A window with no manager has no frame.
        for name, screen, monitors, _ in SCREENS[0], SCREENS[3]:
            with open_session("x11", name, screen=screen, monitors=monitors,
                              window_manager=False) as session:
                user = HareUser(session, windows)
                user.start()
                areas = work_areas(session)
                primary = areas[0]
                to = (primary.x + primary.width - 300, primary.y + 40)
                session.move_window(user.hare_window, *to)
                user.hare_window = wait_for_window(
                    session, windows.hare_title, f"the hare window moved to {to}",
                    lambda w: (w.geometry.x, w.geometry.y) == to)
                hare = user.hare_window.geometry
                user.press_part("leve_ucho")
                centre = hare.center()
                area = next((a for a in areas if a.contains(*map(int, centre))), primary)
                chooser = wait_for_window(
                    session, windows.chooser_title, "the chooser over the moved hare window",
                    lambda w: not placement_faults(w.geometry, w.geometry, area, centre),
                    SETTLE_TIMEOUT,
                    lambda w: f"; {placement_faults(w.geometry, w.geometry, area, centre)}")
                assert chooser.geometry.width == windows.chooser.size[0]


# Two monitors side by side; the hare window opens on the primary one, at the left. Where the
# left one is unplugged the right one holds the screen's output, so that no monitor of the
# server's own covers the place the hare window was left at.
LEFT_MONITOR = Monitor("left", Rect(0, 0, 1280, 1024), primary=True)
RIGHT_MONITOR = Monitor("right", Rect(1280, 0, 1024, 768))
TWO_MONITORS_SCREEN = (2304, 1024)
MONITOR_CHANGES = (  # name, monitors at the start, plugged in (a Monitor) or out (a name), open
    ("the hare's monitor unplugged, the chooser open",
     (LEFT_MONITOR, replace(RIGHT_MONITOR, output="screen")), "left", "chooser"),
    ("the hare's monitor unplugged, a message box open",
     (LEFT_MONITOR, replace(RIGHT_MONITOR, output="screen")), "left", "message box"),
    ("a monitor plugged in beside", (replace(LEFT_MONITOR, output="screen"),), RIGHT_MONITOR,
     None),
    ("the other monitor unplugged",
     (replace(LEFT_MONITOR, output="screen"), RIGHT_MONITOR), "right", None),
)


def whole_on(frame, area):
    return area.contains(frame.x, frame.y) and \
        area.contains(frame.x + frame.width - 1, frame.y + frame.height - 1)


class TestMonitorsPluggedInAndOut:
    def test_windows_on_an_unplugged_monitor_come_whole_onto_one_left_and_others_stay(
            self, open_session, windows):
        for name, monitors, change, opened in MONITOR_CHANGES:
            with open_session("x11", name, screen=TWO_MONITORS_SCREEN,
                              monitors=monitors) as session:
                user = HareUser(session, windows)
                before = user.start().frame
                dialog = {"chooser": user.open_chooser, "message box": user.open_message_box,
                          None: lambda: None}[opened]()
                changed_at = time.monotonic()
                if isinstance(change, Monitor):
                    session.add_monitor(change)
                else:
                    session.remove_monitor(change)
                areas = work_areas(session)
                if any(whole_on(before, area) for area in areas):
                    self.expect_left_where_it_was(session, user, before, name)
                else:
                    self.expect_placed_again(session, user, areas, dialog, changed_at, name)
                session.screenshot("after-the-change")
                if dialog is not None:
                    user.close_with_return(f"{name}: the {opened}")
                # The whole hare is reachable: its left ear opens the chooser.
                user.hare_window = wait_for_window(session, windows.hare_title, name,
                                                   lambda w: True)
                user.open_chooser()

    @staticmethod
    def expect_placed_again(session, user, areas, dialog, changed_at, what):
        """The hare window and the open dialog come whole onto a monitor that is left, the
        dialog centred over the hare window."""
        seen = {}

        def placed():
            hare = window_titled(session, user.windows.hare_title)
            opened = dialog and window_titled(session, dialog.title)
            seen.update(hare=hare and hare.frame, dialog=opened and opened.frame)
            area = hare and next((a for a in areas if whole_on(hare.frame, a)), None)
            if area is None or dialog is None:
                return area is not None
            # Smaller than the hare window, the dialog fits whole on the area centred over it.
            return opened is not None and whole_on(opened.frame, area) and all(
                abs(a - b) <= CENTRE_TOLERANCE
                for a, b in zip(opened.frame.center(), hare.frame.center()))
        # Looked at often, for the figure printed: how soon the windows are placed again.
        if not poll(placed, SETTLE_TIMEOUT, interval=0.005):
            session.fail(f"{what}: the windows are not placed whole on a monitor left "
                         f"({areas}) within {SETTLE_TIMEOUT} s; seen {seen}")
        print(f"\n{what}: placed again {1000 * (time.monotonic() - changed_at):.1f} ms after "
              f"xrandr was started", file=sys.stderr)

    @staticmethod
    def expect_left_where_it_was(session, user, before, what):
        """The hare window stays where it was. The program takes its events in order: once a
        press on the hare has opened a message box, it has handled the change before it."""
        user.open_message_box()
        hare = window_titled(session, user.windows.hare_title)
        assert hare.frame == before, f"{what}: the hare window moved from {before} to " \
                                     f"{hare.frame}"
        user.close_with_return(f"{what}: the message box")


def window_titled(session, title):
    return next((w for w in session.windows() if w.title == title), None)


def started_at(pid):
    """When a process started, in clock ticks since the machine booted."""
    stat = Path(f"/proc/{pid}/stat").read_text()
    return int(stat.rpartition(")")[2].split()[19])


def processes_started_since(ticks, session_env, own):
    """Processes other than `own` (pids), started at `ticks` or later, whose environment names
    the display and the cookie file of `session_env`: what a session's program started and left
    running. The cookie file is the session's alone: a program another test started with the
    same display name is not counted."""
    marks = [f"{name}={session_env[name]}".encode() for name in ("DISPLAY", "XAUTHORITY")]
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
        if started >= ticks and all(mark in environ for mark in marks) and command:
            left.append(f"{entry.name}: {command}")
    return left


def files_under(folder):
    return sorted(str(p.relative_to(folder)) for p in Path(folder).rglob("*"))


def test_a_session_without_a_bus_gets_no_files_and_no_processes_left(open_session, windows):
    with tempfile.TemporaryDirectory(prefix="zajic-home-") as home, \
            open_session("x11", "no bus", session_bus=False) as session:
        # As a plain startx session: dbus-launch on PATH, no bus address, a fresh HOME.
        path = session.env["PATH"].split(os.pathsep)
        assert any(Path(d, "dbus-launch").exists() for d in path), \
            "dbus-launch (dbus-x11) is not installed; the test needs it"
        assert "DBUS_SESSION_BUS_ADDRESS" not in session.env
        user = HareUser(session, windows)
        user.start({"HOME": home})
        program_started = started_at(session.program.pid)
        user.open_message_box()
        user.close_with_return("the message box")
        user.close_and_expect_exit("without a session bus", COMMAND_TIMEOUT)
        own = {os.getpid(), *session.helper_pids()}
        left = processes_started_since(program_started, session.env, own)
        written = files_under(home)
        print(f"\nno bus: files under HOME {written}, processes left {left}", file=sys.stderr)
        assert written == [], "files the program's start wrote under HOME"
        assert left == [], "processes left running on the session's display"


@pytest.mark.parametrize("opened", (None, "leve_ucho", "hlava"))
def test_destroying_the_hare_window_ends_the_program(user, opened):
    exit_timeout = 5  # seconds from the window's destruction to the end of the process
    what = f"{opened} pressed" if opened else "nothing open"
    if opened is not None:
        user.open_part(opened)
    user.session.destroy_window(user.hare_window)
    code = user.session.wait_for_exit(exit_timeout)
    errors = user.session.program_output()[1]
    assert code is not None, f"{what}: program still running {exit_timeout} s after its window " \
                             f"was destroyed; windows {user.session.mapped_titles()}"
    if code == 0:
        assert errors == "", f"{what}: output after ending with 0"
    else:
        assert (code, len(errors.splitlines())) == (1, 1), \
            f"{what}: expected 0, or 1 with one line; saw {errors!r}"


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


def test_the_window_manager_shows_the_caption_info_in_the_title_bar(user):
    box = user.open_message_box()
    assert box.title == MESSAGE_TITLE
    frame = box.frame
    bar = Rect(frame.x, frame.y, frame.width, box.frame_extents[2])
    columns = poll(lambda: title_bar_label_columns(
        user.session.grab(bar, "message-box-title-bar")), SETTLE_TIMEOUT)
    print(f"\nmessage box client {box.geometry}; caption drawn over {len(columns)} columns of "
          f"its {frame.width}-pixel title bar", file=sys.stderr)
    assert columns, f"no caption in the {frame.width}-pixel title bar of the message box " \
                    f"({box.geometry.width} px client area)"


def last_device_pixel(logical, ratio):
    return math.ceil((logical + 1) * ratio) - 1


def first_device_pixel(logical, ratio):
    return math.ceil(logical * ratio)


class TestScaledScreen:
    """Real presses at single device pixels of a scaled screen, on both sides of part edges:
    each must do what the pictures show in the logical pixel holding that device pixel."""
    RATIOS = (2, 1.5)
    EDGES = (("prave_ucho", (1, 0)), ("prava_noha", (0, 1)), ("hlava", (1, 0)),
             ("leve_ucho", (1, 0)))

    @staticmethod
    def outcome_at(user, pixel):
        """The window a press on a logical pixel opens, read from the pictures and the picking
        table: a single part there decides it."""
        parts = user.hare.parts_at(*pixel)
        if not parts:
            return None
        assert len(parts) == 1, f"{pixel} lies on {parts}; the cases need one part"
        return user.opens(next(iter(parts)))

    @staticmethod
    def edge_pixel(hare, part, step, ratio):
        """The last pixel of `part` along `step` (only that part drawn there, one part or none
        beyond), whose last device pixel Qt's rounding would move onto the next pixel."""
        rect = hare.layers[part].rect
        best = None
        for y in range(rect.y, rect.y + rect.height):
            for x in range(rect.x, rect.x + rect.width):
                beyond = (x + step[0], y + step[1])
                along = x if step[0] else y
                if hare.parts_at(x, y) != {part} or part in hare.parts_at(*beyond) \
                        or len(hare.parts_at(*beyond)) > 1:
                    continue
                if round(last_device_pixel(along, ratio) / ratio) == along:
                    continue  # rounding keeps this one; no fault to catch here
                if best is None or along > (best[0] if step[0] else best[1]):
                    best = (x, y)
        assert best is not None, f"{part} has no edge along {step} at ratio {ratio}"
        return best

    def press_and_expect(self, user, ratio, device, expected, near, what):
        """Presses a device pixel of the hare window next to the part `near` and waits for the
        window `expected` to open (then closes it), or checks that nothing opens."""
        user.session.click(user.hare_window, *device)
        if expected is not None:
            user.wait_for_opened(expected, what)
            user.close_with_return(what)  # the box's OK, and the chooser's default button
            return
        # Nothing may open. The barrier is a press that opens the other kind of window than the
        # part nearby would: had the first press picked that part, its window would be open,
        # the barrier's press blocked by it, and the wrong window seen.
        barrier_part = "hlava" if near == "leve_ucho" else "leve_ucho"
        barrier = user.hare.point_only_on(barrier_part)
        user.session.click(user.hare_window, *(first_device_pixel(c, ratio) for c in barrier))
        user.wait_for_opened(user.opens(barrier_part), f"{what}, then {barrier_part}")
        user.close_with_return(f"the barrier of {what}")

    def test_presses_at_device_pixels_across_part_edges_pick_what_is_drawn(
            self, open_session, windows):
        for ratio in self.RATIOS:
            with open_session("x11", f"ratio {ratio}", screen=(1920, 1200)) as session:
                user = HareUser(session, windows)
                hare_window = user.start({"QT_SCALE_FACTOR": str(ratio)})
                assert abs(hare_window.geometry.width - windows.main.size[0] * ratio) <= 1, \
                    "the window is not scaled"
                if ratio == int(ratio):
                    # At a whole ratio every picture pixel is a block of its colour.
                    user.expect_hare(user.hare, f"hare-at-ratio-{ratio}", factor=int(ratio))
                for part, step in self.EDGES:
                    edge = self.edge_pixel(user.hare, part, step, ratio)
                    beyond = (edge[0] + step[0], edge[1] + step[1])
                    inside = tuple(last_device_pixel(c, ratio) if along
                                   else first_device_pixel(c, ratio)
                                   for c, along in zip(edge, step))
                    outside = tuple(first_device_pixel(c, ratio) for c in beyond)
                    for device, pixel in ((inside, edge), (outside, beyond)):
                        where = f"past {part}'s edge" if pixel == beyond else f"on {part}"
                        self.press_and_expect(
                            user, ratio, device, self.outcome_at(user, pixel), part,
                            f"ratio {ratio}: device pixel {device} in logical {pixel} {where}")


def test_no_display_is_said_with_advice_for_an_installed_program():
    line = start_without_window(PROGRAM)
    assert "no display" in line
    assert "./run" not in line, "advice only a source tree can follow"


def test_an_unknown_window_system_plugin_is_named_not_called_no_display():
    line = start_without_window(PROGRAM, QT_QPA_PLATFORM="bogus", DISPLAY=UNSERVED_DISPLAY)
    assert '"bogus"' in line
    assert "display" not in line.lower()
