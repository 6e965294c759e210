// SPDX-License-Identifier: GPL-3.0-or-later
// Touch and pen on the hare window (the ratio comes from QT_SCALE_FACTOR): a tap or a pen press
// on a part picks it as a mouse press does, and a tap on the left ear opens the chooser.
#include "hare_coverage.h"
#include "press_outcome.h"
#include "program_session.h"
#include "touch_and_pen.h"

#include <cmath>

class TouchPenTest : public QObject {
    Q_OBJECT

private slots:
    void init() { session_ = std::make_unique<ProgramSession>(); }
    void cleanup() { session_.reset(); }

    void aTapOrPenPressPicksThePartUnderIt_data();
    void aTapOrPenPressPicksThePartUnderIt();
    void aTapOnAChooserVariantChoosesIt();

private:
    std::unique_ptr<ProgramSession> session_;
};

namespace {

enum class Input { Tap, Pen };

// The first device pixel of a logical pixel: on a fractional scale its logical point is a
// fraction past the pixel's corner.
QPoint FirstDevicePixelOf(QPoint logical, qreal ratio) {
    return QPoint(static_cast<int>(std::ceil(logical.x() * ratio)),
                  static_cast<int>(std::ceil(logical.y() * ratio)));
}

} // namespace

void TouchPenTest::aTapOrPenPressPicksThePartUnderIt_data() {
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("layer");
    for (const ExpectedPick& pick : PickingOrder) {
        const QByteArray part(pick.outcome);
        QTest::newRow("tap on " + part) << int(Input::Tap) << QString::fromUtf8(pick.layer);
        QTest::newRow("pen on " + part) << int(Input::Pen) << QString::fromUtf8(pick.layer);
    }
}

void TouchPenTest::aTapOrPenPressPicksThePartUnderIt() {
    QFETCH(int, input);
    QFETCH(QString, layer);
    QVERIFY(session_->Exposed());
    const std::optional<QPoint> at = Coverage(*frmMainProgram).PointCoveredBy({layer});
    QVERIFY2(at.has_value(), qPrintable(layer + QStringLiteral(" shows no pixel of its own")));
    QWindow& window = *frmMainProgram->windowHandle();
    const PressOutcome outcome = OutcomeOf([&] {
        if (Input(input) == Input::Tap) {
            TapAt(window, *at);
        } else {
            PenPressAtDevicePixel(window, FirstDevicePixelOf(*at, window.devicePixelRatio()));
        }
    });
    QCOMPARE(outcome.Name(), ExpectedNameOf(layer));
}

void TouchPenTest::aTapOnAChooserVariantChoosesIt() {
    QVERIFY(session_->Exposed());
    const TPickRule leftEar = RuleOf(QStringLiteral("leve_ucho"));
    const std::optional<QPoint> ear =
        Coverage(*frmMainProgram).PointCoveredBy({QStringLiteral("leve_ucho")});
    QVERIFY(ear.has_value());
    QImage chosen;
    const PressOutcome outcome =
        OutcomeOf([&] { TapAt(*frmMainProgram->windowHandle(), *ear); },
                  [&](QWidget* chooser) {
                      QVERIFY(QTest::qWaitForWindowExposed(chooser));
                      TPictureLayer* third = ChooserVariant(3);
                      TapAt(*chooser->windowHandle(), third->geometry().center());
                      chosen = third->Bitmap().Image();
                  });
    QCOMPARE(outcome.Name(), ExpectedName(leftEar));
    QCOMPARE(frmMainProgram->leve_ucho->Bitmap().Image(), chosen);
}

QTEST_MAIN(TouchPenTest)
#include "tst_touch_pen.moc"
