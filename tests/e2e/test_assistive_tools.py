# SPDX-License-Identifier: GPL-3.0-or-later
"""What any assistive tool (switch access, a screen reader's "click", its look at a point) finds
and can do over the accessibility bus, on X11 and on Wayland: every part and ear is named and
can be pressed with what a mouse press does, and the object at a point is the part a press
there picks."""

import pytest

from zajic_testkit.facts import MESSAGE_TITLE
from zajic_testkit.hare_user import HareUser
from zajic_testkit.picking import CHOOSER, PICKING_ORDER
from zajic_testkit.screen_reader import AccessibilityBus, switch_accessibility_on

SESSION_NAMES = ["x11", "sway"]

# The parts whose press opens a message box, with its text.
MESSAGES = {part: opened for part, opened in PICKING_ORDER if opened != CHOOSER}
EAR_NAMES = {1: "červené ucho", 2: "oranžové ucho", 3: "zelené ucho"}


@pytest.fixture
def tool_user(session, windows):
    """The program started with accessibility switched on but no screen reader, as under
    switch access or another assistive tool."""
    switch_accessibility_on(session)
    person = HareUser(session, windows)
    person.start()
    return person


def overlapping_pairs(shape):
    """Every two parts, earlier first in the picking order, with a point on exactly both."""
    order = [part for part, _ in PICKING_ORDER]
    for earlier, first in enumerate(order):
        for second in order[earlier + 1:]:
            a, b = shape.layers[first].rect, shape.layers[second].rect
            if a.x >= b.x + b.width or b.x >= a.x + a.width or \
                    a.y >= b.y + b.height or b.y >= a.y + a.height:
                continue
            try:
                yield first, second, shape.point_covered_by([first, second])
            except AssertionError:  # the rectangles meet where one of them is white
                continue


def test_tools_press_every_part_and_ear_and_find_the_picked_part_at_a_point(tool_user):
    """What Qt's accessibility bridge offers any assistive tool."""
    user = tool_user
    bus = AccessibilityBus(user.session)
    hare, chooser = user.windows.main, user.windows.chooser
    names = {layer.name: layer.accessible_name for layer in hare.picture_layers()}
    # The hare window is the program's main window, a frame; the chooser a dialog.
    assert bus.window(hare.title)["role"] == "frame"
    images = [o for o in bus.objects(hare.title) if o["role"] == "image"]
    assert sorted(o["name"] for o in images) == sorted(names.values())
    assert all(o["actions"] == ["Press"] for o in images), images
    assert {o["name"]: o["description"] for o in images}[names["leve_ucho"]] == EAR_NAMES[1]
    # The point lookup, part by part and where two parts overlap: the part a press picks.
    shape = user.hare
    for part, _ in PICKING_ORDER:
        found = bus.at(hare.title, *shape.point_only_on(part))
        assert found == {"role": "image", "name": names[part]}, f"on {part} alone"
    pairs = list(overlapping_pairs(shape))
    assert len(pairs) >= 8, pairs
    for first, second, point in pairs:
        found = bus.at(hare.title, *point)
        assert found == {"role": "image", "name": names[first]}, \
            f"where {first} and {second} overlap, at {point}"
    assert bus.at(hare.title, *shape.white_point()) is None, "on white, where no part is"
    # A press on a part opens what a mouse press opens; one on an ear swaps the ear.
    for part, message in MESSAGES.items():
        bus.press(hare.title, names[part])
        user.wait_for_opened(MESSAGE_TITLE, f"the press action of {part}")
        user.close_with_return(f"the box of {part}'s press action")
    bus.press(hare.title, names["leve_ucho"])
    window = user.wait_for_opened(chooser.title, "the press action of the left ear")
    assert bus.window(chooser.title)["role"] == "dialog"
    ears = {o["name"]: o for o in bus.objects(chooser.title) if o["role"] == "image"}
    assert sorted(ears) == sorted(EAR_NAMES.values())
    covered = [user.covered_by(window)]
    for number in (2, 3, 1):
        bus.press(chooser.title, EAR_NAMES[number])
        user.expect_hare(user.wearing(number), f"ear-{number}-pressed-by-a-tool", covered)
        described = {o["name"]: o["description"] for o in bus.objects(hare.title)}
        assert described[names["leve_ucho"]] == EAR_NAMES[number]
    assert user.session.titles() == [hare.title, window.title]
