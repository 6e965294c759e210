// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown: the window order, what is visible, and how the program ends.
#include "program_session.h"

#include <QTimer>

namespace {

// Loaded anew from the program's resources, not taken from a window, so the expected picture
// doesn't depend on what an earlier run did to the ears.
TBitmap BuiltInLeftEar() {
    return TBitmap::FromFile(QStringLiteral(":/pictures/leve_ucho.bmp"));
}

// Runs the program as the entry point does; `whileRunning` is called once the loop runs and
// should close the hare window. A watchdog ends a loop that would not end by itself.
bool RunProgram(const std::function<void()>& whileRunning) {
    Application.Initialize(ProgramIdentity);
    Application.CreateForm(frmMainProgram);
    Application.CreateForm(frmVyberUsi);
    bool endedByWatchdog = false;
    // A zero timer fires only when an event loop handles it, so the callback runs inside
    // Application.Run(), after both windows have been created above.
    QTimer::singleShot(0, qApp, whileRunning);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // The flag is set before quitting because Run() returns in either case; it alone tells a
    // forced end from an ordinary one. Both the flag and the timer are locals, which outlive the
    // loop.
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [&] {
        endedByWatchdog = true;
        QCoreApplication::quit();
    });
    watchdog.start(10000);
    Application.Run();
    return !endedByWatchdog;
}

// Gives names instead of pointers, so the list can still be compared once the windows themselves
// are gone.
QStringList VisibleTopLevelNames() {
    QStringList names;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            names << widget->objectName();
        }
    }
    return names;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // Everything is noted while the loop runs and checked only after it, since closing the hare
    // window frees both windows and resets their global pointers. A failing QVERIFY inside the
    // callback would also leave just the callback, not the test.
    void startsWithTheHareWindowAsTheOnlyVisibleWindow() {
        QStringList visible;
        bool chooserExistsHidden = false;
        bool hareIsMainForm = false;
        bool hareIsAnApplicationWindow = false;
        const bool ended = RunProgram([&] {
            visible = VisibleTopLevelNames();
            chooserExistsHidden = frmVyberUsi != nullptr && !frmVyberUsi->isVisible();
            hareIsMainForm = Application.MainForm() == frmMainProgram;
            hareIsAnApplicationWindow = frmMainProgram->windowType() == Qt::Window;
            frmMainProgram->close();
        });
        QVERIFY2(ended, "closing the hare window did not end the event loop");
        QCOMPARE(visible, QStringList{QStringLiteral("TfrmMainProgram")});
        QVERIFY(chooserExistsHidden);
        QVERIFY(hareIsMainForm);
        QVERIFY(hareIsAnApplicationWindow);
    }

    // A QPointer turns null when its object is destroyed, so the two taken here prove the windows
    // were deleted. The global pointers are checked separately, as deletion alone would leave them
    // dangling.
    void closingTheHareWindowEndsTheProgramAndFreesBothWindows() {
        QPointer<TfrmMainProgram> hare;
        QPointer<TfrmVyberUsi> chooser;
        const bool ended = RunProgram([&] {
            hare = frmMainProgram;
            chooser = frmVyberUsi;
            frmMainProgram->close(); // as the close box does; the chooser is still there
        });
        QVERIFY2(ended, "closing the hare window did not end the event loop");
        QVERIFY(hare.isNull());
        QVERIFY(chooser.isNull());
        QCOMPARE(frmMainProgram, nullptr);
        QCOMPARE(frmVyberUsi, nullptr);
        QVERIFY(Application.MainForm() == nullptr);
    }

    void everyStartShowsTheBuiltInLeftEar() {
        const TBitmap builtIn = BuiltInLeftEar();
        // Without this check, a picture that failed to load could equal an ear that is just as
        // empty.
        QVERIFY(!builtIn.Empty());
        bool firstRunStartedWithBuiltIn = false;
        QVERIFY(RunProgram([&] {
            firstRunStartedWithBuiltIn = frmMainProgram->leve_ucho->Bitmap() == builtIn;
            // Changed only after the first run's ear has been compared, so the first result stands
            // for a fresh start and the second run begins after a different ear was set.
            frmMainProgram->SetLeftEar(frmVyberUsi->leve_ucho_3->Bitmap());
            frmMainProgram->close();
        }));
        bool secondRunStartedWithBuiltIn = false;
        QVERIFY(RunProgram([&] {
            secondRunStartedWithBuiltIn = frmMainProgram->leve_ucho->Bitmap() == builtIn;
            frmMainProgram->close();
        }));
        QVERIFY(firstRunStartedWithBuiltIn);
        QVERIFY2(secondRunStartedWithBuiltIn, "an ear chosen in an earlier run was remembered");
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
