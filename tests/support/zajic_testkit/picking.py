# SPDX-License-Identifier: GPL-3.0-or-later
"""What a press on the hare must open, written out here once as the program is to behave: the
order in which the parts are tested and what each opens (the chooser, or a message box with
its text), and so the part a press at a point of the pictures must pick."""

CHOOSER = "chooser"  # what a press on the left ear opens, in place of a message's text

# The parts in the order a press tests them, each with what it opens: where parts overlap, the
# earlier one is pressed, whichever of them is painted on top.
PICKING_ORDER = (
    ("leva_ruka", "leva ruka"),
    ("prava_ruka", "prava ruka"),
    ("leva_noha", "leva noha"),
    ("prava_noha", "prava noha"),
    ("hlava", "hlava"),
    ("limec", "limec"),
    ("leve_ucho", CHOOSER),
    ("prave_ucho", "prave_ucho"),
    ("saty", "saty"),
)
OPENS = dict(PICKING_ORDER)


def opens_chooser(part):
    return OPENS[part] == CHOOSER


def picked_at(hare, x, y):
    """The part a press at client point (x, y) of `hare`'s pictures must pick: the first in
    PICKING_ORDER with a non-white pixel there, or None."""
    return next((part for part, _ in PICKING_ORDER if hare.on_part(part, x, y)), None)
