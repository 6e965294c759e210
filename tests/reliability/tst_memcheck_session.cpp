// SPDX-License-Identifier: GPL-3.0-or-later
// A scripted session, run under valgrind: start, pick every part, open the chooser, swap the
// ear a hundred times, close.
#include "press_outcome.h"
#include "program_state.h"

using namespace reliability;

// Takes the program through one session in a fixed order: it presses each row's point and compares
// the outcome with the rule, then presses the left ear again and swaps ears from within that
// press, and at last closes the main window.
class MemcheckSessionTest : public QObject {
    Q_OBJECT

private slots:
    void wholeSession() {
        ProgramSession session;
        QVERIFY(session.Exposed());
        const AllowedState state;
        const auto points = PointOnEachPart();
        std::optional<QPoint> onLeftEar;
        for (std::size_t row = 0; row < points.size(); ++row) {
            const TPickRule& rule = TfrmMainProgram::PickingTable[row];
            QVERIFY2(points[row].has_value(), qPrintable(ExpectedName(rule)));
            QCOMPARE(PressOnHare(*points[row]).Name(), ExpectedName(rule));
            if (rule.action == TPickAction::ShowLeftEarChooser) {
                onLeftEar = points[row];
            }
        }
        QVERIFY(onLeftEar);

        // Counted here and checked after the press, because a failed QCOMPARE inside the lambda
        // would return from the lambda only.
        int mismatches = 0;
        const PressOutcome swapping = PressOnHare(*onLeftEar, Qt::LeftButton, {}, [&](QWidget*) {
            for (int swap = 1; swap <= 100; ++swap) {
                // Runs 2, 3, 1, 2 and so on, so consecutive clicks always choose different
                // variants.
                const int number = swap % 3 + 1;
                ClickAt(frmVyberUsi, ChooserVariant(number)->geometry().center());
                QCoreApplication::processEvents();
                mismatches += state.WornVariant() != number ? 1 : 0;
            }
            ClickAt(frmVyberUsi, frmVyberUsi->BitBtn1->geometry().center());
        });
        QCOMPARE(swapping.kind, PressOutcome::Chooser);
        QCOMPARE(mismatches, 0);
        QVERIFY(!frmVyberUsi->isVisible());
        // The last swap decides: 100 % 3 + 1 = 2.
        QCOMPARE(state.WornVariant(), 100 % 3 + 1);
        QCOMPARE(state.Violation(), QString());

        frmMainProgram->close();
        QVERIFY(!frmMainProgram->isVisible());
    }
};

QTEST_MAIN(MemcheckSessionTest)
#include "tst_memcheck_session.moc"
