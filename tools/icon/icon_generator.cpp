// Draws the application's icon theme files from a picture: one square PNG for each size.
#include "picture_icon.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>

namespace {

int Usage() {
    std::fputs("usage: zajic_icon_generator PICTURE OUTPUT_DIR ICON_NAME SIZE...\n"
               "Writes OUTPUT_DIR/SIZExSIZE/apps/ICON_NAME.png for each SIZE.\n",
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

} // namespace

int main(int argc, char* argv[]) {
    // Images are painted in memory: no display is needed, nor a GUI application.
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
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
        if (!isNumber || side < 1 || !WriteIcon(picture, args[2], args[3], side)) {
            return isNumber && side >= 1 ? EXIT_FAILURE : Usage();
        }
    }
    return EXIT_SUCCESS;
}
