# SPDX-License-Identifier: GPL-3.0-or-later
"""Where the tests find the program and its data, and the facts they take from the program's
own definitions: the window files, and what the build wrote out of the program's code
(facts.json: the picking order and the desktop entry's id)."""

import functools
import json
import os
from dataclasses import dataclass
from pathlib import Path

from .pictures import Hare, WindowFile

# CTest passes these in the environment; the source tree is the fallback for the pictures when
# a test is run by hand.
SOURCE = Path(__file__).resolve().parents[3]
ASSETS = Path(os.environ.get("ZAJIC_ASSETS", SOURCE / "assets"))
PROGRAM = os.environ.get("ZAJIC_BINARY", "")
ARTIFACTS = Path(os.environ.get("ZAJIC_ARTIFACTS", "e2e-artifacts"))
FACTS = os.environ.get("ZAJIC_FACTS", "")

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


@functools.cache
def program_facts():
    """What the build wrote out of the program's own definitions: `picking_order`, the layers
    in the order a press tests them (where parts overlap the earlier is the part pressed), and
    `app_id`, the desktop entry's id its windows carry."""
    if not FACTS:
        raise RuntimeError("ZAJIC_FACTS names no facts.json; run the tests through CTest")
    return json.loads(Path(FACTS).read_text(encoding="utf-8"))
