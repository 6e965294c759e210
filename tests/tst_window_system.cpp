// SPDX-License-Identifier: GPL-3.0-or-later
// The window-system plugin chosen from the desktop session: X11 on GNOME's Wayland sessions with
// XWayland running, Qt's own choice everywhere else, and the user's QT_QPA_PLATFORM always kept;
// Wayland's shared-memory buffers only where the compositor draws the frames.
#include "wayland_frames.h"
#include "window_system.h"

#include <QTest>

// Both tests are table-driven: Qt runs each test once per row of its _data function. The functions
// under test get the session's details as arguments, so no row depends on the desktop the tests
// run on.
class TestWindowSystem : public QObject {
    Q_OBJECT

private slots:
    void preferredPlatform_data();
    void preferredPlatform();
    void waylandFramesAndBuffers_data();
    void waylandFramesAndBuffers();
};

void TestWindowSystem::preferredPlatform_data() {
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("currentDesktop");
    QTest::addColumn<QString>("sessionDesktop");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("expected"); // empty: Qt chooses

    // A display name for the rows where an X server can be reached; the row without XWayland
    // passes an empty one instead.
    const QString x = QStringLiteral(":0");
    QTest::newRow("GNOME on Wayland") << ""
                                      << "wayland"
                                      << "GNOME"
                                      << "gnome" << x << "xcb";
    // The current desktop may be a colon-separated list, and GNOME counts here although it comes
    // second and the session's name is "ubuntu".
    QTest::newRow("Ubuntu's GNOME") << ""
                                    << "wayland"
                                    << "ubuntu:GNOME"
                                    << "ubuntu" << x << "xcb";
    // The session's name is empty, so the desktop list alone has to lead to X11.
    QTest::newRow("GNOME Classic") << ""
                                   << "wayland"
                                   << "GNOME-Classic:GNOME"
                                   << "" << x << "xcb";
    // The reverse case: the desktop list is empty and the lower-case session name has to be
    // enough.
    QTest::newRow("only the session names GNOME") << ""
                                                  << "wayland"
                                                  << ""
                                                  << "gnome" << x << "xcb";
    QTest::newRow("user asks for Wayland") << "wayland"
                                           << "wayland"
                                           << "GNOME"
                                           << "gnome" << x << "";
    // Nothing is chosen even though the request matches what would have been picked: a request of
    // any kind is left to stand by itself.
    QTest::newRow("user asks for X11 explicitly") << "xcb"
                                                  << "wayland"
                                                  << "GNOME"
                                                  << "gnome" << x << "";
    // Differs from the first row only in the empty display: with no X server to connect to, X11
    // can't be chosen.
    QTest::newRow("GNOME without XWayland") << ""
                                            << "wayland"
                                            << "GNOME"
                                            << "gnome"
                                            << ""
                                            << "";
    // Differs from the first row only in the session type, which shows that the desktop's name
    // isn't enough.
    QTest::newRow("GNOME on X11") << ""
                                  << "x11"
                                  << "GNOME"
                                  << "gnome" << x << "";
    QTest::newRow("KDE Plasma on Wayland") << ""
                                           << "wayland"
                                           << "KDE"
                                           << "KDE" << x << "";
    QTest::newRow("sway") << ""
                          << "wayland"
                          << "sway"
                          << "sway" << x << "";
    QTest::newRow("no session at all") << ""
                                       << ""
                                       << ""
                                       << "" << x << "";
}

void TestWindowSystem::preferredPlatform() {
    QFETCH(QString, requested);
    QFETCH(QString, sessionType);
    QFETCH(QString, currentDesktop);
    QFETCH(QString, sessionDesktop);
    QFETCH(QString, display);
    QFETCH(QString, expected);
    const auto chosen =
        PreferredPlatform({requested, sessionType, currentDesktop, sessionDesktop, display});
    // No choice is compared as an empty string, so the rows expecting "" pass when
    // PreferredPlatform returns no value.
    QCOMPARE(chosen.value_or(QString()), expected);
}

// Makes both types known to Qt's meta-type system, through which the data columns and QFETCH carry
// their values. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TQtFramesSet)
Q_DECLARE_METATYPE(TWaylandClientChoice)

// The compositor's answer: 1 it draws frames, 0 it does not, -1 no compositor answered.
// Expected: shared-memory buffers, Qt's frame switched off, the program's own title bars.
void TestWindowSystem::waylandFramesAndBuffers_data() {
    QTest::addColumn<QStringList>("platforms");
    QTest::addColumn<bool>("buffersSet");
    QTest::addColumn<TQtFramesSet>("framesSet");
    QTest::addColumn<int>("compositorFrames");
    QTest::addColumn<TWaylandClientChoice>("expected");
    // Whether the compositor should be asked at all, checked apart from the choice because a
    // needless question wouldn't show in the result.
    QTest::addColumn<bool>("asked");

    const QStringList wayland{QStringLiteral("wayland"), QStringLiteral("xcb")};
    const auto nothing = TQtFramesSet::Nothing;
    // The flags follow the order given above: {true, false, false} sets shared-memory buffers and
    // leaves both frame settings alone.
    const TWaylandClientChoice sharedOnly{true, false, false};
    const TWaylandClientChoice ownFrames{true, true, true};
    QTest::newRow("sway, kwin: the compositor frames")
        << wayland << false << nothing << 1 << sharedOnly << true;
    QTest::newRow("weston, GNOME native: the program frames")
        << wayland << false << nothing << 0 << ownFrames << true;
    // No answer is treated like "it draws frames", not like "it does not": the program's own title
    // bars need a definite 0.
    QTest::newRow("no compositor answers")
        << wayland << false << nothing << -1 << sharedOnly << true;
    QTest::newRow("wayland-egl asked for by name")
        << QStringList{QStringLiteral("wayland-egl")} << false << nothing << 0 << ownFrames << true;
    // Wayland's place in the list doesn't matter: the result is the same as with Wayland first.
    QTest::newRow("Wayland after X11")
        << QStringList{QStringLiteral("xcb"), QStringLiteral("wayland")} << false << nothing << 0
        << ownFrames << true;
    // Only the first flag differs from ownFrames: buffers already set by the user are left alone,
    // while the frames are decided as usual.
    QTest::newRow("the user's buffers kept, frames still the program's")
        << wayland << true << nothing << 0 << TWaylandClientChoice{false, true, true} << true;
    // Only the middle flag differs from ownFrames: Qt's frame is already off, so there is nothing
    // left to switch off, yet the program still draws its own.
    QTest::newRow("Qt's frame switched off by the user: the program frames")
        << wayland << false << TQtFramesSet::Off << 0 << TWaylandClientChoice{true, false, true}
        << true;
    QTest::newRow("Qt's frame wanted by the user: Qt's buffers, which it draws with")
        << wayland << false << TQtFramesSet::Wanted << 0 << TWaylandClientChoice{} << true;
    // The same wish as in the row above with the answer 1 instead of 0: once the compositor draws
    // the frames, the wish changes nothing and the choice equals that of the first row.
    QTest::newRow("Qt's frame wanted where the compositor frames: nothing of Qt's")
        << wayland << false << TQtFramesSet::Wanted << 1 << sharedOnly << true;
    // The answer 0 is a trap here: with Wayland in the list it leads to ownFrames, so sharedOnly
    // together with no question asked shows that it was never used.
    QTest::newRow("X11 only: no compositor asked")
        << QStringList{QStringLiteral("xcb")} << false << nothing << 0 << sharedOnly << false;
    QTest::newRow("offscreen: no compositor asked")
        << QStringList{QStringLiteral("offscreen")} << false << nothing << 0 << sharedOnly << false;
}

void TestWindowSystem::waylandFramesAndBuffers() {
    QFETCH(QStringList, platforms);
    QFETCH(bool, buffersSet);
    QFETCH(TQtFramesSet, framesSet);
    QFETCH(int, compositorFrames);
    QFETCH(TWaylandClientChoice, expected);
    QFETCH(bool, asked);

    bool wasAsked = false;
    // Stands in for the compositor and records that it was called. The column's -1 becomes an
    // empty optional, 0 an optional holding false and 1 one holding true, so "no answer" stays
    // distinct from "no frames".
    const auto ask = [&]() -> std::optional<bool> {
        wasAsked = true;
        return compositorFrames < 0 ? std::nullopt : std::optional<bool>(compositorFrames == 1);
    };
    const TWaylandClientChoice chosen = ChooseWaylandClient(platforms, buffersSet, framesSet, ask);
    // Compared flag by flag, so that a failure names the setting that went wrong.
    QCOMPARE(chosen.sharedMemoryBuffers, expected.sharedMemoryBuffers);
    QCOMPARE(chosen.qtFramesOff, expected.qtFramesOff);
    QCOMPARE(chosen.ownFrames, expected.ownFrames);
    QCOMPARE(wasAsked, asked);
}

// Runs with a core application only: no window-system plugin is loaded, so the tests need no
// display and no compositor.
QTEST_GUILESS_MAIN(TestWindowSystem)
#include "tst_window_system.moc"
