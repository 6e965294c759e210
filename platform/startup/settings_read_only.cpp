// SPDX-License-Identifier: GPL-3.0-or-later
// Pointing GTK at the settings portal and GSettings at memory before the toolkit loads them.
#include "settings_read_only.h"

#include <QtGlobal>
#include <algorithm>

void ReadDesktopSettingsWithoutWriting(const QStringList& platformsToTry) {
    const bool wayland =
        std::any_of(platformsToTry.cbegin(), platformsToTry.cend(), [](const QString& platform) {
            return platform.startsWith(QLatin1StringView("wayland"), Qt::CaseInsensitive);
        });
    if (!wayland) {
        return; // GTK reads X11 desktops' settings from the X server, which writes nothing
    }
    // The portal answers on the session bus; without one, GTK would only warn that it is
    // missing.
    if (!qEnvironmentVariableIsSet("GTK_USE_PORTAL") &&
        !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        qputenv("GTK_USE_PORTAL", "1");
    }
    if (!qEnvironmentVariableIsSet("GSETTINGS_BACKEND")) {
        qputenv("GSETTINGS_BACKEND", "memory");
    }
}
