# SPDX-License-Identifier: GPL-3.0-or-later
"""The test toolkit's failure report: each log's first error lines come before its last lines,
so that a cause said once at the start of a long log is shown."""

import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from zajic_testkit.artifacts import Artifacts  # noqa: E402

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


if __name__ == "__main__":
    os.environ.setdefault("PYTHONDONTWRITEBYTECODE", "1")
    unittest.main()
