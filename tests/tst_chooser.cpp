// SPDX-License-Identifier: GPL-3.0-or-later
// The left-ear chooser: choosing by click, closing, placement and focus.
#include "press_outcome.h"
#include "program_session.h"

#include <QScreen>

namespace {

// Drives the left-ear chooser with simulated clicks and keys and checks what becomes of the hare's
// ear, the dialog and the focus. Opening the chooser blocks in its modal loop, so each test passes
// WithChooserOpen a lambda that acts while the dialog is up, stores what it sees in locals and
// closes the dialog; most checks follow once the loop has ended. A choice is recognised by
// comparing the hare's ear picture with that of a variant.
const TBitmap& HareEar() {
    return frmMainProgram->leve_ucho->Bitmap();
}

// Opens the chooser as a press on the left ear does; `whileOpen` runs inside the dialog's
// modal loop. Returns whether the dialog was met.
bool WithChooserOpen(const std::function<void(QWidget*)>& whileOpen) {
    // The call that shows the dialog returns only after it is closed. The watch inside OutcomeOf
    // runs the lambda from a timer during that wait, and closes the dialog itself if the lambda
    // leaves it open.
    return OutcomeOf([] { ShowLeftEarChooser(frmMainProgram); }, whileOpen).kind ==
           PressOutcome::Chooser;
}

// Frame geometry is in screen coordinates and includes the title bar and borders, so the centres
// of two windows can be subtracted directly.
QPoint CentreOfFrame(const QWidget* window) {
    return window->frameGeometry().center();
}

} // namespace

// Each test makes its own ProgramSession, which destroys both windows at the end of the scope.
// Pointers to variants and references from HareEar must not outlive it.
class ChooserTest : public QObject {
    Q_OBJECT

private slots:
    void primaryClickAnywhereInAVariantChoosesIt_data() {
        QTest::addColumn<int>("variant");
        QTest::addColumn<QPoint>("where"); // relative to the variant's rectangle, 90 x 111
        QTest::newRow("2, middle") << 2 << QPoint(45, 55);
        // The corners are the last pixels inside the rectangle, 89 and 110 for a size of 90 x 111.
        // White is painted as nothing, yet a click there must still choose.
        QTest::newRow("3, white top-right corner") << 3 << QPoint(89, 0);
        QTest::newRow("3, white bottom-left corner") << 3 << QPoint(0, 110);
        QTest::newRow("1, white bottom-right corner") << 1 << QPoint(89, 110);
    }
    void primaryClickAnywhereInAVariantChoosesIt() {
        QFETCH(int, variant);
        QFETCH(QPoint, where);
        ProgramSession session;
        // The hare starts with a different ear, variant 2 when 1 is to be chosen and variant 1
        // otherwise, so that a click without effect cannot pass.
        frmMainProgram->SetLeftEar(ChooserVariant(variant == 1 ? 2 : 1)->Bitmap());
        bool chosen = false;
        bool stillOpen = false;
        QVERIFY(WithChooserOpen([&](QWidget* dialog) {
            // A failed check in here leaves only the lambda, not the test; chosen then stays false
            // and the check after the loop fails as well.
            QCOMPARE(dialog, frmVyberUsi);
            ClickAt(frmVyberUsi, ChooserVariant(variant)->geometry().topLeft() + where);
            chosen = HareEar() == ChooserVariant(variant)->Bitmap();
            stillOpen = frmVyberUsi->isVisible();
            frmVyberUsi->close();
        }));
        QVERIFY(chosen);
        QVERIFY2(stillOpen, "choosing an ear closed the dialog");
        QVERIFY2(!frmVyberUsi->isVisible(), "the close box did not close the dialog");
    }

    void laterChoiceWinsAndVariantOneBringsBackTheBuiltInEar() {
        ProgramSession session;
        // This has to be a copy. HareEar returns a reference to the layer's own picture, which
        // would follow the later choices and make the last comparison meaningless.
        const TBitmap builtIn = HareEar();
        bool thirdAfterSecond = false;
        bool builtInAfterFirst = false;
        QVERIFY(WithChooserOpen([&](QWidget*) {
            ClickAt(frmVyberUsi, ChooserVariant(2)->geometry().center());
            ClickAt(frmVyberUsi, ChooserVariant(3)->geometry().center());
            thirdAfterSecond = HareEar() == ChooserVariant(3)->Bitmap();
            ClickAt(frmVyberUsi, ChooserVariant(1)->geometry().center());
            builtInAfterFirst = HareEar() == builtIn;
            frmVyberUsi->close();
        }));
        QVERIFY(thirdAfterSecond);
        QVERIFY(builtInAfterFirst);
    }

    void otherButtonsDoNotChoose_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void otherButtonsDoNotChoose() {
        QFETCH(Qt::MouseButton, button);
        ProgramSession session;
        const TBitmap before = HareEar();
        QVERIFY(WithChooserOpen([&](QWidget*) {
            ClickAt(frmVyberUsi, ChooserVariant(3)->geometry().center(), button);
            frmVyberUsi->close();
        }));
        QVERIFY(HareEar() == before);
    }

    void pressOutsideThenReleaseInsideDoesNotChoose() {
        ProgramSession session;
        const TBitmap before = HareEar();
        QVERIFY(WithChooserOpen([&](QWidget*) {
            PressAt(frmVyberUsi, QPoint(4, 4));
            // Qt delivers a release to the widget that took the press, even when the pointer is
            // over another one by then.
            ReleaseAt(frmVyberUsi, ChooserVariant(3)->geometry().center());
            frmVyberUsi->close();
        }));
        QVERIFY(HareEar() == before);
    }

    void waysOfClosingKeepTheLastChoice_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("OK button clicked") << "click";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("Space on the OK button") << "space";
        QTest::newRow("close box") << "close";
    }
    void waysOfClosingKeepTheLastChoice() {
        QFETCH(QString, way);
        ProgramSession session;
        bool closedByEscape = false;
        bool open = false;
        QVERIFY(WithChooserOpen([&](QWidget*) {
            ClickAt(frmVyberUsi, ChooserVariant(2)->geometry().center());
            // Escape is tried first in every row: it must neither close the dialog nor undo the
            // choice of variant 2.
            QTest::keyClick(frmVyberUsi, Qt::Key_Escape);
            closedByEscape = !frmVyberUsi->isVisible();
            if (way == "click") {
                QTest::mouseClick(frmVyberUsi->BitBtn1, Qt::LeftButton);
            } else if (way == "enter") {
                // Enter goes to the dialog itself and relies on the default button, whereas Space
                // below is sent to the button.
                QTest::keyClick(frmVyberUsi, Qt::Key_Return);
            } else if (way == "space") {
                QTest::keyClick(frmVyberUsi->BitBtn1, Qt::Key_Space);
            } else {
                frmVyberUsi->close();
            }
            // This is read before the lambda ends, because the watch closes a dialog left open and
            // would hide the failure.
            open = frmVyberUsi->isVisible();
        }));
        QVERIFY2(!closedByEscape, "Escape closed the chooser");
        QVERIFY2(!open, "the dialog stayed open");
        QVERIFY(HareEar() == ChooserVariant(2)->Bitmap());
    }

    void closingWithoutChoosingLeavesTheEar() {
        ProgramSession session;
        const TBitmap before = HareEar();
        QVERIFY(WithChooserOpen([&](QWidget*) { frmVyberUsi->close(); }));
        QVERIFY(HareEar() == before);
    }

    void okButtonIsTheDefaultAndOnlyFocusableControl() {
        ProgramSession session;
        QWidget* focused = nullptr;
        QVERIFY(WithChooserOpen([&](QWidget* dialog) {
            // The dialog is modal before it is activated, and the focus moves into it only
            // with the activation, which comes later on a busy machine. (Waiting for the
            // dialog's window to be active would not do: a window kept over an active one
            // counts as active already.)
            QTRY_VERIFY2(QApplication::focusWidget() != nullptr &&
                             QApplication::focusWidget()->window() == dialog,
                         "the focus never moved into the chooser");
            // If the wait above fails, the lambda returns early and focused stays null, so the
            // comparison with the OK button fails too.
            focused = QApplication::focusWidget();
            frmVyberUsi->close();
        }));
        const TBitBtn* ok = frmVyberUsi->BitBtn1;
        QCOMPARE(focused, ok);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
        QVERIFY(!ok->icon().isNull());
        QCOMPARE(int{ok->Kind()}, int{TBitBtn::bkOK});
        for (const QWidget* child : frmVyberUsi->findChildren<QWidget*>()) {
            if (child != ok) {
                QVERIFY2(child->focusPolicy() == Qt::NoFocus, qPrintable(child->objectName()));
            }
        }
    }

    void opensCentredOverTheHareWindowEachTime() {
        ProgramSession session;
        // Places where the chooser, centred over the hare window, fits on the offscreen
        // platform's 800 x 600 screen; elsewhere it is kept on the screen instead.
        const QList<QPoint> harePositions = {{100, 80}, {-150, 200}, {20, 10}};
        // One session serves all positions, so the same dialog is reopened and has to be placed
        // anew after each move of the hare window.
        for (const QPoint& at : harePositions) {
            frmMainProgram->move(at);
            QCoreApplication::processEvents();
            // A start value far off the centre cannot pass for a measured offset.
            QPoint offset(1000, 1000);
            QVERIFY(WithChooserOpen([&](QWidget*) {
                offset = CentreOfFrame(frmVyberUsi) - CentreOfFrame(frmMainProgram);
                frmVyberUsi->close();
            }));
            // One pixel is allowed for the rounding of centres: an offset of (1, 0) passes, while
            // (1, 1) has length 2 and fails.
            QVERIFY2(offset.manhattanLength() <= 1,
                     qPrintable(QStringLiteral("chooser centre off by (%1, %2)")
                                    .arg(offset.x())
                                    .arg(offset.y())));
        }
    }

    void choosingRepaintsTheHareBehindTheOpenDialog() {
        ProgramSession session;
        const QRect ear = frmMainProgram->leve_ucho->geometry();
        const QPoint probe = ear.topLeft() + QPoint(45, 30); // upper ear, above the head
        QRgb painted = 0;
        QVERIFY(WithChooserOpen([&](QWidget*) {
            ClickAt(frmVyberUsi, ChooserVariant(3)->geometry().center());
            // Pending repaints are handled before the grab; otherwise the picture could still show
            // the old ear.
            QCoreApplication::processEvents();
            painted = frmMainProgram->screen()
                          ->grabWindow(frmMainProgram->winId())
                          .toImage()
                          .pixel(probe);
            frmVyberUsi->close();
        }));
        const QRgb expected = ChooserVariant(3)->Bitmap().Pixel(45, 30);
        // A white pixel would let whatever lies beneath show through, so the probe proves
        // something only where the variant has a colour.
        QVERIFY(expected != clWhite);
        // The grabbed pixel carries an alpha byte that Pixel does not return, so it is masked off.
        QCOMPARE(painted & 0xFFFFFF, expected);
    }
};

// The tests show widgets, so they need the full QApplication that this macro creates.
QTEST_MAIN(ChooserTest)
#include "tst_chooser.moc"
