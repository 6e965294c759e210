// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a Wayland compositor frames the program's windows itself, asked before the toolkit
// connects, and the frames and buffers chosen from that.
#pragma once

#include <QStringList>
#include <functional>
#include <optional>

// Whether the compositor offers server-side decorations (the xdg-decoration protocol): then it
// draws the windows' title bars itself. Asks the compositor that WAYLAND_DISPLAY names (or the
// default one) for its globals over a connection of its own, closed again at once; nothing
// when no compositor answers there, or when the compositor's connection is one handed down
// (WAYLAND_SOCKET), which can be used only once.
std::optional<bool> WaylandCompositorFramesWindows();

// What the user has set of Qt's own window frame on Wayland: nothing, frames switched off
// (QT_WAYLAND_DISABLE_WINDOWDECORATION not 0), or frames wanted (a decoration plugin named in
// QT_WAYLAND_DECORATION, or QT_WAYLAND_DISABLE_WINDOWDECORATION=0).
enum class TQtFramesSet { Nothing, Off, Wanted };

// How the program's Wayland windows are framed and drawn, chosen before the toolkit connects.
struct TWaylandClientChoice {
    // Shared-memory buffers instead of Qt's EGL buffer integration: the program never draws
    // with OpenGL, and the integration loads the graphics driver stack for nothing.
    bool sharedMemoryBuffers = false;
    // Qt's frame switched off for the program's process.
    bool qtFramesOff = false;
    // Each window carries the program's own title bar: neither the compositor nor Qt frames it.
    bool ownFrames = false;
};

// The choice by the plugins the toolkit will try, what the user has set (`buffersSet`: a
// buffer integration named in QT_WAYLAND_CLIENT_BUFFER_INTEGRATION) and what the compositor
// offers (asked only when a Wayland plugin is among the plugins). Where the compositor draws no
// frames, Qt's frame is switched off and the program draws its own: Qt's offers minimise and
// maximise whatever the window, and maximising a fixed window there gets the program killed
// for a protocol error. A frame of Qt's the user asked for is left to Qt, with Qt's buffers, as
// Qt 6.4 draws its frames only with a buffer integration loaded.
TWaylandClientChoice ChooseWaylandClient(const QStringList& platformsToTry, bool buffersSet,
                                         TQtFramesSet framesSet,
                                         const std::function<std::optional<bool>()>& framesWindows);
