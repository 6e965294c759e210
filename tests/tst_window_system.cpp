// SPDX-License-Identifier: GPL-3.0-or-later
// The window-system plugin chosen from the desktop session: X11 on GNOME's Wayland sessions with
// XWayland running, Qt's own choice everywhere else, and the user's QT_QPA_PLATFORM always kept.
#include "window_system.h"

#include <QTest>

// Feeds PreferredPlatform one desktop session per data row and compares the platform name it
// returns. The data function lays out the five inputs and the expected answer, and Qt Test then
// runs the check once for each row, so a new case needs only a new row. The columns are fetched by
// name, so the names given to addColumn and QFETCH have to match.
class TestWindowSystem : public QObject {
    Q_OBJECT

private slots:
    void preferredPlatform_data();
    void preferredPlatform();
};

void TestWindowSystem::preferredPlatform_data() {
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("currentDesktop");
    QTest::addColumn<QString>("sessionDesktop");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("expected"); // empty: Qt chooses

    // A display that is not empty stands for an X server that can be reached; the rows that pass
    // it differ only in the other inputs.
    const QString x = QStringLiteral(":0");
    QTest::newRow("GNOME on Wayland") << ""
                                      << "wayland"
                                      << "GNOME"
                                      << "gnome" << x << "xcb";
    // The desktop may be a list separated by colons, so GNOME has to be found as one entry of it
    // and not only as the whole string.
    QTest::newRow("Ubuntu's GNOME") << ""
                                    << "wayland"
                                    << "ubuntu:GNOME"
                                    << "ubuntu" << x << "xcb";
    QTest::newRow("GNOME Classic") << ""
                                   << "wayland"
                                   << "GNOME-Classic:GNOME"
                                   << "" << x << "xcb";
    // With the current desktop empty, the session's own name in lower case is enough to choose
    // xcb.
    QTest::newRow("only the session names GNOME") << ""
                                                  << "wayland"
                                                  << ""
                                                  << "gnome" << x << "xcb";
    QTest::newRow("user asks for Wayland") << "wayland"
                                           << "wayland"
                                           << "GNOME"
                                           << "gnome" << x << "";
    // Same result as for Wayland: a request that is already made yields no choice, even where it
    // names the platform that would have been chosen.
    QTest::newRow("user asks for X11 explicitly") << "xcb"
                                                  << "wayland"
                                                  << "GNOME"
                                                  << "gnome" << x << "";
    // Differs from the first row only in the empty display, which alone turns xcb into no choice.
    QTest::newRow("GNOME without XWayland") << ""
                                            << "wayland"
                                            << "GNOME"
                                            << "gnome"
                                            << ""
                                            << "";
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
    // No choice becomes an empty string here, which is how the rows write "Qt chooses".
    QCOMPARE(chosen.value_or(QString()), expected);
}

// Runs on a core application without a GUI, so the test itself loads no platform plugin and needs
// no display.
QTEST_GUILESS_MAIN(TestWindowSystem)
#include "tst_window_system.moc"
