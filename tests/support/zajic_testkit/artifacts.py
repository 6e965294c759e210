# SPDX-License-Identifier: GPL-3.0-or-later
"""What a test run keeps in its folder: the logs of the processes it started, the environment
they ran with, a time-stamped line for each step, and on failure a report (failure.txt)."""

import datetime
import re
import shutil
import time
from pathlib import Path


# A log line that tells of an error, in the words the servers, compositors and Qt use.
ERROR_LINE = re.compile(r"error|fail|fatal|cannot|can't|could not|unable", re.IGNORECASE)


def first_error_lines(lines, count):
    """The first `count` lines that tell of an error, as (line number from 1, line)."""
    found = []
    for number, line in enumerate(lines, 1):
        if ERROR_LINE.search(line):
            found.append((number, line))
            if len(found) == count:
                break
    return found


class Artifacts:
    """A folder that keeps what one test saw: the logs of the processes it started, the
    environment they ran with, a time-stamped line for each step, screenshots, and on failure a
    report that says what each log holds (an empty log is reported as one the process wrote
    nothing to)."""

    def __init__(self, folder):
        self.folder = Path(folder)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True, exist_ok=True)
        self._started = time.monotonic()
        self._steps = open(self.folder / "steps.log", "w", encoding="utf-8")
        self._logs = {}  # file name -> (what wrote it, open file)
        self.failed = False

    def path(self, name):
        return self.folder / name

    def step(self, text):
        """Notes a step with the time since the test began and the wall-clock time."""
        if self._steps.closed:
            return
        now = datetime.datetime.now(datetime.timezone.utc).strftime("%H:%M:%S.%f")[:-3]
        self._steps.write(f"{time.monotonic() - self._started:9.3f} s  {now}  {text}\n")
        self._steps.flush()

    def log(self, name, writer):
        """A file for a process's output; `writer` says whose it is in the failure report."""
        log = open(self.folder / name, "wb")
        self._logs[name] = (writer, log)
        return log

    def keep_environment(self, env, name="environment.txt"):
        self.path(name).write_text("".join(f"{k}={v}\n" for k, v in sorted(env.items())),
                                   encoding="utf-8")

    def log_summary(self, tail_lines=15, error_lines=5):
        """Each log's size, its first lines that tell of an error (the cause of a failure is
        often said once, early, and buried under noise after it) and its last lines; an empty
        log is said to be one."""
        parts = []
        for name, (writer, log) in self._logs.items():
            if not log.closed:
                log.flush()
            text = self.path(name).read_text(encoding="utf-8", errors="replace")
            if not text:
                parts.append(f"{name}: empty: {writer} printed nothing")
                continue
            lines = text.splitlines()
            parts.append(f"{name} ({len(text)} bytes, {len(lines)} lines)")
            errors = first_error_lines(lines, error_lines)
            if errors:
                parts.append(f"  first {len(errors)} error lines:\n    " + "\n    ".join(
                    f"{number}: {line}" for number, line in errors))
            parts.append(f"  last {min(tail_lines, len(lines))} lines:\n    " +
                         "\n    ".join(lines[-tail_lines:]))
        return "\n".join(parts)

    def report_failure(self, message, details=""):
        """Writes failure.txt: the message, the extra details and the logs' summary."""
        self.failed = True
        self.step(f"FAILED: {message}")
        report = f"{message}\n\n{details}\n\n{self.log_summary()}\n\nsteps:\n" + \
            self.path("steps.log").read_text(encoding="utf-8")
        self.path("failure.txt").write_text(report, encoding="utf-8")
        return report

    def close(self):
        for _, log in self._logs.values():
            log.close()
        self._steps.close()

