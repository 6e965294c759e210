# SPDX-License-Identifier: GPL-3.0-or-later
"""The X11 window managers of the desktops a family runs, beside openbox and twm, started on an
X session's screen as that desktop starts them, each with the configuration it ships (or a
small one of its own where the shipped one starts more than the manager), and known ready once
it manages a window of the tests' own."""

from dataclasses import dataclass, field

from Xlib import X

from .processes import COMMAND_TIMEOUT, describe_status, poll
from .xserver import P_MAX_SIZE, P_MIN_SIZE

PROBE_SIZE = 64  # pixels, both ways

# i3's shipped configuration asks for a configuration wizard and starts a bar; this one binds
# what a user of it has by default: Mod1+f for fullscreen, workspaces 1 and 2.
I3_CONFIG = """\
font pango:monospace 8
focus_follows_mouse no
bindsym Mod1+f fullscreen toggle
bindsym Mod1+1 workspace number 1
bindsym Mod1+2 workspace number 2
"""

# fvwm's shipped configuration starts a panel, a pager and a clock, which have no process id on
# their windows and read as the program's; this one keeps its four workspaces, gives the focus
# on a click and frames dialogs as well, as a desktop does.
FVWM_CONFIG = """\
EwmhNumberOfDesktops 4
DesktopSize 1x1
Style * ClickToFocus, DecorateTransient
"""

# fluxbox sets the style's background with fbsetbg, which tells in a window of its own that no
# wallpaper program is installed; an overlay on the style leaves the background unset.
FLUXBOX_FILES = {".fluxbox/init": "session.styleOverlay: {runtime}/.fluxbox/overlay\n",
                 ".fluxbox/overlay": "background: unset\n"}


@dataclass(frozen=True)
class WindowManager:
    """How a window manager is started: its command, with {runtime} standing for the session's
    runtime folder (also its home), files it reads there (their text with {runtime} as well),
    the environment it needs beyond the session's, whether it tells its frames' extents, and a
    state it gives a window at once when asked."""
    command: tuple
    files: dict = field(default_factory=dict)
    env: dict = field(default_factory=dict)
    tells_frame_extents: bool = True  # sets _NET_FRAME_EXTENTS on the windows it frames
    # A _NET_WM_STATE (as wmctrl names it) that it gives a window as soon as it is asked, and
    # that neither moves nor resizes it.
    harmless_state: str = "sticky"

    def start_command(self, runtime):
        return [part.format(runtime=runtime) for part in self.command]


WINDOW_MANAGERS = {
    # MATE's; its settings kept in memory, so that it writes none.
    "marco": WindowManager(("marco", "--replace", "--no-composite", "--sm-disable"),
                           env={"GSETTINGS_BACKEND": "memory"}),
    "icewm": WindowManager(("icewm",)),
    "fluxbox": WindowManager(("fluxbox",), files=FLUXBOX_FILES),
    "fvwm": WindowManager(("fvwm", "-f", "{runtime}/fvwm.config"),
                          files={"fvwm.config": FVWM_CONFIG}),
    "i3": WindowManager(("i3", "-c", "{runtime}/i3.config"), files={"i3.config": I3_CONFIG},
                        tells_frame_extents=False),
    # Xfce's, without its compositor, which Xvfb could not show.
    "xfwm4": WindowManager(("xfwm4", "--replace", "--compositor=off", "--sm-client-disable")),
    # KDE's on X11, which leaves a window's stickiness to its desktop and not its state.
    "kwin_x11": WindowManager(("kwin_x11", "--replace"), env={"KDE_FULL_SESSION": "true"},
                              harmless_state="skip_pager"),
}


def start_window_manager(session, name):
    """Starts the window manager `name` in `session` (an X session, connected) and returns its
    process once it manages new windows: it has claimed the screen and framed a probe window
    of the tests' own, which is then destroyed."""
    manager = WINDOW_MANAGERS[name]
    for file_name, text in manager.files.items():
        path = session.runtime / file_name  # the runtime folder is also the session's home
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text.format(runtime=session.runtime), encoding="utf-8")
    process = session.start_helper(manager.start_command(session.runtime), f"{name}.log",
                                   env=dict(session.env, **manager.env))
    if not poll(lambda: session.x_windows.root_numbers("_NET_SUPPORTING_WM_CHECK") or
                process.poll() is not None, COMMAND_TIMEOUT) or process.poll() is not None:
        raise RuntimeError(f"{name} did not claim the screen of {session.display} within "
                           f"{COMMAND_TIMEOUT} s ({name} {describe_status(process)})")
    if not manages_a_probe_window(session.x_windows.server, process):
        raise RuntimeError(f"{name} did not take a new window within {COMMAND_TIMEOUT} s "
                           f"({name} {describe_status(process)})")
    session.artifacts.step(f"{name} manages the screen")
    return process


def manages_a_probe_window(server, process):
    """Whether the window manager takes a new window of the tests' own within COMMAND_TIMEOUT;
    the window is destroyed afterwards."""
    with ProbeWindow(server) as probe:
        return probe.wait_until_managed(process)


class ProbeWindow:
    """A small window of the tests' own, of a fixed size (so that a tiling window manager lets
    it float), mapped while the context lasts. A request made about it after one about another
    window is handled after that one: once the window manager has acted on the probe's, it has
    handled the one before."""

    def __init__(self, server):
        self.server = server
        self.window = None

    def __enter__(self):
        self.window = self.server.root.create_window(0, 0, PROBE_SIZE, PROBE_SIZE, 0,
                                                     X.CopyFromParent,
                                                     X.InputOutput, X.CopyFromParent)
        self.window.set_wm_name("zajic-test-probe")
        self.window.set_wm_normal_hints(flags=P_MIN_SIZE | P_MAX_SIZE, min_width=PROBE_SIZE,
                                        min_height=PROBE_SIZE, max_width=PROBE_SIZE,
                                        max_height=PROBE_SIZE)
        self.window.map()
        self.server.connection.sync()
        return self

    def __exit__(self, *failure):
        self.window.destroy()
        self.server.connection.sync()

    @property
    def handle(self):
        return self.window.id

    def wait_until_managed(self, process=None):
        """Waits until the window manager has taken the window: set WM_STATE on it, as every
        ICCCM window manager does on the windows it shows, or listed it among its clients, as
        i3 does with a window a fullscreen one hides; whether it did."""
        def managed():
            listed = self.server.numbers(self.server.root.id, "_NET_CLIENT_LIST") or ()
            return self.server.raw_property(self.handle, "WM_STATE") is not None or \
                self.handle in listed or (process is not None and process.poll() is not None)
        return bool(poll(managed, COMMAND_TIMEOUT)) and (process is None or process.poll() is None)
