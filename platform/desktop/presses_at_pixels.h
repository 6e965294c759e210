// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse buttons on a screen scaled by a fraction, passed on from the logical pixel they hit.
#pragma once

#include <QObject>

class QMouseEvent;
class QWindow;

// On a screen scaled by a fraction a device pixel lies at a fractional logical point, which Qt
// rounds when it routes a button to a child: the press can reach the control next to the one
// drawn under it, or none. Installed as an event filter on a window, this passes each button
// on from the corner of the logical pixel that holds it, where routing and positions are exact.
class TPressesAtPixels : public QObject {
public:
    using QObject::QObject;

    // Watches `window` (again, after it got a new one: an event filter is kept only once).
    void Watch(QWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool DeliverAtPressedPixel(QWindow& window, QMouseEvent& event);
};
