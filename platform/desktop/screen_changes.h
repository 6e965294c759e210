// SPDX-License-Identifier: GPL-3.0-or-later
// Tells when the screens change under the program's windows: their size, work area or scale,
// or a monitor added or taken away.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <functional>

class QWindow;

// While it lives, `changed` is called once the event loop is free after any number of screen
// changes that came together.
class TScreenChanges : public QObject {
public:
    explicit TScreenChanges(std::function<void()> changed);

private:
    void Follow(QScreen* screen);
    void Tell();

    std::function<void()> changed_;
    bool told_ = false; // a call is on its way
};

// The screen a window was shown on and that screen's geometry then: where the window system
// gives a client no say in where its windows go (Wayland), what tells that a screen change has
// taken room from under a window.
class TScreenRoom {
public:
    // Notes the screen `window` is shown on now.
    void Note(const QWindow& window);
    // Whether `window` is now on another screen than the one noted, or that screen no longer
    // holds all it held then (it became smaller, or its scale grew).
    bool Shrank(const QWindow& window) const;

private:
    QPointer<QScreen> screen_;
    QRect geometry_;
};
