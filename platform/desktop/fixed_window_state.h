// SPDX-License-Identifier: GPL-3.0-or-later
// A window of fixed size kept out of the maximised and full-screen states, which a window
// manager or compositor may put it in unasked.
#pragma once

class QWidget;

// Once the event at hand is handled, takes `window` out of the maximised and full-screen
// states, where the window system has put it (a shortcut, a title-bar button, another
// program's request): a fixed window has nothing to fill a larger frame with. Its other states
// (minimised, active) stay as they are.
void UndoSizeStatesNotAskedFor(QWidget& window);
