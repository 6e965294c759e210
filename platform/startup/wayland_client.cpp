// SPDX-License-Identifier: GPL-3.0-or-later
// Shared-memory buffers on Wayland, and ending before a disconnect that can hang.
#include "wayland_client.h"

#include "start_up_trouble.h"
#include "wayland_frames.h"

#include <QLibraryInfo>
#include <QVersionNumber>

#include <cstdio>
#include <cstdlib>

namespace {

// Whether the program chose shared-memory buffers on Wayland itself (the user did not).
bool choseSharedMemoryBuffers = false;
// Whether the program's windows carry its own title bar on Wayland.
bool ownFrames = false;

TQtFramesSet QtFramesSetByUser() {
    const QByteArray off = qgetenv("QT_WAYLAND_DISABLE_WINDOWDECORATION");
    if (!off.isEmpty()) {
        // Read as Qt reads it: any number but 0 switches the frames off.
        return off.toInt() != 0 ? TQtFramesSet::Off : TQtFramesSet::Wanted;
    }
    return qEnvironmentVariableIsEmpty("QT_WAYLAND_DECORATION") ? TQtFramesSet::Nothing
                                                                : TQtFramesSet::Wanted;
}

} // namespace

void ChooseWaylandFramesAndBuffers() {
    constexpr const char* kBufferIntegration = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION";
    const TWaylandClientChoice choice =
        ChooseWaylandClient(PlatformsToTry(), qEnvironmentVariableIsSet(kBufferIntegration),
                            QtFramesSetByUser(), WaylandCompositorFramesWindows);
    if (choice.sharedMemoryBuffers) {
        qputenv(kBufferIntegration, "none");
        choseSharedMemoryBuffers = true;
    }
    if (choice.qtFramesOff) {
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    }
    ownFrames = choice.ownFrames;
}

bool ProgramFramesWaylandWindows() {
    return ownFrames;
}

bool IsNoBufferIntegrationNotice(const QMessageLogContext& context, const QString& message) {
    return choseSharedMemoryBuffers &&
           QLatin1StringView(context.category != nullptr ? context.category : "") ==
               QLatin1StringView("qt.qpa.wayland") &&
           (message.startsWith(QLatin1StringView("Failed to load client buffer integration: ")) ||
            message.startsWith(QLatin1StringView("Available client buffer integrations: ")));
}

void EndWithoutDisconnecting() {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

bool WaylandDisconnectCanHang() {
    // Seen with Qt 6.4, and with Qt 6.8.2 on sway in 22 of 32 closes of a program without a
    // session bus. The releases in between and later ones have not been checked for the hang, so
    // they disconnect as usual.
    const QVersionNumber running = QLibraryInfo::version();
    const int minor = running.majorVersion() == 6 ? running.minorVersion() : -1;
    return minor == 4 || minor == 8;
}
