# SPDX-License-Identifier: GPL-3.0-or-later
"""X11 for the sessions: an X server of a session's own (XDisplay: Xvfb with a cookie, input
through XTest, the screen read by the program's own grabber), the program's windows read from
an X server as data (XWindows), and the X11 desktop session made of them (XSession: the screen
split into monitors when asked, openbox or twm managing it, a session bus)."""

import itertools
import os
import subprocess
from dataclasses import dataclass
from pathlib import Path

from .pictures import Rect
from .processes import COMMAND_TIMEOUT, describe_status, environment_without_desktop, poll
from .session import DisplaySession, WindowFacts
from .window_managers import WINDOW_MANAGERS, ProbeWindow, start_window_manager
from .xserver import ServerGone, WindowGone, XServer

SCREEN_SIZE = (1280, 1024)

# Xvfb -displayfd, and the Xwayland of a nested compositor, take the lowest display number
# whose sockets are free; Xvfb then keeps no lock file. A server ended under the program freed
# its number at once, another test's server starting just then took it, and the program met a
# server with another cookie there. Each session serves a number of its test process's own
# instead, far above the numbers those servers climb to, so an ended display stays unserved.
OWN_DISPLAYS_START = 1_000_000
OWN_DISPLAYS_PER_PROCESS = 64
_sessions_opened = itertools.count()


def own_display_number():
    """A display number no other test process uses: a block of them for each process id,
    taken in turn (a process never has that many X sessions open at once)."""
    return (OWN_DISPLAYS_START + os.getpid() * OWN_DISPLAYS_PER_PROCESS
            + next(_sessions_opened) % OWN_DISPLAYS_PER_PROCESS)


@dataclass(frozen=True)
class XWindow(WindowFacts):
    """A top-level window as the X server and the window manager know it; `handle` is its X
    window id."""
    frame_extents: tuple  # left, right, top, bottom, as the window manager framed it
    transient_for: int
    min_size: tuple
    max_size: tuple
    motif_hints: tuple
    states: tuple         # _NET_WM_STATE atom names
    legacy_title: str     # WM_NAME, for clients that read no _NET_WM_NAME; None without one
    wm_class: tuple       # (instance, class), or None
    told_position: bool   # WM_NORMAL_HINTS says the window's position was chosen, not left
    types: tuple          # _NET_WM_WINDOW_TYPE atom names

    def close_button(self):
        """The middle of the close button at the right end of the window manager's title bar,
        in the window's client coordinates."""
        top = self.frame_extents[2]
        return (self.frame.x + self.frame.width - top // 2 - self.geometry.x,
                self.frame.y + top // 2 - self.geometry.y)


@dataclass(frozen=True)
class Monitor:
    """One monitor of a screen split as `xrandr --setmonitor` splits it. A monitor with no
    output leaves the server's own monitor (its one output, "screen", over the whole screen)
    in the list; one given that output takes its place."""
    name: str
    rect: Rect
    primary: bool = False
    output: str = "none"


def frame_around(client, extents):
    left, right, top, bottom = extents
    return Rect(client.x - left, client.y - top, client.width + left + right,
                client.height + top + bottom)


def run_x_tool(command, env, artifacts):
    """Runs an X client tool (xdotool, the grabber) to its end within COMMAND_TIMEOUT, noted
    as a step; raises with its stderr when it fails."""
    artifacts.step(" ".join(map(str, command)))
    done = subprocess.run([str(part) for part in command], env=env, capture_output=True,
                          text=True, timeout=COMMAND_TIMEOUT, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise RuntimeError(f"{Path(str(command[0])).name} {' '.join(map(str, command[1:]))} "
                           f"failed: {done.stderr.strip()}")


class XDisplay:
    """An Xvfb of a session's own on a display number of its own, admitting only clients with
    its cookie; XTest input into it and its pixels read by the program's own grabber. The
    session whose helper it is starts it (`start`) and ends it (`close`, after its helpers)."""

    def __init__(self, session, screen):
        self.session = session
        self.screen_rect = Rect(0, 0, *screen)
        self.process = None
        self.number = None
        self.env = None  # DISPLAY and XAUTHORITY, for the server's clients
        grabber = os.environ.get("ZAJIC_GRAB_SCREEN")
        self.grabber = Path(grabber) if grabber else None

    @property
    def name(self):
        return self.env["DISPLAY"]

    @property
    def xauthority(self):
        return self.env["XAUTHORITY"]

    def start(self):
        """Starts the server; returns DISPLAY and XAUTHORITY for its clients."""
        # The server admits only clients holding this session's cookie, so that no other
        # program on the machine that guesses the display number can put windows on it.
        cookie = os.urandom(16).hex()
        runtime = self.session.runtime
        server_auth, client_auth = runtime / "server.xauth", runtime / "client.xauth"
        add_cookie(server_auth, ":0", cookie)  # the server reads every cookie in its file
        # -noreset: a client that comes and goes must not reset the server under the others.
        # -displayfd tells when the server is ready. Xvfb writes the number and its newline in
        # two writes and ends with a fatal error if the second finds the pipe closed: the whole
        # line is read before closing it.
        wanted = own_display_number()
        self.process, number = self.session.start_helper_telling(
            lambda fd: ["Xvfb", f":{wanted}", "-displayfd", str(fd), "-screen", "0",
                        f"{self.screen_rect.width}x{self.screen_rect.height}x24", "-nolisten",
                        "tcp", "-noreset", "-auth", str(server_auth)], "xvfb.log")
        if number != str(wanted):
            raise RuntimeError(f"Xvfb did not report serving display :{wanted} within "
                               f"{COMMAND_TIMEOUT} s (reported {number!r}; Xvfb "
                               f"{describe_status(self.process)}; its log says why)")
        self.number = wanted  # only now: the number might have been another's
        self.session.artifacts.step(f"Xvfb serves display :{number}")
        add_cookie(client_auth, f":{number}", cookie)
        self.env = {"DISPLAY": f":{number}", "XAUTHORITY": str(client_auth)}
        return dict(self.env)

    def running(self):
        return self.process is not None and self.process.poll() is None

    def client_env(self):
        """An environment for an X client tool on this server."""
        return environment_without_desktop(**self.env)

    def xdotool(self, *args):
        """XTest input (or an EWMH request) into this server."""
        xdotool(self.client_env(), self.session.artifacts, *args)

    def grab_pixels(self, rect, ppm):
        """The server's pixels in `rect` into the PPM file `ppm`, by the program's grabber."""
        if self.grabber is None:
            raise RuntimeError("ZAJIC_GRAB_SCREEN names no screen grabber")
        run_x_tool([self.grabber, ppm, rect.x, rect.y, rect.width, rect.height],
                   self.client_env(), self.session.artifacts)

    def end(self, signal_number):
        """Ends the server under its clients, as a display that goes away. Its number is this
        session's own: no other server answers there afterwards."""
        self.session.artifacts.step(f"sending signal {signal_number} to Xvfb")
        self.process.send_signal(signal_number)
        self.process.wait(timeout=COMMAND_TIMEOUT)

    def close(self):
        """Once the server has ended: a killed server leaves its socket file behind, and no
        later server takes this number to replace it, so the file is removed here."""
        if self.number is not None:
            Path(f"/tmp/.X11-unix/X{self.number}").unlink(missing_ok=True)
            self.number = None


def xdotool(env, artifacts, *args):
    """xdotool on the X server `env` names."""
    run_x_tool(["xdotool", *args], env, artifacts)


class XWindows:
    """The program's top-level windows as an X server and its window manager know them, read
    over a connection of the tests' own. `ewmh` says whether the window manager keeps the EWMH
    properties (openbox and mutter do, twm not): without them windows are read from the
    window tree."""

    def __init__(self, session, name, xauthority, ewmh, tells_frame_extents=True):
        self.session = session  # whose program's windows, whose steps
        self.server = XServer(name, xauthority)
        self.ewmh = ewmh
        # Whether the window manager tells the frames it puts around windows (i3 does not): a
        # window counts as shown once it is viewable and, where it does, framed.
        self.tells_frame_extents = ewmh and tells_frame_extents
        self.last_failure = None
        session.artifacts.step(f"connected to {name} to read the windows")

    def close(self):
        if self.server is not None:
            self.server.close()
            self.server = None

    def read(self, what, fallback, *args):
        """`what(*args)` read from the X server, or `fallback` once the server is gone; the
        failure is kept for the next report, since an empty answer would otherwise read as
        'no windows'."""
        if self.server is None:
            return fallback  # stopped
        try:
            return what(*args)
        except ServerGone as gone:
            if self.last_failure is None:
                self.last_failure = f"the X connection was closed: {gone}"
                self.session.artifacts.step(self.last_failure)
            return fallback

    def connection_state(self):
        return self.last_failure or "open"

    def root_numbers(self, name):
        """A 32-bit property of the root window, as the window manager keeps it, or None."""
        return self.read(lambda: self.server.numbers(self.server.root.id, name), None)

    def window_ids(self):
        """The ids of the program's top-level windows, oldest first: those the window manager
        manages, or with none, the named top-level windows that are viewable."""
        if self.ewmh:
            # In the order of their ids, which grow as a client makes windows: fvwm lists its
            # clients in another order than the one they were mapped in.
            ids = sorted(self.root_numbers("_NET_CLIENT_LIST") or ())
        else:
            # The tree lists them by stacking; a client's ids grow as it makes windows.
            ids = sorted(int(w, 16) for w, _, state in self.top_level_windows()
                         if state == "IsViewable")
        return [i for i in ids if self.of_the_program(i)]

    def windows(self):
        """The program's top-level windows' facts, oldest first (see window_ids)."""
        return [w for w in map(self.describe, self.window_ids()) if w is not None]

    def of_the_program(self, window_id):
        """Whether the window is the running program's, by the process id it names: a program
        started after another has ended may show its window while the old one is still
        listed. A window whose process cannot be read any more is kept, as the window manager
        keeps it until it lets it go."""
        program = self.session.program
        if program is None:
            return True
        try:
            pid = self.read(self.server.numbers, None, window_id, "_NET_WM_PID")
        except WindowGone:
            return True
        return pid is None or pid[0] == program.pid

    def describe(self, window_id):
        """The window's facts, or None when it went while being read."""
        try:
            return self.read(self.window_facts, None, window_id)
        except WindowGone:
            return None

    def window_facts(self, window_id):
        x = self.server
        client = x.place(window_id)
        frame_extents = x.numbers(window_id, "_NET_FRAME_EXTENTS") or (0, 0, 0, 0)
        hints = x.size_hints(window_id)
        viewable = x.map_state(window_id) == "IsViewable"
        return XWindow(
            handle=window_id, title=x.text(window_id, "_NET_WM_NAME") or "", app_id="",
            geometry=client, frame=frame_around(client, frame_extents),
            mapped=viewable and (frame_extents != (0, 0, 0, 0) or not self.tells_frame_extents),
            frame_extents=frame_extents, transient_for=x.transient_for(window_id),
            min_size=hints.min_size, max_size=hints.max_size,
            motif_hints=x.numbers(window_id, "_MOTIF_WM_HINTS"),
            states=x.atoms(window_id, "_NET_WM_STATE"),
            legacy_title=x.text(window_id, "WM_NAME"), wm_class=x.wm_class(window_id),
            told_position=hints.user_position or hints.program_position,
            types=x.atoms(window_id, "_NET_WM_WINDOW_TYPE"))

    def top_level_windows(self):
        """(id, title, map state) of every named top-level window, managed or not: tells a
        window the window manager did not take from one the program never showed."""
        return self.read(self.named_windows, [])

    def named_windows(self):
        found = []
        for window_id in self.server.tree():
            try:
                title = self.server.title(window_id)
                if title:
                    found.append((hex(window_id), title, self.server.map_state(window_id)))
            except WindowGone:
                pass  # destroyed while the tree was read
        return found

    def mapped_titles(self):
        """Titles of every viewable top-level window, managed or not."""
        return [title for _, title, state in self.top_level_windows() if state == "IsViewable"]

    def stacking(self):
        """The top-level windows from the bottom of the stack to its top: the frames a window
        manager put the program's windows in, and windows it did not frame."""
        return self.read(lambda: self.server.children(self.server.root.id), [])

    def frame_of(self, window):
        """The top-level window that holds `window`: its frame, or the window itself."""
        def outermost():
            current = window.handle
            while (parent := self.server.parent(current)) != self.server.root.id:
                current = parent
            return current
        try:
            return self.read(outermost, window.handle)
        except WindowGone:
            return window.handle

    def stacked_over(self, upper, lower):
        order = self.stacking()
        top, bottom = self.frame_of(upper), self.frame_of(lower)
        return top in order and bottom in order and order.index(top) > order.index(bottom)

    def property_bytes(self, window, name):
        return self.read(self.server.property_bytes, None, window.handle, name)

    def size_hints(self, window):
        return self.read(self.server.size_hints, None, window.handle)

    def atoms(self, window, name):
        return self.read(self.server.atoms, (), window.handle, name)

    def focused_window(self):
        active = self.root_numbers("_NET_ACTIVE_WINDOW")
        return active[0] if active else None

    def work_area(self, screen):
        """The window manager's _NET_WORKAREA of the first desktop, or `screen`."""
        numbers = self.root_numbers("_NET_WORKAREA")
        return Rect(*numbers[:4]) if numbers and len(numbers) >= 4 else screen


class XSession(DisplaySession):
    """Xvfb with a screen of `screen` (width, height) split into `monitors` (one monitor when
    empty), openbox on it (twm when `window_manager` is "twm", one of window_managers.py's when
    it names one, none when it is false), a session
    bus of its own (unless `session_bus` is false), and the program. A window counts as shown
    once it is viewable and, under openbox, framed. twm keeps no EWMH properties: its windows
    are read from the window tree, as with no window manager."""

    name = "x11"
    tells_app_id = False
    reads_stacking = True

    def __init__(self, program, artifacts, window_manager=True, screen=SCREEN_SIZE,
                 monitors=(), session_bus=True):
        super().__init__(program, artifacts)
        self.with_window_manager = window_manager
        self.with_session_bus = session_bus
        self.x = XDisplay(self, screen)
        self.monitors = tuple(monitors)
        self.wm = self.x_windows = None

    @property
    def display(self):
        return self.x.name

    @property
    def ewmh(self):
        """Whether the window manager keeps the EWMH properties (openbox does, twm not)."""
        return bool(self.with_window_manager) and self.with_window_manager != "twm"

    def start_display(self):
        self.env = environment_without_desktop(
            **self.x.start(), QT_QPA_PLATFORM="xcb", QT_ENABLE_HIGHDPI_SCALING="0",
            XDG_RUNTIME_DIR=str(self.runtime), HOME=str(self.runtime), LC_ALL="C.UTF-8")
        if self.with_session_bus:
            self.start_session_bus()
        manager = WINDOW_MANAGERS.get(self.with_window_manager)
        self.x_windows = XWindows(self, self.x.name, self.x.xauthority, self.ewmh,
                                  manager is None or manager.tells_frame_extents)
        self.split_into_monitors()
        if self.with_window_manager == "twm":
            self.start_twm()
        elif manager is not None:
            self.wm = start_window_manager(self, self.with_window_manager)
        elif self.with_window_manager:
            self.start_window_manager()

    def split_into_monitors(self):
        for monitor in self.monitors:
            self.set_monitor(monitor)
        if self.monitors:
            self.note_monitors()

    def set_monitor(self, monitor):
        # At 96 dpi, so that no program scales for it.
        r = monitor.rect
        name = f"*{monitor.name}" if monitor.primary else monitor.name
        geometry = f"{r.width}/{r.width * 254 // 960}x{r.height}/{r.height * 254 // 960}" \
                   f"+{r.x}+{r.y}"
        run_x_tool(["xrandr", "--setmonitor", name, geometry, monitor.output], self.env,
                   self.artifacts)

    def note_monitors(self):
        listing = subprocess.run(["xrandr", "--listmonitors"], env=self.env, text=True,
                                 capture_output=True, timeout=COMMAND_TIMEOUT)
        self.artifacts.step(f"monitors: {listing.stdout.strip()}")

    def add_monitor(self, monitor):
        """A monitor plugged in while the session runs."""
        self.set_monitor(monitor)
        self.monitors = (*self.monitors, monitor)
        self.note_monitors()
        return monitor.name

    def remove_monitor(self, name):
        """The monitor `name` unplugged while the session runs."""
        run_x_tool(["xrandr", "--delmonitor", name], self.env, self.artifacts)
        self.monitors = tuple(m for m in self.monitors if m.name != name)
        self.note_monitors()

    def start_window_manager(self):
        # openbox claims the screen (_NET_SUPPORTING_WM_CHECK) before it has loaded its theme
        # and taken over the windows already there; a window mapped in between was seen left
        # unmapped and unmanaged for good. Its start-up command runs once it is done starting,
        # just before it handles events: only then may the program come.
        started = self.runtime / "openbox-started"
        self.wm = self.start_helper(["openbox", "--sm-disable", "--startup",
                                     f"touch {started}"], "openbox.log", env=self.env)
        if not poll(lambda: started.exists() or self.wm.poll() is not None, COMMAND_TIMEOUT) \
                or not started.exists():
            check = self.x_windows.root_numbers("_NET_SUPPORTING_WM_CHECK")
            raise RuntimeError(
                f"openbox did not finish starting on {self.display} within "
                f"{COMMAND_TIMEOUT} s (openbox {describe_status(self.wm)}; "
                f"_NET_SUPPORTING_WM_CHECK {check}; X connection "
                f"{self.x_windows.connection_state()})")
        self.artifacts.step("openbox manages the screen")

    def start_twm(self):
        # twm keeps no property on the root window. It takes windows once it has made its own
        # (its size and information boxes), which it does after asking to manage the screen.
        before = len(self.stacking())
        self.wm = self.start_helper(["twm"], "twm.log", env=self.env)
        if not poll(lambda: len(self.stacking()) > before or self.wm.poll() is not None,
                    COMMAND_TIMEOUT) or self.wm.poll() is not None:
            raise RuntimeError(f"twm did not start on {self.display} within {COMMAND_TIMEOUT} s "
                               f"(twm {describe_status(self.wm)})")
        self.artifacts.step("twm manages the screen")

    # -- the windows, read from the X server ---------------------------------------------

    def windows(self):
        return self.x_windows.windows() if self.x_windows else []

    def describe(self, handle):
        return self.x_windows.describe(handle)

    def focused_window(self):
        return self.x_windows.focused_window()

    def mapped_titles(self):
        return self.x_windows.mapped_titles()

    def stacking(self):
        return self.x_windows.stacking()

    def stacked_over(self, upper, lower):
        return self.x_windows.stacked_over(upper, lower)

    def property_bytes(self, window, name):
        return self.x_windows.property_bytes(window, name)

    def size_hints(self, window):
        """WM_NORMAL_HINTS of the window, as the window manager reads them."""
        return self.x_windows.size_hints(window)

    def work_area(self):
        return self.x_windows.work_area(self.x.screen_rect)

    def why_no_window(self):
        return (f"top-level windows: {self.x_windows.top_level_windows()}; X connection: "
                f"{self.x_windows.connection_state()}; program: {self.program_status()}")

    # -- acts on the windows, as the window manager or another X client does them -----------

    def activate(self, window):
        self.x.xdotool("windowactivate", hex(window.handle))

    def minimise_window(self, window):
        self.x.xdotool("windowminimize", hex(window.handle))

    def minimised(self, window):
        return "_NET_WM_STATE_HIDDEN" in (self.describe(window.handle) or window).states

    def unmap_window(self, window):
        self.x.xdotool("windowunmap", hex(window.handle))

    def raise_window(self, window):
        self.x.xdotool("windowraise", hex(window.handle))

    def move_window(self, window, x, y):
        self.x.xdotool("windowmove", hex(window.handle), str(x), str(y))

    def destroy_window(self, window):
        self.x.xdotool("windowclose", hex(window.handle))

    def request_close(self, window):
        """A click on the close button of the window manager's title bar."""
        self.click(window, *window.close_button())

    def end_server(self, signal_number):
        self.x.end(signal_number)

    # -- what other window managers' controls and other clients ask of a window ----------

    def move_to_workspace(self, window, number):
        self.wmctrl("-i", "-r", hex(window.handle), "-t", str(number))

    def workspace_of(self, window):
        numbers = self.x_windows.read(self.x_windows.server.numbers, None, window.handle,
                                      "_NET_WM_DESKTOP")
        return numbers[0] if numbers else None

    def current_workspace(self):
        numbers = self.x_windows.root_numbers("_NET_CURRENT_DESKTOP")
        return numbers[0] if numbers else None

    def ask_state(self, window, *states):
        self.wmctrl("-i", "-r", hex(window.handle), "-b", "add," + ",".join(states))

    def probe_window(self):
        return ProbeWindow(self.x_windows.server)

    def change_screen_mode(self, width, height):
        # A mode of 60 Hz timings for Xvfb's one output, which the screen then takes the size of.
        name = f"{width}x{height}"
        for command in (["--newmode", name, "25.175", str(width), str(width + 16),
                         str(width + 112), str(width + 160), str(height), str(height + 10),
                         str(height + 12), str(height + 45)],
                        ["--addmode", "screen", name], ["--output", "screen", "--mode", name]):
            run_x_tool(["xrandr", *command], self.env, self.artifacts)
        self.x.screen_rect = Rect(0, 0, width, height)

    def wmctrl(self, *args):
        run_x_tool(["wmctrl", *args], self.env, self.artifacts)

    # -- the screen and input through XTest ----------------------------------------------

    def screen(self):
        return self.x.screen_rect

    def display_running(self):
        return self.x.grabber is not None and self.x.running()

    def grab_pixels(self, rect, ppm):
        self.x.grab_pixels(rect, ppm)

    def move(self, window, x, y):
        at = window.on_screen(x, y) if window is not None else (x, y)
        self.x.xdotool("mousemove", *(str(int(c)) for c in at))

    def press(self, window, x, y, button=1):
        self.move(window, x, y)
        self.x.xdotool("mousedown", str(button))

    def release(self, window, x, y, button=1):
        self.move(window, x, y)
        self.x.xdotool("mouseup", str(button))

    def key(self, name):
        self.x.xdotool("key", name)

    def stop(self):
        if self.x_windows is not None:
            self.x_windows.close()
        super().stop()
        self.x.close()


def add_cookie(path, display, cookie):
    subprocess.run(["xauth", "-q", "-f", str(path), "add", display, "MIT-MAGIC-COOKIE-1",
                    cookie], check=True, capture_output=True, timeout=COMMAND_TIMEOUT)
