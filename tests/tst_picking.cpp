// SPDX-License-Identifier: GPL-3.0-or-later
// Part picking: which part a press names, decided by the pictures' pixels in the table's order.
#include "hare_coverage.h"
#include "press_outcome.h"
#include "program_session.h"

#include <climits>
#include <optional>

namespace {

// Where the control a press must land on lies; anywhere in the window for none named.
QRect RectOf(const QString& control) {
    if (control.isEmpty() || control == frmMainProgram->objectName()) {
        return frmMainProgram->rect();
    }
    return frmMainProgram->findChild<QWidget*>(control)->geometry();
}

// A picture of the left ear's size unless told otherwise: the given rectangle of it red, the
// rest white.
TBitmap FixtureEar(QRect painted, QSize size = {90, 111}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = painted.top(); y <= painted.bottom(); ++y) {
        for (int x = painted.left(); x <= painted.right(); ++x) {
            image.setPixel(x, y, qRgb(200, 20, 30));
        }
    }
    return TBitmap(image);
}

// Presses another part of the hare while `modal` is open over it: true when that changed
// nothing, so the hare window took no input.
bool SecondPressChangesNothing(QWidget* modal, QPoint onAnotherPart) {
    const ModalWatch nested([](QWidget*) {}, modal);
    const TBitmap ear = frmMainProgram->leve_ucho->Bitmap();
    ClickAt(frmMainProgram, onAnotherPart);
    QCoreApplication::processEvents();
    return QApplication::activeModalWidget() == modal && !nested.Met() &&
           frmMainProgram->leve_ucho->Bitmap() == ear;
}

// What PickPart opens for a press at `at` relative to `sender`, named as in the tables.
QString PickPartOutcome(TObject* sender, QPoint at) {
    return OutcomeOf([&] { frmMainProgram->PickPart(sender, at.x(), at.y()); }).Name();
}

// Whether a press at `point` lands on the control `within`: on no control at all when that is
// the window itself, anywhere when it is empty.
bool LandsOn(QPoint point, const QString& within) {
    const QWidget* receiver = frmMainProgram->childAt(point);
    if (within.isEmpty()) {
        return true;
    }
    if (within == frmMainProgram->objectName()) {
        return receiver == nullptr;
    }
    return receiver != nullptr && receiver->objectName() == within;
}

} // namespace

class PickingTest : public QObject {
    Q_OBJECT

private slots:
    void pressNamesThePartUnderThePointer_data() {
        QTest::addColumn<QStringList>("covering"); // exactly these layers are non-white there
        QTest::addColumn<QString>("within");       // and the press lands on this control
        QTest::addColumn<QString>("expected");     // message text, "chooser", or "" for none
        const auto row = [](const char* name, QStringList covering, const char* expected,
                            const char* within = "") {
            QTest::newRow(name) << covering << QString(within) << QString(expected);
        };
        row("left arm alone", {"leva_ruka"}, "leva ruka");
        row("right arm alone", {"prava_ruka"}, "prava ruka");
        row("left leg alone", {"leva_noha"}, "leva noha");
        row("right leg alone", {"prava_noha"}, "prava noha");
        row("head alone", {"hlava"}, "hlava");
        row("collar alone", {"limec"}, "limec");
        row("left ear alone", {"leve_ucho"}, "chooser");
        row("right ear alone", {"prave_ucho"}, "prave_ucho");
        row("dress alone", {"saty"}, "saty");
        row("collar under the dress", {"limec", "saty"}, "limec");
        row("chin under the collar", {"hlava", "limec"}, "hlava");
        row("left ear under the head", {"hlava", "leve_ucho"}, "hlava");
        row("right ear under the head", {"hlava", "prave_ucho"}, "hlava");
        row("left arm over the dress", {"leva_ruka", "saty"}, "leva ruka");
        row("right arm over the dress", {"prava_ruka", "saty"}, "prava ruka");
        row("left leg over the dress", {"leva_noha", "saty"}, "leva noha");
        row("right leg over the dress", {"prava_noha", "saty"}, "prava noha");
        // The press reaches the upper layer, whose pixel there is white: the part below decides.
        row("white of the left leg over the dress", {"saty"}, "saty", "leva_noha");
        row("white of the head over the left ear", {"leve_ucho"}, "chooser", "hlava");
        row("white of the head over the right ear", {"prave_ucho"}, "prave_ucho", "hlava");
        row("white inside the head's rectangle", {}, "", "hlava");
        row("white inside the dress's rectangle", {}, "", "saty");
        row("white inside the left ear's rectangle", {}, "", "leve_ucho");
        row("white background", {}, "", "TfrmMainProgram");
        row("instruction line", {}, "", "Label8");
        row("panel", {}, "", "Panel1");
    }
    void pressNamesThePartUnderThePointer() {
        QFETCH(QStringList, covering);
        QFETCH(QString, within);
        QFETCH(QString, expected);
        ProgramSession session;
        QVERIFY(session.Exposed());
        const QRect area = RectOf(within);
        const auto point = Coverage(*frmMainProgram).PointCoveredBy(covering, [&](QPoint p) {
            return area.contains(p) && LandsOn(p, within);
        });
        QVERIFY2(point.has_value(), "the pictures have no such point");
        QCOMPARE(PressOnHare(*point).Name(), expected);
    }

    void messageBoxIsTheRealOne() {
        ProgramSession session;
        const auto head = Coverage(*frmMainProgram).PointCoveredBy({"hlava"});
        QVERIFY(head);
        const PressOutcome outcome = PressOnHare(*head);
        QCOMPARE(outcome.kind, PressOutcome::MessageBox);
        QCOMPARE(outcome.text, QStringLiteral("hlava"));
        QCOMPARE(outcome.caption, QStringLiteral("info"));
        QCOMPARE(outcome.buttonCount, 1);
        QCOMPARE(outcome.icon, QMessageBox::NoIcon);
    }

    void whatOpensBlocksTheHare_data() {
        QTest::addColumn<QString>("opening");     // the part pressed first
        QTest::addColumn<QString>("pressedNext"); // another part, pressed while it is open
        QTest::newRow("message box") << "hlava"
                                     << "leva_ruka";
        QTest::newRow("chooser") << "leve_ucho"
                                 << "hlava";
    }
    void whatOpensBlocksTheHare() {
        QFETCH(QString, opening);
        QFETCH(QString, pressedNext);
        ProgramSession session;
        const Coverage coverage(*frmMainProgram);
        const auto first = coverage.PointCoveredBy({opening});
        const auto next = coverage.PointCoveredBy({pressedNext});
        QVERIFY(first && next);
        bool hareBlocked = false;
        const PressOutcome outcome = PressOnHare(*first, Qt::LeftButton, {}, [&](QWidget* modal) {
            hareBlocked = SecondPressChangesNothing(modal, *next);
        });
        QVERIFY(outcome.kind != PressOutcome::Nothing);
        QVERIFY(outcome.applicationModal);
        QVERIFY2(hareBlocked, "the hare window took a press while a modal window was open");
    }

    void everyButtonAndModifierActsAlike_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers{};
        QTest::newRow("middle") << Qt::MiddleButton << Qt::KeyboardModifiers{};
        QTest::newRow("left + shift") << Qt::LeftButton << Qt::KeyboardModifiers{Qt::ShiftModifier};
        QTest::newRow("right + ctrl + alt")
            << Qt::RightButton << Qt::KeyboardModifiers{Qt::ControlModifier | Qt::AltModifier};
        QTest::newRow("middle + meta")
            << Qt::MiddleButton << Qt::KeyboardModifiers{Qt::MetaModifier};
    }
    void everyButtonAndModifierActsAlike() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        ProgramSession session;
        const Coverage coverage(*frmMainProgram);
        const auto collar = coverage.PointCoveredBy({"limec", "saty"});
        const auto ear = coverage.PointCoveredBy({"leve_ucho"});
        QVERIFY(collar && ear);
        QCOMPARE(PressOnHare(*collar, button, modifiers).Name(), QStringLiteral("limec"));
        QCOMPARE(PressOnHare(*ear, button, modifiers).Name(), QStringLiteral("chooser"));
    }

    void edgeColumnsAndRowsOfTheEarAreOnIt_data() {
        QTest::addColumn<QPoint>("offset"); // from the left ear's top-left corner
        QTest::newRow("first column") << QPoint(0, 7);
        QTest::newRow("last column") << QPoint(89, 7);
        QTest::newRow("first row") << QPoint(6, 0);
        QTest::newRow("last row") << QPoint(6, 110);
    }
    void edgeColumnsAndRowsOfTheEarAreOnIt() {
        QFETCH(QPoint, offset);
        ProgramSession session;
        // An ear painted over its whole rectangle shows exactly where the layer ends.
        frmMainProgram->SetLeftEar(FixtureEar(QRect(0, 0, 90, 111)));
        const QPoint point = frmMainProgram->leve_ucho->pos() + offset;
        QCOMPARE(Coverage(*frmMainProgram).At(point), QStringList{"leve_ucho"});
        QCOMPARE(PressOnHare(point).Name(), QStringLiteral("chooser"));
    }

    void firstColumnRightAndFirstRowBelowAreOffTheEar_data() {
        QTest::addColumn<QString>("below");  // a part later in the picking table than the ear
        QTest::addColumn<bool>("rightEdge"); // the ear's right edge, else its bottom edge
        for (const char* part : {"prave_ucho", "saty"}) {
            QTest::addRow("first column right, over %s", part) << QString(part) << true;
            QTest::addRow("first row below, over %s", part) << QString(part) << false;
        }
    }
    void firstColumnRightAndFirstRowBelowAreOffTheEar() {
        QFETCH(QString, below);
        QFETCH(bool, rightEdge);
        ProgramSession session;
        // A point of the part, with the part alone also on its left and above it.
        const QPoint corner = frmMainProgram->leve_ucho->pos();
        const Coverage coverage(*frmMainProgram);
        const auto beyond = coverage.PointCoveredBy({below}, [&](QPoint p) {
            return p.x() > corner.x() + 1 && p.y() > corner.y() + 1 &&
                   coverage.At(p - QPoint(1, 0)) == QStringList{below} &&
                   coverage.At(p - QPoint(0, 1)) == QStringList{below};
        });
        QVERIFY2(beyond, "the part has no such point right of and below the ear's corner");
        // An ear painted all over that ends just before that point: the point lies in the first
        // column to its right or the first row below it, and the ear covers the point beside.
        const QPoint size = *beyond - corner + (rightEdge ? QPoint(0, 1) : QPoint(1, 0));
        frmMainProgram->SetLeftEar(
            FixtureEar(QRect(0, 0, size.x(), size.y()), {size.x(), size.y()}));
        const QPoint inside = *beyond - (rightEdge ? QPoint(1, 0) : QPoint(0, 1));
        QVERIFY(!frmMainProgram->leve_ucho->geometry().contains(*beyond));
        QVERIFY(frmMainProgram->leve_ucho->geometry().contains(inside));
        // The press reaches a layer, so the picking table is walked past the ear.
        QVERIFY(qobject_cast<TPictureLayer*>(frmMainProgram->childAt(*beyond)) != nullptr);
        QCOMPARE(PressOnHare(*beyond).Name(), ExpectedName(RuleOf(below)));
        QCOMPARE(PressOnHare(inside).Name(), QStringLiteral("chooser"));
    }

    void afterASwapTheNewEarsPixelsDecide() {
        ProgramSession session;
        const Coverage before(*frmMainProgram);
        // The new ear is painted only in its top-left quarter.
        frmMainProgram->SetLeftEar(FixtureEar(QRect(0, 0, 45, 55)));
        const QPoint ear = frmMainProgram->leve_ucho->pos();
        const auto nowWhite = before.PointCoveredBy(
            {"leve_ucho"}, QRect(ear + QPoint(46, 56), ear + QPoint(89, 110)));
        QVERIFY2(nowWhite, "the built-in ear has no point of its own in its lower right quarter");
        QCOMPARE(PressOnHare(*nowWhite).Name(), QString());
        const QPoint nowPainted = ear + QPoint(2, 2);
        QCOMPARE(Coverage(*frmMainProgram).At(nowPainted), QStringList{"leve_ucho"});
        QCOMPARE(PressOnHare(nowPainted).Name(), QStringLiteral("chooser"));

        // A smaller picture shrinks the layer: just past its edge is off the ear.
        frmMainProgram->SetLeftEar(FixtureEar(QRect(0, 0, 30, 30), QSize(30, 30)));
        QCOMPARE(frmMainProgram->leve_ucho->geometry(), QRect(ear, QSize(30, 30)));
        QCOMPARE(PressOnHare(ear + QPoint(29, 10)).Name(), QStringLiteral("chooser"));
        QCOMPARE(PressOnHare(ear + QPoint(30, 10)).Name(), QString());
    }

    void pressFromNoControlIsIgnoredEvenOverAPart() {
        ProgramSession session;
        const auto head = Coverage(*frmMainProgram).PointCoveredBy({"hlava"});
        QVERIFY(head);
        // Read as a window point or as a point of the left ear, it lies on the head.
        const QPoint fromEar = *head - frmMainProgram->leve_ucho->pos();
        QCOMPARE(PickPartOutcome(frmMainProgram->leve_ucho, fromEar), QStringLiteral("hlava"));
        QObject notAControl;
        QCOMPARE(PickPartOutcome(&notAControl, *head), QString());
        QCOMPARE(PickPartOutcome(&notAControl, fromEar), QString());
    }

    void pressesFarAwayAreIgnored_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::newRow("x = INT_MAX") << INT_MAX << 20;
        QTest::newRow("y = INT_MAX") << 20 << INT_MAX;
        QTest::newRow("x = INT_MIN") << INT_MIN << 20;
        QTest::newRow("both INT_MIN") << INT_MIN << INT_MIN;
        QTest::newRow("far right") << 100000 << 20;
        QTest::newRow("just left of the sender") << -1 << 20;
    }
    void pressesFarAwayAreIgnored() {
        QFETCH(int, x);
        QFETCH(int, y);
        ProgramSession session;
        frmMainProgram->SetLeftEar(FixtureEar(QRect(0, 0, 90, 111)));
        QCOMPARE(PickPartOutcome(frmMainProgram->leve_ucho, QPoint(x, y)), QString());
    }

    void isOnPartTellsPicturePixelsFromWhiteAndOutside_data() {
        QTest::addColumn<QPoint>("offset"); // from the layer's top-left corner
        QTest::addColumn<bool>("expected");
        QTest::newRow("painted pixel") << QPoint(3, 4) << true;
        QTest::newRow("near-white pixel") << QPoint(5, 4) << true;
        QTest::newRow("white pixel") << QPoint(4, 4) << false;
        QTest::newRow("left of the picture") << QPoint(-1, 4) << false;
        QTest::newRow("above the picture") << QPoint(3, -1) << false;
        QTest::newRow("right of the picture") << QPoint(10, 4) << false;
        QTest::newRow("below the picture") << QPoint(3, 8) << false;
    }
    void isOnPartTellsPicturePixelsFromWhiteAndOutside() {
        QFETCH(QPoint, offset);
        QFETCH(bool, expected);
        TPictureLayer layer;
        layer.move(40, 30);
        QImage picture(10, 8, QImage::Format_RGB32);
        picture.fill(qRgb(90, 60, 30));
        picture.setPixel(4, 4, qRgb(255, 255, 255));
        picture.setPixel(5, 4, qRgb(255, 255, 254));
        layer.SetBitmap(TBitmap(picture));
        const QPoint at = layer.pos() + offset;
        QCOMPARE(IsOnPart(layer, at.x(), at.y()), expected);
    }

    void isOnPartSurvivesExtremeCoordinates() {
        TPictureLayer layer;
        layer.move(40, 30);
        layer.SetBitmap(FixtureEar(QRect(0, 0, 90, 111)));
        for (const int x : {INT_MIN, INT_MIN + 1, -1, INT_MAX - 1, INT_MAX}) {
            for (const int y : {INT_MIN, 31, INT_MAX}) {
                QVERIFY(!IsOnPart(layer, x, y));
            }
        }
        QVERIFY(!IsOnPart(TPictureLayer(), 0, 0)); // a layer without a picture covers nothing
    }
};

QTEST_MAIN(PickingTest)
#include "tst_picking.moc"
