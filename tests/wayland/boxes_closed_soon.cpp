// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes opened over a window and closed again within a frame or two, one after another:
// the compositor's answers to their frames arrive while they are being closed.
#include "message_box.h"
#include "modal_afresh.h"
#include "wayland_client.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char* argv[]) {
    const QApplication application(argc, argv);
    const int boxes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3000;
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("owner"));
    owner.resize(320, 240);
    owner.show();
    for (int opened = 0; opened < boxes; ++opened) {
        TCentredMessageBox box(QMessageBox::NoIcon, QStringLiteral("info"), QStringLiteral("hlava"),
                               QMessageBox::Ok, &owner);
        box.setWindowModality(Qt::ApplicationModal);
        // Closed as Return closes it, 0 to 19 ms after it is shown: compositors answer a frame
        // at their next repaint, a 60 Hz output's within 17 ms, so the closings fall all over
        // the time between a frame and its answer.
        QTimer::singleShot(opened % 20, &box, [&box] { box.done(QMessageBox::Ok); });
        ExecShowingAfresh(box);
    }
    std::printf("%d boxes closed\n", boxes);
    // As the program ends: Qt 6.4's Wayland disconnect can hang.
    EndWithoutDisconnecting();
}
