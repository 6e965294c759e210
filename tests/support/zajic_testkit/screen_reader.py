# SPDX-License-Identifier: GPL-3.0-or-later
"""Orca reading a session's desktop, as a child's screen reader does: the accessibility bus
started through the session's own bus and switched on as Orca switches it on, Orca in Czech
with its settings in a folder of the session's own and its debug log (why it said what it said)
kept with the test's artifacts, and what it says read from speech-dispatcher's log: every
utterance Orca hands it, its dummy module speaking into ALSA's /dev/null. Also the
program's objects on that bus, read and pressed through pyatspi as assistive tools do."""

import html
import json
import re
import socket as unix_sockets
import subprocess
import sys
from pathlib import Path

from .pictures import Rect
from .processes import COMMAND_TIMEOUT, poll

# How long Orca may take to say what an event makes it say. Orca handles events in turn, each
# of them asking the program over the bus: on a busy machine that is seconds, not tenths.
SPEECH_TIMEOUT = 20

# speech-dispatcher's log line for each utterance a client hands it, as the markup Orca sends.
_QUEUED = re.compile(r"Queueing message \|(.*)\| with priority")
_MARKUP = re.compile(r"<[^>]*>")
# The language of the voice, among the settings speech-dispatcher sends its module before it
# hands it a message to speak.
_VOICE_LANGUAGE = re.compile(r"^language=(\S+)$", re.MULTILINE)


# The locale of a desktop whose language is Czech.
CZECH_LOCALE = "cs_CZ.UTF-8"


def orca_release():
    """The major release of the Orca on this machine ("43.1" gives 43; "Orca version 48.1, …"
    gives 48), or None without one."""
    try:
        said = subprocess.run(["orca", "--version"], capture_output=True, text=True,
                              timeout=COMMAND_TIMEOUT).stdout
    except (OSError, subprocess.TimeoutExpired):
        return None
    found = re.search(r"(\d+)\.\d+", said)
    return int(found.group(1)) if found else None


def _accepts_connections(path):
    """Whether a server listens on the Unix socket `path`."""
    with unix_sockets.socket(unix_sockets.AF_UNIX, unix_sockets.SOCK_STREAM) as probe:
        try:
            probe.connect(str(path))
        except OSError:
            return False
    return True


def _locale_installed(name):
    """Whether the C library has the locale `name` ("cs_CZ.UTF-8", listed as "cs_CZ.utf8")."""
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True,
                            timeout=COMMAND_TIMEOUT).stdout.split()

    def plain(locale):
        return locale.lower().replace("-", "")
    return plain(name) in map(plain, listed)


def _set_status(env, name):
    """Sets one of org.a11y.Status's switches on the accessibility bus's launcher, which the
    session bus starts when it is first asked."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                    "string:org.a11y.Status", f"string:{name}", "variant:boolean:true"],
                   env=env, check=True, stdout=subprocess.DEVNULL, timeout=COMMAND_TIMEOUT)


def switch_accessibility_on(session):
    """Switches accessibility on for the programs started after, as a desktop's setting for an
    assistive tool does."""
    _set_status(session.env, "IsEnabled")


class ScreenReader:
    """Orca on `session`'s display and session bus. Start it before the program, as a desktop
    starts its screen reader before the programs the user opens: a Qt program looks at the
    accessibility switches once, as it starts."""

    def __init__(self, session):
        self.session = session
        self.folder = session.runtime / "screen-reader"
        self.log = session.artifacts.folder / "orca-debug.out"
        self.speech_log = session.artifacts.folder / "speechd" / "speech-dispatcher.log"
        self.process = None
        self._read_lines = 0  # SPEECH OUTPUT lines already handed out by said_since

    def environment(self):
        """Orca's environment as a Czech desktop hands it over: the session's, in the Czech
        locale. The test sessions run their programs under LC_ALL=C.UTF-8, which outranks LANG:
        under it Debian 13's C library translates nothing, so the role names Orca 48 takes from
        the accessibility library stay English, and every Orca gives its voice the language of
        that locale, English. So no LC_ variable or LANGUAGE of the session's comes along: LANG
        alone names the locale, as on a desktop whose language is Czech."""
        home = self.folder / "home"
        home.mkdir(parents=True, exist_ok=True)
        session = {name: value for name, value in self.session.env.items()
                   if not name.startswith("LC_") and name != "LANGUAGE"}
        return dict(session, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                    XDG_DATA_HOME=str(home / ".local/share"), LANG=CZECH_LOCALE,
                    GTK_A11Y="none", NO_AT_BRIDGE="1")

    def write_settings(self, env):
        """Orca's settings as its set-up would write them: speech through speech-dispatcher,
        whose only module is the dummy one, and no braille."""
        speechd = self.folder / "home/.config/speech-dispatcher"
        speechd.mkdir(parents=True, exist_ok=True)
        (speechd / "speechd.conf").write_text(
            'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\nLogLevel 5\n'
            'AudioOutputMethod "alsa"\n', encoding="utf-8")
        # Its sound goes nowhere: ALSA's file output to /dev/null, as the machine may have no
        # sound card (the module does not start without a sound output it can open).
        (self.folder / "home/.asoundrc").write_text(
            'pcm.!default { type file slave.pcm "null" file "/dev/null" format "raw" }\n',
            encoding="utf-8")
        prefs = self.folder / "orca"
        prefs.mkdir(parents=True, exist_ok=True)
        general = {"enableSpeech": True, "enableBraille": False, "enableSound": False,
                   "speechServerFactory": "orca.speechdispatcherfactory",
                   "orcaModifierKeys": ["Insert", "KP_Insert"]}
        (prefs / "user-settings.conf").write_text(json.dumps(
            {"general": general, "profiles": {"default": {"profile": ["Default", "default"]}},
             "keybindings": {}, "pronunciations": {}}), encoding="utf-8")
        return prefs

    def start(self):
        """Switches accessibility on, starts Orca and waits until it listens."""
        if not _locale_installed(CZECH_LOCALE):
            self.session.fail(f"the locale {CZECH_LOCALE} is not installed (Debian package "
                              f"locales-all): Orca would say the role names in English")
        env = self.environment()
        _set_status(env, "IsEnabled")
        _set_status(env, "ScreenReaderEnabled")
        prefs = self.write_settings(env)
        socket = self.folder / "speechd.sock"
        self.speech_log.parent.mkdir(parents=True, exist_ok=True)
        env["SPEECHD_ADDRESS"] = f"unix_socket:{socket}"
        self.session.start_helper(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--socket-path", str(socket),
             "--config-dir", str(self.folder / "home/.config/speech-dispatcher"),
             "--log-dir", str(self.speech_log.parent)], "speech-dispatcher.log", env=env)
        # Orca gives up at once on a speech server that does not answer yet.
        if not poll(lambda: _accepts_connections(socket), COMMAND_TIMEOUT):
            self.session.fail(f"speech-dispatcher did not take connections on {socket} within "
                              f"{COMMAND_TIMEOUT} s")
        self.session.artifacts.step("starting orca")
        # Orca will not start while the user runs another Orca, and --replace would kill that
        # one: each Orca runs with a process list of its own, so that tests in parallel, and
        # whatever else on the machine runs Orca, leave each other alone.
        self.process = self.session.start_helper(
            ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child=SIGTERM", "orca",
             "-u", str(prefs), f"--debug-file={self.log}"], "orca.log", env=env)
        # It says that it is on once it has set itself up.
        if not poll(self.spoken, COMMAND_TIMEOUT):
            self.session.fail(f"orca did not start listening within {COMMAND_TIMEOUT} s; "
                              f"it {'ended' if self.process.poll() is not None else 'runs'}")
        self.said_since()  # what it says as it starts belongs to no step of a test
        return self

    def spoken(self):
        """Everything Orca has handed the speech server to say, utterance by utterance."""
        if not self.speech_log.exists():
            return []
        text = self.speech_log.read_text(encoding="utf-8", errors="replace")
        return [html.unescape(_MARKUP.sub("", match.group(1))).strip()
                for match in _QUEUED.finditer(text)]

    def voice_languages(self):
        """The languages of the voices Orca's utterances have been spoken in so far ("cs-cz":
        Czech), as speech-dispatcher set them for its module."""
        if not self.speech_log.exists():
            return set()
        text = self.speech_log.read_text(encoding="utf-8", errors="replace")
        return set(_VOICE_LANGUAGE.findall(text))

    def said_since(self):
        """What Orca has said since the last call."""
        spoken = self.spoken()
        new, self._read_lines = spoken[self._read_lines:], len(spoken)
        return new

    def wait_until_said(self, expected, what, quiet_after=None):
        """Waits until the utterances Orca says from now on hold `expected` (a list of
        utterances, in order, each a whole utterance), then returns all it has said since the
        last step. Fails with what it said, and keeps the debug log, when it does not within
        SPEECH_TIMEOUT."""
        self.session.artifacts.step(f"waiting for orca to say {expected}: {what}")
        heard = []

        def said():
            heard.extend(self.said_since())
            return heard if _holds_in_order(heard, expected) else None
        if poll(said, SPEECH_TIMEOUT, interval=0.1) is None:
            self.session.fail(f"{what}: orca said {heard}, expected {expected} among it")
        self.session.artifacts.step(f"orca said {heard}")
        return heard

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(COMMAND_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()


def _holds_in_order(heard, expected):
    position = 0
    for utterance in heard:
        if position < len(expected) and utterance == expected[position]:
            position += 1
    return position == len(expected)


class AccessibilityBus:
    """The program's objects on `session`'s accessibility bus, read and pressed through
    pyatspi. pyatspi binds to the one bus it finds as it is imported, and a test run holds
    sessions one after another: each request runs in a process of its own, this module's."""

    def __init__(self, session):
        self.session = session

    def ask(self, request):
        """Runs one request (see _answer) against the program; returns its answer."""
        env = dict(self.session.env, PYTHONPATH=str(Path(__file__).resolve().parents[1]))
        done = subprocess.run(
            [sys.executable, "-m", "zajic_testkit.screen_reader", str(self.session.program.pid),
             json.dumps(request)], env=env, capture_output=True, text=True,
            timeout=COMMAND_TIMEOUT)
        if done.returncode != 0:
            self.session.fail(f"asking the accessibility bus {request} failed: {done.stderr}")
        return json.loads(done.stdout)

    def objects(self, window):
        """Every object in the window titled `window`: role, name, description, actions."""
        return self.ask({"objects": window})

    def window(self, title):
        """The window titled `title` itself: role, name, description, actions."""
        return self.ask({"window": title})

    def press(self, window, name):
        """Runs the action of the object named `name` in `window`; returns the actions it has."""
        return self.ask({"press": name, "in": window})

    def extents(self, window, name):
        """Where the object named `name` lies in `window`: its client rectangle, as the program
        tells assistive tools."""
        return Rect(*self.ask({"extents": name, "in": window}))

    def container_extents(self, window, name):
        """Where the object holding the object named `name` lies in `window` (its client
        rectangle): the bar a close box is on, say."""
        return Rect(*self.ask({"container_extents": name, "in": window}))

    def at(self, window, x, y):
        """The innermost object at client point (x, y) of `window`, found from the window down
        as a screen reader finds it: its name and role, or None for the window itself."""
        return self.ask({"at": [x, y], "in": window})


def application_on_bus(pyatspi, pid):
    """The program of process `pid` as the accessibility bus lists it, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that left the bus meanwhile
            continue
    return None


def _window(pyatspi, pid, title):
    app = application_on_bus(pyatspi, pid)
    for i in range(app.childCount if app else 0):
        child = app.getChildAtIndex(i)
        if child is not None and child.name == title and \
                child.getState().contains(pyatspi.STATE_SHOWING):
            return child
    raise LookupError(f"no window {title!r} showing on the accessibility bus")


def _descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield child
            yield from _descendants(child)


def _describe(node):
    try:
        action = node.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        actions = []
    return {"role": node.getRoleName(), "name": node.name, "description": node.description,
            "actions": actions}


def _answer(pyatspi, pid, request):
    window = _window(pyatspi, pid, request.get("in") or request.get("objects") or
                     request.get("window"))
    if "window" in request:
        return _describe(window)
    if "objects" in request:
        return [_describe(node) for node in _descendants(window)]
    if "press" in request:
        node = next(n for n in _descendants(window) if n.name == request["press"])
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press"))
        return names
    if "extents" in request or "container_extents" in request:
        name = request.get("extents") or request["container_extents"]
        node = next(n for n in _descendants(window) if n.name == name)
        if "container_extents" in request:
            node = node.parent
        corner = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [box.x - corner.x, box.y - corner.y, box.width, box.height]
    x, y = request["at"]
    corner = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = corner.x + x, corner.y + y
    found, inner = None, window.queryComponent().getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
    while inner is not None:
        found = inner
        try:
            inner = inner.queryComponent().getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
        except NotImplementedError:
            inner = None
    return None if found is None else {"role": found.getRoleName(), "name": found.name}


if __name__ == "__main__":
    import pyatspi
    print(json.dumps(_answer(pyatspi, int(sys.argv[1]), json.loads(sys.argv[2]))))
