# SPDX-License-Identifier: GPL-3.0-or-later
"""Orca reading a session's desktop, as a child's screen reader does: the accessibility bus
started through the session's own bus and switched on as Orca switches it on, Orca in Czech
with its settings in a folder of the session's own, and what it says read back from its debug
log (its SPEECH OUTPUT lines). Speech goes to speech-dispatcher's dummy module, which plays
nothing; the log is what Orca says, whatever the synthesiser does with it."""

import html
import json
import re
import subprocess

from .processes import COMMAND_TIMEOUT, poll

# How long Orca may take to say what an event makes it say. Orca handles events in turn, each
# of them asking the program over the bus: on a busy machine that is seconds, not tenths.
SPEECH_TIMEOUT = 20

# speech-dispatcher's log line for each utterance a client hands it, as the markup Orca sends.
_QUEUED = re.compile(r"Queueing message \|(.*)\| with priority")
_MARKUP = re.compile(r"<[^>]*>")


def _set_status(env, name):
    """Sets one of org.a11y.Status's switches on the accessibility bus's launcher, which the
    session bus starts when it is first asked."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                    "string:org.a11y.Status", f"string:{name}", "variant:boolean:true"],
                   env=env, check=True, stdout=subprocess.DEVNULL, timeout=COMMAND_TIMEOUT)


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
        home = self.folder / "home"
        home.mkdir(parents=True, exist_ok=True)
        return dict(self.session.env, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                    XDG_DATA_HOME=str(home / ".local/share"), LANG="cs_CZ.UTF-8",
                    LANGUAGE="cs", GTK_A11Y="none", NO_AT_BRIDGE="1")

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
        self.session.artifacts.step("starting orca")
        self.process = self.session.start_helper(
            ["orca", "--replace", "-u", str(prefs), f"--debug-file={self.log}"], "orca.log",
            env=env)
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


def wait_for(check, what, session, timeout=COMMAND_TIMEOUT):
    """`check()`'s first answer that is not None within `timeout`, or a failure of `session`."""
    found = poll(check, timeout, interval=0.1)
    if found is None:
        session.fail(f"gave up waiting for {what} after {timeout} s")
    return found

