# SPDX-License-Identifier: GPL-3.0-or-later
"""The licence line on the project's files: every tracked file carries it near its top or is
one debian/copyright covers, and tools/add-licence-tags puts it where each kind of file keeps
its comments, without breaking the file and without touching a file twice."""

import os
import py_compile
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

SOURCE = Path(os.environ.get("ZAJIC_SOURCE_DIR", Path(__file__).resolve().parents[2]))
TOOL = SOURCE / "tools" / "add-licence-tags"
sys.path.insert(0, str(SOURCE / "tools"))
import licence_tags  # noqa: E402

TAG = licence_tags.TAG_WORD
GPL = f"{TAG} GPL-3.0-or-later"


class TrackedFilesTest(unittest.TestCase):
    """Every file git tracks, read from the work tree as it is."""

    def setUp(self):
        self.files = licence_tags.tracked_files(SOURCE)
        if self.files is None:
            self.skipTest("not a git work tree: the tracked files are unknown")

    def test_every_tracked_file_carries_its_licence_line(self):
        missing, undecided = [], []
        for relative in self.files:
            text = licence_tags.read_text(SOURCE / relative)
            try:
                line = licence_tags.expected_line(relative, text)
            except licence_tags.NoRule as problem:
                undecided.append(str(problem))
                continue
            if line is not None and not licence_tags.has_tag(text, line):
                missing.append(f"{relative}: lacks {line!r} in its first "
                               f"{licence_tags.HEAD_LINES} lines")
        if undecided:
            self.fail("files of a kind without a rule:\n" + "\n".join(undecided))
        if missing:
            self.fail(f"{len(missing)} of {len(self.files)} tracked files lack their licence "
                      "line (tools/add-licence-tags adds it):\n" + "\n".join(missing))

    def test_files_without_a_line_are_the_pictures_and_comment_free_formats(self):
        covered = sorted(str(relative) for relative in self.files
                         if licence_tags.expected_line(
                             relative, licence_tags.read_text(SOURCE / relative)) is None)
        allowed = {"COPYING", "debian/changelog", "debian/copyright", "debian/source/format"}
        unexpected = [name for name in covered
                      if name not in allowed and not name.endswith((".bmp", ".png"))]
        self.assertEqual(unexpected, [], "files left to debian/copyright that could carry a line")
        self.assertIn("assets/hlava.bmp", covered)


# One small file of each kind: where it lives, what it holds, what the tool must make of it.
FIXTURES = (
    ("src/Unit.cpp", "// The unit.\nint x;\n", f"// {GPL}\n// The unit.\nint x;\n"),
    ("platform/form.h", "// A form.\n#pragma once\n", f"// {GPL}\n// A form.\n#pragma once\n"),
    ("tools/CMakeLists.txt", "# Tools.\nproject(x)\n", f"# {GPL}\n# Tools.\nproject(x)\n"),
    ("cmake/sanitize.cmake", "option(X \"x\" OFF)\n", f"# {GPL}\noption(X \"x\" OFF)\n"),
    ("tests/e2e/test_x.py", '"""A test\nover two lines."""\nimport os\n',
     f'# {GPL}\n"""A test\nover two lines."""\nimport os\n'),
    ("tools/soak", "#!/usr/bin/env bash\n# Soaks.\ntrue\n",
     f"#!/usr/bin/env bash\n# {GPL}\n# Soaks.\ntrue\n"),
    ("run", "#!/bin/sh", f"#!/bin/sh\n# {GPL}\n"),
    ("debian/rules", "#!/usr/bin/make -f\n%:\n\tdh $@\n",
     f"#!/usr/bin/make -f\n# {GPL}\n%:\n\tdh $@\n"),
    ("debian/control", "Source: x\n", f"# {GPL}\nSource: x\n"),
    ("assets/Unit2.ui", '<?xml version="1.0" encoding="UTF-8"?>\n<ui version="4.0"/>\n',
     f'<?xml version="1.0" encoding="UTF-8"?>\n<!-- {GPL} -->\n<ui version="4.0"/>\n'),
    ("desktop/a.metainfo.xml",
     '<?xml version="1.0"?>\n<component>\n  <metadata_license>CC0-1.0</metadata_license>\n'
     '</component>\n',
     f'<?xml version="1.0"?>\n<!-- {TAG} CC0-1.0 -->\n<component>\n'
     '  <metadata_license>CC0-1.0</metadata_license>\n</component>\n'),
    ("README.md", "# Zajíc\n", f"<!-- {GPL} -->\n# Zajíc\n"),
    ("desktop/zajic.6", '.\\" The manual.\n.TH ZAJIC 6\n',
     f'.\\" {GPL}\n.\\" The manual.\n.TH ZAJIC 6\n'),
    ("desktop/a.desktop",
     "[Desktop Entry]\nType=Application\nName=A\nExec=a\n",
     f"# {GPL}\n[Desktop Entry]\nType=Application\nName=A\nExec=a\n"),
    ("tools/test-packages.txt", "xvfb\n", f"# {GPL}\nxvfb\n"),
    ("tests/lsan.supp", "leak:libfoo\n", f"# {GPL}\nleak:libfoo\n"),
    ("debian/.gitignore", "/tmp/\n", f"# {GPL}\n/tmp/\n"),
    (".clang-format", "BasedOnStyle: LLVM\n", f"# {GPL}\nBasedOnStyle: LLVM\n"),
    ("tools/tagger.py", f'"""Writes the {TAG} line."""\n',
     f'# {GPL}\n"""Writes the {TAG} line."""\n'),
    ("windows.cpp", "// Windows lines.\r\nint y;\r\n",
     f"// {GPL}\r\n// Windows lines.\r\nint y;\r\n"),
)

# Files the tool must leave byte for byte as they are.
UNTOUCHED = (
    ("COPYING", "GNU GENERAL PUBLIC LICENSE\n"),
    ("debian/changelog", "zajic (1.0.0) unstable; urgency=medium\n"),
    ("debian/source/format", "3.0 (native)\n"),
    ("src/Tagged.cpp", f"// {GPL}\n// Already tagged.\n"),
    ("tools/tagged", f"#!/bin/sh\n# {GPL}\n"),
)


class AddLicenceTagsTest(unittest.TestCase):
    """The tool on a throwaway tree holding one small file of each kind."""

    def setUp(self):
        self.tree = Path(tempfile.mkdtemp(prefix="licence-tags-"))
        self.addCleanup(shutil.rmtree, self.tree)

    def write(self, relative, text):
        path = self.tree / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text.encode("utf-8"))
        return path

    def run_tool(self, *names):
        return subprocess.run([sys.executable, str(TOOL), *names], cwd=self.tree,
                              capture_output=True, text=True, timeout=60)

    def test_each_kind_is_tagged_in_its_own_syntax_once(self):
        for relative, before, _ in FIXTURES:
            self.write(relative, before)
        for relative, text in UNTOUCHED:
            self.write(relative, text)
        (self.tree / "tools/soak").chmod(0o755)
        names = [relative for relative, _, _ in FIXTURES] + [name for name, _ in UNTOUCHED]
        first = self.run_tool(*names)
        self.assertEqual(first.returncode, 0, first.stderr)
        for relative, _, after in FIXTURES:
            with self.subTest(file=relative):
                self.assertEqual((self.tree / relative).read_bytes().decode(), after)
        for relative, text in UNTOUCHED:
            with self.subTest(file=relative):
                self.assertEqual((self.tree / relative).read_bytes().decode(), text)
        self.assertTrue(os.access(self.tree / "tools/soak", os.X_OK), "a script lost its mode")
        snapshot = {name: (self.tree / name).read_bytes() for name in names}
        again = self.run_tool(*names)
        self.assertEqual((again.returncode, again.stdout), (0, ""), again.stderr)
        self.assertEqual({name: (self.tree / name).read_bytes() for name in names}, snapshot,
                         "a second run changed a file")

    def test_tagged_files_still_mean_what_they_meant(self):
        for relative, before, _ in FIXTURES:
            self.write(relative, before)
        self.assertEqual(self.run_tool(*[r for r, _, _ in FIXTURES]).returncode, 0)
        py_compile.compile(str(self.tree / "tests/e2e/test_x.py"), doraise=True)
        for relative in ("assets/Unit2.ui", "desktop/a.metainfo.xml"):
            ET.parse(self.tree / relative)
        script = subprocess.run(["bash", "-n", str(self.tree / "tools/soak")])
        self.assertEqual(script.returncode, 0)
        if shutil.which("desktop-file-validate"):
            entry = subprocess.run(["desktop-file-validate", str(self.tree / "desktop/a.desktop")],
                                   capture_output=True, text=True)
            self.assertEqual((entry.returncode, entry.stdout), (0, ""), entry.stdout)

    def test_a_file_of_an_unknown_kind_or_with_another_licence_is_reported_not_edited(self):
        cases = (("notes.rst", "Notes\n=====\n", "no rule"),
                 ("src/Other.cpp", f"// {TAG} MIT\nint z;\n", "instead of"))
        for relative, text, said in cases:
            with self.subTest(file=relative):
                self.write(relative, text)
                done = self.run_tool(relative)
                self.assertEqual(done.returncode, 1)
                self.assertIn(relative, done.stderr)
                self.assertIn(said, done.stderr)
                self.assertEqual((self.tree / relative).read_bytes().decode(), text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
