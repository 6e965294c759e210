// A scripted session, run under valgrind: start, pick every part, open the chooser, swap the
// ear a hundred times, close.
#include "program_state.h"

using namespace reliability;

class MemcheckSessionTest : public QObject {
    Q_OBJECT

private slots:
    void wholeSession() {
        ProgramSession session;
        QVERIFY(session.Exposed());
        const AllowedState state;
        const auto points = PointPickingEachPart();
        for (std::size_t row = 0; row < points.size(); ++row) {
            const TPickRule& rule = TfrmMainProgram::PickingTable[row];
            QVERIFY2(points[row].has_value(), rule.message);
            QString shown;
            const ModalWatch watch([&](QWidget* modal) {
                if (const auto* box = qobject_cast<QMessageBox*>(modal)) {
                    shown = box->text();
                    box->buttons().front()->click();
                } else if (modal == frmVyberUsi) {
                    shown = QStringLiteral("chooser");
                    frmVyberUsi->close();
                }
            });
            ClickAt(frmMainProgram, *points[row]);
            QCOMPARE(shown, rule.message != nullptr ? QString::fromUtf8(rule.message)
                                                    : QStringLiteral("chooser"));
        }

        const auto leftEar =
            std::find_if(TfrmMainProgram::PickingTable.begin(), TfrmMainProgram::PickingTable.end(),
                         [](const TPickRule& r) { return r.message == nullptr; });
        const QPoint onLeftEar =
            *points[std::size_t(leftEar - TfrmMainProgram::PickingTable.begin())];
        int mismatches = 0;
        const ModalWatch watch([&](QWidget*) {
            for (int swap = 1; swap <= 100; ++swap) {
                const int number = swap % 3 + 1;
                ClickAt(frmVyberUsi, Variant(number)->geometry().center());
                QCoreApplication::processEvents();
                mismatches += state.WornVariant() != number ? 1 : 0;
            }
            ClickAt(frmVyberUsi, frmVyberUsi->BitBtn1->geometry().center());
        });
        PressAt(frmMainProgram, onLeftEar);
        ReleaseAt(frmMainProgram, onLeftEar);
        QVERIFY(watch.Met());
        QCOMPARE(mismatches, 0);
        QVERIFY(!frmVyberUsi->isVisible());
        QCOMPARE(state.WornVariant(), 100 % 3 + 1);
        QCOMPARE(state.Violation(), QString());

        frmMainProgram->close();
        QVERIFY(!frmMainProgram->isVisible());
    }
};

QTEST_MAIN(MemcheckSessionTest)
#include "tst_memcheck_session.moc"
