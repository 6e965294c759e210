// What the window system says about one of the program's windows, read from Qt's native events.
#pragma once

#include <QByteArray>
#include <QWindow>

enum class TWindowNews {
    None,
    Destroyed,     // the window is gone: another client destroyed it
    FrameMayDiffer // reparented, mapped, moved or given a property: its frame may be new
};

// The news a native event brings about `window`; None on window systems other than X11.
TWindowNews WindowNewsOf(const QByteArray& eventType, const void* message, WId window);
