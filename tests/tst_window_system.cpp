// SPDX-License-Identifier: GPL-3.0-or-later
// The window-system plugin chosen from the desktop session: X11 on GNOME's Wayland sessions with
// XWayland running, Qt's own choice everywhere else, and the user's QT_QPA_PLATFORM always kept;
// Wayland's shared-memory buffers only where the compositor draws the frames.
#include "wayland_frames.h"
#include "window_system.h"

#include <QTest>

class TestWindowSystem : public QObject {
    Q_OBJECT

private slots:
    void preferredPlatform_data();
    void preferredPlatform();
    void sharedMemoryBuffers_data();
    void sharedMemoryBuffers();
};

void TestWindowSystem::preferredPlatform_data() {
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("sessionType");
    QTest::addColumn<QString>("currentDesktop");
    QTest::addColumn<QString>("sessionDesktop");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("expected"); // empty: Qt chooses

    const QString x = QStringLiteral(":0");
    QTest::newRow("GNOME on Wayland") << ""
                                      << "wayland"
                                      << "GNOME"
                                      << "gnome" << x << "xcb";
    QTest::newRow("Ubuntu's GNOME") << ""
                                    << "wayland"
                                    << "ubuntu:GNOME"
                                    << "ubuntu" << x << "xcb";
    QTest::newRow("GNOME Classic") << ""
                                   << "wayland"
                                   << "GNOME-Classic:GNOME"
                                   << "" << x << "xcb";
    QTest::newRow("only the session names GNOME") << ""
                                                  << "wayland"
                                                  << ""
                                                  << "gnome" << x << "xcb";
    QTest::newRow("user asks for Wayland") << "wayland"
                                           << "wayland"
                                           << "GNOME"
                                           << "gnome" << x << "";
    QTest::newRow("user asks for X11 explicitly") << "xcb"
                                                  << "wayland"
                                                  << "GNOME"
                                                  << "gnome" << x << "";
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
    QCOMPARE(chosen.value_or(QString()), expected);
}

// The compositor's answer: 1 it draws frames, 0 it does not, -1 no compositor answered.
void TestWindowSystem::sharedMemoryBuffers_data() {
    QTest::addColumn<QStringList>("platforms");
    QTest::addColumn<int>("compositorFrames");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("asked");

    const QStringList wayland{QStringLiteral("wayland"), QStringLiteral("xcb")};
    QTest::newRow("sway or kwin: frames drawn by the compositor") << wayland << 1 << true << true;
    QTest::newRow("weston, GNOME: frames drawn by Qt") << wayland << 0 << false << true;
    QTest::newRow("no compositor answers") << wayland << -1 << true << true;
    QTest::newRow("wayland-egl asked for by name")
        << QStringList{QStringLiteral("wayland-egl")} << 0 << false << true;
    QTest::newRow("Wayland after X11")
        << QStringList{QStringLiteral("xcb"), QStringLiteral("wayland")} << 0 << false << true;
    QTest::newRow("X11 only: no compositor asked")
        << QStringList{QStringLiteral("xcb")} << 0 << true << false;
    QTest::newRow("offscreen: no compositor asked")
        << QStringList{QStringLiteral("offscreen")} << 0 << true << false;
}

void TestWindowSystem::sharedMemoryBuffers() {
    QFETCH(QStringList, platforms);
    QFETCH(int, compositorFrames);
    QFETCH(bool, expected);
    QFETCH(bool, asked);

    bool wasAsked = false;
    const auto ask = [&]() -> std::optional<bool> {
        wasAsked = true;
        return compositorFrames < 0 ? std::nullopt : std::optional<bool>(compositorFrames == 1);
    };
    QCOMPARE(SharedMemoryBuffersKeepFrames(platforms, ask), expected);
    QCOMPARE(wasAsked, asked);
}

QTEST_GUILESS_MAIN(TestWindowSystem)
#include "tst_window_system.moc"
