# SPDX-License-Identifier: GPL-3.0-or-later
"""cage, a kiosk compositor, as a desktop session: nested in an Xvfb through wlroots' X11 back
end, as an unprivileged user with a runtime folder of its own. cage shows one program, draws
no frames and has no window list or other way to ask it about windows, so the session reads
the program's windows from cage's own protocol log (WAYLAND_DEBUG=server): their titles,
parents, sizes, mapping and keyboard focus as the program told them and cage answered, and
their client areas from the opaque regions they gave (the content, without a frame Qt draws
around it). Where they lie follows cage's one rule (0.1.4 and 0.2.0): a toplevel without a
parent is maximised to the output's top left corner, one with a parent is centred on the
output at the size it is first shown with. The pointer and the keys go through XTest into the
Xvfb."""

import re
from dataclasses import dataclass, field

from .nested import NestedCompositorSession
from .pictures import Rect
from .processes import stop
from .session import WindowFacts
from .wayland import QT_CLOSE_BOX_FROM_RIGHT, QT_CLOSE_BOX_FROM_TOP

SOCKET_NAME = "wayland-0"  # cage 0.1.4 takes the first free name and has no option for it
# wlroots' X11 back end opens its output window at this size in the Xvfb's top left corner.
OUTPUT_SIZE = (1024, 768)

# Lines of cage's protocol log: a request it received ("[time] object.request(...)") or an
# event it sent ("[time]  -> object.event(...)"), one client here. An object is named
# "interface@id" by libwayland 1.21 (Debian 12) and "interface#id" by 1.23 (Debian 13).
LOGGED = re.compile(r"^\[\s*[\d.]+\]\s+(?P<sent>-> )?(?P<message>\S+[@#]\d+\..*)$")
SURFACE_ROLE = re.compile(r"xdg_wm_base[@#]\d+\.get_xdg_surface\(new id "
                          r"xdg_surface[@#](?P<xdg>\d+), wl_surface[@#](?P<surface>\d+)\)")
TOPLEVEL_MADE = re.compile(r"xdg_surface[@#](?P<xdg>\d+)\.get_toplevel\(new id "
                           r"xdg_toplevel[@#](?P<toplevel>\d+)\)")
TOPLEVEL_GONE = re.compile(r"xdg_toplevel[@#](?P<toplevel>\d+)\.destroy\(\)")
TITLE = re.compile(r"xdg_toplevel[@#](?P<toplevel>\d+)\.set_title\(\"(?P<title>.*)\"\)")
APP_ID = re.compile(r"xdg_toplevel[@#](?P<toplevel>\d+)\.set_app_id\(\"(?P<app_id>.*)\"\)")
PARENT = re.compile(r"xdg_toplevel[@#](?P<toplevel>\d+)\.set_parent\(xdg_toplevel[@#]\d+\)")
WINDOW_GEOMETRY = re.compile(r"xdg_surface[@#](?P<xdg>\d+)\.set_window_geometry\((?P<x>-?\d+), "
                             r"(?P<y>-?\d+), (?P<width>\d+), (?P<height>\d+)\)")
ATTACH = re.compile(r"wl_surface[@#](?P<surface>\d+)\.attach\((?P<buffer>wl_buffer[@#]\d+|nil)")
REGION_MADE = re.compile(r"wl_compositor[@#]\d+\.create_region\(new id "
                         r"wl_region[@#](?P<region>\d+)\)")
REGION_ADD = re.compile(r"wl_region[@#](?P<region>\d+)\.add\((?P<x>-?\d+), (?P<y>-?\d+), "
                        r"(?P<width>\d+), (?P<height>\d+)\)")
OPAQUE = re.compile(r"wl_surface[@#](?P<surface>\d+)\.set_opaque_region\("
                    r"wl_region[@#](?P<region>\d+)\)")
COMMIT = re.compile(r"wl_surface[@#](?P<surface>\d+)\.commit\(\)")
KEYBOARD_ENTER = re.compile(r"wl_keyboard[@#]\d+\.enter\(\d+, wl_surface[@#](?P<surface>\d+),")
KEYBOARD_LEAVE = re.compile(r"wl_keyboard[@#]\d+\.leave\(")


@dataclass
class _Toplevel:
    """One toplevel of the program as the log has told of it so far."""
    number: int  # its place among the toplevels made, from 0: protocol ids are used again
    surface: int
    title: str = ""
    app_id: str = ""
    has_parent: bool = False
    size: tuple = (0, 0)
    offset: tuple = (0, 0)  # where the window geometry begins in the surface
    opaque: Rect = None  # the opaque part of the surface: the content without Qt's frame
    shown_size: tuple = None  # the size it had when first mapped: cage places it by that
    buffer: bool = False
    mapped: bool = False
    places: list = field(default_factory=list)


class CageSession(NestedCompositorSession):
    """cage with a placeholder program of its own (cage ends with the program it starts), the
    program under test started beside it on cage's socket."""

    name = "cage"
    compositor = "cage"
    tells_app_id = True

    def __init__(self, program, artifacts):
        super().__init__(program, artifacts)
        self.outer.screen_rect = Rect(0, 0, *OUTPUT_SIZE)
        # Where in cage's log the program's connection begins: the log names no client, and a
        # program started after another has ended is told of with the same protocol ids.
        self.log_start = 0

    def start_compositor(self):
        socket = self.compositor_runtime / SOCKET_NAME
        self.start_compositor_process(["cage", "--", "sleep", "infinity"],
                                      WLR_BACKENDS="x11", WLR_RENDERER="pixman",
                                      WAYLAND_DEBUG="server")
        self.wait_for_compositor(socket.exists, "serve Wayland")
        self.artifacts.step(f"cage serves {socket}")
        return self.program_environment(WAYLAND_DISPLAY=str(socket))

    def screen(self):
        return Rect(0, 0, *OUTPUT_SIZE)

    def launch_program(self, extra_env=None):
        if self.program is not None:
            stop(self.program)  # cage's log is then the new program's alone
        self.log_start = len(self.compositor_log())
        return super().launch_program(extra_env)

    # -- cage's protocol log -------------------------------------------------------------

    def _messages(self):
        text = self.compositor_log()[self.log_start:]
        return [(m["sent"] is not None, m["message"])
                for m in map(LOGGED.match, text.splitlines()) if m is not None]

    def _read(self):
        """The program's toplevels, oldest first, and the surfaces in the order cage gave them
        the keyboard focus (None where it took it away)."""
        surfaces, live, made, focus, regions = {}, {}, [], [], {}
        for sent, message in self._messages():
            if sent:
                if entered := KEYBOARD_ENTER.match(message):
                    focus.append(int(entered["surface"]))
                elif KEYBOARD_LEAVE.match(message):
                    focus.append(None)
                continue
            if role := SURFACE_ROLE.match(message):
                surfaces[role["xdg"]] = int(role["surface"])
            elif created := TOPLEVEL_MADE.match(message):
                toplevel = _Toplevel(len(made), surfaces[created["xdg"]])
                live[created["toplevel"]] = toplevel
                made.append(toplevel)
            elif gone := TOPLEVEL_GONE.match(message):
                if (toplevel := live.pop(gone["toplevel"], None)) is not None:
                    toplevel.mapped = False
            elif named := TITLE.match(message):
                live[named["toplevel"]].title = named["title"]
            elif told := APP_ID.match(message):
                live[told["toplevel"]].app_id = told["app_id"]
            elif parented := PARENT.match(message):
                live[parented["toplevel"]].has_parent = True
            elif sized := WINDOW_GEOMETRY.match(message):
                for toplevel in live.values():
                    if toplevel.surface == surfaces.get(sized["xdg"]):
                        toplevel.size = (int(sized["width"]), int(sized["height"]))
                        toplevel.offset = (int(sized["x"]), int(sized["y"]))
            elif region := REGION_MADE.match(message):
                regions[region["region"]] = None
            elif added := REGION_ADD.match(message):
                part = Rect(int(added["x"]), int(added["y"]), int(added["width"]),
                            int(added["height"]))
                regions[added["region"]] = part if regions.get(added["region"]) is None else \
                    regions[added["region"]].united(part)
            elif opaque := OPAQUE.match(message):
                for toplevel in live.values():
                    if toplevel.surface == int(opaque["surface"]):
                        toplevel.opaque = regions.get(opaque["region"])
            elif attached := ATTACH.match(message):
                for toplevel in live.values():
                    if toplevel.surface == int(attached["surface"]):
                        toplevel.buffer = attached["buffer"] != "nil"
            elif committed := COMMIT.match(message):
                for toplevel in live.values():
                    if toplevel.surface == int(committed["surface"]):
                        toplevel.mapped = toplevel.buffer
                        if toplevel.mapped and toplevel.shown_size is None:
                            toplevel.shown_size = toplevel.size
        return [t for t in made if t in live.values()], focus

    def windows(self):
        found = []
        for toplevel in self._read()[0]:
            width, height = toplevel.size
            if toplevel.has_parent and toplevel.shown_size is not None:
                x = (OUTPUT_SIZE[0] - toplevel.shown_size[0]) // 2
                y = (OUTPUT_SIZE[1] - toplevel.shown_size[1]) // 2
            else:
                x, y = 0, 0
            frame = Rect(x, y, width, height)
            client = frame
            if toplevel.opaque is not None:
                # The opaque part within the window: Qt's frame is what lies around it. Qt gives
                # a maximised window the output's size as opaque before it keeps its own.
                inside = toplevel.opaque.moved(x - toplevel.offset[0], y - toplevel.offset[1])
                client = inside.intersected(frame) or frame
            found.append(WindowFacts(handle=toplevel.surface, title=toplevel.title,
                                     app_id=toplevel.app_id, geometry=client, frame=frame,
                                     mapped=toplevel.mapped and width > 0))
        return found

    def focused_window(self):
        focus = self._read()[1]
        return focus[-1] if focus else None

    def why_no_window(self):
        return f"cage's toplevels: {self._read()[0]}; program: {self.program_status()}"

    # -- what a kiosk does not have -------------------------------------------------------

    def activate(self, window):
        self.not_here("a window list to activate a window from")

    def request_close(self, window):
        """A click on the close box of the frame Qt draws, where it draws one: cage has no
        close control of its own."""
        window = self.as_shown(window)
        if window.frame.y >= window.geometry.y:
            self.not_here("a close control of cage's or Qt's")
        self.click(None, window.frame.x + window.frame.width - QT_CLOSE_BOX_FROM_RIGHT,
                   window.frame.y + QT_CLOSE_BOX_FROM_TOP)
