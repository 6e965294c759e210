# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up on Wayland: time from starting a program to its first frame on a compositor, its
peak resident memory by then and its private memory then (Private_Dirty and Anonymous of
/proc/PID/smaps_rollup: what the system must find for it, clean file pages left out), for the program and for the bare Qt window on the same
compositor (which gives both a session bus of its own), runs taken in turns. On sway (the
default) the compositor's window event says when; on GNOME's and KDE's compositors (mutter,
kwin) the session's own reading of the windows does, polled, so its figures carry the polling's
delay for both programs alike; so on weston (desktop and kiosk shells), read from its scene
graph. On mutter the program is an X11 client through XWayland, as on a GNOME session, and so
is the bare window. On the kiosks (weston's kiosk shell, cage) neither the compositor nor the
bare window has a close box, so each program is ended by a signal once measured there.
Usage: wayland_startup.py RUNS BARE_WINDOW PROGRAM [sway|mutter|kwin|weston|weston-kiosk|cage]"""

import statistics
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))
from zajic_testkit.cage import CageSession  # noqa: E402
from zajic_testkit.nested import KwinSession, MutterSession  # noqa: E402
from zajic_testkit.processes import stop  # noqa: E402
from zajic_testkit.wayland import SwaySession  # noqa: E402
from zajic_testkit.weston import WestonKioskSession, WestonSession  # noqa: E402

SESSIONS = {"sway": SwaySession, "mutter": MutterSession, "kwin": KwinSession,
            "weston": WestonSession, "weston-kiosk": WestonKioskSession, "cage": CageSession}
# Where no close box is there for both programs: closing is not compared.
KIOSKS = ("weston-kiosk", "cage")
# What the bare window needs to take the program's route on a compositor.
BARE_ENVIRONMENT = {"mutter": {"QT_QPA_PLATFORM": "xcb"}}

CLOSE_TIMEOUT = 10  # seconds


def peak_mib(pid):
    """The process's peak resident memory so far (VmHWM), in MiB."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024
    raise RuntimeError(f"no VmHWM for process {pid}")


def private_mib(pid):
    """The process's private memory now, in MiB: (Private_Dirty, Anonymous)."""
    fields = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        name, _, rest = line.partition(":")
        if name in ("Private_Dirty", "Anonymous"):
            fields[name] = int(rest.split()[0]) / 1024
    if len(fields) != 2:
        raise RuntimeError(f"no private memory figures for process {pid}")
    return fields["Private_Dirty"], fields["Anonymous"]


def first_frame_ms(session, program):
    """Starts `program`; returns the milliseconds until sway mapped its window, which it does
    once the window's first frame has been committed, its peak memory by then, its private
    memory then, and whether it
    ended on the close request that follows (a plain Qt program now and then hangs in its
    Wayland teardown)."""
    with session.window_events() as events:
        session.program_path = program
        started = time.monotonic()
        process = session.launch_program()
        shown = events.wait_for_new_window(process.pid)
    if shown is None:
        raise RuntimeError(f"{program} showed no window")
    peak = peak_mib(process.pid)
    private = private_mib(process.pid)
    for window in session.windows():
        session.request_close(window)
    ended = session.wait_for_exit(CLOSE_TIMEOUT) is not None
    stop(process)
    return (shown - started) * 1000, peak, private, ended


def shown_ms(session, program, extra_env):
    """Starts `program`; returns the milliseconds until the session saw its window shown, its
    peak memory by then, its private memory then, and whether it ended on the close request that
    follows."""
    session.program_path = program
    started = time.monotonic()
    process = session.launch_program(extra_env)
    windows = session.wait_for_windows(None, f"{program}'s window")
    shown = time.monotonic()
    peak = peak_mib(process.pid)
    private = private_mib(process.pid)
    if session.name in KIOSKS:
        stop(process)
        return (shown - started) * 1000, peak, private, True
    for window in windows:
        session.request_close(window)
    ended = session.wait_for_exit(CLOSE_TIMEOUT) is not None
    stop(process)
    return (shown - started) * 1000, peak, private, ended


def main():
    runs, bare, program = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    kind = sys.argv[4] if len(sys.argv) > 4 else "sway"
    times = {bare: [], program: []}
    peaks = {bare: [], program: []}
    dirty = {bare: [], program: []}
    anonymous = {bare: [], program: []}
    hangs = {bare: 0, program: 0}
    with tempfile.TemporaryDirectory(prefix="zajic-bench-") as artifacts:
        with SESSIONS[kind](program, artifacts) as session:
            for _ in range(runs):
                for measured in (bare, program):
                    if kind == "sway":
                        elapsed, peak, private, ended = first_frame_ms(session, measured)
                    else:
                        extra = BARE_ENVIRONMENT.get(kind) if measured == bare else None
                        elapsed, peak, private, ended = shown_ms(session, measured, extra)
                    times[measured].append(elapsed)
                    peaks[measured].append(peak)
                    dirty[measured].append(private[0])
                    anonymous[measured].append(private[1])
                    hangs[measured] += not ended
    bare_ms, program_ms = (statistics.median(times[p]) for p in (bare, program))
    bare_mib, program_mib = (statistics.median(peaks[p]) for p in (bare, program))
    for name, measured in (("bare Qt window", bare), ("zajic", program)):
        values = times[measured]
        print(f"  {name:15} first frame: median {statistics.median(values):7.1f} ms, "
              f"min {min(values):7.1f} ms, max {max(values):7.1f} ms ({len(values)} runs), "
              f"peak RSS {statistics.median(peaks[measured]):6.2f} MiB, "
              f"private dirty {statistics.median(dirty[measured]):6.2f} MiB, "
              f"anonymous {statistics.median(anonymous[measured]):6.2f} MiB; "
              f"still running {CLOSE_TIMEOUT} s after the close request: {hangs[measured]}")
    if kind == "sway":
        print(f"  start-up ratio on Wayland {program_ms / bare_ms:.3f} (target <= 0.6); "
              f"peak memory ratio {program_mib / bare_mib:.3f} (target <= 0.5)")
    else:
        print(f"  start-up ratio on {kind} {program_ms / bare_ms:.3f}; "
              f"peak memory ratio {program_mib / bare_mib:.3f}")
    print(f"  private memory over bare, once shown: dirty "
          f"{statistics.median(dirty[program]) - statistics.median(dirty[bare]):+.2f} MiB, "
          f"anonymous "
          f"{statistics.median(anonymous[program]) - statistics.median(anonymous[bare]):+.2f} MiB")
    if hangs[program]:
        sys.exit(f"zajic did not end after {hangs[program]} close requests")


if __name__ == "__main__":
    main()
