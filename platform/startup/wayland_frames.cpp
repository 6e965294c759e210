// SPDX-License-Identifier: GPL-3.0-or-later
// Asking a Wayland compositor for its globals before the toolkit connects, to know who draws
// the windows' frames.
#include "wayland_frames.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <memory>
#include <wayland-client.h>

namespace {

// Finds out over a short-lived connection whether the compositor announces kDecorationManager, and
// turns that and the user's settings into a choice of frames and buffers. The round trip runs
// NoteGlobal for each global announced, which sets a flag on the asking function's stack.
// ChooseWaylandClient gets the question as a function and calls it only when a Wayland plugin is
// listed.
constexpr const char* kDecorationManager = "zxdg_decoration_manager_v1";

void NoteGlobal(void* data, wl_registry* /*registry*/, uint32_t /*name*/, const char* interface,
                uint32_t /*version*/) {
    if (std::strcmp(interface, kDecorationManager) == 0) {
        *static_cast<bool*>(data) = true;
    }
}

void IgnoreGlobalRemoved(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

// libwayland keeps a pointer to this table, not a copy, so it has to outlive the registry.
constexpr wl_registry_listener kRegistryListener{NoteGlobal, IgnoreGlobalRemoved};

struct TDisplayCloser {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};

struct TRegistryDestroyer {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

bool IsWayland(const QString& platform) {
    return platform.startsWith(QLatin1StringView("wayland"), Qt::CaseInsensitive);
}

} // namespace

std::optional<bool> WaylandCompositorFramesWindows() {
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET")) {
        return std::nullopt;
    }
    // Declared before the registry so that it is destroyed after it: the registry's proxy has to
    // go while its display still exists.
    const std::unique_ptr<wl_display, TDisplayCloser> display(wl_display_connect(nullptr));
    if (display == nullptr) {
        return std::nullopt;
    }
    bool offered = false;
    const std::unique_ptr<wl_registry, TRegistryDestroyer> registry(
        wl_display_get_registry(display.get()));
    // The compositor sends its globals before it answers the round trip's sync, so one round trip
    // settles `offered`.
    if (registry == nullptr ||
        wl_registry_add_listener(registry.get(), &kRegistryListener, &offered) != 0 ||
        wl_display_roundtrip(display.get()) < 0) {
        return std::nullopt;
    }
    return offered;
}

TWaylandClientChoice
ChooseWaylandClient(const QStringList& platformsToTry, bool buffersSet, TQtFramesSet framesSet,
                    const std::function<std::optional<bool>()>& framesWindows) {
    TWaylandClientChoice choice;
    choice.sharedMemoryBuffers = !buffersSet;
    if (std::none_of(platformsToTry.cbegin(), platformsToTry.cend(), IsWayland)) {
        return choice;
    }
    // A compositor that does not answer leaves Qt nothing to connect to either.
    if (framesWindows().value_or(true)) {
        return choice;
    }
    switch (framesSet) {
    case TQtFramesSet::Nothing:
        choice.qtFramesOff = true;
        choice.ownFrames = true;
        break;
    // The user's own setting already switches Qt's frame off, so qtFramesOff stays false.
    case TQtFramesSet::Off:
        choice.ownFrames = true;
        break;
    // Takes back the true set above when the user named no buffer integration.
    case TQtFramesSet::Wanted:
        choice.sharedMemoryBuffers = false;
        break;
    }
    return choice;
}
