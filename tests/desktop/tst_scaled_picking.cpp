// SPDX-License-Identifier: GPL-3.0-or-later
// Presses on a scaled screen (the ratio comes from QT_SCALE_FACTOR): every device pixel picks
// the part drawn in the logical pixel that holds it, also where that pixel ends on a fraction,
// and the chooser's variants react up to their last device pixel.
#include "hare_coverage.h"
#include "press_outcome.h"
#include "program_session.h"

#include <QStyleHints>
#include <cmath>
#include <optional>

namespace {

double Ratio() {
    return frmMainProgram->devicePixelRatioF();
}

// The logical pixel holding a device pixel, and a logical pixel's first and last device pixel.
int LogicalPixelOf(int device) {
    return static_cast<int>(std::floor(device / Ratio()));
}
int FirstDevicePixelOf(int logical) {
    return static_cast<int>(std::ceil(logical * Ratio()));
}
int LastDevicePixelOf(int logical) {
    return FirstDevicePixelOf(logical + 1) - 1;
}

// Whether Qt's rounding of a device pixel's logical point lands on the next logical pixel.
bool RoundsAway(int device) {
    return std::lround(device / Ratio()) != LogicalPixelOf(device);
}

// A button pressed and released at a device pixel of a window, entering where the window
// system's input enters Qt, so routing to a control is Qt's own. Each press comes just after
// the double-click interval of the one before, so that no two make a double click.
void ClickDevicePixel(QPoint device, const QWidget* form = frmMainProgram) {
    static int timestamp = 0;
    QWindow* window = form->windowHandle();
    const QPointF logical = QPointF(device) / Ratio();
    const QPointF global = window->mapToGlobal(QPoint(0, 0)) + logical;
    timestamp += QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1;
    qt_handleMouseEvent(window, logical, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, {}, timestamp);
    qt_handleMouseEvent(window, logical, global, {}, Qt::LeftButton, QEvent::MouseButtonRelease, {},
                        timestamp);
}

// The rectangle holding every layer of the hare window, in logical pixels.
QRect HareArea() {
    QRect area;
    for (const TPictureLayer* layer : HareLayers(*frmMainProgram)) {
        area |= layer->geometry();
    }
    return area;
}

// A logical pixel on the part whose neighbour one step along `step` shows something else, the
// last along that direction, preferring one whose last device pixel Qt rounds away.
std::optional<QPoint> EdgePixel(const Coverage& coverage, const QString& part, QPoint step) {
    std::optional<QPoint> best;
    bool bestRoundsAway = false;
    const QRect area = HareArea().adjusted(-1, -1, 1, 1);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint pixel(x, y);
            if (ExpectedNameAt(coverage, pixel) != part ||
                ExpectedNameAt(coverage, pixel + step) == part) {
                continue;
            }
            const int along = step.x() != 0 ? x : y;
            const bool roundsAway = RoundsAway(LastDevicePixelOf(along));
            const int bestAlong = best ? (step.x() != 0 ? best->x() : best->y()) : 0;
            if (!best || (roundsAway && !bestRoundsAway) ||
                (roundsAway == bestRoundsAway && along > bestAlong)) {
                best = pixel;
                bestRoundsAway = roundsAway;
            }
        }
    }
    return best;
}

} // namespace

class ScaledPickingTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        session_ = std::make_unique<ProgramSession>();
        coverage_ = std::make_unique<Coverage>(*frmMainProgram);
    }
    void cleanup() {
        coverage_.reset();
        session_.reset();
    }

    void pressAcrossAPartEdgeNamesWhatIsDrawnOnEachSide_data();
    void pressAcrossAPartEdgeNamesWhatIsDrawnOnEachSide();
    void everyDevicePixelOfTheHarePicksWhatIsDrawnThere();
    void clickOnAVariantsEdgeDevicePixelsChoosesIt_data();
    void clickOnAVariantsEdgeDevicePixelsChoosesIt();

private:
    std::unique_ptr<ProgramSession> session_;
    std::unique_ptr<Coverage> coverage_; // what the pictures show, read once per test
};

void ScaledPickingTest::pressAcrossAPartEdgeNamesWhatIsDrawnOnEachSide_data() {
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QPoint>("step");
    for (const ExpectedPick& pick : PickingOrder) {
        const QByteArray part(pick.outcome);
        const QString layer = QString::fromUtf8(pick.layer);
        QTest::newRow(part + ", right edge") << layer << QPoint(1, 0);
        QTest::newRow(part + ", bottom edge") << layer << QPoint(0, 1);
    }
}

// Through the program's whole path: the layer the press reaches, its handler, the picking and
// the message box or chooser it opens.
void ScaledPickingTest::pressAcrossAPartEdgeNamesWhatIsDrawnOnEachSide() {
    QFETCH(QString, layer);
    QFETCH(QPoint, step);
    QVERIFY(session_->Exposed());
    const QString part = ExpectedNameOf(layer);
    const std::optional<QPoint> edge = EdgePixel(*coverage_, part, step);
    QVERIFY2(edge.has_value(), "the part has no edge in this direction");

    // The edge pixel's last device pixel along the step, then the neighbour's first one.
    const auto deviceOf = [&](QPoint logical, bool last) {
        const auto pick = last ? LastDevicePixelOf : FirstDevicePixelOf;
        return step.x() != 0 ? QPoint(pick(logical.x()), FirstDevicePixelOf(logical.y()))
                             : QPoint(FirstDevicePixelOf(logical.x()), pick(logical.y()));
    };
    const QList<std::pair<QPoint, QString>> presses = {
        {deviceOf(*edge, true), part},
        {deviceOf(*edge + step, false), ExpectedNameAt(*coverage_, *edge + step)},
    };
    for (const auto& [device, expected] : presses) {
        const QString shown = OutcomeOf([&] { ClickDevicePixel(device); }).Name();
        QVERIFY2(shown == expected,
                 qPrintable(QStringLiteral("device pixel (%1, %2), in logical pixel (%3, %4) at "
                                           "ratio %5: expected \"%6\", shown \"%7\"")
                                .arg(device.x())
                                .arg(device.y())
                                .arg(LogicalPixelOf(device.x()))
                                .arg(LogicalPixelOf(device.y()))
                                .arg(Ratio())
                                .arg(expected, shown)));
    }
}

// Every device pixel of the hare's area, each pick compared with what is drawn there. The
// program's handlers are replaced by one that records what the press reached, so that no
// message box opens; the program's handlers pick at exactly the reported point.
void ScaledPickingTest::everyDevicePixelOfTheHarePicksWhatIsDrawnThere() {
    QVERIFY(session_->Exposed());
    std::optional<QString> picked;
    for (const TPickRule& rule : TfrmMainProgram::PickingTable) {
        TPictureLayer* layer = frmMainProgram->*rule.layer;
        QObject::disconnect(layer, &TPictureLayer::OnMouseDown, frmMainProgram, nullptr);
        connect(layer, &TPictureLayer::OnMouseDown, this,
                [&picked, layer, this](TObject*, TMouseButton, TShiftState, int X, int Y) {
                    picked = ExpectedNameAt(*coverage_, QPoint(X, Y) + layer->pos());
                });
    }
    const QRect area = HareArea();
    const QRect devices(QPoint(FirstDevicePixelOf(area.left()), FirstDevicePixelOf(area.top())),
                        QPoint(LastDevicePixelOf(area.right()), LastDevicePixelOf(area.bottom())));
    int differing = 0;
    QStringList firstDiffering;
    for (int y = devices.top(); y <= devices.bottom(); ++y) {
        for (int x = devices.left(); x <= devices.right(); ++x) {
            picked.reset();
            ClickDevicePixel(QPoint(x, y));
            const QString drawn =
                ExpectedNameAt(*coverage_, QPoint(LogicalPixelOf(x), LogicalPixelOf(y)));
            if (picked.value_or(QString()) != drawn) {
                ++differing;
                if (firstDiffering.size() < 5) {
                    firstDiffering << QStringLiteral("(%1, %2) drawn \"%3\" picked \"%4\"")
                                          .arg(x)
                                          .arg(y)
                                          .arg(drawn, picked.value_or(QString()));
                }
            }
        }
    }
    qInfo("ratio %g: %d of %lld device pixels pick a part other than the one drawn", Ratio(),
          differing, static_cast<long long>(devices.width()) * devices.height());
    QVERIFY2(differing == 0, qPrintable(firstDiffering.join(QStringLiteral("; "))));
}

void ScaledPickingTest::clickOnAVariantsEdgeDevicePixelsChoosesIt_data() {
    QTest::addColumn<QString>("variant");
    for (const char* name : {"leve_ucho_1", "leve_ucho_2", "leve_ucho_3"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

// The chooser's whole rectangle reacts: a click on the last device pixel of a variant's last
// column and row chooses it, one on the first device pixel beyond it chooses nothing.
void ScaledPickingTest::clickOnAVariantsEdgeDevicePixelsChoosesIt() {
    QFETCH(QString, variant);
    QVERIFY(session_->Exposed());
    const auto* layer = frmVyberUsi->findChild<TPictureLayer*>(variant);
    QVERIFY(layer != nullptr);
    const auto* other = frmVyberUsi->findChild<TPictureLayer*>(
        variant == QLatin1StringView("leve_ucho_2") ? "leve_ucho_3" : "leve_ucho_2");
    const QPoint corner = layer->geometry().bottomRight();
    const QPoint lastDevice(LastDevicePixelOf(corner.x()), LastDevicePixelOf(corner.y()));
    const QPoint beyond(FirstDevicePixelOf(corner.x() + 1), FirstDevicePixelOf(corner.y() + 1));
    bool chosenAtItsEdge = false;
    bool keptBeyond = false;
    const ModalWatch watch([&](QWidget*) {
        ClickDevicePixel(QPoint(FirstDevicePixelOf(other->x()), FirstDevicePixelOf(other->y())),
                         frmVyberUsi);
        ClickDevicePixel(lastDevice, frmVyberUsi);
        chosenAtItsEdge = frmMainProgram->leve_ucho->Bitmap() == layer->Bitmap();
        ClickDevicePixel(QPoint(FirstDevicePixelOf(other->x()), FirstDevicePixelOf(other->y())),
                         frmVyberUsi);
        ClickDevicePixel(beyond, frmVyberUsi);
        keptBeyond = frmMainProgram->leve_ucho->Bitmap() == other->Bitmap();
        frmVyberUsi->close();
    });
    ShowLeftEarChooser(frmMainProgram);
    QVERIFY(watch.Met());
    QVERIFY2(chosenAtItsEdge, qPrintable(QStringLiteral("device pixel (%1, %2) at ratio %3")
                                             .arg(lastDevice.x())
                                             .arg(lastDevice.y())
                                             .arg(Ratio())));
    QVERIFY2(keptBeyond, qPrintable(QStringLiteral("device pixel (%1, %2) at ratio %3")
                                        .arg(beyond.x())
                                        .arg(beyond.y())
                                        .arg(Ratio())));
}

QTEST_MAIN(ScaledPickingTest)
#include "tst_scaled_picking.moc"
