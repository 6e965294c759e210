// SPDX-License-Identifier: GPL-3.0-or-later
// Tells when the screens change under the program's windows: their size, work area or scale,
// or a monitor added or taken away.
#pragma once

#include <QObject>
#include <functional>

class QScreen;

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
