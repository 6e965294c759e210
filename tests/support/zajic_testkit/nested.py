# SPDX-License-Identifier: GPL-3.0-or-later
"""GNOME's and KDE's compositors as desktop sessions: mutter and kwin, each nested in an Xvfb of
its own, run as an unprivileged user with a runtime folder and a session bus of their own. The
pointer and the keys go through XTest into that Xvfb and so through the compositor, as a user's
would, and the screen is read from it. Under mutter the program starts as on a GNOME Wayland
session and is an X11 client of mutter's XWayland, whose window properties give the facts;
under kwin it is a native Wayland client, and kwin's scripting interface gives them."""

import dataclasses
import json
import os
import re
import shutil
import stat
import subprocess
from dataclasses import dataclass

from .pictures import Image, Rect
from .processes import COMMAND_TIMEOUT, describe_status, environment_without_desktop, poll
from .session import LEFT, DisplaySession, WindowFacts
from .wayland import COMPOSITOR_UID, as_compositor_user
from .x11 import XDisplay, XWindow, XWindows, xdotool
from .xserver import HandledReleases

SCREEN_SIZE = (1280, 800)  # the nested compositor's output, logical points at scale 1


def run_command(command, env):
    """Runs a helper command to its end within COMMAND_TIMEOUT; returns the finished process."""
    return subprocess.run(command, env=env, capture_output=True, text=True,
                          timeout=COMMAND_TIMEOUT, stdin=subprocess.DEVNULL)


class NestedCompositorSession(DisplaySession):
    """A Wayland compositor nested in an X server of the session's own (an Xvfb: the session's
    screen, its pointer and keyboard), at its top-left corner, filling it. The pointer and the
    keys go in through XTest and the pictures come out of that server; the program's session
    bus is the session's own, the compositor has another. A subclass starts the compositor
    (`start_compositor`), says how the program finds it and how its windows are read."""

    compositor = None  # the compositor's command name, also its log's name

    def __init__(self, program, artifacts):
        super().__init__(program, artifacts)
        self.outer = XDisplay(self, SCREEN_SIZE)
        # The compositor's folder belongs to its user; the program's is its own, beside it.
        os.chmod(self.runtime, 0o711)
        self.compositor_runtime = self.runtime / "compositor"
        self.client_runtime = self.runtime / "client"
        self.compositor_runtime.mkdir(mode=0o700)
        self.client_runtime.mkdir(mode=0o700)
        self.outer_env = None
        self.compositor_process = None
        self.compositor_bus = None
        self.compositor_env = None

    def start_display(self):
        # The outer Xvfb, and the program's session bus on it.
        self.env = environment_without_desktop(**self.outer.start(), LC_ALL="C.UTF-8",
                                               XDG_RUNTIME_DIR=str(self.runtime),
                                               HOME=str(self.runtime))
        self.start_session_bus()
        self.outer_env = dict(self.env)
        self.give_to_compositor_user(self.runtime / "client.xauth", self.compositor_runtime)
        self.env = self.start_compositor()

    def start_compositor(self):
        """Starts the compositor; returns the program's environment once it serves clients."""
        raise NotImplementedError

    def give_to_compositor_user(self, *paths):
        if os.geteuid() == 0:
            for path in paths:
                os.chown(path, COMPOSITOR_UID, COMPOSITOR_UID)

    def start_compositor_process(self, command, **extra_env):
        """Starts `command` as the compositor's user with a session bus of its own."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "XDG_RUNTIME_DIR": str(self.compositor_runtime),
               "HOME": str(self.compositor_runtime), "LC_ALL": "C.UTF-8",
               "DISPLAY": self.outer.name, "XAUTHORITY": self.outer.xauthority, **extra_env}
        _, self.compositor_bus = self.start_helper_telling(
            lambda fd: as_compositor_user(["dbus-daemon", "--session", "--nofork", "--nosyslog",
                                           f"--print-address={fd}"]),
            "compositor-dbus.log", env=env)
        if not self.compositor_bus:
            raise RuntimeError(f"the compositor's session bus gave no address within "
                               f"{COMMAND_TIMEOUT} s")
        env["DBUS_SESSION_BUS_ADDRESS"] = self.compositor_bus
        self.compositor_env = env
        self.compositor_process = self.start_helper(as_compositor_user(command),
                                                    f"{self.compositor}.log", env=env)

    def wait_for_compositor(self, ready, what):
        """Waits until `ready()` gives something; fails saying what the compositor did."""
        def settled():
            if self.compositor_process.poll() is not None:
                return "ended"
            return ready()
        state = poll(settled, COMMAND_TIMEOUT)
        if not state or state == "ended":
            raise RuntimeError(f"{self.compositor} did not {what} within {COMMAND_TIMEOUT} s "
                               f"({describe_status(self.compositor_process)})")
        return state

    def compositor_log(self):
        return self.artifacts.path(f"{self.compositor}.log").read_text(encoding="utf-8",
                                                                       errors="replace")

    def program_environment(self, **desktop):
        """The program's environment in this session: the desktop's variables as its session
        manager sets them, nothing of the machine's own desktop, Qt choosing its plugin."""
        env = environment_without_desktop(
            XDG_RUNTIME_DIR=str(self.client_runtime), HOME=str(self.client_runtime),
            LC_ALL="C.UTF-8", XDG_SESSION_TYPE="wayland",
            DBUS_SESSION_BUS_ADDRESS=self.outer_env["DBUS_SESSION_BUS_ADDRESS"], **desktop)
        for variable in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                         "QT_ENABLE_HIGHDPI_SCALING", "QT_WAYLAND_SHELL_INTEGRATION"):
            env.pop(variable, None)
        return env

    # -- the outer screen: input and pictures --------------------------------------------

    def screen(self):
        return self.outer.screen_rect

    def display_running(self):
        return self.outer.grabber is not None and self.outer.running()

    def grab_pixels(self, rect, ppm):
        self.outer.grab_pixels(rect, ppm)

    def move(self, window, x, y):
        at = window.on_screen(x, y) if window is not None else (x, y)
        self.outer.xdotool("mousemove", *(str(int(c)) for c in at))

    def press(self, window, x, y, button=LEFT):
        self.move(window, x, y)
        self.outer.xdotool("mousedown", str(button))

    def release(self, window, x, y, button=LEFT):
        self.move(window, x, y)
        self.outer.xdotool("mouseup", str(button))

    def key(self, name):
        self.outer.xdotool("key", name)

    def double_click_title(self, window):
        x = window.frame.x + window.frame.width // 2
        y = window.frame.y + (window.geometry.y - window.frame.y) // 2
        self.move(None, x, y)
        self.outer.xdotool("click", "--repeat", "2", "--delay", "80", "1")

    def stop(self):
        super().stop()
        self.outer.close()


# How far the shadow mutter draws around a window reaches past its frame, in points.
MUTTER_SHADOW_REACH = 32
# The middle row of the title bar mutter draws on the window with the focus (the built-in
# Adwaita theme): a window counts as shown once the screen shows it there.
MUTTER_FOCUSED_TITLE = (0xDB, 0xD8, 0xD6)
TITLE_TOLERANCE = 8  # per colour channel: the title bar is a slight gradient


@dataclass(frozen=True)
class MutterWindow(XWindow):
    """An X11 window as mutter frames it; `frame` takes in the shadow mutter draws around it,
    `visible_frame` is the frame and title bar alone."""
    visible_frame: Rect

    def close_button(self):
        top = self.frame_extents[2]
        frame = self.visible_frame
        return (frame.x + frame.width - top // 2 - self.geometry.x,
                frame.y + top // 2 - self.geometry.y)


def near(colour, reference):
    return all(abs(((colour >> shift) & 0xFF) - part) <= TITLE_TOLERANCE
               for shift, part in zip((16, 8, 0), reference))


class MutterSession(NestedCompositorSession):
    """GNOME's compositor, mutter, with its XWayland; the program started as GNOME's session
    starts programs, so it chooses its window system itself."""

    name = "mutter"
    compositor = "mutter"
    tells_app_id = False  # the program is an X11 client here, and X11 has no app id
    maximise_keys = ("super+Up", "alt+F10")  # GNOME's keys for maximising

    def __init__(self, program, artifacts):
        super().__init__(program, artifacts)
        # The windows mutter has been seen to show, as (process id, X window id): XWayland
        # gives a program started after another has ended the same window ids again.
        self.shown = set()
        self.releases = None  # the button releases XWayland has handled
        self.x_windows = None  # the program's windows, read from XWayland

    def start_compositor(self):
        socket_name = "wayland-zajic"
        # mutter's settings from a file of the session's own: no animations, so that a window
        # shows at once in its place and at its size, and leaves at once.
        config = self.compositor_runtime / "config"
        keyfile = config / "glib-2.0" / "settings" / "keyfile"
        keyfile.parent.mkdir(parents=True)
        keyfile.write_text("[org/gnome/desktop/interface]\nenable-animations=false\n",
                           encoding="utf-8")
        self.give_to_compositor_user(config, config / "glib-2.0", keyfile.parent, keyfile)
        self.start_compositor_process(["mutter", "--nested", "--wayland",
                                       f"--wayland-display={socket_name}"],
                                      MUTTER_DEBUG_DUMMY_MODE_SPECS="{}x{}".format(*SCREEN_SIZE),
                                      GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=str(config))

        def xwayland_display():
            found = re.search(r"Using public X11 display (:\d+)", self.compositor_log())
            auth = sorted(self.compositor_runtime.glob(".mutter-Xwaylandauth.*"))
            if not found or not auth or not (self.compositor_runtime / socket_name).exists():
                return None
            return found.group(1), auth[0]
        display, auth = self.wait_for_compositor(xwayland_display, "serve Wayland and X11")
        # The program's own copy of XWayland's cookie: the compositor's folder is not its own.
        cookie = self.client_runtime / "xwayland.xauth"
        shutil.copyfile(auth, cookie)
        os.chmod(cookie, stat.S_IRUSR | stat.S_IWUSR)
        env = self.program_environment(
            WAYLAND_DISPLAY=str(self.compositor_runtime / socket_name), DISPLAY=display,
            XAUTHORITY=str(cookie), XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_DESKTOP="gnome")
        # mutter manages XWayland's screen once it names itself there as the window manager.
        self.env = env
        # The program's windows are XWayland's: they are read there.
        self.x_windows = XWindows(self, display, str(cookie), ewmh=True)
        self.releases = HandledReleases(display, str(cookie))
        self.wait_for_compositor(lambda: self.x_windows.root_numbers("_NET_SUPPORTING_WM_CHECK"),
                                 "manage XWayland's screen")
        self.artifacts.step(f"mutter serves {socket_name} and XWayland at {display}")
        return env

    def windows(self):
        if self.x_windows is None:
            return []
        return [w for w in (self.describe(i) for i in self.x_windows.window_ids()) if w]

    def focused_window(self):
        return self.x_windows.focused_window()

    def why_no_window(self):
        return (f"XWayland's top-level windows: {self.x_windows.top_level_windows()}; X "
                f"connection: {self.x_windows.connection_state()}; program: "
                f"{self.program_status()}")

    def describe(self, window_id):
        """The window's facts as mutter stands with it: mapped only once mutter shows it, and
        there until mutter has let it go. mutter frames, focuses and lists a new X11 window
        as soon as XWayland maps it, and shows it only once XWayland has handed it the
        window's first picture: a press or a grab in between meets the desktop or the window
        below."""
        window = self.x_windows.describe(window_id)
        if window is None:
            # Destroyed, and still on mutter's list: mutter has not yet let it go, and takes
            # a press or a close request as if it were there.
            nowhere = Rect(0, 0, 0, 0)
            return MutterWindow(handle=window_id, title="", app_id="", geometry=nowhere,
                                frame=nowhere, mapped=False, frame_extents=(0, 0, 0, 0),
                                transient_for=0, min_size=None, max_size=None,
                                motif_hints=None, states=(), legacy_title=None,
                                wm_class=None, told_position=False, types=(),
                                visible_frame=nowhere)
        key = (self.program.pid if self.program is not None else None, window_id)
        if not window.mapped:
            self.shown.discard(key)  # shown again, it must be seen again
        elif key not in self.shown:
            if self.title_bar_shown(window):
                self.shown.add(key)
                self.artifacts.step(f"mutter shows {window.title!r}")
        reach = MUTTER_SHADOW_REACH
        facts = {f.name: getattr(window, f.name) for f in dataclasses.fields(window)}
        facts.update(mapped=window.mapped and key in self.shown,
                     frame=Rect(window.frame.x - reach, window.frame.y - reach,
                                window.frame.width + 2 * reach, window.frame.height + 2 * reach))
        return MutterWindow(**facts, visible_frame=window.frame)

    def title_bar_shown(self, window):
        """Whether the screen shows mutter's title bar of a focused window over `window`."""
        top = window.geometry.y - window.frame.y
        if top <= 0:
            return False
        row = Rect(window.frame.x, window.frame.y + top // 2, window.frame.width, 1)
        ppm = self.runtime / "title-bar.ppm"
        self.outer.grab_pixels(row, ppm)  # where the pointer is, which a row can spare
        image = Image.from_ppm(ppm)
        matching = sum(near(image.pixel(x, 0), MUTTER_FOCUSED_TITLE) for x in range(image.width))
        # The caption and the close box take the rest: up to half of a narrow window's.
        return matching >= image.width // 3

    def grab_pixels(self, rect, ppm):
        """The screen's pixels with the pointer out of the way: nested, mutter draws the
        pointer into its own picture."""
        self.move(None, SCREEN_SIZE[0] - 1, SCREEN_SIZE[1] - 1)
        super().grab_pixels(rect, ppm)

    def press(self, window, x, y, button=LEFT):
        """Presses the button once XWayland has the pointer in the window's client area: mutter
        passes the pointer on to XWayland in its own time (the last move may wait for the next
        event), and mutter 48 gives a press sent before XWayland has the pointer over a window
        that has just appeared to no window at all."""
        self.move(window, x, y)
        if window is None or not (0 <= x < window.geometry.width and
                                  0 <= y < window.geometry.height):
            self.outer.xdotool("mousedown", str(button))
            return  # on mutter's frame or beside the window: mutter's own
        client = window.geometry

        def in_client():
            px, py = self.x_windows.server.pointer()
            return client.x <= px < client.x + client.width and \
                client.y <= py < client.y + client.height
        if not poll(in_client, COMMAND_TIMEOUT):
            self.fail(f"XWayland did not have the pointer in {window.title!r} within "
                      f"{COMMAND_TIMEOUT} s (it has it at {self.x_windows.server.pointer()})")
        self.outer.xdotool("mousedown", str(button))

    def release(self, window, x, y, button=LEFT):
        """Releases the button, and in a client area waits until XWayland has handled it: a
        pointer moved on at once can leave the window before XWayland takes the press from its
        queue, and XWayland then gives the press and the release to the root window, the
        window that had them never told. A person's hand lingers longer than that."""
        handled = self.releases.handled()
        super().release(window, x, y, button)
        if not (0 <= x < window.geometry.width and 0 <= y < window.geometry.height):
            return  # on mutter's frame, which mutter handles itself
        # mutter 48 gives a window under a modal one no presses at all, so XWayland never
        # handles this release there. A Shift key tapped after it tells the two cases apart:
        # XWayland takes its input in the order mutter sends it, so once it has handled the
        # key's release it has handled the button's too, or never had it.
        keys = self.releases.handled_keys()
        self.key("Shift_L")
        self.artifacts.step("waiting for XWayland to handle the release, or the Shift after it")
        if not poll(lambda: self.releases.handled() > handled or
                    self.releases.handled_keys() > keys, COMMAND_TIMEOUT):
            self.fail(f"XWayland handled no button release within {COMMAND_TIMEOUT} s of one "
                      f"at ({x}, {y}) of {window.title!r}, nor a key after it")
        if self.releases.handled() == handled:
            self.artifacts.step(f"mutter kept the release at ({x}, {y}) of {window.title!r}")

    def stop(self):
        if self.releases is not None:
            self.releases.close()
            self.releases = None
        if self.x_windows is not None:
            self.x_windows.close()
        super().stop()

    def request_close(self, window):
        """The close request mutter sends for its close box when GNOME's window list or
        overview asks it (_NET_CLOSE_WINDOW): unlike two clicks on the close box in quick
        succession, two requests are never taken for a double click on the title bar."""
        self.artifacts.step(f"wmctrl: close {window.title!r}")
        done = run_command(["wmctrl", "-i", "-c", hex(window.handle)], env=self.env)
        if done.returncode != 0:
            raise RuntimeError(f"wmctrl -c failed: {done.stderr.strip()}")

    def inner_xdotool(self, *args):
        """xdotool on XWayland's screen, where the program's windows are X11 windows."""
        xdotool(self.env, self.artifacts, *args)

    def activate(self, window):
        """Asks mutter to activate the window, as GNOME's window list and overview do."""
        self.inner_xdotool("windowactivate", hex(window.handle))

    def minimise_window(self, window):
        self.inner_xdotool("windowminimize", hex(window.handle))

    def offers_maximising(self, window):
        """Whether mutter lets the window be maximised, as it tells pagers and tools."""
        actions = self.x_windows.atoms(window, "_NET_WM_ALLOWED_ACTIONS")
        return any(action.startswith("_NET_WM_ACTION_MAXIMIZE") for action in actions)

    def minimised(self, window):
        return "_NET_WM_STATE_HIDDEN" in (self.describe(window.handle) or window).states

    def maximised(self, window):
        states = (self.describe(window.handle) or window).states
        return any(s.startswith("_NET_WM_STATE_MAXIMIZED") for s in states)

    def move_window(self, window, x, y):
        self.inner_xdotool("windowmove", hex(window.handle), str(x), str(y))

    def destroy_window(self, window):
        self.inner_xdotool("windowclose", hex(window.handle))

    def unmap_window(self, window):
        self.inner_xdotool("windowunmap", hex(window.handle))


@dataclass(frozen=True)
class KwinWindow(WindowFacts):
    """A window as kwin's scripting interface shows it; `handle` is its internal id."""
    pid: int
    active: bool
    minimised: bool
    maximisable: bool
    minimisable: bool
    closeable: bool


# kwin's windows: KWin 6 lists them with windowList(), KWin 5 with clientList().
WINDOW_LIST = "var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();"

# Each window of kwin's list as one line of JSON, between markers numbered by the query.
WINDOW_QUERY = """
// KWin 6 places windows at fractional points (a centred box at y 379.5); the screen shows
// them at the nearest pixel.
function rect(g) {
    return [Math.round(g.x), Math.round(g.y), Math.round(g.width), Math.round(g.height)];
}
""" + WINDOW_LIST + """
for (var i = 0; i < windows.length; i++) {
    var w = windows[i];
    print("zajic-query %(number)d " + JSON.stringify({
        handle: w.internalId.toString(), title: w.caption, app_id: w.desktopFileName,
        pid: w.pid, frame: rect(w.frameGeometry), client: rect(w.bufferGeometry),
        active: w.active, minimised: w.minimized, maximisable: w.maximizable,
        minimisable: w.minimizable, closeable: w.closeable}));
}
print("zajic-query %(number)d done");
"""

# What is done to the window with the internal id `handle`.
WINDOW_ACT = WINDOW_LIST + """
for (var i = 0; i < windows.length; i++) {
    if (windows[i].internalId.toString() == "%(handle)s") { %(act)s }
}
print("zajic-query %(number)d done");
"""


# Activates windows[i] through its transient, and that one's, down to one without any.
# KWin 6 names the active window activeWindow, KWin 5 activeClient.
ACTIVATE_AS_TASK_BAR = """
var target = windows[i];
for (var deeper = true; deeper;) {
    deeper = false;
    for (var j = 0; j < windows.length; j++) {
        var parent = windows[j].transientFor;
        if (parent && parent.internalId.toString() == target.internalId.toString()) {
            target = windows[j];
            deeper = true;
            break;
        }
    }
}
if ("activeWindow" in workspace) workspace.activeWindow = target;
else workspace.activeClient = target;
"""


class KwinSession(NestedCompositorSession):
    """KDE Plasma's compositor, kwin, with its Breeze frames and no XWayland; the program
    started as Plasma's session starts programs, a native Wayland client."""

    name = "kwin"
    compositor = "kwin_wayland"
    tells_app_id = True
    maximise_keys = ("super+Page_Up",)  # Plasma's key for maximising

    def __init__(self, program, artifacts):
        super().__init__(program, artifacts)
        self.queries = 0

    def start_compositor(self):
        # The packaged binary carries a file capability (to raise its scheduling limits) that a
        # container cannot grant, so that exec fails; a copy without it runs the same.
        binary = self.compositor_runtime / "kwin_wayland"
        shutil.copyfile(shutil.which("kwin_wayland"), binary)
        os.chmod(binary, 0o755)
        socket_name = "wayland-zajic"
        width, height = SCREEN_SIZE
        self.start_compositor_process([str(binary), "--x11-display", self.outer_env["DISPLAY"],
                                       "--width", str(width), "--height", str(height),
                                       "--socket", socket_name, "--no-lockscreen"])
        self.wait_for_compositor(lambda: (self.compositor_runtime / socket_name).exists(),
                                 "serve Wayland")
        self.wait_for_compositor(lambda: self.kwin_call("/Scripting", "org.kde.kwin.Scripting",
                                                        "isScriptLoaded", "none",
                                                        check=False) is not None,
                                 "offer its scripting interface")
        self.artifacts.step(f"kwin serves {socket_name}")
        return self.program_environment(
            WAYLAND_DISPLAY=str(self.compositor_runtime / socket_name),
            XDG_CURRENT_DESKTOP="KDE", XDG_SESSION_DESKTOP="KDE", KDE_FULL_SESSION="true")

    # -- kwin's scripting interface ------------------------------------------------------

    def kwin_call(self, path, interface, method, *args, check=True):
        """A D-Bus call to kwin on its own bus, as its user; its answer, or None."""
        done = run_command(as_compositor_user(
            ["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", path,
             "--method", f"{interface}.{method}", *args]),
            env=self.compositor_env)
        if done.returncode != 0:
            if check:
                raise RuntimeError(f"kwin {method} failed: {done.stderr.strip()}")
            return None
        return done.stdout.strip()

    def run_script(self, template, **values):
        """Runs a kwin script made from `template`; returns the lines it printed."""
        self.queries += 1
        number = self.queries
        script = self.compositor_runtime / f"query-{number}.js"
        script.write_text(template % dict(values, number=number), encoding="utf-8")
        self.give_to_compositor_user(script)
        plugin = f"zajic-query-{number}"
        answer = self.kwin_call("/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                str(script), plugin)
        script_id = re.search(r"-?\d+", answer).group(0)
        # KWin 6 exports a loaded script at /Scripting/Script<id>, KWin 5 at /<id>.
        if self.kwin_call(f"/Scripting/Script{script_id}", "org.kde.kwin.Script", "run",
                          check=False) is None:
            self.kwin_call(f"/{script_id}", "org.kde.kwin.Script", "run")
        marker = f"js: zajic-query {number} "

        def printed():
            lines = [line[len(marker):] for line in self.compositor_log().splitlines()
                     if line.startswith(marker)]
            return lines if "done" in lines else None
        lines = poll(printed, COMMAND_TIMEOUT)
        self.kwin_call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", plugin)
        script.unlink()
        if lines is None:
            raise RuntimeError(f"kwin ran no script {plugin} within {COMMAND_TIMEOUT} s")
        return [line for line in lines if line != "done"]

    def all_windows(self):
        found = []
        for line in self.run_script(WINDOW_QUERY):
            facts = json.loads(line)
            found.append(KwinWindow(
                handle=facts["handle"], title=facts["title"], app_id=facts["app_id"],
                geometry=Rect(*facts["client"]), frame=Rect(*facts["frame"]),
                mapped=not facts["minimised"], pid=facts["pid"], active=facts["active"],
                minimised=facts["minimised"], maximisable=facts["maximisable"],
                minimisable=facts["minimisable"], closeable=facts["closeable"]))
        return found

    def windows(self):
        if self.program is None:
            return []
        return [w for w in self.all_windows() if w.pid == self.program.pid]

    def act_on(self, window, act):
        """Runs `act` on the window (windows[i] in it): the same window where kwin still lists
        it, minimised too (KWin 6 minimises a modal dialog's parent with the dialog), else the
        window shown afresh in its place."""
        self.artifacts.step(f"kwin: {act.strip()} on {window.title!r}")
        target = self.describe(window.handle) or self.as_shown(window)
        self.run_script(WINDOW_ACT, handle=target.handle, act=act)

    def focused_window(self):
        return next((w.handle for w in self.windows() if w.active), None)

    def activate(self, window):
        """Activates the window as Plasma's task manager does: for a window with a transient
        one (a dialog naming it as its parent) it activates the transient instead, and that
        one's transient in turn. KWin 6 minimises a modal dialog's parent with the dialog and
        leaves both minimised when the parent alone is activated."""
        self.act_on(window, ACTIVATE_AS_TASK_BAR)

    def request_close(self, window):
        """The close request kwin sends for its close button, its task bar and Alt+F4."""
        self.act_on(window, "windows[i].closeWindow();")

    def minimise_window(self, window):
        self.act_on(window, "windows[i].minimized = true;")

    def minimised(self, window):
        return (self.describe(window.handle) or window).minimised

    def offers_maximising(self, window):
        return (self.describe(window.handle) or window).maximisable

    def maximised(self, window):
        now = self.describe(window.handle) or window
        return now.frame != window.frame

    def why_no_window(self):
        return (f"kwin's windows: {[(w.title, w.pid) for w in self.all_windows()]}; "
                f"program: {self.program_status()}")

