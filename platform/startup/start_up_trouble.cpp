// SPDX-License-Identifier: GPL-3.0-or-later
// The causes of a failed start-up, gathered from what Qt's window-system plugins say, and the
// runtime folder kept from being made.
#include "start_up_trouble.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

bool runtimeFolderWasUsable = true;
QString namedRuntimeFolder; // as the program found it

// A folder Qt takes as a runtime folder as it is: a directory of the user's, for the user only.
bool UsableRuntimeFolder(const QString& path) {
    struct stat status {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 &&
           S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 0777) == 0700;
}

bool IsWayland(const QString& platform) {
    return platform.startsWith(QLatin1StringView("wayland"), Qt::CaseInsensitive);
}

bool IsXcb(const QString& platform) {
    return platform.compare(QLatin1StringView("xcb"), Qt::CaseInsensitive) == 0;
}

// What one plugin's attempt came to.
struct TAttempt {
    QString platform; // empty until Qt names the plugin it gave up on
    bool missing = false;
    bool displayUnreachable = false;
    QString complaint;
};
std::vector<TAttempt> attempts(1);

// The plugin named in Qt's words about a plugin it could not find or load.
QString QuotedPlugin(const QString& message) {
    const qsizetype open = message.indexOf(QLatin1Char('"'));
    const qsizetype close = open < 0 ? -1 : message.indexOf(QLatin1Char('"'), open + 1);
    return close < 0 ? QString() : message.mid(open + 1, close - open - 1);
}

// Whether an X server answers at the display DISPLAY names: a plugin that failed on a display
// gone away meanwhile failed for want of a display.
bool XDisplayAnswers() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

QString WaylandDisplayCause() {
    // A display named by its full path is found without one.
    if (!runtimeFolderWasUsable &&
        !qEnvironmentVariable("WAYLAND_DISPLAY").startsWith(QLatin1Char('/'))) {
        return QStringLiteral("no Wayland display can be found without a runtime folder "
                              "(%1)")
            .arg(namedRuntimeFolder.isEmpty()
                     ? QStringLiteral("XDG_RUNTIME_DIR is not set")
                     : QStringLiteral("XDG_RUNTIME_DIR names no folder of the "
                                      "user's own: %1")
                           .arg(namedRuntimeFolder));
    }
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty()) {
        return QStringLiteral("no Wayland display is named (WAYLAND_DISPLAY is not set) and "
                              "none answers at wayland-0");
    }
    return QStringLiteral("no Wayland display answers at %1").arg(name);
}

QString XDisplayCause() {
    const QString name = qEnvironmentVariable("DISPLAY");
    return name.isEmpty() ? QStringLiteral("no display is named for X11 (DISPLAY is not set)")
                          : QStringLiteral("no display answers at %1").arg(name);
}

QString CauseOf(const TAttempt& attempt, bool& display) {
    display = attempt.displayUnreachable;
    if (attempt.missing) {
        return IsWayland(attempt.platform)
                   ? QStringLiteral("this Qt has no window-system plugin \"%1\" (the package "
                                    "qt6-wayland brings it)")
                         .arg(attempt.platform)
                   : QStringLiteral("this Qt has no window-system plugin \"%1\"")
                         .arg(attempt.platform);
    }
    if (attempt.displayUnreachable || (IsXcb(attempt.platform) && !XDisplayAnswers())) {
        display = true;
        return IsWayland(attempt.platform) ? WaylandDisplayCause() : XDisplayCause();
    }
    const QString reason = attempt.complaint.simplified();
    return QStringLiteral("Qt's window-system plugin \"%1\" failed: %2")
        .arg(attempt.platform, reason.isEmpty() ? QStringLiteral("it gave no reason") : reason);
}

} // namespace

// The plugins Qt tries, in its order: those QT_QPA_PLATFORM names, or else Wayland first in a
// Wayland session, then X11.
QStringList PlatformsToTry() {
    const QString asked = qEnvironmentVariable("QT_QPA_PLATFORM");
    QStringList order;
    if (!asked.isEmpty()) {
        for (const QString& entry : asked.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            order << entry.section(QLatin1Char(':'), 0, 0);
        }
        return order;
    }
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1StringView("wayland")) {
        order << QStringLiteral("wayland");
    }
    order << QStringLiteral("xcb");
    return order;
}

void KeepRuntimeFolderUnwritten() {
    const QString named = qEnvironmentVariable("XDG_RUNTIME_DIR");
    namedRuntimeFolder = named;
    runtimeFolderWasUsable = UsableRuntimeFolder(named);
    if (runtimeFolderWasUsable) {
        return;
    }
    const QString own = QStringLiteral("/run/user/%1").arg(::geteuid());
    if (UsableRuntimeFolder(own)) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own));
        return;
    }
    // Where the folder named cannot be made, Qt makes "runtime-<user>" in the temporary folder
    // instead. /proc takes no new folders: both attempts fail there, and change nothing. The
    // program writes no temporary files, so nothing else looks there.
    qputenv("XDG_RUNTIME_DIR", "/proc/self/no-runtime-folder");
    qputenv("TMPDIR", "/proc/self/no-temporary-folder");
}

bool DisplayNamed() {
    const QStringList platforms = PlatformsToTry();
    const bool needsDisplay =
        std::all_of(platforms.cbegin(), platforms.cend(),
                    [](const QString& p) { return IsXcb(p) || IsWayland(p); });
    return !needsDisplay || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool SaysDisplayLost(const QString& message) {
    return message.startsWith(QLatin1StringView("The X11 connection broke"));
}

bool NoteStartUpMessage(QtMsgType /*type*/, const char* category, const QString& message) {
    if (message.startsWith(QLatin1StringView("QStandardPaths: "))) {
        return true; // the runtime folder's: KeepRuntimeFolderUnwritten has seen to it
    }
    TAttempt& current = attempts.back();
    // The xcb and wayland plugins' words for a display they cannot connect to; the wayland
    // plugin says it outside Qt's qt.qpa categories.
    if (message.contains(QLatin1StringView("could not connect to display")) ||
        message.contains(QLatin1StringView("Failed to create wl_display"))) {
        current.displayUnreachable = true;
        return true;
    }
    const QLatin1StringView from(category != nullptr ? category : "");
    if (!from.startsWith(QLatin1StringView("qt.qpa"))) {
        return false;
    }
    const bool missing =
        message.startsWith(QLatin1StringView("Could not find the Qt platform plugin"));
    if (missing || message.startsWith(QLatin1StringView("Could not load the Qt platform plugin"))) {
        // Qt gives up on this plugin and tries the next one.
        current.platform = QuotedPlugin(message);
        current.missing = missing;
        attempts.emplace_back();
    } else {
        current.complaint = message;
    }
    return true;
}

TStartUpFailure StartUpFailure(const QString& fatalMessage) {
    // The last attempt is still open when the plugin itself ends the start-up, or when Qt's
    // fatal message is its general one; it belongs to the first plugin not yet given up on.
    TAttempt& open = attempts.back();
    const QStringList platforms = PlatformsToTry();
    const bool generalMessage =
        fatalMessage.startsWith(QLatin1StringView("This application failed to start"));
    const bool openUsed = open.displayUnreachable || !open.complaint.isEmpty() || !generalMessage;
    if (openUsed && static_cast<qsizetype>(attempts.size()) <= platforms.size()) {
        open.platform = platforms.at(static_cast<qsizetype>(attempts.size()) - 1);
        if (open.complaint.isEmpty() && !generalMessage) {
            open.complaint = fatalMessage;
        }
    }
    QStringList causes;
    bool onlyDisplays = true;
    for (const TAttempt& attempt : attempts) {
        if (attempt.platform.isEmpty()) {
            continue;
        }
        bool display = false;
        const QString cause = CauseOf(attempt, display);
        if (!causes.contains(cause)) {
            causes << cause;
        }
        onlyDisplays = onlyDisplays && display;
    }
    if (causes.isEmpty()) {
        causes << fatalMessage.simplified();
        onlyDisplays = false;
    }
    return {causes.join(QLatin1StringView("; ")), onlyDisplays};
}
