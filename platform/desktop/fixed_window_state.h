// SPDX-License-Identifier: GPL-3.0-or-later
// A window of fixed size kept out of the maximised and full-screen states, which a window
// manager or compositor may put it in unasked.
#pragma once

class QEvent;
class QWidget;

// Called on each change of `window`'s state (`change`). Once the event at hand is handled,
// takes the window out of the maximised and full-screen states where the window system has
// put it while it was shown (a shortcut, a title-bar button, another program's request): a
// fixed window has nothing to fill a larger frame with. Its other states (minimised, active)
// stay as they are. A state the window system puts back at once in answer to the undoing is
// its way of showing windows at all (a kiosk shows each one full screen) and is left as it is;
// so are the program's own changes. On X11 the fixed frame's keeper does this instead.
// Returns whether the window system has just put the state back so: it holds the window there.
bool UndoSizeStatesNotAskedFor(QWidget& window, const QEvent& change);

// Called when `window` is exposed. A fixed window shown in a maximised or full-screen state
// it was given with its first configuration, unasked, is shown so by a kiosk, which decides
// how every window is shown (Qt 6.8 takes the state in before the first exposure, so no state
// change tells of it). The state is kept, as a kiosk would only give it again, and the window
// system counts as holding size states from then on. Returns whether it was so.
bool NoteSizeStatesGivenBeforeShowing(const QWidget& window);

// Whether the window system has held one of the program's fixed windows in a maximised or
// full-screen state it was taken out of, or shown one so from the start: a kiosk, which shows
// windows only its own way.
bool WindowSystemHoldsSizeStates();

// Called when `window` has been resized. A window of fixed size (equal minimum and maximum)
// that the window system has configured to another size without a maximised or full-screen
// state is given its fixed size again: the size a compositor suggests may be declined, and
// Qt 6.8, unlike 6.4, takes it whatever the window's limits (weston 14's kiosk shell suggests
// the output's size to a dialog).
void KeepFixedSizeConfigured(QWidget& window);
