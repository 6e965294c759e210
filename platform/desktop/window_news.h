// SPDX-License-Identifier: GPL-3.0-or-later
// What the window system says about the program's windows: X11 events decoded once, by one
// native event filter, and told to whoever listens for the window they concern.
#pragma once

#include <QString>
#include <QWindow>
#include <functional>

class QWidget;

enum class TWindowNews {
    Destroyed,     // the window is gone: another client destroyed it
    Pressed,       // a pointer button went down in it
    Focused,       // the window manager gave it the keyboard focus
    FrameMayDiffer // reparented, mapped, moved or given a property: its frame may be new
};

// Hears the news about one top-level window for as long as it lives. The window is followed by
// its widget, whose native window changes when new window flags give it a new one. On window
// systems other than X11 there is no news.
class TWindowNewsListener {
public:
    TWindowNewsListener(const QWidget& window, std::function<void(TWindowNews)> hear);
    ~TWindowNewsListener();
    TWindowNewsListener(const TWindowNewsListener&) = delete;
    TWindowNewsListener& operator=(const TWindowNewsListener&) = delete;

    const QWidget& Window() const { return window_; }
    void Hear(TWindowNews news) const { hear_(news); }

private:
    const QWidget& window_;
    std::function<void(TWindowNews)> hear_;
};

// Maps `window` again on X11, where another client may have unmapped it while the toolkit still
// shows it; nothing elsewhere.
void MapWindowAgain(WId window);

// Sets the legacy title property WM_NAME of `window` on X11: as ISO 8859-1 text (the type
// STRING) where the title fits it, as UTF-8 otherwise. Window managers and tools decode this
// property by its type, whatever their locale; Qt writes it in the locale's encoding, which
// misreads UTF-8 bytes in any other. Nothing elsewhere.
void SetLegacyTitle(WId window, const QString& title);

// Whether the toolkit's connection to the X server has broken; false elsewhere.
bool X11ConnectionBroken();
