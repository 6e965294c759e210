// SPDX-License-Identifier: GPL-3.0-or-later
// Which of Qt's window-system plugins the program runs on where a desktop's default serves it
// worse.
#pragma once

#include <QString>
#include <optional>

// What the environment says about the desktop session the program starts in.
struct TDesktopSession {
    QString requestedPlatform; // QT_QPA_PLATFORM: the user's own choice, if any
    QString sessionType;       // XDG_SESSION_TYPE
    QString currentDesktop;    // XDG_CURRENT_DESKTOP, a colon-separated list
    QString sessionDesktop;    // XDG_SESSION_DESKTOP
    QString x11Display;        // DISPLAY
};

TDesktopSession DesktopSessionFromEnvironment();

// The plugin to run on instead of Qt's default, or nothing to leave the choice to Qt.
//
// GNOME's compositor (mutter 43) draws no frames for Wayland windows and offers no protocol to
// ask for one, so Qt's Wayland plugin draws its own title bar, with minimise and maximise
// buttons, on windows of fixed size, and mutter places Qt's dialogs away from their parent. The
// same compositor frames, places and centres X11 windows exactly (close box only, the dialogs
// centred over the hare window), so on a GNOME Wayland session with XWayland running the program
// is an X11 client, as Qt 5 chose by default there. A user's QT_QPA_PLATFORM always wins.
std::optional<QString> PreferredPlatform(const TDesktopSession& session);

// Makes Qt take the preferred plugin; called before the toolkit comes up.
void ChoosePreferredPlatform();
