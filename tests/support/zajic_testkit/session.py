# SPDX-License-Identifier: GPL-3.0-or-later
"""The one display-session interface every window system the tests run on implements: start a
private desktop session and the program in it, find the program's windows and their facts,
press, release and move the pointer at logical points of a window, type keys, ask a window to
close, grab the screen, wait for the program to end, stop everything; and every further control
a test may use (minimise, move or destroy a window, ...), declared here once: a session that
has no such control skips the test that asks for it, saying so."""

import abc
import os
import re
import select
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

from .artifacts import Artifacts
from .pictures import Image, Rect
from .processes import COMMAND_TIMEOUT, describe_status, poll, stop

LEFT, MIDDLE, RIGHT = 1, 2, 3  # mouse buttons, numbered as X numbers them

# Sessions not yet stopped: a failure is recorded in each of them before anything is torn down.
_open_sessions = []


def open_sessions():
    """The sessions started and not yet stopped, oldest first."""
    return list(_open_sessions)


@dataclass(frozen=True)
class WindowFacts:
    """A top-level window of the program as the desktop shows it. Rectangles are in the
    session's logical points, in screen coordinates: `geometry` is the client area, `frame` the
    window with whatever the desktop draws around it (the same when it draws nothing)."""
    handle: object  # what the session names the window by (an X window id, a container id)
    title: str
    app_id: str     # the desktop entry the desktop matched the window to; "" where none is told
    geometry: Rect
    frame: Rect
    mapped: bool

    def on_screen(self, x, y):
        """The screen point of the client-area point (x, y)."""
        return self.geometry.x + x, self.geometry.y + y

    def in_client(self, rect):
        """A screen rectangle in this window's client coordinates."""
        return rect.moved(-self.geometry.x, -self.geometry.y)


class DisplaySession(abc.ABC):
    """A private desktop session running the program, driven and read from outside as a user
    would. Used as a context manager: entering starts the session (`start_display`), leaving
    records any failure passing through and stops everything it started.

    Every session implements the acts every desktop has; the controls only some desktops have
    (X window hints, a window moved by the test, a compositor's focus events) are declared
    below too, and a session without one skips the test that asks for it (`not_here`). Tests
    use nothing else of a session: its helpers and connections are its own."""

    name = None   # how tests and CTest name the session: "x11", "sway", ...
    scale = 1     # device pixels to a logical point on the session's screen
    tells_app_id = True  # whether the desktop knows a window's app id (X11 has no such property)
    monitors = ()  # the Monitor rectangles the screen is split into; () for one monitor
    maximise_keys = ()  # the desktop's keys for maximising the window with the focus
    reads_stacking = False  # whether `stacking` and `stacked_over` answer here
    # Whether the desktop puts a dialog over its parent window (weston's desktop shell picks a
    # place of its own for every new window).
    places_dialogs_over_parent = True

    def __init__(self, program, artifacts):
        self.program_path = program
        self.artifacts = artifacts if isinstance(artifacts, Artifacts) else Artifacts(artifacts)
        self._runtime = tempfile.TemporaryDirectory(prefix="zajic-test-")
        self.runtime = Path(self._runtime.name)
        os.chmod(self.runtime, 0o700)
        self.env = None       # the program's environment, set by start_display
        self.program = None   # the program's process
        self.helpers = []     # display server, window manager...: stopped last, in reverse order
        self._stopped = False

    # -- what each session implements ----------------------------------------------------

    @abc.abstractmethod
    def start_display(self):
        """Starts the display server and whatever makes it a desktop session, and fills
        `self.env` with the environment the program is to run in."""

    @abc.abstractmethod
    def windows(self):
        """The program's mapped top-level windows as WindowFacts, oldest first."""

    @abc.abstractmethod
    def focused_window(self):
        """The handle of the window with the keyboard focus, or None."""

    @abc.abstractmethod
    def activate(self, window):
        """Asks the desktop to activate `window`, as its window list or task bar does, without
        waiting for the outcome (a modal window may take the focus instead)."""

    @abc.abstractmethod
    def press(self, window, x, y, button=LEFT):
        """Moves the pointer to the logical point (x, y) of `window`'s client area and presses
        `button` there."""

    @abc.abstractmethod
    def release(self, window, x, y, button=LEFT):
        """Releases `button` at the logical point (x, y) of `window`'s client area."""

    @abc.abstractmethod
    def move(self, window, x, y):
        """Moves the pointer to the logical point (x, y) of `window`'s client area; with
        `window` None, to the screen point (x, y)."""

    @abc.abstractmethod
    def key(self, name):
        """Types the key `name` ("Return", "Escape") to the window with the focus."""

    @abc.abstractmethod
    def request_close(self, window):
        """Asks `window` to close, as the desktop's close control does."""

    @abc.abstractmethod
    def grab_pixels(self, rect, ppm):
        """Writes the screen's device pixels in the logical screen rectangle `rect` to the
        binary PPM file `ppm`."""

    @abc.abstractmethod
    def screen(self):
        """The whole screen as a logical rectangle."""

    @abc.abstractmethod
    def display_running(self):
        """Whether the display server is still there to grab from."""

    # -- what only some sessions have: each skips the test where it is missing ------------

    def not_here(self, control):
        """Skips the running test: this session has no `control`."""
        import pytest  # only where a test runs: the benchmarks and tools drive sessions too
        pytest.skip(f"{control} is not on the {self.name} session")

    def minimise_window(self, window):
        """Minimises the window as the desktop's minimise control does."""
        self.not_here("minimising a window")

    def minimised(self, window):
        """Whether the desktop shows the window minimised now."""
        self.not_here("reading whether a window is minimised")

    def maximised(self, window):
        """Whether the desktop has maximised the window (seen as `window` earlier) since."""
        self.not_here("reading whether a window is maximised")

    def offers_maximising(self, window):
        """Whether the desktop offers to maximise the window, as it tells its tools."""
        self.not_here("reading the desktop's window actions")

    def double_click_title(self, window):
        """A double click in the middle of the title bar the desktop drew over `window`."""
        self.not_here("a title bar")

    def move_window(self, window, x, y):
        """Moves the window's frame to the screen point (x, y), as dragging its title bar does."""
        self.not_here("moving a window")

    def destroy_window(self, window):
        """Destroys the window as another client may, without asking the program."""
        self.not_here("destroying a window from outside")

    def unmap_window(self, window):
        """Unmaps the window as another client may, without asking the program."""
        self.not_here("unmapping a window from outside")

    def raise_window(self, window):
        """Asks the desktop to raise the window, as a click on its title bar does."""
        self.not_here("raising a window without focusing it")

    def stacking(self):
        """The top-level windows' handles from the bottom of the stack to its top."""
        self.not_here("reading the stacking order")

    def stacked_over(self, upper, lower):
        """Whether the window `upper` is stacked over the window `lower`."""
        self.not_here("reading the stacking order")

    def property_bytes(self, window, name):
        """The type and the bytes of an 8-bit window property, or None when unset."""
        self.not_here("reading window properties")

    def size_hints(self, window):
        """The size and position hints the window gives the desktop."""
        self.not_here("reading size hints")

    def end_server(self, signal_number):
        """Ends the display server under the program with `signal_number`."""
        self.not_here("ending the display server")

    def window_events(self):
        """The desktop's window events from now on, in order (a context manager)."""
        self.not_here("listening to window events")

    def compositor_command(self, command):
        """Runs a command of the compositor's own configuration language."""
        self.not_here("a compositor command")

    def move_to_workspace(self, window, number):
        """Moves the window to workspace `number` (from 0), as a window menu's "Move to"
        does."""
        self.not_here("workspaces")

    def workspace_of(self, window):
        """The workspace the window is on (from 0), or None where the desktop tells none."""
        self.not_here("workspaces")

    def current_workspace(self):
        """The workspace the desktop shows (from 0), or None where it tells none."""
        self.not_here("workspaces")

    def ask_state(self, window, *states):
        """Asks the desktop to add the window states `states` (as wmctrl names them:
        "fullscreen", "maximized_vert", "sticky"...), as a pager or a user's tool does."""
        self.not_here("asking for a window's state from outside")

    def probe_window(self):
        """A window of the tests' own, shown while the context lasts, whose requests mark how
        far the desktop has got with those made before them."""
        self.not_here("a window of the tests' own")

    def change_screen_mode(self, width, height):
        """Gives the screen's one monitor a mode of `width` x `height` pixels, as a monitor
        changed for a smaller one does."""
        self.not_here("changing the screen's mode")

    def add_monitor(self, monitor):
        """Plugs in the monitor `monitor` (a Monitor) while the program runs; returns the name
        the desktop gives it."""
        self.not_here("monitors plugged in and out")

    def remove_monitor(self, name):
        """Unplugs the monitor `name` while the program runs."""
        self.not_here("monitors plugged in and out")

    def scale_screen(self, scale):
        """Gives the screen the scale `scale` while the program runs."""
        self.not_here("changing the screen's scale")

    def chord(self, *names):
        """Holds the keys `names` together, modifiers first, as a compositor's shortcut."""
        self.not_here("typing a chord of keys")

    def drag_window(self, window, x, y):
        """Drags `window` as a person does on this desktop until its frame's top left corner is
        at the screen point (x, y); returns the window where the desktop put it. Needed where
        the desktop does not place dialogs over their parent."""
        self.not_here("dragging a window")

    def top_window(self):
        """The handle of the program's window the desktop shows on top of its others."""
        self.not_here("reading which window is on top")

    def focus_history(self):
        """The program's windows' handles in the order the desktop gave them the keyboard
        focus (None where it took the focus away)."""
        self.not_here("reading the focus history")

    def presses_told(self):
        """How many button presses the desktop has passed on to the program's windows."""
        self.not_here("counting the presses passed on")

    def parents(self):
        """The title of the window each of the program's windows named as its parent (None for
        one that named none), by title."""
        self.not_here("reading the parents the windows named")

    # -- what every session does alike ---------------------------------------------------

    def focus(self, window):
        """Gives `window` the focus as picking it from the desktop's window list does, once
        the input sent before has been handled, and waits until it has it."""
        self.activate(window)
        self.wait_until_focused(window)

    def describe(self, handle):
        """The facts of the program's window named `handle` now, or None when it is gone."""
        return next((w for w in self.windows() if w.handle == handle), None)

    def mapped_titles(self):
        """The titles of the windows the desktop shows."""
        return [w.title for w in self.windows() if w.mapped]

    def work_area(self):
        """The part of the screen the desktop leaves to windows."""
        return self.screen()

    def __enter__(self):
        _open_sessions.append(self)
        try:
            self.start_display()
        except BaseException as error:
            self.record_failure(f"the display did not come up: {error}")
            self.stop()
            raise
        self.artifacts.keep_environment(self.env)
        return self

    def __exit__(self, kind, error, trace):
        if error is not None:
            self.record_failure(f"{kind.__name__}: {error}")
        self.stop()

    def start_helper(self, command, log_name, **options):
        """Starts a process that serves the session, its stderr kept as `log_name`."""
        self.artifacts.step(f"start {' '.join(map(str, command))}")
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                   stderr=self.artifacts.log(log_name, Path(command[0]).name),
                                   start_new_session=True, **options)
        self.helpers.append(process)
        return process

    def start_helper_telling(self, command_for, log_name, **options):
        """Starts a helper that tells one line (an address, a display number) on a pipe:
        `command_for(fd)` is its command writing to the file descriptor fd. Returns the process
        and the line, read whole (a writer may end with an error when the pipe is closed
        between its writes), or what came within COMMAND_TIMEOUT."""
        read_end, write_end = os.pipe()
        try:
            process = self.start_helper(command_for(write_end), log_name,
                                        pass_fds=(write_end,), **options)
            os.close(write_end)
            write_end = None
            return process, read_line(read_end, COMMAND_TIMEOUT)
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def start_session_bus(self):
        """A D-Bus session bus of this session's own, as a desktop session has (it starts the
        accessibility bus when asked); its address is put into the program's environment."""
        _, address = self.start_helper_telling(
            lambda fd: ["dbus-daemon", "--session", "--nofork", "--nosyslog",
                        f"--print-address={fd}"], "dbus.log", env=self.env)
        if not address:
            self.fail(f"the session bus gave no address within {COMMAND_TIMEOUT} s")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.artifacts.step(f"session bus at {address}")
        return address

    def launch_program(self, extra_env=None):
        """Starts the program in this session, its stdout and stderr kept apart, and returns
        its process without waiting for a window. A value of None in `extra_env` leaves that
        variable out of the program's environment."""
        env = {name: value for name, value in dict(self.env, **(extra_env or {})).items()
               if value is not None}
        if extra_env:
            self.artifacts.keep_environment(env, "program-environment.txt")
        self.program = subprocess.Popen(
            [str(self.program_path)], env=env, stdin=subprocess.DEVNULL,
            stdout=self.artifacts.log("zajic.out", "the program (stdout)"),
            stderr=self.artifacts.log("zajic.err", "the program (stderr)"),
            start_new_session=True)
        self.artifacts.step(f"started the program, pid {self.program.pid}")
        return self.program

    def start_program(self, extra_env=None, title=None):
        """Starts the program and returns its first window (titled `title` when given) once
        the desktop shows it."""
        self.launch_program(extra_env)
        return self.wait_for_windows([title] if title else None, "the first window after start")[0]

    def wait_for_windows(self, titles, what, timeout=COMMAND_TIMEOUT):
        """Waits until the program's windows carry exactly `titles` (any one window when None),
        oldest first, each mapped with a size; returns them, or fails saying what was there."""
        self.artifacts.step(f"waiting for windows {titles}: {what}")
        last = []

        def settled():
            seen = self.windows()
            last[:] = seen
            expected = len(seen) == 1 if titles is None else [w.title for w in seen] == list(titles)
            if expected and all(w.mapped and w.geometry.width > 0 for w in seen):
                return seen
            if self.program is not None and self.program.poll() is not None:
                return "the program has ended"  # no window can come any more
            return None
        found = poll(settled, timeout)
        if not isinstance(found, list):
            self.fail(f"{what}: expected windows {titles} within {timeout} s, saw "
                      f"{[(w.title, w.mapped, w.frame) for w in last]}; {self.why_no_window()}")
        self.artifacts.step(f"windows {[w.title for w in found]} are there")
        return found

    def why_no_window(self):
        """What a session can add when an expected window is missing."""
        return f"program: {self.program_status()}"

    def titles(self):
        return [w.title for w in self.windows()]

    def as_shown(self, window, timeout=COMMAND_TIMEOUT):
        """`window` as the session shows it now: the mapped window with its handle, or, where
        that has gone, the program's newest mapped window with its title. On Wayland the
        program brings a modal window back by showing it afresh, as a new toplevel with a
        handle of its own; this waits until it is mapped."""
        def found():
            windows = [w for w in self.windows() if w.mapped]
            return next((w for w in windows if w.handle == window.handle), None) or \
                next((w for w in reversed(windows) if w.title == window.title), None)
        now = poll(found, timeout)
        if now is None:
            self.fail(f"no window {window.title!r} is shown within {timeout} s")
        return now

    def wait_until_focused(self, window, timeout=COMMAND_TIMEOUT):
        """Waits until `window` (or the window shown afresh in its place) has the keyboard
        focus."""
        self.artifacts.step(f"waiting for {window.title!r} to have the focus")
        if not poll(lambda: self.focused_window() == self.as_shown(window, timeout).handle,
                    timeout):
            self.fail(f"window {window.title!r} was not given the keyboard focus within "
                      f"{timeout} s; the focus is on {self.focused_window()!r}")

    def click(self, window, x, y, button=LEFT):
        """A press and a release at the logical point (x, y) of `window`'s client area, the
        pointer coming to it from the point beside it, as a hand moves it: a window that has
        just appeared under a pointer that has not moved since is told of the pointer only
        when it moves, and takes no press before."""
        self.move(window, x - 1 if x > 0 else x + 1, y)
        self.press(window, x, y, button)
        self.release(window, x, y, button)

    def grab(self, rect, name):
        """The screen's device pixels in the logical screen rectangle `rect` as an Image, kept
        in the artifacts folder as `name`.png."""
        ppm = self.artifacts.path(f"{name}.ppm")
        self.grab_pixels(rect, ppm)
        image = Image.from_ppm(ppm)
        ppm.unlink()
        image.write_png(self.artifacts.path(f"{name}.png"))
        self.artifacts.step(f"grabbed {rect} as {name}.png")
        return image

    def screenshot(self, name):
        """Keeps the whole screen as `name`.png; returns whether it could."""
        if self.env is None or not self.display_running():
            return False
        self.grab(self.screen(), name)
        return True

    def wait_for_exit(self, timeout):
        """The program's exit code once it has ended, or None if it still runs after
        `timeout` seconds."""
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def program_output(self):
        """What the program has written so far: its stdout and its stderr, as text."""
        return tuple(self.artifacts.path(name).read_text(encoding="utf-8", errors="replace")
                     for name in ("zajic.out", "zajic.err"))

    def program_status(self):
        return describe_status(self.program)

    def program_qt_version(self):
        """The release of Qt the running program has loaded, as (major, minor, patch), read
        from the name of the Qt Core library in its memory map."""
        maps = Path(f"/proc/{self.program.pid}/maps").read_text()
        found = re.search(r"libQt6Core\.so\.(\d+)\.(\d+)\.(\d+)", maps)
        if found is None:
            self.fail("the program has no Qt Core library mapped")
        return tuple(int(part) for part in found.groups())

    def helper_pids(self):
        return [process.pid for process in self.helpers]

    # -- failures ------------------------------------------------------------------------

    def record_failure(self, message):
        """Keeps a screenshot of this moment, where the program's threads wait, and a failure
        report (failure.txt); once per session."""
        if self.artifacts.failed or self._stopped:
            return
        self.artifacts.step("failure: taking the screenshot")
        try:
            shot = "screen-at-failure.png" if self.screenshot("screen-at-failure") else \
                "no screenshot could be taken"
        except Exception as error:  # the server may be the thing that failed
            shot = f"no screenshot: {error}"
        stack = self.keep_program_stack()
        helpers = "\n".join(f"{p.args[0]}: {describe_status(p)}" for p in self.helpers)
        self.artifacts.report_failure(
            message, f"program: {self.program_status()}\n{helpers}\nscreenshot: {shot}\n"
                     f"program's threads: {stack}\nartifacts: {self.artifacts.folder}")

    def keep_program_stack(self):
        """Keeps where each thread of a still running program is (program-stack.txt): what a
        program that shows nothing is waiting for."""
        if self.program is None or self.program.poll() is not None:
            return "the program is not running"
        gdb = shutil.which("gdb")
        if gdb is None:
            return "gdb is not installed"
        self.artifacts.step("failure: reading the program's stack")
        try:
            done = subprocess.run([gdb, "-p", str(self.program.pid), "-batch", "-nx",
                                   "-ex", "thread apply all bt 40"], capture_output=True,
                                  text=True, timeout=COMMAND_TIMEOUT, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return "gdb did not finish"
        self.artifacts.path("program-stack.txt").write_text(done.stdout + done.stderr,
                                                            encoding="utf-8")
        return "program-stack.txt"

    def failure_summary(self):
        """The program's state, what each log holds and where the artifacts are: what a
        failure message adds to explain itself."""
        return (f"program: {self.program_status()}\n{self.artifacts.log_summary()}\n"
                f"artifacts: {self.artifacts.folder}")

    def fail(self, message):
        """Records the failure here and now and raises it, explained."""
        self.record_failure(message)
        raise AssertionError(f"{message}\n{self.failure_summary()}")

    def stop(self):
        """Ends the program and everything the session started; safe to call twice."""
        if self._stopped:
            return
        self._stopped = True
        if self in _open_sessions:
            _open_sessions.remove(self)
        if self.program is not None:
            running = self.program.poll() is None
            code = stop(self.program)
            self.artifacts.step(f"program {'stopped' if running else 'had ended'}, status {code}")
        for process in reversed(self.helpers):
            stop(process)
        self.helpers.clear()
        self.artifacts.step("session stopped")
        self.artifacts.close()
        self._runtime.cleanup()


def read_line(fd, timeout):
    """One line from the pipe `fd`, or what came within `timeout` seconds."""
    deadline = time.monotonic() + timeout
    received = b""
    while b"\n" not in received:
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
            break
        chunk = os.read(fd, 256)
        if not chunk:
            break
        received += chunk
    return received.decode(errors="replace").strip()
