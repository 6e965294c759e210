// SPDX-License-Identifier: GPL-3.0-or-later
// Why the toolkit could not reach a window system at start-up, told in one line, and a start-up
// that makes no runtime folder.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Qt looks in the runtime folder while it starts and makes one when none is named (under the
// temporary folder) or the one named is missing, with a warning. Where no usable folder is
// named, XDG_RUNTIME_DIR is pointed at the user's own runtime folder when there is one, and
// otherwise at a place where no folder can be made: nothing is written either way.
void KeepRuntimeFolderUnwritten();

// The window-system plugins Qt will try, in its order.
QStringList PlatformsToTry();

// Whether any display is named for the window-system plugins Qt will try.
bool DisplayNamed();

// Takes what the toolkit says while it starts; true when it is kept for the one line instead
// of being printed (anything from the window-system plugins, the runtime folder's warnings).
bool NoteStartUpMessage(QtMsgType type, const char* category, const QString& message);

// Whether a message says the X11 connection broke: the display went away under the program.
bool SaysDisplayLost(const QString& message);

// What the one line says once the toolkit has given up: each plugin tried and why it failed.
struct TStartUpFailure {
    QString causes;
    bool onlyDisplays; // every plugin failed for want of a display to connect to
};
TStartUpFailure StartUpFailure(const QString& fatalMessage);
