// SPDX-License-Identifier: GPL-3.0-or-later
// A Wayland window hidden only once the compositor has answered its last frame.
#pragma once

class QWidget;

// Waits, before `window` is hidden on Wayland, until the compositor has answered the last frame
// it drew and Qt's thread for those answers is done with the window; nothing elsewhere, with a
// Qt that guards its answers (6.4.3 and later), for a window not shown, or while it waits
// already for `window`.
//
// Qt 6.4.2 takes the answers (wl_callback "done") in a thread of its own while hiding a window
// destroys the callback still awaited, unguarded, on the main thread: an answer arriving as a
// window is hidden has the callback destroyed twice (libwayland aborts: "wl_proxy_unref:
// Assertion `proxy->refcount > 0' failed"), or the window is deleted under the thread ("QMutex:
// destroying locked mutex", then SIGSEGV). Qt 6.4.3 guards the callback with the window's frame
// lock. Shown by tests/wayland/test_weston.py, boxes closed within a frame of showing.
//
// The wait lasts about a frame: an update is requested, which Qt delivers only after the frame's
// answer, and the window paints nothing meanwhile, so that no new frame awaits one. At most
// kFrameAnswerLimit: a compositor may leave a window's frames unanswered (Qt itself takes one
// unanswered so long for a window that is no longer shown).
void AwaitFrameAnswerBeforeHiding(QWidget& window);

// Whether `window` waits for its frame's answer now, about to be hidden.
bool AwaitsFrameAnswer(const QWidget& window);

constexpr int kFrameAnswerLimit = 100; // milliseconds
