// SPDX-License-Identifier: GPL-3.0-or-later
// The Wayland client's buffers chosen for a program that never draws with OpenGL, and its end
// where Qt's disconnect can hang.
#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

// The program draws every window in memory and never with OpenGL, so on Wayland it hands the
// compositor shared-memory buffers where that costs no frame. Qt's default would load its EGL
// buffer integration, and with it the graphics driver stack (12 MiB of private memory under
// weston), for buffers it never uses; but Qt draws its own title bar and close box only with it
// loaded, so where the compositor draws none, Qt's choice stays. A choice the user made is left
// alone. Called before the toolkit comes up.
void PreferSharedMemoryBuffers();

// Qt's two warnings that no buffer integration named "none" exists, when that was the program's
// choice: made on purpose, and nothing for the terminal.
bool IsNoBufferIntegrationNotice(const QMessageLogContext& context, const QString& message);

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
// Qt 6.4's Wayland client stops its two event threads one after the other when the toolkit
// is destroyed. When the main thread has just handed a prepared read to the first (as it does
// after every dispatch, so also right after the close request that ends the program) and that
// thread is stopped before it polls, the read is never cancelled; the second thread then waits
// for it for ever as soon as the compositor answers the windows' destruction. The windows are
// gone by now and the program keeps nothing to save, so the process ends here, exit code 0,
// and the compositor drops the connection with everything on it. Seen with Qt 6.4: a later Qt
// is to be checked for the hang before this is extended to it. The fault shows in
// tests/wayland/test_sway.py, test_a_close_request_ends_the_program_with_exit_code_0_every_time.
constexpr bool kWaylandDisconnectCanHang = true;
#else
constexpr bool kWaylandDisconnectCanHang = false;
#endif

// Ends the process at once, leaving the toolkit standing; see kWaylandDisconnectCanHang.
[[noreturn]] void EndWithoutDisconnecting();
