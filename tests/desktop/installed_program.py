# SPDX-License-Identifier: GPL-3.0-or-later
"""Installed programs (with cmake --install, and from the Debian package) run beside the source
build, each on a private X server: they must draw the source build's first frame, and every file
the package's program maps must come from the package's dependencies, each of which it must use."""

import argparse
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from zajic_testkit.facts import hare_windows  # noqa: E402
from zajic_testkit.screen import expect_hare, expect_screen  # noqa: E402
from zajic_testkit.x11 import XSession  # noqa: E402

PAINT_TIMEOUT = 30  # seconds for the first frame to reach the screen on a loaded machine
# Libraries Qt opens by name when they are installed and does without otherwise; they are no
# dependency, but their own dependencies are loaded with them.
OPENED_WHEN_PRESENT = {
    "libxcursor1": "the X11 plugin's themed cursors; without it X's plain cursors",
}


def first_frame(program, artifacts, windows, source_frame=None):
    """Starts `program` on a fresh X server and returns the hare window's client area once it
    first shows the composed pictures, with the files the running program has mapped by then;
    with `source_frame`, the whole client area must then equal it. The window is given the
    focus first, as a window's colours follow whether it has it."""
    with XSession(str(program), artifacts) as session:
        window = session.start_program(title=windows.hare_title)
        session.wait_until_focused(window)
        frame = expect_hare(session, window, windows, windows.hare, "first-frame",
                            timeout=PAINT_TIMEOUT)
        if source_frame is not None:
            # The label's text and the panel depend on fonts and style: compared between the
            # programs, not with the pictures.
            frame = expect_screen(session, window.geometry, source_frame, "first-frame-vs-source",
                                  timeout=0)
        return frame, mapped_files(session.program.pid)


def mapped_files(pid):
    """The files a running process has mapped: its libraries, plugins, fonts and caches."""
    maps = Path(f"/proc/{pid}/maps").read_text()
    fields = (line.split(maxsplit=5) for line in maps.splitlines())
    return {f[5] for f in fields
            if len(f) == 6 and f[5].startswith("/") and not f[5].endswith(" (deleted)")}


def owners(paths):
    """The packages owning each of `paths` that the package database knows. dpkg records many
    libraries under /lib although they are mapped from /usr/lib (merged /usr), so a path it
    does not know is asked for again without its /usr."""
    def query(candidates):
        if not candidates:
            return {}
        done = subprocess.run(["dpkg-query", "-S", *candidates], capture_output=True, text=True)
        found = {}
        for line in done.stdout.splitlines():
            if not line.startswith("diversion "):
                names, _, path = line.partition(": ")
                found[path] = [name.strip().split(":")[0] for name in names.split(",")]
        return found

    found = query(sorted(paths))
    unknown = sorted(path for path in paths if path not in found and path.startswith("/usr/"))
    found.update({"/usr" + path: names
                  for path, names in query([p[len("/usr"):] for p in unknown]).items()})
    return found


def dependency_closure(packages):
    """Every package that installing `packages` is sure to bring: reached through Depends and
    Pre-Depends that name one real package, not through a choice among alternatives (the
    fonts that fontconfig wants are one of many), nor through a virtual package."""
    listing = subprocess.run(
        ["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
         "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *packages],
        capture_output=True, text=True, check=True).stdout
    sure = {}  # package -> the packages it is sure to bring directly
    package, alternatives = None, []
    for line in listing.splitlines():
        relation = re.match(r"^ (\|| )(?:Pre)?Depends: (\S+)$", line)
        if not line.startswith(" "):
            package = line.split(":")[0]
            sure.setdefault(package, set())
        elif relation:
            alternatives.append(relation.group(2))
            if relation.group(1) == " ":  # the last (or only) alternative of a dependency
                if len(alternatives) == 1 and not alternatives[0].startswith("<"):
                    sure[package].add(alternatives[0].split(":")[0])
                alternatives = []
    reached, queue = set(), list(packages)
    while queue:
        name = queue.pop()
        if name not in reached:
            reached.add(name)
            queue.extend(sure.get(name, ()))
    return reached


def essential_packages():
    listing = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Essential}\n"],
                             capture_output=True, text=True, check=True).stdout
    return {name for name, _, essential in (line.partition(" ") for line in listing.splitlines())
            if essential == "yes"}


def package_field(deb, field):
    """The relations of `field`, each as the list of its alternatives' package names."""
    value = subprocess.run(["dpkg-deb", "-f", str(deb), field], capture_output=True, text=True,
                           check=True).stdout
    return [[re.split(r"[\s(]", alternative.strip())[0] for alternative in item.split("|")]
            for item in value.split(",") if item.strip()]


def is_installed(package):
    done = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", package], capture_output=True,
                          text=True)
    return done.returncode == 0 and "install ok installed" in done.stdout


def chosen_packages(relations):
    """For each relation, the alternatives installed here (the first one when none is): what
    the release this runs on installs for it."""
    chosen = set()
    for alternatives in relations:
        present = [name for name in alternatives if is_installed(name)]
        chosen.update(present or alternatives[:1])
    return chosen


def check_dependencies(deb, root, mapped):
    """What is wrong with the package's Depends against the files the running program maps."""
    depends = chosen_packages(package_field(deb, "Depends") + package_field(deb, "Pre-Depends"))
    outside_root = {path for path in mapped if not path.startswith(f"{root}/")}
    owned = owners(outside_root)
    used = {name for names in owned.values() for name in names}
    allowed = dependency_closure(sorted(depends | OPENED_WHEN_PRESENT.keys()))
    allowed |= essential_packages()
    problems = [f"{path} comes from {', '.join(names)}, which the package's Depends do not bring"
                for path, names in sorted(owned.items()) if not set(names) & allowed]
    problems += [f"the package depends on {name}, but the running program maps none of its files"
                 for name in sorted(depends - used)]
    if not problems:
        print(f"ok: the running program maps {len(outside_root)} files of {len(used)} packages, "
              f"all brought by its Depends {sorted(depends)}, each of which it uses; "
              f"belonging to no package: {sorted(outside_root - owned.keys())}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source-built", type=Path, required=True,
                        help="the program of the source build")
    parser.add_argument("--installed", type=Path, nargs="+", required=True,
                        help="installed programs, the package's last")
    parser.add_argument("--package", type=Path, nargs=2, metavar=("DEB", "ROOT"), required=True,
                        help="the package the last program came from, and where it went")
    parser.add_argument("--assets", type=Path, required=True,
                        help="the program's window files and pictures")
    parser.add_argument("--artifacts", type=Path, required=True,
                        help="where screenshots and logs are kept")
    args = parser.parse_args()

    windows = hare_windows(args.assets)
    expected, _ = first_frame(args.source_built, args.artifacts / "source-build", windows)
    problems = []
    for number, program in enumerate(args.installed, start=1):
        try:
            seen, mapped = first_frame(program, args.artifacts / f"installed-{number}", windows,
                                       expected)
            print(f"ok: {program} draws the source build's first frame, all {seen.width} x "
                  f"{seen.height} pixels")
        except AssertionError as failure:
            problems.append(f"{program}: {failure}")
            mapped = set()
    deb, root = args.package
    problems += check_dependencies(deb, root, mapped)
    for problem in problems:
        print(f"FAIL: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
