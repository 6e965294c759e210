// SPDX-License-Identifier: GPL-3.0-or-later
// The application icons: drawn from the head picture at every theme size, square, see-through
// around the hare and opaque on it; and the same icon on both windows.
#include "picture_icon.h"
#include "program_session.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

QImage HeadPicture() {
    return QImage(QStringLiteral(ZAJIC_HEAD_PICTURE)).convertToFormat(QImage::Format_RGB32);
}

bool IsWhite(const QImage& picture, int x, int y) {
    return (picture.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
}

// The head pixel farthest from any white pixel or edge (by the side of the largest non-white
// square centred on it), and that distance: a point that must stay opaque when shrunk.
std::pair<QPoint, int> DeepestHarePixel(const QImage& picture) {
    std::pair<QPoint, int> deepest{{0, 0}, -1};
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            int reach = 0;
            const auto ringIsHare = [&](int r) {
                if (x - r < 0 || y - r < 0 || x + r >= picture.width() ||
                    y + r >= picture.height()) {
                    return false;
                }
                for (int i = -r; i <= r; ++i) {
                    if (IsWhite(picture, x + i, y - r) || IsWhite(picture, x + i, y + r) ||
                        IsWhite(picture, x - r, y + i) || IsWhite(picture, x + r, y + i)) {
                        return false;
                    }
                }
                return true;
            };
            while (ringIsHare(reach)) {
                ++reach;
            }
            if (reach - 1 > deepest.second) {
                deepest = {{x, y}, reach - 1};
            }
        }
    }
    return deepest;
}

// Where a head pixel lands on an icon of the given side: centred on a square, then scaled.
QPointF OnIcon(QPoint headPixel, QSize head, int side) {
    const int canvas = std::max(head.width(), head.height());
    const QPointF onCanvas(headPixel.x() + (canvas - head.width()) / 2 + 0.5,
                           headPixel.y() + (canvas - head.height()) / 2 + 0.5);
    return onCanvas * side / canvas;
}

void CheckIcon(const QImage& icon, int side) {
    QCOMPARE(icon.size(), QSize(side, side));
    QVERIFY(icon.hasAlphaChannel());
    const QImage head = HeadPicture();
    // The head picture is taller than wide or wider than tall, never touching all four
    // corners of its square: the corners are where nothing of the hare is.
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)}) {
        QCOMPARE(qAlpha(icon.pixel(corner)), 0);
    }
    const auto [deepest, reach] = DeepestHarePixel(head);
    QVERIFY2(reach >= 0, "the head picture has no hare pixel");
    const QPoint at = OnIcon(deepest, head.size(), side).toPoint();
    const qreal reachOnIcon = reach * qreal(side) / std::max(head.width(), head.height());
    if (reachOnIcon >= 1.5) {
        QCOMPARE(qAlpha(icon.pixel(at)), 255);
    }
    // Something of the hare is there at every size, however small.
    int opaque = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            opaque += qAlpha(icon.pixel(x, y)) == 255 ? 1 : 0;
        }
    }
    QVERIFY2(opaque > 0, qPrintable(QStringLiteral("no opaque pixel at %1").arg(side)));
}

} // namespace

class IconTest : public QObject {
    Q_OBJECT

private slots:
    void themeFiles_data();
    void themeFiles();
    void whiteIsSeeThroughWithoutHalo();
    void bothWindowsShowTheIcon_data();
    void bothWindowsShowTheIcon();
    void premadeSizesAreTheDrawnIcon();
    void theDesktopMatchesTheWindowsToTheInstalledEntry();
};

void IconTest::themeFiles_data() {
    QTest::addColumn<int>("side");
    for (const QString& size : QStringLiteral(ZAJIC_ICON_SIZES).split(',')) {
        QTest::newRow(qPrintable(size + "x" + size)) << size.toInt();
    }
}

void IconTest::themeFiles() {
    QFETCH(int, side);
    const QString path = QStringLiteral("%1/%2x%2/apps/%3.png")
                             .arg(QStringLiteral(ZAJIC_ICON_DIR))
                             .arg(side)
                             .arg(QStringLiteral(ZAJIC_APP_ID));
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage icon = reader.read();
    QVERIFY2(!icon.isNull(), qPrintable(reader.errorString()));
    CheckIcon(icon, side);
    // The file is the icon the program itself shows.
    QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32),
             SquareIconImage(HeadPicture(), side).convertToFormat(QImage::Format_ARGB32));
}

void IconTest::whiteIsSeeThroughWithoutHalo() {
    // A red square inside a white frame, enlarged: edge pixels fade out in alpha, but no
    // pixel ever turns lighter than the red it comes from.
    QImage fixture(6, 6, QImage::Format_RGB32);
    fixture.fill(Qt::white);
    for (int y = 2; y < 4; ++y) {
        for (int x = 2; x < 4; ++x) {
            fixture.setPixel(x, y, qRgb(200, 0, 0));
        }
    }
    const QImage icon = SquareIconImage(fixture, 48);
    int faded = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const QColor c = QColor::fromRgba(icon.pixel(x, y));
            if (c.alpha() == 0) {
                continue;
            }
            faded += c.alpha() < 255 ? 1 : 0;
            QVERIFY2(c.green() <= 2 && c.blue() <= 2,
                     qPrintable(QStringLiteral("white bled in at %1,%2").arg(x).arg(y)));
        }
    }
    QVERIFY2(faded > 0, "the enlarged edge should be smooth, not blocky");
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(24, 24)), 255);
}

void IconTest::bothWindowsShowTheIcon_data() {
    QTest::addColumn<qreal>("ratio");
    // X11 asks for these logical sizes (Qt's defaults for an icon of no fixed sizes): at 1 and 2
    // the program shows them from its premade sizes, at 1.5 it scales them from the picture.
    for (const qreal ratio : {1.0, 2.0, 1.5}) {
        QTest::newRow(qPrintable(QStringLiteral("ratio %1").arg(ratio))) << ratio;
    }
}

void IconTest::bothWindowsShowTheIcon() {
    QFETCH(qreal, ratio);
    const ProgramSession session;
    QVERIFY(session.Exposed());
    for (QWidget* window :
         {static_cast<QWidget*>(frmMainProgram), static_cast<QWidget*>(frmVyberUsi)}) {
        const QIcon icon = window->windowIcon();
        QVERIFY(!icon.isNull());
        for (const int side : {16, 32, 64, 128}) {
            // Drawn at the device pixels of the screen, not enlarged.
            const QPixmap shown = icon.pixmap(QSize(side, side), ratio);
            const int pixels = qRound(side * ratio);
            QCOMPARE(shown.size(), QSize(pixels, pixels));
            QCOMPARE(shown.devicePixelRatio(), ratio);
            QImage drawn = shown.toImage().convertToFormat(QImage::Format_ARGB32);
            drawn.setDevicePixelRatio(1.0);
            QCOMPARE(drawn, SquareIconImage(HeadPicture(), pixels));
        }
    }
    QCOMPARE(QApplication::windowIcon().cacheKey(), frmMainProgram->windowIcon().cacheKey());
}

// The sizes made at build time are the icon the program would draw itself, and every size X11
// asks for at scales 1 and 2 is among them.
void IconTest::premadeSizesAreTheDrawnIcon() {
    const ProgramSession session;
    const QString picture = frmMainProgram->IconResource();
    for (const int side : {16, 32, 64, 128, 256}) {
        const QImage premade = PremadeIconImage(picture, side);
        QVERIFY2(!premade.isNull(), qPrintable(PremadeIconPath(picture, side)));
        QCOMPARE(premade.convertToFormat(QImage::Format_ARGB32),
                 SquareIconImage(HeadPicture(), side));
    }
}

// The desktop finds the entry, and with it the icon and the name, by the id the program gives
// Qt: the Wayland app id, the file name of the entry that is installed.
void IconTest::theDesktopMatchesTheWindowsToTheInstalledEntry() {
    const ProgramSession session;
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(ZAJIC_APP_ID));
}

QTEST_MAIN(IconTest)
#include "tst_icons.moc"
