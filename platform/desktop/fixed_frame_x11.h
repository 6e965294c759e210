// SPDX-License-Identifier: GPL-3.0-or-later
// A fixed window kept at its size under X11 window managers.
#pragma once

#include <QWindow>
#include <memory>

class QWidget;

// Tells the window manager that `window` is moved and closed only: no resizing, minimising or
// maximising among its functions, and a border, a title and a window menu as its decorations.
// Given before the window is mapped, each time the toolkit makes it a new native window.
// Nothing on other window systems.
void OfferMoveAndCloseOnly(WId window);

// While it lives, a maximised or fullscreen state that the window manager or another client
// gives the window is undone at once: a fixed window keeps its size and place, whatever key
// or request asks for the screen. On X11 only.
class TFixedFrameKeeper {
public:
    explicit TFixedFrameKeeper(const QWidget& window);
    ~TFixedFrameKeeper();
    TFixedFrameKeeper(const TFixedFrameKeeper&) = delete;
    TFixedFrameKeeper& operator=(const TFixedFrameKeeper&) = delete;

private:
    class TFilter;
    std::unique_ptr<TFilter> filter_;
};
