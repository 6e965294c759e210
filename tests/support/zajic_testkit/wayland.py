# SPDX-License-Identifier: GPL-3.0-or-later
"""A Wayland desktop session: a headless sway with its own runtime folder (as an unprivileged
user when run as root, which sway refuses), wayvnc on it for a virtual pointer and keyboard, a
session bus, and the program as a native Wayland client; the windows read from sway's tree and
events, the screen from grim."""

import json
import os
import select
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

from .pictures import Rect
from .processes import COMMAND_TIMEOUT, describe_status, environment_without_desktop, poll, stop
from .rfb import RfbClient
from .session import DisplaySession, WindowFacts
from .x11 import Monitor

SCREEN_SIZE = (1280, 1024)  # logical points
# sway refuses to run as root; as root, the compositor and its helpers run as this unprivileged
# uid (and gid), which exists on every Debian system as "nobody".
COMPOSITOR_UID = 65534
# The configuration sway is installed with.
DEFAULT_CONFIG = Path("/etc/sway/config")
# The close box of the frame Qt draws on a compositor that draws none (its "bradient"
# decoration): its centre, from the frame's top right corner.
QT_CLOSE_BOX_FROM_RIGHT = 17
QT_CLOSE_BOX_FROM_TOP = 15
# The program's own title bar on a compositor that draws no frames, where it switches Qt's off:
# its height, and its close box's centre from the window's top right corner.
OWN_TITLE_BAR_HEIGHT = 27
OWN_CLOSE_BOX_FROM_RIGHT = 13
OWN_CLOSE_BOX_FROM_TOP = 13
# The thickness sway gives every window's border by default.
# sway lists a new window in its tree, at its place, as soon as the window maps, but puts the
# window's surface there, draws it and hit-tests it there only once the layout change is
# applied: when the program has committed in answer to the configure sway sent, or 200 ms
# later. Until then a press in the listed rectangle reaches the window at another point of it.
# The tree's current_border_width is read from the applied layout: 0 until the window is placed.
BORDER_THICKNESS = 2


def placed(node):
    """Whether sway has applied the layout that puts the window `node` of its tree at its
    listed place (see BORDER_THICKNESS)."""
    return node.get("current_border_width") == BORDER_THICKNESS


def as_compositor_user(command):
    """`command` run as the compositor's uid when the tests run as root, else as it is."""
    if os.geteuid() != 0:
        return command
    return ["setpriv", f"--reuid={COMPOSITOR_UID}", f"--regid={COMPOSITOR_UID}",
            "--clear-groups", *command]


@dataclass(frozen=True)
class SwayWindow(WindowFacts):
    """A toplevel as sway's tree shows it; `handle` is its container id."""
    shell: str
    pid: int
    focused: bool
    floating: bool
    urgent: bool
    fullscreen: bool


class WindowEvents:
    """The compositor's window events from the moment the listening began, in order: what
    polling its tree can miss when the focus moves on again at once, and the moment a window
    first shows."""

    def __init__(self, session):
        self.session = session
        self.listener = subprocess.Popen(
            # Line-buffered: swaymsg writes to a pipe through stdio.
            ["stdbuf", "-oL", "swaymsg", "-s", str(session.ipc_socket), "-r", "-m", "-t",
             "subscribe", '["window", "tick"]'], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self._buffer = b""
        self.focused = []  # con_ids, in the order they got the focus
        self.focused_titles = []  # their titles, alike
        # sway answers a subscription to ticks with a first tick at once: once it is read, the
        # window events are being listened to.
        while True:
            message = self._next(COMMAND_TIMEOUT)
            if message is None:
                self.close()
                raise RuntimeError(f"no first tick from sway within {COMMAND_TIMEOUT} s")
            if message.get("first") is True:
                break

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _next(self, timeout):
        """The next message, or None after `timeout` seconds without one."""
        decoder = json.JSONDecoder()
        deadline = time.monotonic() + timeout
        while True:
            text = self._buffer.decode(errors="replace").lstrip()
            if text:
                try:
                    message, end = decoder.raw_decode(text)
                    self._buffer = text[end:].encode()
                    return message
                except json.JSONDecodeError:
                    pass
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.listener.stdout], [], [], remaining)[0]:
                return None
            chunk = os.read(self.listener.stdout.fileno(), 65536)
            if not chunk:
                return None
            self._buffer += chunk

    def wait_for_focus(self, windows, what, timeout=COMMAND_TIMEOUT):
        """Waits until `windows` have got the focus in this order (others may come between)."""
        wanted = [w.handle for w in windows]
        self.session.artifacts.step(f"waiting for the focus to go to "
                                    f"{[w.title for w in windows]}: {what}")
        deadline = time.monotonic() + timeout

        def seen_in_order():
            position = 0
            for con_id in self.focused:
                if position < len(wanted) and con_id == wanted[position]:
                    position += 1
            return position == len(wanted)
        while not seen_in_order():
            message = self._next(max(0.0, deadline - time.monotonic()))
            if message is None:
                self.session.fail(f"{what}: the focus did not go to {[w.title for w in windows]}"
                                  f" in that order within {timeout} s; it went to "
                                  f"{self.focused} (con_ids; wanted {wanted})")
            self._note(message)

    def _note(self, message):
        if message.get("change") == "focus":
            self.focused.append(message["container"]["id"])
            self.focused_titles.append(message["container"].get("name") or "")

    def wait_for_focus_titled(self, title, after, what, timeout=COMMAND_TIMEOUT):
        """Waits until a window titled `title` gets the focus after the `after` focus changes
        seen so far: a window the program has shown afresh has a con_id of its own."""
        self.session.artifacts.step(f"waiting for the focus to go to {title!r}: {what}")
        deadline = time.monotonic() + timeout
        while title not in self.focused_titles[after:]:
            message = self._next(max(0.0, deadline - time.monotonic()))
            if message is None:
                self.session.fail(f"{what}: the focus did not go to {title!r} within {timeout} "
                                  f"s; it went to {self.focused_titles[after:]}")
            self._note(message)

    def wait_for_new_window(self, pid, timeout=COMMAND_TIMEOUT):
        """Waits until a window of process `pid` is mapped, which sway does at its first frame;
        returns the monotonic time the event was read, or None after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            message = self._next(max(0.0, deadline - time.monotonic()))
            if message is None:
                return None
            self._note(message)
            if message.get("change") == "new" and message["container"].get("pid") == pid:
                return time.monotonic()

    def windows_made_so_far(self, pid):
        """How many windows process `pid` has mapped since the listening began, up to a tick
        sent now: sway sends its events in order, so once the tick is read every event before
        it has been."""
        payload = f"zajic-barrier-{time.monotonic_ns()}"
        self.session.swaymsg("-t", "send_tick", payload)
        made = 0
        while True:
            message = self._next(COMMAND_TIMEOUT)
            if message is None:
                self.session.fail(f"sway sent no tick {payload!r} within {COMMAND_TIMEOUT} s")
            self._note(message)
            if message.get("payload") == payload:
                return made
            if message.get("change") == "new" and message["container"].get("pid") == pid:
                made += 1

    def close(self):
        stop(self.listener)
        self.listener.stdout.close()



class SwaySession(DisplaySession):
    """A headless sway at output scale `scale` (a logical point is scale × scale pixels of the
    output), wayvnc on it, and the program; coordinates given and returned are logical ones, as
    the compositor's tree reports them."""

    name = "sway"

    def __init__(self, program, artifacts, scale=1, session_bus=True):
        super().__init__(program, artifacts)
        self.scale = scale
        self.with_session_bus = session_bus  # False: a session as a bare compositor gives it
        # The compositor's folder belongs to its uid; the program's is its own, beside it.
        os.chmod(self.runtime, 0o711)
        self.compositor_runtime = self.runtime / "compositor"
        self.client_runtime = self.runtime / "client"
        self.compositor_runtime.mkdir(mode=0o700)
        self.client_runtime.mkdir(mode=0o700)
        self.sway = self.vnc = self.rfb = None
        self.ipc_socket = self.display_socket = None
        self.output_pixels = (SCREEN_SIZE[0] * scale, SCREEN_SIZE[1] * scale)  # the first's
        self.pressed_behind = None  # window events listened to since a press on an unfocused window

    def as_compositor_user(self, command):
        return as_compositor_user(command)

    def compositor_env(self, **extra):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "XDG_RUNTIME_DIR": str(self.compositor_runtime),
               "HOME": str(self.compositor_runtime), "LC_ALL": "C.UTF-8"}
        env.update(extra)
        return env

    def start_display(self):
        self.start_compositor()
        self.start_vnc()
        if self.with_session_bus:
            self.start_session_bus()  # as a desktop session has

    def start_compositor(self):
        config = self.compositor_runtime / "sway.config"
        width, height = SCREEN_SIZE
        # Debian's configuration as a new sway user has it (title bars, the focus following the
        # pointer, activation requests only marking a window urgent, its bar), with the one
        # output a headless sway needs and no XWayland; it starts no idle daemon or locker.
        config.write_text(
            DEFAULT_CONFIG.read_text(encoding="utf-8") +
            f"\noutput HEADLESS-1 resolution {width * self.scale}x{height * self.scale} "
            f"position 0 0 scale {self.scale}\n"
            "xwayland disable\n", encoding="utf-8")
        if os.geteuid() == 0:
            for path in (self.compositor_runtime, config):
                os.chown(path, COMPOSITOR_UID, COMPOSITOR_UID)
        self.sway = self.start_helper(
            self.as_compositor_user(["sway", "-c", str(config)]), "sway.log",
            env=self.compositor_env(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                                    WLR_RENDERER="pixman"))

        def ready():
            if self.sway.poll() is not None:
                return "ended"
            sockets = sorted(self.compositor_runtime.glob("sway-ipc.*.sock"))
            displays = [p for p in self.compositor_runtime.glob("wayland-*")
                        if not p.name.endswith(".lock")]
            if not sockets or not displays:
                return None
            self.ipc_socket, self.display_socket = sockets[0], displays[0]
            done = subprocess.run(["swaymsg", "-s", str(self.ipc_socket), "-r", "-t",
                                   "get_outputs"], capture_output=True, text=True,
                                  timeout=COMMAND_TIMEOUT)
            if done.returncode == 0 and any(o.get("active") for o in json.loads(done.stdout)):
                return "ready"
            return None
        state = poll(ready, COMMAND_TIMEOUT)
        if state != "ready":
            raise RuntimeError(f"sway did not bring up its output within {COMMAND_TIMEOUT} s "
                               f"(sway {describe_status(self.sway)}; last state {state!r})")
        self.artifacts.step(f"sway serves {self.display_socket} at scale {self.scale}")
        # An absolute WAYLAND_DISPLAY lets the program keep a runtime folder of its own.
        self.env = environment_without_desktop(
            WAYLAND_DISPLAY=str(self.display_socket), QT_QPA_PLATFORM="wayland",
            XDG_RUNTIME_DIR=str(self.client_runtime), HOME=str(self.client_runtime),
            LC_ALL="C.UTF-8")
        for variable in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                         "QT_ENABLE_HIGHDPI_SCALING", "QT_WAYLAND_SHELL_INTEGRATION"):
            self.env.pop(variable, None)

    def start_vnc(self):
        vnc_socket = self.compositor_runtime / "vnc.sock"
        self.vnc = self.start_helper(
            self.as_compositor_user(["wayvnc", "--config=/dev/null", "--unix-socket",
                                     str(vnc_socket)]), "wayvnc.log",
            env=self.compositor_env(WAYLAND_DISPLAY=self.display_socket.name))
        last_error = []

        def connected():
            if self.vnc.poll() is not None or not vnc_socket.exists():
                return None
            try:
                return RfbClient(vnc_socket)
            except (OSError, RuntimeError) as error:
                last_error[:] = [error]
                return None
        self.rfb = poll(connected, COMMAND_TIMEOUT)
        if self.rfb is None:
            raise RuntimeError(f"wayvnc took no RFB connection within {COMMAND_TIMEOUT} s "
                               f"(wayvnc {describe_status(self.vnc)}; last error {last_error})")
        self.artifacts.step(f"wayvnc gives a {self.rfb.width}x{self.rfb.height} pointer area")

    def stop(self):
        if self.pressed_behind is not None:
            self.pressed_behind[0].close()
            self.pressed_behind = None
        if self.rfb is not None:
            self.rfb.close()
            self.rfb = None
        super().stop()

    # -- reading the compositor's tree ---------------------------------------------------

    def swaymsg(self, *args):
        done = subprocess.run(["swaymsg", "-s", str(self.ipc_socket), *args],
                              capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
        if done.returncode != 0:
            raise RuntimeError(f"swaymsg {' '.join(args)} failed: {done.stdout} {done.stderr}")
        return done.stdout

    def windows(self):
        """The program's toplevels, oldest first (sway numbers containers as they come); each
        mapped only once sway has placed it where the tree says, and draws it there."""
        found = []

        def visit(node, floating):
            # Only the running program's: one started after another has ended may show its
            # window while sway still lists the old one.
            if node.get("type") in ("con", "floating_con") and node.get("pid") is not None \
                    and (self.program is None or node["pid"] == self.program.pid):
                rect, inner = node["rect"], node["window_rect"]
                client = Rect(rect["x"] + inner["x"], rect["y"] + inner["y"],
                              inner["width"], inner["height"])
                # A floating window's title bar lies above its rectangle.
                title_bar = node.get("deco_rect", {}).get("height", 0) if floating else 0
                found.append(SwayWindow(
                    handle=node["id"], title=node.get("name") or "",
                    app_id=node.get("app_id") or "", geometry=client,
                    frame=Rect(rect["x"], rect["y"] - title_bar, rect["width"],
                               rect["height"] + title_bar),
                    mapped=bool(node.get("visible", True)) and placed(node),
                    shell=node.get("shell") or "",
                    pid=node["pid"], focused=bool(node.get("focused")), floating=floating,
                    urgent=bool(node.get("urgent")),
                    fullscreen=bool(node.get("fullscreen_mode"))))
            for child in node.get("nodes", []):
                visit(child, floating)
            for child in node.get("floating_nodes", []):
                visit(child, True)
        visit(json.loads(self.swaymsg("-r", "-t", "get_tree")), False)
        return sorted(found, key=lambda w: w.handle)

    def focused_window(self):
        return next((w.handle for w in self.windows() if w.focused), None)

    def window_events(self):
        return WindowEvents(self)

    def focus(self, window):
        """What picking a window from the desktop's window list does: focuses and raises it.
        A press on a window without the focus has sway focus that window (a modal one's parent
        too, raised over it): that focus change comes first, so that it cannot come after."""
        self.settle_press()
        super().focus(window)

    def activate(self, window):
        window = self.as_shown(window)
        self.artifacts.step(f"focus to {window.title!r} (con_id {window.handle})")
        self.swaymsg(f"[con_id={window.handle}]", "focus")

    def compositor_command(self, command):
        """A sway command, as its configuration file and swaymsg take them."""
        self.swaymsg(command)

    # -- the screen ----------------------------------------------------------------------

    def screen(self):
        """The first output in logical points: its pixels at the scale it now has."""
        return Rect(0, 0, self.output_pixels[0] // self.scale, self.output_pixels[1] // self.scale)

    @property
    def monitors(self):
        """The active outputs, each as a Monitor of its logical rectangle."""
        outputs = json.loads(self.swaymsg("-r", "-t", "get_outputs"))
        return tuple(Monitor(o["name"], Rect(o["rect"]["x"], o["rect"]["y"], o["rect"]["width"],
                                             o["rect"]["height"]))
                     for o in outputs if o.get("active"))

    def add_monitor(self, monitor):
        """A headless output created (as `swaymsg create_output` makes one) with the logical
        rectangle of `monitor` at the session's scale; returns the name sway gives it."""
        before = {m.name for m in self.monitors}
        self.swaymsg("create_output")
        created = poll(lambda: next((m.name for m in self.monitors if m.name not in before),
                                    None), COMMAND_TIMEOUT)
        if created is None:
            raise RuntimeError("sway made no output on create_output")
        r = monitor.rect
        self.swaymsg("output", created, "resolution",
                     f"{r.width * self.scale}x{r.height * self.scale}", "position", str(r.x),
                     str(r.y), "scale", str(self.scale))
        self.artifacts.step(f"output {created} plugged in at {r}")
        return created

    def remove_monitor(self, name):
        # sway 1.7 has no `unplug` (1.8 has); a disabled output is taken from the layout alike,
        # its workspaces moved onto another.
        self.artifacts.step(f"output {name} disabled")
        self.swaymsg("output", name, "disable")

    def scale_screen(self, scale):
        """The first output given the scale `scale` at its resolution, as a user sets it in
        the display settings: its logical size changes with it."""
        self.artifacts.step(f"output HEADLESS-1 at scale {scale}")
        self.swaymsg("output", "HEADLESS-1", "scale", str(scale))
        self.scale = scale

    def display_running(self):
        return self.sway is not None and self.sway.poll() is None

    def grab_pixels(self, rect, ppm):
        # sway draws the pointer into the output, so it waits in a corner no window covers.
        self.move(None, 0, 0)
        done = subprocess.run(["grim", "-t", "ppm", "-s", str(self.scale), "-g",
                               f"{rect.x},{rect.y} {rect.width}x{rect.height}", str(ppm)],
                              env=self.env, capture_output=True, text=True,
                              timeout=COMMAND_TIMEOUT)
        if done.returncode != 0:
            raise RuntimeError(f"grim failed: {done.stderr.strip()}")

    # -- input through wayvnc ------------------------------------------------------------

    def output_pixel(self, window, x, y):
        # wayvnc's frame buffer is the output pixel for pixel, the tree's points are logical.
        sx, sy = window.on_screen(x, y) if window is not None else (x, y)
        return (int(sx * self.scale * self.rfb.width / self.output_pixels[0]),
                int(sy * self.scale * self.rfb.height / self.output_pixels[1]))

    def move(self, window, x, y):
        self.artifacts.step(f"pointer to ({x}, {y})" + (f" of {window.title!r}" if window else ""))
        self.rfb.pointer(*self.output_pixel(window, x, y), self.rfb.buttons)

    def note_press_behind(self, window):
        """Before the pointer comes to `window` for a press: listens to the window events from
        now on if another window has the focus (sway's default focus follows the pointer, so
        the pointer's way there counts)."""
        window = self.as_shown(window)  # a modal window the program has shown afresh
        focused = self.focused_window()
        if self.pressed_behind is None and focused != window.handle:
            modal = next((w for w in self.windows() if w.handle == focused), None)
            self.pressed_behind = (self.window_events(), window, modal)

    def click(self, window, x, y, button=1):
        self.note_press_behind(window)
        super().click(window, x, y, button)

    def press(self, window, x, y, button=1):
        self.note_press_behind(window)
        self.move(window, x, y)
        self.artifacts.step(f"button {button} down")
        self.rfb.button(*self.output_pixel(window, x, y), button, True)

    def release(self, window, x, y, button=1):
        self.artifacts.step(f"button {button} up")
        self.rfb.button(*self.output_pixel(window, x, y), button, False)
        self.settle_press()

    def settle_press(self):
        """Once a press on a window without the focus is over, waits until sway has focused that
        window, and where another of the program's windows had the focus (a modal one, which the
        press leaves behind the window it blocks), until the program has brought that one back
        and sway has focused it: the press has been handled then, and the next input cannot come
        between."""
        if self.pressed_behind is None:
            return
        events, pressed, modal = self.pressed_behind
        self.pressed_behind = None
        with events:
            events.wait_for_focus([pressed], "a press on a window without the focus")
            if modal is not None and modal.title != pressed.title:
                events.wait_for_focus_titled(
                    modal.title, events.focused.index(pressed.handle) + 1,
                    f"the program bringing {modal.title!r} back after a press on "
                    f"{pressed.title!r}")

    def key(self, name):
        self.artifacts.step(f"key {name}")
        self.rfb.type_key(name)

    def chord(self, *names):
        """Keys held together, as a compositor's shortcut: modifiers first."""
        self.artifacts.step(f"keys {'+'.join(names)}")
        self.rfb.type_key(*names)

    def request_close(self, window):
        """What a desktop's close control does: sway's kill asks the window to close."""
        window = self.as_shown(window)
        self.artifacts.step(f"close request to {window.title!r} (con_id {window.handle})")
        self.swaymsg(f"[con_id={window.handle}]", "kill")
