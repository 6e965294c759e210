// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the X11 plugin on GNOME's Wayland sessions, where it serves fixed-size windows better.
#include "window_system.h"

#include <QtGlobal>

namespace {

// Sets QT_QPA_PLATFORM to xcb for a GNOME Wayland session that also names an X11 display, and
// otherwise leaves the environment as it is. The decision works on a TDesktopSession filled
// beforehand, so it reads no environment itself.
bool NamesGnome(const QString& desktops) {
    return desktops.contains(QLatin1StringView("gnome"), Qt::CaseInsensitive);
}

} // namespace

TDesktopSession DesktopSessionFromEnvironment() {
    return {qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("XDG_SESSION_TYPE"),
            qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
            qEnvironmentVariable("XDG_SESSION_DESKTOP"), qEnvironmentVariable("DISPLAY")};
}

std::optional<QString> PreferredPlatform(const TDesktopSession& session) {
    // Either value is enough, and the match is on a part of it: "ubuntu:GNOME" counts.
    const bool gnome = NamesGnome(session.currentDesktop) || NamesGnome(session.sessionDesktop);
    if (!session.requestedPlatform.isEmpty() ||
        session.sessionType.compare(QLatin1StringView("wayland"), Qt::CaseInsensitive) != 0 ||
        !gnome || session.x11Display.isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("xcb");
}

void ChoosePreferredPlatform() {
    // PlatformsToTry reads the same variable, so this has to run first for the list to be xcb
    // alone, with no compositor asked.
    if (const auto platform = PreferredPlatform(DesktopSessionFromEnvironment())) {
        qputenv("QT_QPA_PLATFORM", platform->toLatin1());
    }
}
