# SPDX-License-Identifier: GPL-3.0-or-later
"""The licence line each source file carries near its top, the SPDX licence identifier: which
files carry one and in which comment syntax, where it goes, and whether a file has it. Files
whose format has no comments, and the pictures, are covered by debian/copyright instead."""

import fnmatch
import re
import subprocess
from dataclasses import dataclass
from pathlib import Path

PROJECT_LICENCE = "GPL-3.0-or-later"
# Spelt in two pieces so that licence scanners do not take this file's own code for its tag.
TAG_WORD = "SPDX" "-License-Identifier:"
# A line that is a tag: comment characters, then the tag word.
TAG_LINE = re.compile(r"^\W*" + re.escape(TAG_WORD))
HEAD_LINES = 5  # the tag must be among a file's first lines


@dataclass(frozen=True)
class Comment:
    """How a line comment is written in one kind of file."""
    start: str
    end: str = ""

    def line(self, licence):
        return f"{self.start}{TAG_WORD} {licence}{self.end}"


HASH = Comment("# ")
SLASHES = Comment("// ")
MARKUP = Comment("<!-- ", " -->")
ROFF = Comment('.\\" ')

# First match wins. None: the file cannot hold a comment (a picture, the licence text itself, a
# Debian file whose format allows none); debian/copyright's `Files: *` covers it.
RULES = (
    ("COPYING", None),
    ("debian/changelog", None),
    ("debian/copyright", None),
    ("debian/source/format", None),
    ("*.bmp", None),
    ("*.png", None),
    ("*.cpp", SLASHES),
    ("*.h", SLASHES),
    ("*.ui", MARKUP),
    ("*.xml", MARKUP),
    ("*.md", MARKUP),
    ("*.[1-8]", ROFF),
    ("*CMakeLists.txt", HASH),
    ("*.cmake", HASH),
    ("*.py", HASH),
    ("tools/*-packages.txt", HASH),
    ("*.supp", HASH),
    ("*.gitignore", HASH),
    (".clang-format", HASH),
    ("*.desktop", HASH),
    ("debian/control", HASH),
    ("debian/rules", HASH),
)


class NoRule(Exception):
    """A file of a kind nobody has decided on yet: it needs a line in RULES."""


def comment_for(relative_path, text):
    """The comment syntax the file's tag is written in, or None for a file covered by
    debian/copyright. A file with a `#!` line is a script with `#` comments."""
    path = str(relative_path)
    for pattern, comment in RULES:
        if fnmatch.fnmatch(path, pattern):
            return comment
    if text.startswith("#!"):
        return HASH
    raise NoRule(f"{path}: no rule says how this kind of file carries its licence line")


def licence_of(relative_path, text):
    """The licence a file is under: the project's, except the AppStream metainfo, which is under
    the metadata licence it names itself, as AppStream asks."""
    if str(relative_path).endswith(".metainfo.xml"):
        found = re.search(r"<metadata_license>\s*([^<\s]+)\s*</metadata_license>", text)
        if found:
            return found.group(1)
    return PROJECT_LICENCE


def read_text(path):
    """The file's text, or None for a binary file."""
    data = Path(path).read_bytes()
    if b"\0" in data:
        return None
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return None


def expected_line(relative_path, text):
    """The exact tag line the file should carry, or None when it carries none."""
    if text is None:
        comment = comment_for(relative_path, "")
        if comment is not None:
            raise NoRule(f"{relative_path}: binary, yet a rule gives it a comment syntax")
        return None
    comment = comment_for(relative_path, text)
    return None if comment is None else comment.line(licence_of(relative_path, text))


def head(text):
    return [line.rstrip() for line in text.splitlines()[:HEAD_LINES]]


def has_tag(text, line):
    return line in head(text)


def foreign_tag(text, line):
    """A tag line among the first lines that is not the expected one (another licence or
    another comment syntax), or None."""
    for candidate in head(text):
        if TAG_LINE.match(candidate) and candidate != line:
            return candidate
    return None


def with_tag(text, line):
    """The text with the tag line added: after a `#!` line or an XML declaration, else first."""
    lines = text.splitlines(keepends=True)
    newline = "\r\n" if lines and lines[0].endswith("\r\n") else "\n"
    at = 1 if lines and (lines[0].startswith("#!") or lines[0].startswith("<?xml")) else 0
    if at == 1 and not lines[0].endswith(("\n", "\r")):
        lines[0] += newline
    lines.insert(at, line + newline)
    return "".join(lines)


def tracked_files(root):
    """The files git tracks under root, relative to it, that exist in the work tree; None when
    root is not a git work tree (an unpacked source package) or git is missing."""
    try:
        listed = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], capture_output=True,
                                check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    names = [name for name in listed.decode("utf-8").split("\0") if name]
    return [Path(name) for name in names if (Path(root) / name).is_file()]
