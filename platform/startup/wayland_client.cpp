// SPDX-License-Identifier: GPL-3.0-or-later
// Shared-memory buffers on Wayland, and ending before a disconnect that can hang.
#include "wayland_client.h"

#include "start_up_trouble.h"
#include "wayland_frames.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Whether the program chose shared-memory buffers on Wayland itself (the user did not).
bool choseSharedMemoryBuffers = false;

} // namespace

void PreferSharedMemoryBuffers() {
    constexpr const char* kBufferIntegration = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION";
    if (qEnvironmentVariableIsSet(kBufferIntegration) ||
        !SharedMemoryBuffersKeepFrames(PlatformsToTry(), WaylandCompositorFramesWindows)) {
        return;
    }
    qputenv(kBufferIntegration, "none");
    choseSharedMemoryBuffers = true;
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
