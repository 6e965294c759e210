// SPDX-License-Identifier: GPL-3.0-or-later
// Placement on a work area as plain geometry: frames centred on screens of every size, kept on
// them where they would cross an edge, and started at the area's corner where they do not fit.
#include "work_area.h"

#include <QTest>

// Checks three geometry rules with plain rectangles: centring a frame on a work area, telling
// whether a frame is kept on it, and moving one that is not. The results are also fed back into
// each other: a centred frame must count as kept and must not move again, and a moved frame must
// count as kept. Coordinates are those of the whole desktop, so an area may start at 1280 or at
// -1024 and not only at zero.
class WorkAreaTest : public QObject {
    Q_OBJECT

private slots:
    void centred_data();
    void centred();
    void kept_data();
    void kept();
    void wholeMargins_data();
    void wholeMargins();
};

void WorkAreaTest::centred_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<QRect>("expected");

    // The hare window's frame (858 × 504 and a window manager's margins) and the chooser's.
    const QSize hare(860, 530);
    const QSize chooser(339, 220);
    // The centre is the one QRect::center() gives, (639, 511). Half of 859 is 429 and half of 529
    // is 264, both rounded down, so the corner lands at 639 - 429 = 210 and 511 - 264 = 247.
    QTest::newRow("hare centred on 1280x1024")
        << QRect(0, 0, 1280, 1024) << hare << QPoint(639, 511) << QRect(210, 247, 860, 530);
    QTest::newRow("hare centred below a top panel")
        << QRect(0, 30, 1280, 994) << hare << QPoint(639, 526) << QRect(210, 262, 860, 530);
    // Centring alone would give x = 399 - 429 = -30, which is pulled to 0. The height fits, so y
    // stays at 299 - 264 = 35: the two directions are settled independently.
    QTest::newRow("hare too wide for 800x600: at the left edge, centred down")
        << QRect(0, 0, 800, 600) << hare << QPoint(399, 299) << QRect(0, 35, 860, 530);
    QTest::newRow("hare too large for 640x480: at the corner")
        << QRect(0, 0, 640, 480) << hare << QPoint(319, 239) << QRect(0, 0, 860, 530);
    QTest::newRow("hare on a small monitor right of the primary: at its corner")
        << QRect(1280, 0, 800, 600) << hare << QPoint(1679, 299) << QRect(1280, 35, 860, 530);
    // Negative coordinates are ordinary here: -512 - 429 = -941 lies inside the area and is left
    // alone.
    QTest::newRow("hare on a monitor left of the primary")
        << QRect(-1024, 0, 1024, 768) << hare << QPoint(-512, 383) << QRect(-941, 119, 860, 530);
    // Centring gives x = 1250 - 169 = 1081, and the frame would end at 1420. It is pushed back to
    // 1280 - 339 = 941, while y = 500 - 109 = 391 needs no change.
    QTest::newRow("chooser over a window at the right edge: pushed in")
        << QRect(0, 0, 1280, 1024) << chooser << QPoint(1250, 500) << QRect(941, 391, 339, 220);
    QTest::newRow("chooser over a window at the top left: pushed in")
        << QRect(0, 0, 1280, 1024) << chooser << QPoint(10, 10) << QRect(0, 0, 339, 220);
    QTest::newRow("chooser over a window at the bottom: pushed up")
        << QRect(0, 0, 1280, 1024) << chooser << QPoint(640, 1020) << QRect(471, 804, 339, 220);
}

void WorkAreaTest::centred() {
    QFETCH(QRect, area);
    QFETCH(QSize, frame);
    QFETCH(QPoint, centre);
    QFETCH(QRect, expected);
    const QRect placed = CentredOnWorkArea(frame, centre, area);
    QCOMPARE(placed, expected);
    // Where the rule puts a frame, it stays: a window placed so is never moved again.
    QVERIFY(IsKeptOnWorkArea(placed, area));
    QCOMPARE(KeptOnWorkArea(placed, area), placed);
}

void WorkAreaTest::kept_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<bool>("kept");

    const QRect screen(0, 0, 800, 600);
    QTest::newRow("inside") << screen << QRect(100, 100, 300, 200) << true;
    QTest::newRow("the whole area") << screen << screen << true;
    // Touching the edge is allowed: 500 + 300 = 800 covers the columns up to 799, the last one of
    // the area.
    QTest::newRow("at the right edge") << screen << QRect(500, 100, 300, 200) << true;
    QTest::newRow("at the bottom edge") << screen << QRect(100, 400, 300, 200) << true;
    QTest::newRow("a pixel past the right edge") << screen << QRect(501, 100, 300, 200) << false;
    QTest::newRow("a pixel past the left edge") << screen << QRect(-1, 100, 300, 200) << false;
    QTest::newRow("a pixel past the bottom edge") << screen << QRect(100, 401, 300, 200) << false;
    QTest::newRow("a pixel above the top edge") << screen << QRect(100, -1, 300, 200) << false;
    // A frame wider than the area can't fit, so exactly one x counts as kept, the area's left
    // edge; the next rows show a shift either way refused.
    QTest::newRow("too wide, at the left edge") << screen << QRect(0, 50, 860, 200) << true;
    QTest::newRow("too wide, a pixel in") << screen << QRect(1, 50, 860, 200) << false;
    QTest::newRow("too wide, centred over the area") << screen << QRect(-30, 50, 860, 200) << false;
    QTest::newRow("too tall, at the top edge") << screen << QRect(100, 0, 300, 700) << true;
    QTest::newRow("too tall, a pixel down") << screen << QRect(100, 1, 300, 700) << false;
    const QRect right(1280, 0, 800, 600);
    QTest::newRow("too large, at a second monitor's corner")
        << right << QRect(1280, 0, 860, 530) << true;
    // Being wholly visible on a neighbouring monitor does not count; the frame is judged against
    // the given area alone.
    QTest::newRow("a pixel off a second monitor, on the first")
        << right << QRect(1279, 0, 300, 200) << false;
}

void WorkAreaTest::kept() {
    QFETCH(QRect, area);
    QFETCH(QRect, frame);
    QFETCH(bool, kept);
    QCOMPARE(IsKeptOnWorkArea(frame, area), kept);
    // Runs for rows of both kinds: moving may change the position but not the size, even when the
    // frame is larger than the area.
    const QRect moved = KeptOnWorkArea(frame, area);
    QCOMPARE(moved.size(), frame.size());
    QVERIFY(IsKeptOnWorkArea(moved, area));
}

void WorkAreaTest::wholeMargins_data() {
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QMargins>("expected");

    QTest::newRow("a frame") << QMargins(1, 25, 1, 1) << QMargins(1, 25, 1, 1);
    QTest::newRow("a frame without a title bar") << QMargins(2, 0, 2, 2) << QMargins(2, 0, 2, 2);
    QTest::newRow("no frame") << QMargins() << QMargins();
    // While a window manager builds a frame, X can show it smaller than the window.
    QTest::newRow("a frame being built") << QMargins(0, 0, -858, -504) << QMargins();
    // A single negative side discards all four margins, not just that side: the three sides of 4
    // become 0 as well.
    QTest::newRow("one side negative") << QMargins(4, -20, 4, 4) << QMargins();
}

void WorkAreaTest::wholeMargins() {
    QFETCH(QMargins, margins);
    QFETCH(QMargins, expected);
    QCOMPARE(WholeMargins(margins), expected);
}

// Needs no application object, since only value types are used.
QTEST_APPLESS_MAIN(WorkAreaTest)
#include "tst_work_area.moc"
