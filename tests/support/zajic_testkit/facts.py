# SPDX-License-Identifier: GPL-3.0-or-later
"""Where the tests find the program and its data, and what they read from its data files: the
window files (its windows, their controls and pictures) and the desktop entry's id."""

import functools
import os
from dataclasses import dataclass
from pathlib import Path

from .pictures import Hare, WindowFile

# CTest passes these in the environment; the source tree is the fallback for the pictures when
# a test is run by hand.
SOURCE = Path(__file__).resolve().parents[3]
ASSETS = Path(os.environ.get("ZAJIC_ASSETS", SOURCE / "assets"))
PROGRAM = os.environ.get("ZAJIC_BINARY", "")
# A test program of the toolkit: message boxes closed as soon as they are shown.
BOXES_CLOSED_SOON = os.environ.get("ZAJIC_BOXES_CLOSED_SOON", "")
ARTIFACTS = Path(os.environ.get("ZAJIC_ARTIFACTS", "e2e-artifacts"))
DESKTOP_FILES = SOURCE / "desktop"

MESSAGE_TITLE = "info"  # the caption of the message box that names a part


@dataclass(frozen=True)
class HareWindows:
    """The hare window's and the chooser's window files, and the hare they define."""
    main: WindowFile
    chooser: WindowFile
    hare: Hare

    @property
    def hare_title(self):
        return self.main.title

    @property
    def chooser_title(self):
        return self.chooser.title

    def variant(self, number):
        """The chooser's control showing left ear `number` (1 to 3)."""
        return self.chooser.controls[f"leve_ucho_{number}"]

    def not_pictures(self):
        """The hare window's controls that are no picture of the hare: the label, whose text
        depends on the fonts, and the panel."""
        layers = set(self.hare.layers)
        return [c.rect for c in self.main.controls.values() if c.name not in layers]


@functools.cache
def hare_windows(assets=ASSETS):
    """The window files read once for the whole run."""
    main = WindowFile(Path(assets) / "Unit1.ui", assets)
    return HareWindows(main, WindowFile(Path(assets) / "Unit2.ui", assets), Hare(main))


def desktop_entry_id(folder=DESKTOP_FILES):
    """The id of the program's desktop entry, which its windows carry as their app id: the
    name of the .desktop file it installs, without the ending."""
    entries = sorted(Path(folder).glob("*.desktop"))
    if len(entries) != 1:
        raise RuntimeError(f"{folder} holds {len(entries)} desktop entries, not one")
    return entries[0].stem
