// SPDX-License-Identifier: GPL-3.0-or-later
// A title bar of the window's own, with its icon, its title and a close box, for a window that
// neither the window system nor the toolkit frames.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// The name assistive tools give the own title bar's close box.
inline constexpr const char* kOwnCloseBoxName = "Zavřít";

// Keeps a top-level window framed where nothing else frames it. A Wayland compositor without
// server-side decorations (weston's shells, GNOME's mutter) draws no frames, and the program
// switches Qt's off there (ProgramFramesWaylandWindows): each window gets its title bar before
// it is first shown, so that it is framed from its first frame on. A kiosk (a window system that
// holds fixed windows maximised or full screen: WindowSystemHoldsSizeStates) may draw no frame
// itself, and Qt draws none on a full-screen window, nor on any with shared-memory buffers:
// the window would have no close box at all. Once such a window is shown under a kiosk and Qt
// has put no frame around it, the window gets a title bar of its own above its content: its
// icon, its title and a close box that closes it as a close request does. The content keeps
// its size and moves down by the bar's height; the window grows by as much. A press and drag on
// the bar moves the window, as on any title bar. Where the window system or Qt frames the
// window, nothing changes.
class TOwnFrame : public QObject {
public:
    explicit TOwnFrame(QWidget& window);

    // Before the window's first showing: gives it its title bar where the program frames every
    // window itself.
    void FrameAheadOfShowing();
    // Looks at each showing of the window's platform window (again after it got a new one).
    void Watch();
    // Once the events at hand are handled, frames the window if it is shown unframed under a
    // kiosk.
    void FrameSoonIfUnframed();
    // The height the own title bar adds to the window; 0 while it has none.
    int Height() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool NeedsFrame() const;
    void Frame();

    QWidget& window_;
    QPointer<QWindow> watched_;
    QPointer<QWidget> titleBar_;
};
