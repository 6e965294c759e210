// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the application's icons from a picture: the icon theme's square PNGs for each size, or
// the raw pixels of the sizes the program shows its window icon in, made ahead of its start.
#include "picture_icon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <cstdlib>

namespace {

int Usage() {
    std::fputs("usage: zajic_icon_generator PICTURE OUTPUT_DIR ICON_NAME SIZE...\n"
               "       zajic_icon_generator --premade PICTURE OUTPUT_DIR SIZE...\n"
               "Writes OUTPUT_DIR/SIZExSIZE/apps/ICON_NAME.png for each SIZE; with --premade,\n"
               "OUTPUT_DIR/SIZE.argb32 (ARGB32, this machine's byte order).\n",
               stderr);
    return EXIT_FAILURE;
}

bool WriteIcon(const QImage& picture, const QString& outputDir, const QString& iconName, int side) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(outputDir).arg(side);
    const QString path = QStringLiteral("%1/%2.png").arg(folder, iconName);
    if (!QDir().mkpath(folder) || !SquareIconImage(picture, side).save(path, "PNG")) {
        std::fprintf(stderr, "zajic_icon_generator: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The pixels as the program's window icon engine takes them, straight from its resources.
bool WritePremade(const QImage& picture, const QString& outputDir, int side) {
    const QString path = QStringLiteral("%1/%2.argb32").arg(outputDir).arg(side);
    const QImage icon = SquareIconImage(picture, side);
    QFile file(path);
    const auto bytes = static_cast<qint64>(icon.sizeInBytes());
    if (!QDir().mkpath(outputDir) || !file.open(QIODevice::WriteOnly) ||
        icon.bytesPerLine() != side * 4 ||
        file.write(reinterpret_cast<const char*>(icon.constBits()), bytes) != bytes) {
        std::fprintf(stderr, "zajic_icon_generator: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Images are painted in memory: no display is needed, nor a GUI application.
    const QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const bool premade = args.size() > 1 && args[1] == QLatin1StringView("--premade");
    if (premade) {
        args.removeAt(1);
        args.insert(3, QString()); // no icon name: the files are named by their size alone
    }
    if (args.size() < 5) {
        return Usage();
    }
    const QImage picture(args[1]);
    if (picture.isNull()) {
        std::fprintf(stderr, "zajic_icon_generator: cannot read %s\n", qPrintable(args[1]));
        return EXIT_FAILURE;
    }
    for (const QString& sizeText : args.mid(4)) {
        bool isNumber = false;
        const int side = sizeText.toInt(&isNumber);
        const auto write = [&] {
            return premade ? WritePremade(picture, args[2], side)
                           : WriteIcon(picture, args[2], args[3], side);
        };
        if (!isNumber || side < 1 || !write()) {
            return isNumber && side >= 1 ? EXIT_FAILURE : Usage();
        }
    }
    return EXIT_SUCCESS;
}
