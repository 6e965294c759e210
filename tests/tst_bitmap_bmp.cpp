// SPDX-License-Identifier: GPL-3.0-or-later
// The 24-bit picture type: its BMP decoding gives exactly the pixels Qt's own reader gives, or
// declines; its copies and moves are independent values.
#include "bitmap.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// A picture whose every pixel differs from its neighbours, so a shifted row or column shows.
QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgb((x * 37 + y) & 0xFF, (y * 53 + x) & 0xFF, (x * y + 11) & 0xFF));
        }
    }
    return image;
}

QByteArray AsBmp(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP"); // Qt writes 24-bit, bottom-up, uncompressed
    return bytes;
}

// The same file stored top-down: negative height, rows in reading order.
QByteArray TopDown(const QByteArray& bottomUp, int height) {
    QByteArray bytes = bottomUp;
    const qint32 negative = -height;
    std::memcpy(bytes.data() + 22, &negative, sizeof negative);
    const qsizetype offset =
        static_cast<std::uint8_t>(bytes[10]) | (static_cast<std::uint8_t>(bytes[11]) << 8);
    const qsizetype stride = (bytes.size() - offset) / height;
    for (int y = 0; y < height; ++y) {
        std::memcpy(bytes.data() + offset + y * stride,
                    bottomUp.constData() + offset + (height - 1 - y) * stride,
                    static_cast<std::size_t>(stride));
    }
    return bytes;
}

} // namespace

class BmpTest : public QObject {
    Q_OBJECT

private slots:
    void decodesAsQtDoes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("topDown");
        // Widths 1 to 4 cover every amount of row padding.
        for (const int width : {1, 2, 3, 4, 90}) {
            for (const bool topDown : {false, true}) {
                QTest::addRow("%d wide, %s", width, topDown ? "top-down" : "bottom-up")
                    << width << 7 << topDown;
            }
        }
    }
    void decodesAsQtDoes() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, topDown);
        const QImage expected = Pattern(width, height);
        const QByteArray bottomUp = AsBmp(expected);
        const TBitmap decoded = TBitmap::FromBmp(topDown ? TopDown(bottomUp, height) : bottomUp);
        QCOMPARE(decoded.Width(), width);
        QCOMPARE(decoded.Height(), height);
        QCOMPARE(decoded.Image(), expected);
        QCOMPARE(decoded.Pixel(width - 1, height - 1),
                 expected.pixel(width - 1, height - 1) & 0xFFFFFFU);
    }

    void declinesWhatItDoesNotKnow_data() {
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = AsBmp(Pattern(5, 4));
        QByteArray eightBit = good;
        eightBit[28] = 8;
        QByteArray compressed = good;
        compressed[30] = 1;
        QTest::newRow("not a BMP")
            << QByteArray("GIF89a....................................................");
        QTest::newRow("8 bits per pixel") << eightBit;
        QTest::newRow("compressed") << compressed;
        QTest::newRow("pixels cut short") << good.left(good.size() - 1);
        QTest::newRow("headers cut short") << good.left(30);
    }
    void declinesWhatItDoesNotKnow() {
        QFETCH(QByteArray, file);
        QVERIFY(TBitmap::FromBmp(file).Empty());
    }

    // Anything our decoder declines still loads, through Qt's reader.
    void copiesAndMovesAreIndependentValues() {
        static_assert(std::is_nothrow_move_constructible_v<TBitmap> &&
                      std::is_nothrow_move_assignable_v<TBitmap>);
        const TBitmap original(Pattern(5, 4));
        const TColor before = original.Pixel(1, 1);
        TBitmap copy = original;
        copy.SetPixel(1, 1, 0x123456);
        QCOMPARE(original.Pixel(1, 1), before);
        TBitmap moved = std::move(copy);
        QCOMPARE(moved.Pixel(1, 1), TColor{0x123456});
        QCOMPARE(moved.Pixel(4, 3), original.Pixel(4, 3));
        TBitmap assigned;
        assigned = std::move(moved);
        QCOMPARE(QSize(assigned.Width(), assigned.Height()), QSize(5, 4));
        QCOMPARE(assigned.Pixel(1, 1), TColor{0x123456});
        QCOMPARE(assigned.Pixel(5, 0), clNone);
        // A picture moved from takes a new one like any other.
        moved = original;
        QVERIFY(moved == original);
    }

    // Exact white, and only exact white, is painted as nothing, whichever way the pixel came in:
    // decoded, converted from an image, or written; reading it still gives white.
    void onlyExactWhiteIsSeeThrough_data() {
        QTest::addColumn<TColor>("colour");
        QTest::addColumn<bool>("seeThrough");
        QTest::newRow("white") << clWhite << true;
        QTest::newRow("one step below white") << TColor{0xFFFFFE} << false;
        QTest::newRow("black") << TColor{0x000000} << false;
        QTest::newRow("a colour") << TColor{0x12AB34} << false;
    }
    void onlyExactWhiteIsSeeThrough() {
        QFETCH(TColor, colour);
        QFETCH(bool, seeThrough);
        QImage image = Pattern(3, 2);
        image.setPixel(1, 1, 0xFF000000U | colour);
        TBitmap written(Pattern(3, 2));
        written.SetPixel(1, 1, colour);
        const QRgb painted = seeThrough ? QRgb{0} : 0xFF000000U | colour;
        for (const auto& [how, picture] :
             {std::pair{"decoded", TBitmap::FromBmp(AsBmp(image))},
              std::pair{"converted", TBitmap(image)}, std::pair{"written", written}}) {
            QCOMPARE(picture.Pixel(1, 1), colour);
            QCOMPARE(picture.Image(), image);
            const QImage shown = picture.SeeThroughImage();
            QCOMPARE(shown.format(), QImage::Format_ARGB32_Premultiplied);
            QVERIFY2(shown.pixel(1, 1) == painted, how);
            QCOMPARE(qAlpha(shown.pixel(0, 0)), 255);
        }
    }

    void fileOfAnotherKindStillLoads() {
        QTemporaryDir dir;
        const QString path = dir.filePath("picture.png");
        const QImage expected = Pattern(6, 5);
        QVERIFY(expected.save(path, "PNG"));
        QCOMPARE(TBitmap::FromFile(path).Image(), expected);
    }
};

QTEST_GUILESS_MAIN(BmpTest)
#include "tst_bitmap_bmp.moc"
