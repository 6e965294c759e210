// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop settings read without writing, where Qt's GTK platform theme reads them.
#pragma once

#include <QStringList>

// On GNOME and the desktops like it, Qt's GTK platform theme brings up GTK, which on Wayland
// reads the desktop's settings (font, double-click time, cursor blinking) through GSettings; its
// dconf back end creates "dconf/user" in the runtime folder and opens it for writing on its
// first read. Where the program may become a Wayland client, GTK is pointed at the settings
// portal instead where a session bus is named (the desktop's own settings, read over the bus by
// the portal, as GNOME's sessions have it), and
// GSettings at its in-memory back end, which writes nothing, for whatever GTK still reads
// there. A user's own choice of either is left alone.
void ReadDesktopSettingsWithoutWriting(const QStringList& platformsToTry);
