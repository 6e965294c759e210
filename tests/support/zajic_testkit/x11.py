# SPDX-License-Identifier: GPL-3.0-or-later
"""An X11 desktop session: Xvfb on a display of its own with a cookie, split into monitors when
asked, openbox (or twm) managing it, a session bus, the windows read from the X server as data,
input through XTest (xdotool) and the screen read by the program's own grabber."""

import itertools
import os
import subprocess
from dataclasses import dataclass
from pathlib import Path

from .pictures import Rect
from .processes import COMMAND_TIMEOUT, describe_status, environment_without_desktop, poll
from .session import DisplaySession, WindowFacts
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
    """One monitor of a screen split as `xrandr --setmonitor` splits it."""
    name: str
    rect: Rect
    primary: bool = False


def frame_around(client, extents):
    left, right, top, bottom = extents
    return Rect(client.x - left, client.y - top, client.width + left + right,
                client.height + top + bottom)


class XSession(DisplaySession):
    """Xvfb with a screen of `screen` (width, height) split into `monitors` (one monitor when
    empty), openbox on it (twm when `window_manager` is "twm", none when it is false), a session
    bus of its own (unless `session_bus` is false), and the program. A window counts as shown
    once it is viewable and, under openbox, framed. twm keeps no EWMH properties: its windows
    are read from the window tree, as with no window manager."""

    name = "x11"
    tells_app_id = False

    def __init__(self, program, artifacts, window_manager=True, screen=SCREEN_SIZE,
                 monitors=(), session_bus=True):
        super().__init__(program, artifacts)
        self.with_window_manager = window_manager
        self.with_session_bus = session_bus
        self.screen_rect = Rect(0, 0, *screen)
        self.monitors = tuple(monitors)
        self.xvfb = self.wm = self.server = None
        self.display_number = None
        self.last_x_failure = None
        grabber = os.environ.get("ZAJIC_GRAB_SCREEN")
        self.grabber = Path(grabber) if grabber else None

    @property
    def display(self):
        return self.env["DISPLAY"]

    def start_display(self):
        self.start_server()
        self.connect()
        self.split_into_monitors()
        if self.with_window_manager == "twm":
            self.start_twm()
        elif self.with_window_manager:
            self.start_window_manager()

    def start_server(self):
        # The server admits only clients holding this session's cookie, so that no other
        # program on the machine that guesses the display number can put windows on it.
        cookie = os.urandom(16).hex()
        server_auth, client_auth = self.runtime / "server.xauth", self.runtime / "client.xauth"
        add_cookie(server_auth, ":0", cookie)  # the server reads every cookie in its file
        # -noreset: a client that comes and goes must not reset the server under the others.
        # -displayfd tells when the server is ready. Xvfb writes the number and its newline in
        # two writes and ends with a fatal error if the second finds the pipe closed: the whole
        # line is read before closing it.
        wanted = own_display_number()
        self.xvfb, number = self.start_helper_telling(
            lambda fd: ["Xvfb", f":{wanted}", "-displayfd", str(fd), "-screen", "0",
                        f"{self.screen_rect.width}x{self.screen_rect.height}x24", "-nolisten",
                        "tcp", "-noreset", "-auth", str(server_auth)], "xvfb.log")
        if number != str(wanted):
            raise RuntimeError(f"Xvfb did not report serving display :{wanted} within "
                               f"{COMMAND_TIMEOUT} s (reported {number!r}; Xvfb "
                               f"{describe_status(self.xvfb)}; its log says why)")
        self.display_number = wanted  # only now: the number might have been another's
        self.artifacts.step(f"Xvfb serves display :{number}")
        add_cookie(client_auth, f":{number}", cookie)
        self.env = environment_without_desktop(
            DISPLAY=f":{number}", XAUTHORITY=str(client_auth), QT_QPA_PLATFORM="xcb",
            QT_ENABLE_HIGHDPI_SCALING="0", XDG_RUNTIME_DIR=str(self.runtime),
            HOME=str(self.runtime), LC_ALL="C.UTF-8")
        if self.with_session_bus:
            self.start_session_bus()

    def split_into_monitors(self):
        # Monitors with no output of their own, so they replace the screen's one monitor; at
        # 96 dpi, so that no program scales for them.
        for monitor in self.monitors:
            r = monitor.rect
            name = f"*{monitor.name}" if monitor.primary else monitor.name
            geometry = f"{r.width}/{r.width * 254 // 960}x{r.height}/{r.height * 254 // 960}" \
                       f"+{r.x}+{r.y}"
            subprocess.run(["xrandr", "--setmonitor", name, geometry, "none"], env=self.env,
                           check=True, capture_output=True, timeout=COMMAND_TIMEOUT)
        if self.monitors:
            listing = subprocess.run(["xrandr", "--listmonitors"], env=self.env, text=True,
                                     capture_output=True, timeout=COMMAND_TIMEOUT)
            self.artifacts.step(f"monitors: {listing.stdout.strip()}")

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
            check = self.root_numbers("_NET_SUPPORTING_WM_CHECK")
            raise RuntimeError(
                f"openbox did not finish starting on {self.display} within "
                f"{COMMAND_TIMEOUT} s (openbox {describe_status(self.wm)}; "
                f"_NET_SUPPORTING_WM_CHECK {check}; X connection "
                f"{self.last_x_failure or 'open'})")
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

    @property
    def ewmh(self):
        """Whether the window manager keeps the EWMH properties (openbox does, twm not)."""
        return bool(self.with_window_manager) and self.with_window_manager != "twm"

    # -- reading the windows -------------------------------------------------------------

    def connect(self):
        """The tests' own connection to the X server, through which every window fact is
        read."""
        self.server = XServer(self.display, self.env["XAUTHORITY"])
        self.artifacts.step(f"connected to {self.display} to read the windows")

    def read(self, what, fallback, *args):
        """`what(*args)` read from the X server, or `fallback` once the server is gone; the
        failure is kept for the next report, since an empty answer would otherwise read as
        'no windows'."""
        if self.server is None:
            return fallback  # not connected yet, or stopped
        try:
            return what(*args)
        except ServerGone as gone:
            if self.last_x_failure is None:
                self.last_x_failure = f"the X connection was closed: {gone}"
                self.artifacts.step(self.last_x_failure)
            return fallback

    def root_numbers(self, name):
        """A 32-bit property of the root window, as the window manager keeps it, or None."""
        return self.read(lambda: self.server.numbers(self.server.root.id, name), None)

    def windows(self):
        """The program's top-level windows, oldest first: those the window manager manages,
        or with none, the named top-level windows that are viewable."""
        if self.ewmh:
            ids = self.root_numbers("_NET_CLIENT_LIST") or ()
        else:
            # The tree lists them by stacking; a client's ids grow as it makes windows.
            ids = sorted(int(w, 16) for w, _, state in self.top_level_windows()
                         if state == "IsViewable")
        return [w for w in (self.describe(i) for i in ids if self.of_the_program(i))
                if w is not None]

    def of_the_program(self, window_id):
        """Whether the window is the running program's, by the process id it names: a program
        started after another has ended may show its window while the old one is still
        listed. A window whose process cannot be read any more is kept, as the window manager
        keeps it until it lets it go."""
        if self.program is None:
            return True
        try:
            pid = self.read(self.server.numbers, None, window_id, "_NET_WM_PID")
        except WindowGone:
            return True
        return pid is None or pid[0] == self.program.pid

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
            mapped=viewable and (frame_extents != (0, 0, 0, 0) or not self.ewmh),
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
        """Whether the window `upper` is stacked over the window `lower`."""
        order = self.stacking()
        top, bottom = self.frame_of(upper), self.frame_of(lower)
        return top in order and bottom in order and order.index(top) > order.index(bottom)

    def minimise_window(self, window):
        """Minimises the window as the desktop's minimise control does."""
        self.xdotool("windowminimize", hex(window.handle))

    def unmap_window(self, window):
        """Unmaps the window as another X client may, without asking it."""
        self.xdotool("windowunmap", hex(window.handle))

    def raise_window(self, window):
        """Asks the window manager to raise the window, as a click on its title bar does."""
        self.xdotool("windowraise", hex(window.handle))

    def property_bytes(self, window, name):
        """The type and the bytes of an 8-bit property of the window, or None when unset."""
        return self.read(self.server.property_bytes, None, window.handle, name)

    def size_hints(self, window):
        """WM_NORMAL_HINTS of the window, as the window manager reads them."""
        return self.read(self.server.size_hints, None, window.handle)

    def why_no_window(self):
        return (f"top-level windows: {self.top_level_windows()}; X connection: "
                f"{self.last_x_failure or 'open'}; program: {self.program_status()}")

    def mapped_titles(self):
        """Titles of every viewable top-level window, managed or not."""
        return [title for _, title, state in self.top_level_windows() if state == "IsViewable"]

    def work_area(self):
        """The window manager's _NET_WORKAREA of the first desktop, or the whole screen."""
        numbers = self.root_numbers("_NET_WORKAREA")
        return Rect(*numbers[:4]) if numbers and len(numbers) >= 4 else self.screen_rect

    def focused_window(self):
        active = self.root_numbers("_NET_ACTIVE_WINDOW")
        return active[0] if active else None

    def focus(self, window):
        self.xdotool("windowactivate", hex(window.handle))
        self.wait_until_focused(window)

    # -- the screen ----------------------------------------------------------------------

    def screen(self):
        return self.screen_rect

    def display_running(self):
        return self.grabber is not None and self.xvfb is not None and self.xvfb.poll() is None

    def grab_pixels(self, rect, ppm):
        if self.grabber is None:
            raise RuntimeError("ZAJIC_GRAB_SCREEN names no screen grabber")
        done = subprocess.run([str(self.grabber), str(ppm), str(rect.x), str(rect.y),
                               str(rect.width), str(rect.height)], env=self.env,
                              capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
        if done.returncode != 0:
            raise RuntimeError(f"{self.grabber.name} failed: {done.stderr.strip()}")

    # -- input through XTest -------------------------------------------------------------

    def xdotool(self, *args):
        self.artifacts.step(f"xdotool {' '.join(args)}")
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=COMMAND_TIMEOUT,
                       capture_output=True)

    def move(self, window, x, y):
        at = window.on_screen(x, y) if window is not None else (x, y)
        self.xdotool("mousemove", *(str(int(c)) for c in at))

    def press(self, window, x, y, button=1):
        self.move(window, x, y)
        self.xdotool("mousedown", str(button))

    def release(self, window, x, y, button=1):
        self.move(window, x, y)
        self.xdotool("mouseup", str(button))

    def key(self, name):
        self.xdotool("key", name)

    def request_close(self, window):
        """A click on the close button of the window manager's title bar."""
        self.click(window, *window.close_button())

    def move_window(self, window, x, y):
        """Moves the window as a user dragging its title bar would."""
        self.xdotool("windowmove", hex(window.handle), str(x), str(y))

    def destroy_window(self, window):
        """Destroys the window as another X client may, without asking it."""
        self.xdotool("windowclose", hex(window.handle))

    def end_server(self, signal_number):
        """Ends the X server under the program, as a display that goes away. Its number is
        this session's own: no other server answers there afterwards."""
        self.artifacts.step(f"sending signal {signal_number} to Xvfb")
        self.xvfb.send_signal(signal_number)
        self.xvfb.wait(timeout=COMMAND_TIMEOUT)

    def stop(self):
        if self.server is not None:
            self.server.close()
            self.server = None
        super().stop()
        if self.display_number is not None:
            # A killed server leaves its socket file behind, and no later server takes this
            # number to replace it: the server has ended, so the file is removed here.
            Path(f"/tmp/.X11-unix/X{self.display_number}").unlink(missing_ok=True)
            self.display_number = None


def add_cookie(path, display, cookie):
    subprocess.run(["xauth", "-q", "-f", str(path), "add", display, "MIT-MAGIC-COOKIE-1",
                    cookie], check=True, capture_output=True, timeout=COMMAND_TIMEOUT)
