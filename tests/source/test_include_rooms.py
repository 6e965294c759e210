# SPDX-License-Identifier: GPL-3.0-or-later
"""The platform's rooms and the includes between the project's files: a room includes only its
own files and those of the rooms beneath it, the platform includes nothing of the program, and
no file reaches itself again through the files it includes. A header and its source file count
as one unit, since a circle through a source file binds the two units just as much."""

import os
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(os.environ.get("ZAJIC_SOURCE_DIR", Path(__file__).resolve().parents[2]))

# The rooms from the bottom up: each may include its own files and those of the rooms before it.
ROOMS = ("platform/desktop", "platform/startup", "platform/toolkit")
# Folders of the project's own C++ files; build folders and the rest are left out.
CODE_FOLDERS = ("platform", "src", "tests", "bench", "tools")
# The one circle allowed: the program's two windows call on each other as their definitions
# say, the hare window opening the chooser with itself and the chooser giving it its new ear.
ALLOWED_CIRCLES = ["src/Unit1, src/Unit2"]


def code_files(root):
    """The project's C++ files under root, as paths relative to it."""
    found = []
    for folder in CODE_FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in (".h", ".cpp") and path.is_file():
                found.append(path.relative_to(root))
    return found


def quoted_includes(text):
    """The file names of the #include "..." lines of a C++ file, in order."""
    names = []
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("#include") and '"' in stripped:
            names.append(stripped.split('"')[1])
    return names


def unit_of(relative):
    """A file's unit: its folder and its name without the .h or .cpp."""
    return str(relative.with_suffix(""))


def include_graph(root):
    """Each unit and the units its files include. A name is found by its file name anywhere in
    the code folders (the project's file names are unique); a name found nowhere is a generated
    file (the window classes, moc's output) and is left out."""
    files = code_files(root)
    by_name = {}
    for relative in files:
        by_name.setdefault(relative.name, relative)
    graph = {}
    for relative in files:
        targets = graph.setdefault(unit_of(relative), set())
        for name in quoted_includes((root / relative).read_text(encoding="utf-8")):
            included = by_name.get(Path(name).name)
            if included is not None and unit_of(included) != unit_of(relative):
                targets.add(unit_of(included))
    return graph


def room_of(unit):
    """The index of the room a unit lies in, or None outside the platform's rooms."""
    for index, room in enumerate(ROOMS):
        if unit.startswith(room + "/"):
            return index
    return None


def wrong_way_includes(graph):
    """Includes from a platform unit of something the platform must not see: a room above its
    own, or the program and everything else outside the rooms."""
    wrong = []
    for unit, targets in sorted(graph.items()):
        if not unit.startswith("platform/"):
            continue
        own = room_of(unit)
        for target in sorted(targets):
            target_room = room_of(target)
            if own is None or target_room is None or target_room > own:
                wrong.append(f"{unit} includes {target}")
    return wrong


def circles(graph):
    """The groups of units that reach each other through their includes (each group of two or
    more is one or more circles), each as its units in order, joined by commas."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for target in sorted(graph.get(unit, ())):
            if target not in index:
                visit(target)
                low[unit] = min(low[unit], low[target])
            elif target in on_stack:
                low[unit] = min(low[unit], index[target])
        if low[unit] == index[unit]:
            group = []
            while not group or group[-1] != unit:
                group.append(stack.pop())
                on_stack.discard(group[-1])
            if len(group) > 1:
                groups.append(", ".join(sorted(group)))

    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    return sorted(groups)


class ProjectTreeTest(unittest.TestCase):
    """The project's own files."""

    def setUp(self):
        self.graph = include_graph(SOURCE)

    def test_the_rooms_exist_and_hold_code(self):
        for room in ROOMS:
            units = [unit for unit in self.graph if unit.startswith(room + "/")]
            self.assertTrue(units, f"{room} holds no code")

    def test_no_platform_file_includes_a_room_above_its_own_or_the_program(self):
        self.assertEqual(wrong_way_includes(self.graph), [])

    def test_no_include_circle_but_the_two_windows(self):
        self.assertEqual(circles(self.graph), ALLOWED_CIRCLES)


class CheckerTest(unittest.TestCase):
    """The checks catch the faults they are for, on small trees made for each."""

    # (what the tree shows, files and their includes, wrong-way includes, circles)
    CASES = [
        ("a room includes the room beneath it",
         {"platform/toolkit/form.cpp": ["form.h", "window_news.h"],
          "platform/toolkit/form.h": [], "platform/desktop/window_news.h": []},
         [], []),
        ("a room includes the room above it",
         {"platform/desktop/modal_keeper.cpp": ["form.h"], "platform/toolkit/form.h": []},
         ["platform/desktop/modal_keeper includes platform/toolkit/form"], []),
        ("the platform includes the program",
         {"platform/startup/say_line.cpp": ["ProgramIdentity.h"], "src/ProgramIdentity.h": []},
         ["platform/startup/say_line includes src/ProgramIdentity"], []),
        ("a circle through a source file",
         {"platform/toolkit/application.h": ["form.h"],
          "platform/toolkit/form.cpp": ["application.h"], "platform/toolkit/form.h": []},
         [], ["platform/toolkit/application, platform/toolkit/form"]),
        ("a circle of three units outside the platform",
         {"src/a.h": ["b.h"], "src/b.h": ["c.h"], "src/c.h": [],
          "src/c.cpp": ["c.h", "a.h", "missing_ui.h"]},
         [], ["src/a, src/b, src/c"]),
        ("two circles apart, and a unit between them in neither",
         {"src/a.h": ["b.h"], "src/b.h": [], "src/b.cpp": ["a.h", "c.h"],
          "src/c.h": ["d.h"],
          "src/d.h": [], "src/d.cpp": ["d.h", "e.h"], "src/e.h": ["d.h"]},
         [], ["src/a, src/b", "src/d, src/e"]),
    ]

    def test_cases(self):
        for what, files, wrong, circled in self.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                for relative, includes in files.items():
                    path = root / relative
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text("".join(f'#include "{name}"\n' for name in includes)
                                    + "#include <QString>\n", encoding="utf-8")
                graph = include_graph(root)
                self.assertEqual(wrong_way_includes(graph), wrong)
                self.assertEqual(circles(graph), circled)


if __name__ == "__main__":
    unittest.main()
