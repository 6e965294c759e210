// SPDX-License-Identifier: GPL-3.0-or-later
// The Wayland client's frames and buffers chosen for a program that never draws with OpenGL, and
// its end where Qt's disconnect can hang.
#pragma once

#include <QMessageLogContext>
#include <QString>

// Chooses the Wayland client's frames and buffers (see ChooseWaylandClient) and tells Qt
// through its environment: shared-memory buffers wherever they cost no frame, and where the
// compositor draws no frames, Qt's frame switched off for the program's own windows. What the
// user has set is left alone. Called before the toolkit comes up.
void ChooseWaylandFramesAndBuffers();

// Whether the program's windows carry its own title bar on Wayland, as chosen at start-up:
// the compositor draws no frames and Qt's frame is off.
bool ProgramFramesWaylandWindows();

// Qt's two warnings that no buffer integration named "none" exists, when that was the program's
// choice: made on purpose, and nothing for the terminal.
bool IsNoBufferIntegrationNotice(const QMessageLogContext& context, const QString& message);

// True where Qt's Wayland client has been seen to hang for ever while the toolkit is destroyed:
// Qt 6.4 (Debian 12) and Qt 6.8 (Debian 13). Its two event threads are stopped one after the
// other; when the main thread has just handed a prepared read to the first (as it does after
// every dispatch, so also right after the close request that ends the program) and that thread
// is stopped before it polls, the read is never cancelled, and the second thread then waits for
// it as soon as the compositor answers the windows' destruction. The windows are gone by then
// and the program keeps nothing to save, so the process ends instead with exit code 0, and the
// compositor drops the connection with everything on it. The release that runs counts, not the
// one built against: the fault is in Qt's library. The fault shows in tests/wayland/test_sway.py,
// test_a_close_request_ends_the_program_with_exit_code_0_every_time, on Qt 6.8 in the session
// without a session bus.
bool WaylandDisconnectCanHang();

// Ends the process at once, leaving the toolkit standing; see WaylandDisconnectCanHang.
[[noreturn]] void EndWithoutDisconnecting();
