// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a rectangle of the X screen as an image file, so that tests and the screenshot tool can
// read what a user sees without asking the program under test.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QScreen>
#include <QStringList>
#include <cstdio>

namespace {

constexpr int kUsageError = 2;

int Fail(const char* message) {
    std::fprintf(stderr, "grab_screen: %s\n", message);
    return kUsageError;
}

} // namespace

// Usage: grab_screen OUTPUT X Y WIDTH HEIGHT (root-window coordinates; the format follows the
// output's file name suffix, e.g. .ppm or .png).
int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 6) {
        return Fail("usage: grab_screen OUTPUT X Y WIDTH HEIGHT");
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return Fail("no screen");
    }
    // Qt takes a grab of the whole desktop as relative to the screen it is asked of, which
    // starts where the primary monitor starts.
    const QPoint origin = screen->geometry().topLeft();
    const QImage image =
        screen
            ->grabWindow(0, args[2].toInt() - origin.x(), args[3].toInt() - origin.y(),
                         args[4].toInt(), args[5].toInt())
            .toImage()
            .convertToFormat(QImage::Format_RGB888);
    if (image.isNull() || !image.save(args[1])) {
        return Fail("could not grab or save the image");
    }
    return 0;
}
