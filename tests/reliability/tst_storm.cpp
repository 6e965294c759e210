// SPDX-License-Identifier: GPL-3.0-or-later
// A storm of random mouse and keyboard input over both windows, with the program's allowed
// state checked after every step, and resident memory over many ear swaps.
#include "program_state.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <random>

using namespace reliability;

namespace {

constexpr quint64 kDefaultSeed = 20240611;
constexpr int kDefaultSteps = 30000;

quint64 FromEnvironment(const char* name, quint64 fallback) {
    bool ok = false;
    const quint64 value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

// What the step just taken must have led to; checked as soon as the program is back in an
// event loop, which is inside the modal window when the step opened one.
struct Expectation {
    enum Kind { None, Nothing, MessageBox, Chooser, Unchanged, Worn, ChooserStaysOpen };
    Kind kind = None;
    QString message;          // for MessageBox
    int variant = 0;          // for Worn and Unchanged
    QWidget* modal = nullptr; // for Unchanged
};

// Counts of what the storm made the program do, printed at the end.
struct Tally {
    int steps = 0;
    int messageBoxes = 0;
    int chooserShowings = 0;
    int earChanges = 0;
    int blockedPresses = 0;
};

class Storm {
public:
    Storm(quint64 seed, int steps)
        : random_(seed)
        , steps_(steps) {
        for (const std::optional<QPoint>& point : PointOnEachPart()) {
            if (point) {
                partPoints_ << *point;
            }
        }
    }

    // Runs the storm to its end, or until a check fails or the time is up; returns the first
    // failed check, or an empty string.
    QString Run(std::chrono::milliseconds limit) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &loop_, [this] {
            Fail(QStringLiteral("the storm did not end in time"));
            qWarning("%s", qPrintable(failure_));
            Finish();
        });
        watchdog.start(limit);
        if (partPoints_.size() != int(TfrmMainProgram::PickingTable.size())) {
            return QStringLiteral("some part cannot be picked anywhere");
        }
        QTimer::singleShot(0, &loop_, [this] { Step(); });
        loop_.exec();
        return failure_;
    }

    const Tally& Counts() const { return tally_; }

private:
    quint64 Pick(quint64 n) { return random_() % n; }
    bool Chance(int percent) { return Pick(100) < quint64(percent); }

    void Fail(const QString& why) {
        if (failure_.isEmpty()) {
            failure_ = QStringLiteral("step %1: %2; the last steps: %3")
                           .arg(tally_.steps)
                           .arg(why, history_.join(QStringLiteral("; ")));
        }
        stopping_ = true;
    }

    // Keeps a short description of the latest steps for the failure message.
    void Note(const QString& action) {
        history_ << QStringLiteral("%1 %2").arg(tally_.steps).arg(action);
        if (history_.size() > 6) {
            history_.removeFirst();
        }
    }

    static QString Describe(const QWidget* window, QPoint point, Qt::MouseButton button,
                            Qt::KeyboardModifiers modifiers) {
        return QStringLiteral("%1 (%2, %3) button %4 modifiers %5")
            .arg(window->objectName().isEmpty()
                     ? QString::fromLatin1(window->metaObject()->className())
                     : window->objectName())
            .arg(point.x())
            .arg(point.y())
            .arg(int(button), 0, 16)
            .arg(int(modifiers), 0, 16);
    }

    void Step() {
        // A step runs in the outermost loop or in the open modal window's loop. Inside the loop
        // of a modal window that has just closed, it waits until that loop has returned, so
        // the nesting never grows beyond one modal window.
        const int settledDepth = AllowedState::OpenModal() != nullptr ? 1 : 0;
        if (acting_ > settledDepth) {
            QTimer::singleShot(0, &loop_, [this] { Step(); });
            return;
        }
        Verify();
        Observe();
        if (stopping_ || tally_.steps >= steps_) {
            Finish();
            return;
        }
        ++tally_.steps;
        // The next step is queued first, so it runs inside any modal window this step opens.
        QTimer::singleShot(0, &loop_, [this] { Step(); });
        const int stepsBefore = tally_.steps;
        ++acting_;
        Act();
        --acting_;
        if (tally_.steps == stepsBefore) {
            Verify(); // the step returned without a nested loop: its outcome is known now
        }
    }

    // Closes whatever is open, then ends the outermost loop once no step is still under way:
    // a step whose modal window has closed may go on to open another (the second press of a
    // double-click), which must be closed too.
    void Finish() {
        QWidget* modal = AllowedState::OpenModal();
        if (modal != nullptr) {
            modal->close();
        }
        if (modal != nullptr || acting_ > 0) {
            QTimer::singleShot(0, &loop_, [this] { Step(); });
            return;
        }
        loop_.quit();
    }

    // Counts what opened, and checks everything the program must keep true at any time.
    void Observe() {
        QWidget* modal = AllowedState::OpenModal();
        if (modal != lastModal_ && modal != nullptr) {
            ++(modal == frmVyberUsi ? tally_.chooserShowings : tally_.messageBoxes);
        }
        lastModal_ = modal;
        const int worn = state_.WornVariant();
        tally_.earChanges += worn != lastWorn_ ? 1 : 0;
        lastWorn_ = worn;
        if (const QString broken = state_.Violation(); !broken.isEmpty()) {
            Fail(broken);
        } else if (!frmMainProgram->isVisible()) {
            Fail(QStringLiteral("the hare window is not shown"));
        }
    }

    void Verify() {
        const Expectation expected = std::exchange(expected_, {});
        QWidget* modal = AllowedState::OpenModal();
        switch (expected.kind) {
        case Expectation::None:
            return;
        case Expectation::Nothing:
            if (modal != nullptr || state_.WornVariant() != expected.variant) {
                Fail(QStringLiteral("a press or key off every part changed something"));
            }
            return;
        case Expectation::MessageBox:
            if (!state_.IsOurMessageBox(modal) ||
                qobject_cast<QMessageBox*>(modal)->text() != expected.message) {
                Fail(QStringLiteral("a press on a part did not show \"%1\"").arg(expected.message));
            }
            return;
        case Expectation::Chooser:
            if (modal != frmVyberUsi) {
                Fail(QStringLiteral("a press on the left ear did not open the chooser"));
            }
            return;
        case Expectation::Unchanged:
            if (modal != expected.modal || state_.WornVariant() != expected.variant) {
                Fail(QStringLiteral("input to the blocked hare window changed something"));
            }
            return;
        case Expectation::Worn:
            if (state_.WornVariant() != expected.variant || modal != frmVyberUsi) {
                Fail(QStringLiteral("a click on variant %1 did not put it on the hare, or closed "
                                    "the chooser")
                         .arg(expected.variant));
            }
            return;
        case Expectation::ChooserStaysOpen:
            if (modal != frmVyberUsi) {
                Fail(QStringLiteral("Escape closed the chooser"));
            }
            return;
        }
    }

    void Act() {
        const quint64 roll = Pick(100);
        if (roll < 20) {
            PressOnPart();
        } else if (roll < 45) {
            ChooseEar();
        } else if (roll < 70) {
            RandomMouse();
        } else if (roll < 96) {
            RandomKey();
        } else {
            RequestClose();
        }
    }

    Qt::MouseButton RandomButton() {
        static constexpr std::array kButtons = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton,
                                                Qt::BackButton, Qt::ForwardButton};
        return kButtons[Pick(kButtons.size())];
    }

    Qt::KeyboardModifiers RandomModifiers() {
        static constexpr std::array kModifiers = {Qt::ShiftModifier, Qt::ControlModifier,
                                                  Qt::AltModifier, Qt::MetaModifier,
                                                  Qt::KeypadModifier};
        Qt::KeyboardModifiers modifiers;
        for (const Qt::KeyboardModifier modifier : kModifiers) {
            if (Chance(15)) {
                modifiers |= modifier;
            }
        }
        return modifiers;
    }

    // Mostly inside the window, sometimes just beyond its edges, sometimes far away.
    QPoint RandomPoint(const QWidget* window) {
        const int w = window->width();
        const int h = window->height();
        static constexpr std::array kFar = {-1, -7, -1000, -1000000, 100000000, 1000000, 5000};
        const auto coordinate = [&](int extent) {
            const quint64 kind = Pick(10);
            if (kind < 7) {
                return int(Pick(quint64(extent)));
            }
            if (kind < 9) {
                return kind == 7 ? -int(Pick(4)) - 1 : extent + int(Pick(4));
            }
            return kFar[Pick(kFar.size())];
        };
        return {coordinate(w), coordinate(h)};
    }

    // The window that input goes to: the open modal window, or the hare window.
    static QWidget* TopWindow() {
        QWidget* modal = AllowedState::OpenModal();
        return modal != nullptr ? modal : frmMainProgram;
    }

    // Whether pressing `button` now starts a press of its own. While another button is held,
    // the window system delivers the press to the control that took the first one, as it
    // does for a real mouse, so where it lands is not decided by the point.
    bool StartsOwnPress(Qt::MouseButton button) const { return (held_ & ~button) == 0; }

    void Held(Qt::MouseButton button, bool down) { held_.setFlag(button, down); }

    // Sets what a press of `button` at `point` of the hare window must lead to.
    void ExpectForHare(QPoint point, Qt::MouseButton button) {
        if (QWidget* modal = AllowedState::OpenModal()) {
            ++tally_.blockedPresses;
            expected_ = {Expectation::Unchanged, {}, state_.WornVariant(), modal};
            return;
        }
        if (!StartsOwnPress(button)) {
            return;
        }
        const TPickRule* rule = frmMainProgram->PartAt(point.x(), point.y());
        if (rule == nullptr) {
            expected_ = {Expectation::Nothing, {}, state_.WornVariant(), nullptr};
        } else if (rule->action == TPickAction::ShowLeftEarChooser) {
            expected_ = {Expectation::Chooser, {}, 0, nullptr};
        } else {
            expected_ = {Expectation::MessageBox, QString::fromUtf8(rule->message), 0, nullptr};
        }
    }

    void PressOnPart() {
        const QPoint point = partPoints_[int(Pick(quint64(partPoints_.size())))];
        const Qt::MouseButton button = RandomButton();
        ExpectForHare(point, button);
        const Qt::KeyboardModifiers modifiers = RandomModifiers();
        const bool pressOnly = Chance(50);
        Note(QStringLiteral("%1 on a part of ")
                 .arg(pressOnly ? "press" : "click")
                 .append(Describe(frmMainProgram, point, button, modifiers)));
        Held(button, true);
        if (pressOnly) {
            PressAt(frmMainProgram, point, button, modifiers);
        } else {
            ClickAt(frmMainProgram, point, button, modifiers);
            Held(button, false);
        }
    }

    void ChooseEar() {
        if (AllowedState::OpenModal() != frmVyberUsi) {
            PressOnPart();
            return;
        }
        const int number = int(Pick(3)) + 1;
        const QRect rect = ChooserVariant(number)->geometry();
        const QPoint point(rect.left() + int(Pick(quint64(rect.width()))),
                           rect.top() + int(Pick(quint64(rect.height()))));
        const Qt::MouseButton button = Chance(70) ? Qt::LeftButton : RandomButton();
        if (StartsOwnPress(button)) {
            expected_ = {Expectation::Worn,
                         {},
                         button == Qt::LeftButton ? number : state_.WornVariant(),
                         nullptr};
        }
        const Qt::KeyboardModifiers modifiers = RandomModifiers();
        Note(QStringLiteral("choose %1: click ")
                 .arg(number)
                 .append(Describe(frmVyberUsi, point, button, modifiers)));
        Held(button, true);
        ClickAt(frmVyberUsi, point, button, modifiers);
        Held(button, false);
    }

    void RandomMouse() {
        QWidget* window = Chance(50) ? frmMainProgram : TopWindow();
        const QPoint point = RandomPoint(window);
        const Qt::MouseButton button = RandomButton();
        const Qt::KeyboardModifiers modifiers = RandomModifiers();
        QWindow* handle = window->windowHandle();
        const quint64 kind = Pick(4);
        static constexpr std::array kKinds = {"press", "release", "click", "double-click"};
        Note(QStringLiteral("%1 ")
                 .arg(kKinds[kind])
                 .append(Describe(window, point, button, modifiers)));
        switch (kind) {
        case 0:
            if (window == frmMainProgram) {
                ExpectForHare(point, button);
            }
            Held(button, true);
            QTest::mousePress(handle, button, modifiers, point);
            break;
        case 1:
            Held(button, false);
            QTest::mouseRelease(handle, button, modifiers, point);
            break;
        case 2:
            if (window == frmMainProgram) {
                ExpectForHare(point, button);
            }
            Held(button, true);
            QTest::mouseClick(handle, button, modifiers, point);
            Held(button, false);
            break;
        default:
            Held(button, true);
            QTest::mouseDClick(handle, button, modifiers, point);
            Held(button, false);
            break;
        }
    }

    void RandomKey() {
        static constexpr std::array kKeys = {
            Qt::Key_Escape,  Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Tab,
            Qt::Key_Backtab, Qt::Key_F4,     Qt::Key_Up,    Qt::Key_Left,  Qt::Key_Backspace,
            Qt::Key_A,       Qt::Key_O,      Qt::Key_Z,     Qt::Key_U,     Qt::Key_S,
        };
        const Qt::Key key = kKeys[Pick(kKeys.size())];
        // Alt+F4 often: the window system's usual close request.
        const Qt::KeyboardModifiers modifiers =
            key == Qt::Key_F4 && Chance(50) ? Qt::AltModifier : RandomModifiers();
        QWidget* window = Chance(30) ? frmMainProgram : TopWindow();
        if (window == frmMainProgram) {
            // Keys reach no part: nothing may happen.
            ExpectForHare(QPoint(-1, -1), Qt::NoButton);
        } else if (window == frmVyberUsi && key == Qt::Key_Escape) {
            expected_ = {Expectation::ChooserStaysOpen, {}, 0, nullptr};
        }
        Note(QStringLiteral("key %1 modifiers %2 to %3")
                 .arg(int(key), 0, 16)
                 .arg(int(modifiers), 0, 16)
                 .arg(QString::fromLatin1(window->metaObject()->className())));
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }

    // A close request, as from the close box: to the open modal window, or to the hare window,
    // which is then shown again so that the storm goes on.
    void RequestClose() {
        if (QWidget* modal = AllowedState::OpenModal()) {
            Note(QStringLiteral("close request to the modal window"));
            modal->windowHandle()->close();
            if (modal->isVisible()) {
                Fail(QStringLiteral("a close request did not close the modal window"));
            }
            return;
        }
        if (!Chance(20)) {
            return;
        }
        Note(QStringLiteral("close request to the hare window"));
        frmMainProgram->windowHandle()->close();
        if (frmMainProgram->isVisible()) {
            Fail(QStringLiteral("a close request did not close the hare window"));
        }
        frmMainProgram->show();
    }

    std::mt19937_64 random_;
    const int steps_;
    QEventLoop loop_;
    AllowedState state_;
    QList<QPoint> partPoints_;
    Expectation expected_;
    Tally tally_;
    QWidget* lastModal_ = nullptr;
    int lastWorn_ = 1;
    Qt::MouseButtons held_; // the buttons this storm has pressed and not released
    bool stopping_ = false;
    int acting_ = 0; // steps whose input is still being delivered, nested in modal windows
    QString failure_;
    QStringList history_;
};

// While it lives, drops the two notices that the storm provokes by design by the thousand
// (input outside a window; a size hint the offscreen platform cannot pass on), so that every
// other message still reaches the test log.
class StormNoticeFilter {
public:
    StormNoticeFilter() { previous_ = qInstallMessageHandler(&Filter); }
    ~StormNoticeFilter() { qInstallMessageHandler(previous_); }
    StormNoticeFilter(const StormNoticeFilter&) = delete;
    StormNoticeFilter& operator=(const StormNoticeFilter&) = delete;

private:
    static void Filter(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg &&
            (text.contains(QLatin1StringView("occurs outside target window")) ||
             text.contains(QLatin1StringView("propagateSizeHints")))) {
            return;
        }
        previous_(type, context, text);
    }
    static inline QtMessageHandler previous_ = nullptr;
};

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

} // namespace

class StormTest : public QObject {
    Q_OBJECT

private slots:
    void randomInputKeepsTheProgramInAnAllowedState_data() {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("steps");
        // Failing seeds found by the storm are added here as rows of their own.
        QTest::newRow("fixed seed") << FromEnvironment("ZAJIC_STORM_SEED", kDefaultSeed)
                                    << int(FromEnvironment("ZAJIC_STORM_STEPS", kDefaultSteps));
    }
    void randomInputKeepsTheProgramInAnAllowedState() {
        QFETCH(quint64, seed);
        QFETCH(int, steps);
        qInfo("random input: seed %llu, %d steps (ZAJIC_STORM_SEED and ZAJIC_STORM_STEPS "
              "override them)",
              seed, steps);
        ProgramSession session;
        QVERIFY(session.Exposed());
        const StormNoticeFilter filter;
        Storm storm(seed, steps);
        QElapsedTimer clock;
        clock.start();
        const QString failure = storm.Run(std::chrono::minutes(4));
        const Tally& counts = storm.Counts();
        qInfo("random input: %d steps in %lld ms; %d message boxes, %d chooser showings, %d ear "
              "changes, %d presses on the blocked hare window",
              counts.steps, clock.elapsed(), counts.messageBoxes, counts.chooserShowings,
              counts.earChanges, counts.blockedPresses);
        QVERIFY2(failure.isEmpty(),
                 qPrintable(QStringLiteral("seed %1, %2").arg(seed).arg(failure)));
        QCOMPARE(counts.steps, steps);
        // The storm must have reached every kind of outcome, or it tested little.
        QVERIFY(counts.messageBoxes > 0);
        QVERIFY(counts.chooserShowings > 0);
        QVERIFY(counts.earChanges > 0);
        QVERIFY(counts.blockedPresses > 0);
    }

    void residentMemoryStaysFlatOverManyEarSwaps() {
        if (kSanitized) {
            QSKIP("AddressSanitizer keeps freed memory in quarantine; resident memory is "
                  "measured in the plain build");
        }
        ProgramSession session;
        QVERIFY(session.Exposed());
        const AllowedState state;
        long long after100 = -1;
        long long after10000 = -1;
        int mismatches = 0;
        const ModalWatch watch([&](QWidget*) {
            for (int swap = 1; swap <= 10000; ++swap) {
                const int number = swap % 3 + 1;
                ClickAt(frmVyberUsi, ChooserVariant(number)->geometry().center());
                QCoreApplication::processEvents(); // the hare repaints with every swap
                mismatches += state.WornVariant() != number ? 1 : 0;
                if (swap == 100) {
                    after100 = ResidentBytes();
                } else if (swap == 10000) {
                    after10000 = ResidentBytes();
                }
            }
            frmVyberUsi->BitBtn1->click();
        });
        ShowLeftEarChooser(frmMainProgram);
        QVERIFY(watch.Met());
        QCOMPARE(mismatches, 0);
        qInfo("resident memory: %lld KiB after 100 ear swaps, %lld KiB after 10000 (%+lld KiB)",
              after100 / 1024, after10000 / 1024, (after10000 - after100) / 1024);
        QVERIFY(after100 > 0 && after10000 > 0);
        QVERIFY2(std::llabs(after10000 - after100) <= 1024 * 1024,
                 "resident memory grew or shrank by more than 1 MiB");
    }
};

QTEST_MAIN(StormTest)
#include "tst_storm.moc"
