# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a child who cannot read uses it: Orca, in Czech, says each part's name every
time its message box opens and what the chooser offers, for presses by mouse and presses made
over the accessibility bus."""

import pytest

from zajic_testkit.facts import MESSAGE_TITLE
from zajic_testkit.hare_user import HareUser
from zajic_testkit.picking import CHOOSER, PICKING_ORDER
from zajic_testkit.screen_reader import SPOKEN_RELEASE, AccessibilityBus, ScreenReader, orca_release

# Orca reads the keyboard and the pointer through X; what it finds on the accessibility bus is
# the same on Wayland, where test_assistive_tools.py checks it.
SESSION_NAMES = ["x11"]

# What Orca says is checked word for word as Orca 43 (Debian 12) says it. Orca 48 (Debian 13)
# spoke English here under the same Czech settings and left out the window's description: its
# presentation is not covered yet, so these tests do not run on it.
pytestmark = pytest.mark.skipif(
    orca_release() != SPOKEN_RELEASE,
    reason=f"the expected speech is Orca {SPOKEN_RELEASE}'s; this machine has Orca "
           f"{orca_release()}")

PRESSES = 5  # presses of each part in a row: every one of them must be spoken

# The parts whose press opens a message box, with its text.
MESSAGES = {part: opened for part, opened in PICKING_ORDER if opened != CHOOSER}

# What Orca says, in its Czech, as the hare window gets the focus back (or first): the window
# ("Zajíc rám.") when it learns of it before the focus, and the focused button.
HARE_WINDOW_SPOKEN = ["Uložit obrázek tlačítko."]
# What it says as the program starts: the window, the instruction line that tells the child what
# to do (in Czech, its two spaces and all), and the focused button.
START_SPOKEN = ["Zajíc rám.", "Klikněte na zajíčka myší a vyberte  si díly.",
                "Uložit obrázek tlačítko."]


def box_spoken(text):
    """What Orca says as a part's message box opens, every time: the button with the focus, and
    the part's name as the box shows it. Before them it says "upozornění info." (the alert and
    its caption) when it learnt of the box's opening before it handled the mouse button; when
    it handled the button first, it takes the box for open already and says only the focus."""
    return ["OK tlačítko.", f"{text}."]


CHOOSER_SPOKEN = ["OK tlačítko.", "Na výběr jsou tři levé uši."]


def assert_said_once(said, utterance, what):
    assert said.count(utterance) == 1, f"{what}: orca said {said}, {utterance!r} not once"


@pytest.fixture
def reader(session):
    """Orca listening on the session, started before the program as a desktop starts it."""
    started = ScreenReader(session).start()
    yield started
    started.stop()


@pytest.fixture
def listener(session, windows, reader):
    """The program started with Orca listening; returns the person using it once Orca has
    said the hare window."""
    person = HareUser(session, windows)
    person.start()
    reader.wait_until_said(START_SPOKEN, "the hare window at start")
    return person


def close_and_hear_the_hare_again(person, reader, what):
    person.close_with_return(what)
    reader.wait_until_said(HARE_WINDOW_SPOKEN, f"back in the hare window after {what}")


@pytest.mark.parametrize("part", sorted(MESSAGES))
def test_every_press_on_a_part_is_spoken_with_its_message(listener, reader, part):
    for press in range(1, PRESSES + 1):
        listener.press_part(part)
        said = reader.wait_until_said(box_spoken(MESSAGES[part]), f"press {press} on {part}")
        print(f"{part}, press {press}: orca said {said}")
        assert_said_once(said, f"{MESSAGES[part]}.", f"press {press} on {part}")
        close_and_hear_the_hare_again(listener, reader, f"the box of press {press} on {part}")


def test_every_opening_of_the_chooser_says_what_it_offers(listener, reader):
    for press in range(1, PRESSES + 1):
        listener.open_chooser()
        said = reader.wait_until_said(CHOOSER_SPOKEN, f"press {press} on the left ear")
        print(f"leve_ucho, press {press}: orca said {said}")
        assert_said_once(said, CHOOSER_SPOKEN[-1], f"press {press} on the left ear")
        close_and_hear_the_hare_again(listener, reader, f"the chooser of press {press}")


def test_a_press_through_the_accessibility_bus_is_spoken_as_a_mouse_press(listener, reader):
    bus = AccessibilityBus(listener.session)
    hare = listener.windows.main
    names = {layer.name: layer.accessible_name for layer in hare.picture_layers()}
    for part, message in MESSAGES.items():
        assert bus.press(hare.title, names[part]) == ["Press"], f"{part}: its actions"
        reader.wait_until_said(box_spoken(message), f"the press action of {part}")
        close_and_hear_the_hare_again(listener, reader, f"the box of {part}'s press action")
    bus.press(hare.title, names["leve_ucho"])
    reader.wait_until_said(CHOOSER_SPOKEN, "the press action of the left ear")
    close_and_hear_the_hare_again(listener, reader, "the chooser opened by the press action")
