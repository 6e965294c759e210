// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a Wayland compositor frames the program's windows itself, asked before the toolkit
// connects, and the buffers chosen from that.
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

// Whether the toolkit may be given shared-memory buffers instead of its EGL buffer integration
// on Wayland, by the plugins it will try and what the compositor offers (asked only when a
// Wayland plugin is among them). Qt 6.4 draws its own title bar only with a buffer integration
// loaded, so shared memory is right only where the compositor draws the frame, or where the
// program cannot become a Wayland client.
bool SharedMemoryBuffersKeepFrames(const QStringList& platformsToTry,
                                   const std::function<std::optional<bool>()>& framesWindows);
