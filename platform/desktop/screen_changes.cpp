// SPDX-License-Identifier: GPL-3.0-or-later
// Screen changes gathered into one call, and the room a window had on its screen.
#include "screen_changes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

TScreenChanges::TScreenChanges(std::function<void()> changed)
    : changed_(std::move(changed)) {
    if (qGuiApp == nullptr) {
        return;
    }
    // Screens already present raise no screenAdded, so they are followed here.
    for (QScreen* screen : QGuiApplication::screens()) {
        Follow(screen);
    }
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        Follow(screen);
        Tell();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TScreenChanges::Tell);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &TScreenChanges::Tell);
}

void TScreenChanges::Follow(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &TScreenChanges::Tell);
    connect(screen, &QScreen::availableGeometryChanged, this, &TScreenChanges::Tell);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &TScreenChanges::Tell);
}

void TScreenChanges::Tell() {
    if (told_) {
        return;
    }
    told_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the call, so that a change arising while changed_ runs gets a call of its
        // own.
        told_ = false;
        changed_();
    });
}

void TScreenRoom::Note(const QWindow& window) {
    screen_ = window.screen();
    geometry_ = screen_ != nullptr ? screen_->geometry() : QRect();
}

// A screen noted as 1920x1080 at 0,0 and now 1280x720 no longer contains the old geometry, which
// gives true; grown to 2560x1440 it does, which gives false. Position counts as well: the same
// size moved to 1920,0 gives true. A null screen_, never noted or since removed, gives true before
// it would be dereferenced.
bool TScreenRoom::Shrank(const QWindow& window) const {
    return screen_ == nullptr || window.screen() != screen_.data() ||
           !screen_->geometry().contains(geometry_);
}
