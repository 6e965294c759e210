// SPDX-License-Identifier: GPL-3.0-or-later
// Screen changes gathered into one call.
#include "screen_changes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

TScreenChanges::TScreenChanges(std::function<void()> changed)
    : changed_(std::move(changed)) {
    if (qGuiApp == nullptr) {
        return;
    }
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
        told_ = false;
        changed_();
    });
}
