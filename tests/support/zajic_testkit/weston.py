# SPDX-License-Identifier: GPL-3.0-or-later
"""weston, the reference Wayland compositor, as a desktop session: nested in an Xvfb through its
X11 back end, as an unprivileged user with a runtime folder of its own. It draws no frames for
clients (the program draws its own title bar inside its windows, a bare Qt program Qt's frame
around them) and offers no window list, so the session reads the windows
from weston's debug interface: their places and stacking from its scene graph, the keyboard
focus from its protocol log. The pointer and the keys go through XTest into the Xvfb."""

import os
import re
import subprocess
from dataclasses import dataclass

from .nested import NestedCompositorSession, run_command
from .pictures import Rect
from .processes import COMMAND_TIMEOUT, poll
from .session import WindowFacts
from .wayland import (OWN_CLOSE_BOX_FROM_RIGHT, OWN_CLOSE_BOX_FROM_TOP, OWN_TITLE_BAR_HEIGHT,
                      QT_CLOSE_BOX_FROM_RIGHT, QT_CLOSE_BOX_FROM_TOP, as_compositor_user)

SOCKET_NAME = "wayland-zajic"
# A toplevel in weston's scene graph: its role line, then its place on the output and the part
# of it that is opaque (the client's content, without the frame the client draws around it;
# all of it without a frame; none before its first frame with an opaque region).
VIEW = re.compile(r"View \d+ \(role xdg_toplevel, PID (?P<pid>\d+), surface ID (?P<surface>\d+), "
                  r"top-level window '(?P<title>.*)' of (?P<app_id>\S*), 0x[0-9a-f]+\):\n"
                  r"\s+position: \((?P<x0>-?\d+), (?P<y0>-?\d+)\) -> \((?P<x1>-?\d+), "
                  r"(?P<y1>-?\d+)\)\n\s+\[(?:opaque: \((?P<ox0>-?\d+), (?P<oy0>-?\d+)\) -> "
                  r"\((?P<ox1>-?\d+), (?P<oy1>-?\d+)\)|(?P<fully>fully opaque)|not opaque)\]")
# Lines of weston's protocol log about a client: what it asked for, what it was told. weston 14
# names the client's process after its address ("client 0x... (PID 123) rq ..."), weston 10 not.
LOGGED = re.compile(r"\] client (?P<client>0x[0-9a-f]+)(?: \(PID \d+\))? (?P<way>rq|ev) "
                    r"(?P<message>.*)$")
KEYBOARD_ENTER = re.compile(r"wl_keyboard@\d+\.enter\(\d+, wl_surface@(?P<surface>\d+),")
KEYBOARD_LEAVE = re.compile(r"wl_keyboard@\d+\.leave\(")
TOPLEVEL_MADE = re.compile(r"get_toplevel\(new id xdg_toplevel@(?P<toplevel>\d+)\)")
TOPLEVEL_TITLE = re.compile(r"xdg_toplevel@(?P<toplevel>\d+)\.set_title\(\"(?P<title>.*)\"\)")
TOPLEVEL_PARENT = re.compile(r"xdg_toplevel@(?P<toplevel>\d+)\.set_parent\(xdg_toplevel@"
                             r"(?P<parent>\d+)\)")
BUTTON_PRESS = re.compile(r"wl_pointer@\d+\.button\(\d+, \d+, \d+, 1\)")


@dataclass(frozen=True)
class WestonWindow(WindowFacts):
    """A toplevel as weston's scene graph shows it; `handle` is its surface's protocol id,
    `stacking` its place from the top (0 is topmost)."""
    pid: int
    stacking: int


class WestonSession(NestedCompositorSession):
    """weston with its desktop shell: a panel at the top, windows placed where it picks."""

    name = "weston"
    compositor = "weston"
    shell = "desktop-shell.so"
    tells_app_id = True
    # weston puts every new toplevel at a place of its own choosing, one with a parent too:
    # xdg-shell lets the client say only which window is the parent.
    places_dialogs_over_parent = False

    def __init__(self, program, artifacts):
        super().__init__(program, artifacts)
        self.protocol_log = None
        self.protocol_listener = None
        self.pointer = None  # where the pointer was last put, on the screen
        self.held = False  # whether a button is held down

    def start_compositor(self):
        width, height = self.screen().width, self.screen().height
        # weston's defaults but for its animations: a window fading in or out would show
        # through another on the screen read back. No idle time: no screen lock.
        config = self.compositor_runtime / "weston.ini"
        config.write_text("[shell]\nanimation=none\nclose-animation=none\n"
                          "startup-animation=none\nfocus-animation=none\n", encoding="utf-8")
        self.give_to_compositor_user(config)
        self.start_compositor_process(
            ["weston", "--backend=x11-backend.so", f"--socket={SOCKET_NAME}",
             f"--width={width}", f"--height={height}", f"--shell={self.shell}",
             f"--config={config}", "--idle-time=0", "--debug"])
        self.wait_for_compositor(lambda: (self.compositor_runtime / SOCKET_NAME).exists(),
                                 "serve Wayland")
        self.protocol_log = self.artifacts.path("weston-protocol.log")
        with open(self.protocol_log, "wb") as log:
            self.protocol_listener = subprocess.Popen(
                as_compositor_user(["weston-debug", "proto"]), stdout=log,
                stderr=subprocess.STDOUT, env=self.debug_env(), start_new_session=True)
        self.artifacts.step(f"weston ({self.shell}) serves {SOCKET_NAME}")
        return self.program_environment(
            WAYLAND_DISPLAY=str(self.compositor_runtime / SOCKET_NAME))

    def debug_env(self):
        return dict(self.compositor_env, WAYLAND_DISPLAY=SOCKET_NAME)

    def stop(self):
        if self.protocol_listener is not None:
            self.protocol_listener.terminate()
            self.protocol_listener.wait(timeout=COMMAND_TIMEOUT)
            self.protocol_listener = None
        super().stop()

    # -- weston's debug interface --------------------------------------------------------

    def scene_graph(self):
        done = run_command(as_compositor_user(["weston-debug", "scene-graph"]),
                           env=self.debug_env())
        if done.returncode != 0:
            raise RuntimeError(f"weston-debug scene-graph failed: {done.stderr.strip()}")
        return done.stdout

    def windows(self):
        found = []
        for stacking, view in enumerate(VIEW.finditer(self.scene_graph())):
            if self.program is None or int(view["pid"]) != self.program.pid:
                continue
            frame = Rect(int(view["x0"]), int(view["y0"]), int(view["x1"]) - int(view["x0"]),
                         int(view["y1"]) - int(view["y0"]))
            # The program's content is opaque: a window whose opaque part weston does not know
            # yet has not had its first frame with it.
            drawn = view["ox0"] is not None or view["fully"] is not None
            client = frame if view["ox0"] is None else Rect(
                int(view["ox0"]), int(view["oy0"]), int(view["ox1"]) - int(view["ox0"]),
                int(view["oy1"]) - int(view["oy0"]))
            if drawn and client == frame:
                # No frame of Qt's around the content: the program's own title bar is the
                # top of the surface, from its first frame on.
                client = Rect(frame.x, frame.y + OWN_TITLE_BAR_HEIGHT, frame.width,
                              frame.height - OWN_TITLE_BAR_HEIGHT)
            found.append(WestonWindow(handle=int(view["surface"]), title=view["title"],
                                      app_id=view["app_id"], geometry=client, frame=frame,
                                      mapped=drawn, pid=int(view["pid"]), stacking=stacking))
        return sorted(found, key=lambda w: w.handle)

    def program_messages(self, way):
        """The program's requests (`way` "rq") or the events weston sent it ("ev"), in order,
        from the protocol log: the program is the client that named an app id last."""
        text = self.protocol_log.read_text(encoding="utf-8", errors="replace")
        logged = [m for m in map(LOGGED.search, text.splitlines()) if m is not None]
        program_client = next((m["client"] for m in reversed(logged)
                               if m["way"] == "rq" and ".set_app_id(" in m["message"]), None)
        return [m["message"] for m in logged if m["client"] == program_client and m["way"] == way]

    def program_events(self):
        return self.program_messages("ev")

    def parents(self):
        """The title of the window each of the program's toplevels named as its parent (None
        for one that named none), by title: what xdg-shell lets a client say of placement. A
        destroyed toplevel's protocol id is given to the next one made."""
        made, live = [], {}
        for request in self.program_messages("rq"):
            if created := TOPLEVEL_MADE.search(request):
                live[created["toplevel"]] = {"title": None, "parent": None}
                made.append(live[created["toplevel"]])
            elif named := TOPLEVEL_TITLE.search(request):
                live[named["toplevel"]]["title"] = named["title"]
            elif parented := TOPLEVEL_PARENT.search(request):
                live[parented["toplevel"]]["parent"] = live[parented["parent"]]
        return {toplevel["title"]: toplevel["parent"]["title"] if toplevel["parent"] else None
                for toplevel in made}

    def focus_history(self):
        """The program's surfaces in the order weston gave them the keyboard focus (None where
        it took the focus away)."""
        history = []
        for event in self.program_events():
            if entered := KEYBOARD_ENTER.search(event):
                history.append(int(entered["surface"]))
            elif KEYBOARD_LEAVE.search(event):
                history.append(None)
        return history

    def presses_told(self):
        """How many button presses weston has passed on to the program's windows."""
        return sum(1 for event in self.program_events() if BUTTON_PRESS.search(event))

    def focused_window(self):
        history = self.focus_history()
        return history[-1] if history else None

    def top_window(self):
        """The handle of the program's window weston shows on top of its others."""
        windows = self.windows()
        return min(windows, key=lambda w: w.stacking).handle if windows else None

    # -- input ---------------------------------------------------------------------------

    def move(self, window, x, y):
        # weston's X11 back end can take XTest's moves as relative ones: the pointer is first
        # pushed into the top-left corner, where it stops either way, unless a button is held
        # (that would drag) or it is there already.
        at = tuple(int(c) for c in (window.on_screen(x, y) if window is not None else (x, y)))
        if at == self.pointer:
            return
        if not self.held:
            self.outer.xdotool("mousemove", str(self.screen().width - 1),
                         str(self.screen().height - 1))
            self.outer.xdotool("mousemove", "0", "0")
        self.outer.xdotool("mousemove", *(str(c) for c in at))
        self.pointer = at

    def press(self, window, x, y, button=1):
        self.move(window, x, y)
        self.outer.xdotool("mousedown", str(button))
        self.held = True

    def release(self, window, x, y, button=1):
        self.move(window, x, y)
        self.outer.xdotool("mouseup", str(button))
        self.held = False

    def drag_window(self, window, x, y):
        """Drags `window` with weston's own binding, Super and the left button held on its
        title bar, until its frame's top left corner is at the screen point (x, y); returns
        the window where weston has put it."""
        window = self.as_shown(window)
        grip = (window.frame.x + window.frame.width // 3, (window.frame.y + window.geometry.y) // 2)
        self.move(None, *grip)
        self.outer.xdotool("keydown", "super")
        self.press(None, *grip)
        self.move(None, grip[0] + 1, grip[1] + 1)
        self.release(None, x + grip[0] - window.frame.x, y + grip[1] - window.frame.y)
        self.outer.xdotool("keyup", "super")
        moved = poll(lambda: next((w for w in self.windows() if w.handle == window.handle and
                                   (w.frame.x, w.frame.y) == (x, y)), None), COMMAND_TIMEOUT)
        if moved is None:
            self.fail(f"{window.title!r} was not dragged to ({x}, {y}): {self.windows()}")
        return moved

    def drag_title_bar(self, window, dx, dy):
        """Drags `window` by its own title bar with the left button alone, as a user moves a
        window, by (dx, dy) points; returns the window once weston's scene graph shows it moved
        so. The pointer moves on only once the program has asked weston to move the window:
        weston moves it with the motions it sees from then on."""
        window = self.as_shown(window)
        grip = (window.frame.x + window.frame.width // 3,
                window.frame.y + OWN_TITLE_BAR_HEIGHT // 2)
        asked = sum(".move(wl_seat@" in request for request in self.program_messages("rq"))
        self.move(None, grip[0] - 1, grip[1])
        self.press(None, *grip)
        if not poll(lambda: sum(".move(wl_seat@" in request for request in
                                self.program_messages("rq")) > asked, COMMAND_TIMEOUT):
            self.release(None, *grip)
            self.fail(f"a press on the title bar of {window.title!r} asked for no move")
        target = (window.frame.x + dx, window.frame.y + dy)
        self.move(None, grip[0] + dx // 2, grip[1] + dy // 2)
        self.release(None, grip[0] + dx, grip[1] + dy)
        moved = poll(lambda: next((w for w in self.windows() if w.handle == window.handle and
                                   (w.frame.x, w.frame.y) == target), None), COMMAND_TIMEOUT)
        if moved is None:
            self.fail(f"{window.title!r} was not moved to {target}: {self.windows()}")
        return moved

    def why_no_window(self):
        return f"weston's scene graph: {self.scene_graph()}; program: {self.program_status()}"

    def activate(self, window):
        """A click on the window's title bar, as weston has no window list."""
        window = self.as_shown(window)
        if window.frame.y >= window.geometry.y:
            self.fail(f"{window.title!r} has no title bar to click for the focus")
        self.click(None, window.frame.x + window.frame.width // 3,
                   (window.frame.y + window.geometry.y) // 2)

    def request_close(self, window):
        """A click on the close box of the window's title bar: the program's own, or the
        frame's Qt draws around a bare Qt window."""
        window = self.as_shown(window)
        own = window.geometry.y - window.frame.y == OWN_TITLE_BAR_HEIGHT and \
            window.geometry.x == window.frame.x
        from_right, from_top = (OWN_CLOSE_BOX_FROM_RIGHT, OWN_CLOSE_BOX_FROM_TOP) if own else \
            (QT_CLOSE_BOX_FROM_RIGHT, QT_CLOSE_BOX_FROM_TOP)
        self.click(None, window.frame.x + window.frame.width - from_right,
                   window.frame.y + from_top)

    def click(self, window, x, y, button=1):
        super().click(window, x, y, button)
        # weston draws the pointer into its output, and places a window the click opens where
        # it likes, often under the pointer: the pointer goes to its waiting place at once, so
        # that weston has moved it before it first draws that window (moved only as the window
        # is grabbed, the pointer could still be drawn on it, weston not yet having repainted).
        self.park_pointer()

    def park_pointer(self):
        # The panel's right corner: away from the windows and from the launchers, whose
        # tooltips would show.
        self.move(None, self.screen().width - 1, 0)

    def grab_pixels(self, rect, ppm):
        self.park_pointer()  # a no-op after a click, which parked it already
        super().grab_pixels(rect, ppm)


class WestonKioskSession(WestonSession):
    """weston's kiosk shell: each window without a parent full screen (one of fixed size
    centred on the output instead), one with a parent over it; no panel."""

    name = "weston-kiosk"
    shell = "kiosk-shell.so"
    places_dialogs_over_parent = True
