# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a child who cannot read uses it: Orca, in Czech, says each part's name every
time its message box opens and what the chooser offers, for presses by mouse and presses made
over the accessibility bus."""

import pytest

from zajic_testkit.facts import MESSAGE_TITLE
from zajic_testkit.hare_user import HareUser
from zajic_testkit.picking import CHOOSER, PICKING_ORDER
from zajic_testkit.screen_reader import AccessibilityBus, ScreenReader, orca_release

# Orca reads the keyboard and the pointer through X; what it finds on the accessibility bus is
# the same on Wayland, where test_assistive_tools.py checks it.
SESSION_NAMES = ["x11"]

PRESSES = 5  # presses of each part in a row: every one of them must be spoken

# The parts whose press opens a message box, with its text.
MESSAGES = {part: opened for part, opened in PICKING_ORDER if opened != CHOOSER}

# What Orca says, in its Czech, as Orca 43 (Debian 12) and Orca 48 (Debian 13) say it: for each
# step, whole utterances that it says in this order, among others.
# "start": as the program starts, the window, the instruction line that tells the child what to
# do (its two spaces and all) and the focused button. Orca 48 says the window without the
# instruction line, the window's description: coming to a window with no focus before it (as it
# starts, and when the window it had the focus in told it first that it was left), it takes the
# window for the object it comes from, and it does not say that object's description again.
# "hare window": as the hare window gets the focus back, the focused button (before it the
# window, when Orca learns of the window before the focus).
# "box": as a part's message box opens, every time, the button with the focus and the part's
# name as the box shows it. Before them Orca says the alert and its caption ("upozornění
# info.") when it learnt of the box's opening before it handled the mouse button; when it
# handled the button first, it takes the box for open already and says only the focus.
# "chooser": as the chooser opens, the button with the focus and what the chooser offers.
SPOKEN = {
    43: {"start": ["Zajíc rám.", "Klikněte na zajíčka myší a vyberte  si díly.",
                   "Uložit obrázek tlačítko."],
         "hare window": ["Uložit obrázek tlačítko."],
         "box": ["OK tlačítko.", "{text}."],
         "chooser": ["OK tlačítko.", "Na výběr jsou tři levé uši."]},
    48: {"start": ["Zajíc rám", "Uložit obrázek tlačítko."],
         "hare window": ["Uložit obrázek tlačítko."],
         "box": ["OK tlačítko.", "{text}."],
         "chooser": ["OK tlačítko.", "Na výběr jsou tři levé uši."]},
}


@pytest.fixture(scope="module")
def spoken():
    """What this machine's Orca says, from the table above."""
    release = orca_release()
    if release not in SPOKEN:
        pytest.fail(f"Orca {release} is on this machine; what it says is known for Orca "
                    f"{sorted(SPOKEN)}")
    return SPOKEN[release]


def box_spoken(spoken, text):
    """What Orca says as the message box with `text` opens."""
    return [utterance.format(text=text) for utterance in spoken["box"]]


def assert_said_once(said, utterance, what):
    assert said.count(utterance) == 1, f"{what}: orca said {said}, {utterance!r} not once"


@pytest.fixture
def reader(session):
    """Orca listening on the session, started before the program as a desktop starts it."""
    started = ScreenReader(session).start()
    yield started
    started.stop()


@pytest.fixture
def listener(session, windows, reader, spoken):
    """The program started with Orca listening; returns the person using it once Orca has
    said the hare window."""
    person = HareUser(session, windows)
    person.start()
    reader.wait_until_said(spoken["start"], "the hare window at start")
    return person


def close_and_hear_the_hare_again(person, reader, spoken, what):
    person.close_with_return(what)
    reader.wait_until_said(spoken["hare window"], f"back in the hare window after {what}")


def test_orca_speaks_with_a_czech_voice(listener, reader, spoken):
    """Czech words in an English voice are no speech a child understands: everything Orca says
    at start, for a box and back in the hare window is spoken by a Czech voice."""
    listener.press_part("hlava")
    reader.wait_until_said(box_spoken(spoken, MESSAGES["hlava"]), "the press on hlava")
    close_and_hear_the_hare_again(listener, reader, spoken, "the box of hlava")
    assert reader.voice_languages() == {"cs-cz"}


@pytest.mark.parametrize("part", sorted(MESSAGES))
def test_every_press_on_a_part_is_spoken_with_its_message(listener, reader, spoken, part):
    for press in range(1, PRESSES + 1):
        listener.press_part(part)
        said = reader.wait_until_said(box_spoken(spoken, MESSAGES[part]),
                                      f"press {press} on {part}")
        print(f"{part}, press {press}: orca said {said}")
        assert_said_once(said, f"{MESSAGES[part]}.", f"press {press} on {part}")
        close_and_hear_the_hare_again(listener, reader, spoken,
                                      f"the box of press {press} on {part}")


def test_every_opening_of_the_chooser_says_what_it_offers(listener, reader, spoken):
    for press in range(1, PRESSES + 1):
        listener.open_chooser()
        said = reader.wait_until_said(spoken["chooser"], f"press {press} on the left ear")
        print(f"leve_ucho, press {press}: orca said {said}")
        assert_said_once(said, spoken["chooser"][-1], f"press {press} on the left ear")
        close_and_hear_the_hare_again(listener, reader, spoken, f"the chooser of press {press}")


def test_a_press_through_the_accessibility_bus_is_spoken_as_a_mouse_press(listener, reader,
                                                                          spoken):
    bus = AccessibilityBus(listener.session)
    hare = listener.windows.main
    names = {layer.name: layer.accessible_name for layer in hare.picture_layers()}
    for part, message in MESSAGES.items():
        assert bus.press(hare.title, names[part]) == ["Press"], f"{part}: its actions"
        reader.wait_until_said(box_spoken(spoken, message), f"the press action of {part}")
        close_and_hear_the_hare_again(listener, reader, spoken,
                                      f"the box of {part}'s press action")
    bus.press(hare.title, names["leve_ucho"])
    reader.wait_until_said(spoken["chooser"], "the press action of the left ear")
    close_and_hear_the_hare_again(listener, reader, spoken,
                                  "the chooser opened by the press action")
