# SPDX-License-Identifier: GPL-3.0-or-later
"""The test toolkit's failure report: each log's first error lines come before its last lines,
so that a cause said once at the start of a long log is shown. Its reading of weston's protocol
log: the keyboard focus the program's windows were given, in each weston's way of writing it.
Orca's surroundings: the Czech locale it runs in, whatever locale the session's programs have,
and the voice languages read from speech-dispatcher's log."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from types import SimpleNamespace

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from zajic_testkit.artifacts import Artifacts  # noqa: E402
from zajic_testkit.screen_reader import ScreenReader  # noqa: E402
from zajic_testkit.weston import WestonSession  # noqa: E402

NOISE = "".join(f"00:00:01.{i % 1000:03d} [DEBUG] screencopy frame {i}\n" for i in range(20000))


class FailureReportTest(unittest.TestCase):
    def report_of(self, log_text):
        with tempfile.TemporaryDirectory() as folder:
            artifacts = Artifacts(Path(folder) / "case")
            with artifacts.log("sway.log", "sway") as log:
                log.write(log_text.encode())
            report = artifacts.report_failure("no window came")
            artifacts.close()
            return report

    def test_the_first_error_lines_of_each_log_are_reported_beside_its_last_lines(self):
        cause = "00:00:00.002 [ERROR] [wlr] Failed to allocate shm file for keymap"
        later = [f"[ERROR] could not attach buffer {n}" for n in range(7)]
        cases = (
            # (what the log holds, the error lines reported, a last line reported)
            ("cause at the start, noise after it", f"starting\n{cause}\n{NOISE}",
             [f"2: {cause}"], "screencopy frame 19999"),
            ("no line tells of an error", "starting\nready\n", [], "ready"),
            ("only the first five of many", "starting\n" + "\n".join(later) + "\n",
             [f"{n + 2}: {line}" for n, line in enumerate(later[:5])], later[-1]),
        )
        for what, text, errors, last in cases:
            with self.subTest(what):
                report = self.report_of(text)
                self.assertIn(last, report)
                if errors:
                    # Those lines and no more, then the last lines.
                    self.assertIn(f"first {len(errors)} error lines:\n    " +
                                  "\n    ".join(errors) + "\n  last ", report)
                    self.assertLess(report.index(errors[0]), report.index(last))
                else:
                    self.assertNotIn("error lines", report)

    def test_an_empty_log_is_said_to_be_one(self):
        self.assertIn("sway.log: empty: sway printed nothing", self.report_of(""))


class WestonProtocolLogTest(unittest.TestCase):
    # A session as far as its protocol log: the shell's client is given the focus first, then
    # the program's hare window, then its chooser (after a leave); both clients have a
    # wl_keyboard@16, and the shell names no app id.
    EXCHANGES = (
        ("0x5601", "ev", "wl_keyboard@16.enter(2, wl_surface@5, array)"),
        ("0x5602", "rq", "xdg_surface@19.get_toplevel(new id xdg_toplevel@20)"),
        ("0x5602", "rq", 'xdg_toplevel@20.set_app_id("cz.zajic.Zajic")'),
        ("0x5602", "ev", "wl_keyboard@16.enter(3, wl_surface@18, array)"),
        ("0x5601", "ev", "wl_keyboard@16.leave(4, wl_surface@5)"),
        ("0x5602", "rq", 'xdg_toplevel@30.set_app_id("cz.zajic.Zajic")'),
        ("0x5602", "ev", "wl_keyboard@16.leave(30, wl_surface@18)"),
        ("0x5602", "ev", "wl_keyboard@16.enter(31, wl_surface@28, array)"),
    )

    def session_reading(self, log_text):
        with tempfile.TemporaryDirectory() as folder:
            session = WestonSession.__new__(WestonSession)  # nothing started: only its log
            session.protocol_log = Path(folder) / "weston-protocol.log"
            session.protocol_log.write_text(log_text, encoding="utf-8")
            return session.focus_history(), session.focused_window()

    def test_the_program_s_focus_is_read_from_the_log_of_weston_10_and_of_weston_14(self):
        pids = {"0x5601": 311, "0x5602": 312}
        cases = (
            # (which weston, how it writes a client's line)
            ("weston 10", lambda client, way, message:
                f"[2027-01-04 20:25:11.081][proto] client {client} {way} {message}"),
            ("weston 14, with the client's process", lambda client, way, message:
                f"[2027-01-04 20:18:48.429][proto] client {client} (PID {pids[client]}) {way} "
                f"{message}"),
        )
        for which, line in cases:
            with self.subTest(which):
                log = "".join(line(*exchange) + "\n" for exchange in self.EXCHANGES)
                self.assertEqual(self.session_reading(log), ([18, None, 28], 28))


def czech_locale_installed():
    """Whether the C library has the Czech locale, which the screen reader sessions need: only
    then can it be asked which locale a program started as Orca is gets."""
    return subprocess.run([sys.executable, "-c",
                           "import locale; locale.setlocale(locale.LC_ALL, 'cs_CZ.UTF-8')"],
                          capture_output=True).returncode == 0


class ScreenReaderSurroundingsTest(unittest.TestCase):
    def reader_in(self, folder, session_env):
        """A screen reader for a session that has only an environment and folders."""
        folder = Path(folder)
        session = SimpleNamespace(env=session_env, runtime=folder / "runtime",
                                  artifacts=SimpleNamespace(folder=folder / "artifacts"))
        return ScreenReader(session)

    # A package build has only the build dependencies, without the test packages' locales.
    @unittest.skipUnless(czech_locale_installed(), "the Czech locale is not installed "
                         "(locales-all, among the test packages)")
    def test_orca_runs_in_the_czech_locale_whatever_the_session_s_programs_run_in(self):
        cases = (
            # (the session's locale variables)
            ("the test sessions' C.UTF-8 for everything", {"LC_ALL": "C.UTF-8"}),
            ("English messages and language list", {"LANG": "en_US.UTF-8",
                                                    "LC_MESSAGES": "C", "LANGUAGE": "en"}),
            ("no locale at all", {}),
        )
        # The message locale the C library gives a program that takes its locale from its
        # environment, as Orca and the accessibility library's role names do.
        asked = ("import locale; locale.setlocale(locale.LC_ALL, ''); "
                 "print(locale.setlocale(locale.LC_MESSAGES))")
        for what, variables in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                env = self.reader_in(folder, dict(os.environ, **variables)).environment()
                told = subprocess.run([sys.executable, "-c", asked], env=env,
                                      capture_output=True, text=True, check=True)
                self.assertEqual(told.stdout.strip(), "cs_CZ.UTF-8", told.stderr)

    def test_the_voice_languages_are_read_from_speech_dispatcher_s_log(self):
        def module_settings(language):
            return ("[Mon Jan  4 21:54:42 2027 : 260291] speechd:     Command sent to output "
                    f"module: |pitch=10\nrate=2\nvoice=male1\nlanguage={language}\n"
                    "synthesis_voice=NULL\n| (0)\n")
        cases = (
            # (what the log holds, the languages read)
            ("Czech for every message", module_settings("cs-cz") * 3, {"cs-cz"}),
            ("English after Czech", module_settings("cs-cz") + module_settings("en-us"),
             {"cs-cz", "en-us"}),
            ("no message yet", "speechd:     15:DATA:|SET self LANGUAGE cs\n", set()),
        )
        for what, text, languages in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                reader = self.reader_in(folder, {})
                reader.speech_log.parent.mkdir(parents=True)
                reader.speech_log.write_text(text, encoding="utf-8")
                self.assertEqual(reader.voice_languages(), languages)


if __name__ == "__main__":
    os.environ.setdefault("PYTHONDONTWRITEBYTECODE", "1")
    unittest.main()
