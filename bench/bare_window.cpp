// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick: a bare Qt Widgets window of the hare window's size with one label and one button.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(858, 504);
    QLabel label(QStringLiteral("Label"), &window);
    label.move(64, 0);
    QPushButton button(QStringLiteral("Button"), &window);
    button.setGeometry(488, 456, 160, 34);
    window.show();
    return QApplication::exec();
}
