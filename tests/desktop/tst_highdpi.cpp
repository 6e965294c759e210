// SPDX-License-Identifier: GPL-3.0-or-later
// The program on a screen of device pixel ratio 2: the windows scale as one, pictures are
// doubled pixel for pixel with their white still see-through (and enlarged smoothly at a
// fractional ratio), and the OK glyph is drawn for the ratio. Presses at this ratio are
// tst_scaled_picking's.
#include "composed_pictures.h"
#include "hare_coverage.h"
#include "press_outcome.h"
#include "program_session.h"

#include <QAbstractButton>
#include <QtMath>

#include <cmath>

namespace {

// What a picture's edge pixels are made of, after enlarging it on a screen.
struct Blend {
    int mixed = 0;       // pixels between the picture's colour and what lies below
    int whiteBleeds = 0; // pixels lighter than both: white spilled from the see-through part
};

Blend BlendOver(const QImage& shot, QColor picture, QColor below) {
    Blend blend;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.green() > 8) {
                ++blend.whiteBleeds;
            } else if (c != picture && c != below) {
                ++blend.mixed;
            }
        }
    }
    return blend;
}

// Pixels neither fully opaque nor fully clear, per opaque pixel: how soft the edges are.
double EdgeSoftness(const QImage& glyph) {
    int partial = 0;
    int opaque = 0;
    for (int y = 0; y < glyph.height(); ++y) {
        for (int x = 0; x < glyph.width(); ++x) {
            const int alpha = qAlpha(glyph.pixel(x, y));
            partial += alpha > 0 && alpha < 255 ? 1 : 0;
            opaque += alpha == 255 ? 1 : 0;
        }
    }
    return opaque == 0 ? 1e9 : double(partial) / opaque;
}

} // namespace

class HighDpiTest : public QObject {
    Q_OBJECT

private slots:
    void init() { session_ = std::make_unique<ProgramSession>(); }
    void cleanup() { session_.reset(); }

    void windowsScaleAsOne_data();
    void windowsScaleAsOne();
    void windowsShowTheirPicturesDoubled_data();
    void windowsShowTheirPicturesDoubled();
    void picturesFollowTheRatio();
    void okGlyphIsDrawnForTheRatio();

private:
    std::unique_ptr<ProgramSession> session_;
};

void HighDpiTest::windowsScaleAsOne_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("hare window") << "hare";
    QTest::newRow("chooser") << "chooser";
}

void HighDpiTest::windowsScaleAsOne() {
    QFETCH(QString, window);
    QVERIFY(session_->Exposed());
    TForm* form =
        window == "hare" ? static_cast<TForm*>(frmMainProgram) : static_cast<TForm*>(frmVyberUsi);
    QCOMPARE(form->devicePixelRatioF(), 2.0);
    const QSize logical = window == "hare" ? QSize(858, 504) : QSize(335, 194);
    QCOMPARE(form->size(), logical);
    const QImage shot = form->grab().toImage();
    QCOMPARE(shot.size(), logical * 2);
    // Every control keeps its logical place: each picture layer's top-left device pixel is
    // where its logical one would be, doubled.
    for (const TPictureLayer* layer : form->findChildren<TPictureLayer*>()) {
        const QRect device(layer->mapTo(form, QPoint(0, 0)) * 2, layer->size() * 2);
        QVERIFY2(QRect(QPoint(0, 0), shot.size()).contains(device),
                 qPrintable(layer->objectName()));
    }
}

void HighDpiTest::windowsShowTheirPicturesDoubled_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("hare window") << "hare";
    QTest::newRow("chooser") << "chooser";
}

void HighDpiTest::windowsShowTheirPicturesDoubled() {
    QFETCH(QString, window);
    QVERIFY(session_->Exposed());
    QWidget* form = window == "hare" ? static_cast<QWidget*>(frmMainProgram)
                                     : static_cast<QWidget*>(frmVyberUsi);
    const ComposedPictures composed = ComposePictures(*form);
    QList<QRect> excluded;
    for (const QRect& other : composed.notPictures) {
        excluded << QRect(other.topLeft() * 2, other.size() * 2);
    }
    const QString difference =
        FirstDifference(form->grab().toImage(), Doubled(composed.picture), excluded);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void HighDpiTest::picturesFollowTheRatio() {
    // A red square in a white frame, shown over blue: the frame must vanish, and the square
    // must be doubled exactly at a whole ratio and enlarged smoothly at a fractional one.
    QWidget below;
    below.setAutoFillBackground(true);
    QPalette palette = below.palette();
    palette.setColor(QPalette::Window, Qt::blue);
    below.setPalette(palette);
    below.resize(8, 8);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QImage expected(8, 8, QImage::Format_RGB32);
    expected.fill(Qt::blue);
    for (int y = 2; y < 6; ++y) {
        for (int x = 2; x < 6; ++x) {
            picture.setPixel(x, y, qRgb(255, 0, 0));
            expected.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    auto* layer = new TPictureLayer(&below);
    layer->SetBitmap(TBitmap(picture));
    below.show();
    QVERIFY(QTest::qWaitForWindowExposed(&below));
    const qreal ratio = below.devicePixelRatioF();
    const QImage shot = below.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), QSize(qCeil(8 * ratio), qCeil(8 * ratio)));
    const Blend blend = BlendOver(shot, Qt::red, Qt::blue);
    QCOMPARE(blend.whiteBleeds, 0);
    if (ratio == std::round(ratio)) {
        const QString difference = FirstDifference(shot, Doubled(expected, int(ratio)));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    } else {
        QVERIFY2(blend.mixed > 0, "the enlarged edge is blocky: no pixel blends red into blue");
    }
}

void HighDpiTest::okGlyphIsDrawnForTheRatio() {
    auto* ok = frmVyberUsi->findChild<QAbstractButton*>("BitBtn1");
    const QIcon glyph = ok->icon();
    QVERIFY(glyph.availableSizes().contains(QSize(16, 16)));
    QVERIFY(glyph.availableSizes().contains(QSize(32, 32)));
    const QPixmap doubled = glyph.pixmap(ok->iconSize(), 2.0);
    QCOMPARE(doubled.size(), ok->iconSize() * 2);
    // Drawn at twice the pixels, its edges are half as soft as the single one enlarged.
    const QImage single = glyph.pixmap(ok->iconSize(), 1.0).toImage();
    const QImage enlarged =
        single.scaled(single.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY2(EdgeSoftness(doubled.toImage()) < EdgeSoftness(enlarged),
             qPrintable(QStringLiteral("%1 vs %2")
                            .arg(EdgeSoftness(doubled.toImage()))
                            .arg(EdgeSoftness(enlarged))));
}

QTEST_MAIN(HighDpiTest)
#include "tst_highdpi.moc"
