// What the window system says about one of the program's windows, read from Qt's native events.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWindow>

enum class TWindowNews {
    None,
    Destroyed,     // the window is gone: another client destroyed it
    Pressed,       // a pointer button went down in it
    Focused,       // it received the keyboard focus
    FrameMayDiffer // reparented, mapped, moved or given a property: its frame may be new
};

// The news a native event brings about `window`; None on window systems other than X11.
TWindowNews WindowNewsOf(const QByteArray& eventType, const void* message, WId window);

// The window a native event is about when it is one of the news above; 0 for any other event
// and on window systems other than X11.
WId WindowOfNews(const QByteArray& eventType, const void* message);

// Maps `window` again on X11, where another client may have unmapped it while the toolkit
// still shows it; nothing elsewhere.
void MapWindowAgain(WId window);

// Sets the legacy title property WM_NAME of `window` on X11: as ISO 8859-1 text (the type
// STRING) where the title fits it, as UTF-8 otherwise. Window managers and tools that read this
// property decode it by its type, whatever the locale. Nothing elsewhere.
void SetLegacyTitle(WId window, const QString& title);
