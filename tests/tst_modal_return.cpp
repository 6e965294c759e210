// SPDX-License-Identifier: GPL-3.0-or-later
// A minimised modal window comes back, shown and active, when the window it blocks is activated,
// as a window list or a compositor's click does.
#include "modal_keeper.h"
#include "press_outcome.h"
#include "program_session.h"

// Presses the part named by the data row, and while the modal window it opens is up, minimises
// that window and activates the hare window, expecting the modal one to return active. The steps
// run in a callback handed to PressOnHare, and the verdict is reached after it returns.
class ModalReturnTest : public QObject {
    Q_OBJECT

private slots:
    void aMinimisedModalComesBackWhenTheBlockedWindowIsActivated_data() {
        QTest::addColumn<QString>("opened");
        QTest::newRow("the chooser") << QStringLiteral("leve_ucho");
        QTest::newRow("a message box") << QStringLiteral("hlava");
    }
    void aMinimisedModalComesBackWhenTheBlockedWindowIsActivated() {
        QFETCH(QString, opened);
        ProgramSession session;
        QVERIFY(session.Exposed());
        const TModalReturn modalReturn;
        const std::optional<QPoint> at =
            Coverage(*frmMainProgram).PointCoveredBy(QStringList{opened});
        QVERIFY(at.has_value());
        // A failed check inside the callback leaves only the callback, so these flags tell the
        // test how far it got: minimised without back means the window never returned.
        bool minimised = false;
        bool back = false;
        const PressOutcome outcome = PressOnHare(*at, Qt::LeftButton, {}, [&](QWidget* modal) {
            QVERIFY(QTest::qWaitForWindowActive(modal));
            modal->showMinimized();
            QTRY_VERIFY(modal->isMinimized());
            minimised = true;
            // Activated only once the modal window is really minimised; otherwise the next check
            // could pass without any return.
            frmMainProgram->activateWindow();
            QTRY_VERIFY(!modal->isMinimized() && modal->isActiveWindow());
            back = true;
        });
        QVERIFY(outcome.kind != PressOutcome::Nothing);
        QVERIFY(minimised);
        QVERIFY2(back, "the modal window stayed minimised");
    }
};

QTEST_MAIN(ModalReturnTest)
#include "tst_modal_return.moc"
