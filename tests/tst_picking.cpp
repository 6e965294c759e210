// Part picking: which part a press names, decided by the pictures' pixels in the table's order.
#include "program_session.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <climits>
#include <optional>

namespace {

const QStringList kHareLayers = {
    "leve_ucho", "prave_ucho", "hlava",     "limec",      "saty",
    "leva_ruka", "prava_ruka", "leva_noha", "prava_noha",
};

// Which layers have a non-white pixel at each window point, read from the pictures the layers
// show right now.
class Coverage {
public:
    explicit Coverage(const TfrmMainProgram& window)
        : size_(window.size()) {
        for (const QString& name : kHareLayers) {
            const auto* layer = window.findChild<const TPictureLayer*>(name);
            const TBitmap& picture = layer->Bitmap();
            layers_.append(
                {name, QRect(layer->pos(), QSize(picture.Width(), picture.Height())), picture});
        }
    }

    QStringList At(QPoint p) const {
        QStringList covering;
        for (const Layer& layer : layers_) {
            const QPoint local = p - layer.rect.topLeft();
            if (layer.rect.contains(p) && layer.picture.Pixel(local.x(), local.y()) != clWhite) {
                covering << layer.name;
            }
        }
        return covering;
    }

    // The middle one, in reading order, of the points that exactly the given layers cover and
    // that lie inside `within`; none if there is no such point.
    std::optional<QPoint> PointCoveredBy(QStringList wanted, QRect within) const {
        wanted.sort();
        QList<QPoint> found;
        for (int y = 0; y < size_.height(); ++y) {
            for (int x = 0; x < size_.width(); ++x) {
                if (!within.contains(x, y)) {
                    continue;
                }
                QStringList covering = At({x, y});
                covering.sort();
                if (covering == wanted) {
                    found << QPoint(x, y);
                }
            }
        }
        if (found.isEmpty()) {
            return std::nullopt;
        }
        return found[found.size() / 2];
    }

private:
    struct Layer {
        QString name;
        QRect rect;
        TBitmap picture;
    };
    QSize size_;
    QList<Layer> layers_;
};

QRect RectOf(const QString& control) {
    if (control == frmMainProgram->objectName()) {
        return frmMainProgram->rect();
    }
    return frmMainProgram->findChild<QWidget*>(control)->geometry();
}

// What a press brought up, seen while it was open.
struct Outcome {
    QString kind; // "message", "chooser", "other" or empty for nothing
    QString text;
    QString caption;
    int buttonCount = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool applicationModal = false;
    bool hareBlocked = false;
};

// Presses at `point` in the hare window and reports what opened. While it is open, a second
// press on another part of the hare must change nothing.
Outcome PressOnHare(QPoint point, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = {}, QPoint secondPress = {-1, -1}) {
    Outcome outcome;
    const ModalWatch watch([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            outcome.kind = "message";
            outcome.text = box->text();
            outcome.caption = box->windowTitle();
            outcome.buttonCount = int(box->buttons().size());
            outcome.icon = box->icon();
        } else {
            outcome.kind = modal == frmVyberUsi ? "chooser" : "other";
        }
        outcome.applicationModal = modal->windowModality() == Qt::ApplicationModal;
        if (secondPress.x() >= 0) {
            const ModalWatch nested([](QWidget*) {}, modal);
            const TBitmap ear = frmMainProgram->leve_ucho->Bitmap();
            ClickAt(frmMainProgram, secondPress);
            QTest::qWait(30);
            outcome.hareBlocked = QApplication::activeModalWidget() == modal &&
                                  !nested.Met() /* nothing else opened */ &&
                                  frmMainProgram->leve_ucho->Bitmap() == ear;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->button(QMessageBox::Ok)->click();
        }
    });
    PressAt(frmMainProgram, point, button, modifiers);
    ReleaseAt(frmMainProgram, point, button, modifiers);
    QTest::qWait(20); // a window that would open late is still met
    return outcome;
}

// A 90 x 111 picture: the given rectangle of it red, the rest white.
TBitmap FixtureEar(QRect painted, QSize size = {90, 111}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = painted.top(); y <= painted.bottom(); ++y) {
        for (int x = painted.left(); x <= painted.right(); ++x) {
            image.setPixel(x, y, qRgb(200, 20, 30));
        }
    }
    return TBitmap(image);
}

} // namespace

class PickingTest : public QObject {
    Q_OBJECT

private slots:
    void pressNamesThePartUnderThePointer_data() {
        QTest::addColumn<QStringList>("covering"); // exactly these layers are non-white there
        QTest::addColumn<QString>("within");       // and the point lies in this control
        QTest::addColumn<QString>("expected");     // message text, "chooser", or "" for none
        const auto row = [](const char* name, QStringList covering, const char* expected,
                            const char* within = "TfrmMainProgram") {
            QTest::newRow(name) << covering << QString(within) << QString(expected);
        };
        row("left arm alone", {"leva_ruka"}, "leva ruka");
        row("right arm alone", {"prava_ruka"}, "prava ruka");
        row("left leg alone", {"leva_noha"}, "leva noha");
        row("right leg alone", {"prava_noha"}, "prava noha");
        row("head alone", {"hlava"}, "hlava");
        row("collar alone", {"limec"}, "limec");
        row("left ear alone", {"leve_ucho"}, "chooser");
        row("right ear alone", {"prave_ucho"}, "prave_ucho");
        row("dress alone", {"saty"}, "saty");
        row("collar under the dress", {"limec", "saty"}, "limec");
        row("chin under the collar", {"hlava", "limec"}, "hlava");
        row("left ear under the head", {"hlava", "leve_ucho"}, "hlava");
        row("right ear under the head", {"hlava", "prave_ucho"}, "hlava");
        row("left arm over the dress", {"leva_ruka", "saty"}, "leva ruka");
        row("right arm over the dress", {"prava_ruka", "saty"}, "prava ruka");
        row("left leg over the dress", {"leva_noha", "saty"}, "leva noha");
        row("right leg over the dress", {"prava_noha", "saty"}, "prava noha");
        row("white inside the head's rectangle", {}, "", "hlava");
        row("white inside the dress's rectangle", {}, "", "saty");
        row("white inside the left ear's rectangle", {}, "", "leve_ucho");
        row("white background", {}, "");
        row("instruction line", {}, "", "Label8");
        row("panel", {}, "", "Panel1");
    }
    void pressNamesThePartUnderThePointer() {
        QFETCH(QStringList, covering);
        QFETCH(QString, within);
        QFETCH(QString, expected);
        ProgramSession session;
        QVERIFY(session.Exposed());
        const Coverage coverage(*frmMainProgram);
        const auto point = coverage.PointCoveredBy(covering, RectOf(within));
        QVERIFY2(point.has_value(), "the pictures have no such point");
        const Outcome outcome = PressOnHare(*point);
        if (expected.isEmpty()) {
            QCOMPARE(outcome.kind, QString());
        } else if (expected == "chooser") {
            QCOMPARE(outcome.kind, QStringLiteral("chooser"));
        } else {
            QCOMPARE(outcome.kind, QStringLiteral("message"));
            QCOMPARE(outcome.text, expected);
        }
    }

    void messageBoxIsTheRealOneAndBlocksTheHare() {
        ProgramSession session;
        const Coverage coverage(*frmMainProgram);
        const auto head = coverage.PointCoveredBy({"hlava"}, frmMainProgram->rect());
        const auto arm = coverage.PointCoveredBy({"leva_ruka"}, frmMainProgram->rect());
        QVERIFY(head && arm);
        const Outcome outcome = PressOnHare(*head, Qt::LeftButton, {}, *arm);
        QCOMPARE(outcome.kind, QStringLiteral("message"));
        QCOMPARE(outcome.text, QStringLiteral("hlava"));
        QCOMPARE(outcome.caption, QStringLiteral("info"));
        QCOMPARE(outcome.buttonCount, 1);
        QCOMPARE(outcome.icon, QMessageBox::NoIcon);
        QVERIFY(outcome.applicationModal);
        QVERIFY2(outcome.hareBlocked, "the hare window took a press while the box was open");
    }

    void chooserBlocksTheHareToo() {
        ProgramSession session;
        const Coverage coverage(*frmMainProgram);
        const auto ear = coverage.PointCoveredBy({"leve_ucho"}, frmMainProgram->rect());
        const auto head = coverage.PointCoveredBy({"hlava"}, frmMainProgram->rect());
        QVERIFY(ear && head);
        const Outcome outcome = PressOnHare(*ear, Qt::LeftButton, {}, *head);
        QCOMPARE(outcome.kind, QStringLiteral("chooser"));
        QVERIFY(outcome.applicationModal);
        QVERIFY(outcome.hareBlocked);
    }

    void everyButtonAndModifierActsAlike_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers{};
        QTest::newRow("middle") << Qt::MiddleButton << Qt::KeyboardModifiers{};
        QTest::newRow("left + shift") << Qt::LeftButton << Qt::KeyboardModifiers{Qt::ShiftModifier};
        QTest::newRow("right + ctrl + alt")
            << Qt::RightButton << Qt::KeyboardModifiers{Qt::ControlModifier | Qt::AltModifier};
        QTest::newRow("middle + meta")
            << Qt::MiddleButton << Qt::KeyboardModifiers{Qt::MetaModifier};
    }
    void everyButtonAndModifierActsAlike() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        ProgramSession session;
        const Coverage coverage(*frmMainProgram);
        const auto collar = coverage.PointCoveredBy({"limec", "saty"}, frmMainProgram->rect());
        const auto ear = coverage.PointCoveredBy({"leve_ucho"}, frmMainProgram->rect());
        QVERIFY(collar && ear);
        const Outcome named = PressOnHare(*collar, button, modifiers);
        QCOMPARE(named.kind, QStringLiteral("message"));
        QCOMPARE(named.text, QStringLiteral("limec"));
        QCOMPARE(PressOnHare(*ear, button, modifiers).kind, QStringLiteral("chooser"));
    }

    void firstColumnRightAndFirstRowBelowAreOffTheLayer_data() {
        QTest::addColumn<QPoint>("offset"); // from the left ear's top-left corner
        QTest::addColumn<QString>("expected");
        const QSize ear(90, 111);
        QTest::newRow("last column") << QPoint(ear.width() - 1, 7) << "chooser";
        QTest::newRow("first column to the right") << QPoint(ear.width(), 7) << "";
        QTest::newRow("last row") << QPoint(6, ear.height() - 1) << "chooser";
        QTest::newRow("first row below") << QPoint(6, ear.height()) << "";
        QTest::newRow("first column to the left") << QPoint(-1, 7) << "";
        QTest::newRow("first column") << QPoint(0, 7) << "chooser";
    }
    void firstColumnRightAndFirstRowBelowAreOffTheLayer() {
        QFETCH(QPoint, offset);
        QFETCH(QString, expected);
        ProgramSession session;
        // An ear painted over its whole rectangle shows exactly where the layer ends.
        frmMainProgram->SetLeftEar(FixtureEar(QRect(0, 0, 90, 111)));
        const QPoint point = frmMainProgram->leve_ucho->pos() + offset;
        const QStringList others =
            Coverage(*frmMainProgram).At(point).filter(QRegularExpression("^(?!leve_ucho$)"));
        QVERIFY2(others.isEmpty(), "the probe point lies on another part");
        QCOMPARE(PressOnHare(point).kind, expected);
    }

    void afterASwapTheNewEarsPixelsDecide() {
        ProgramSession session;
        const Coverage before(*frmMainProgram);
        // The new ear is painted only in its top-left quarter.
        frmMainProgram->SetLeftEar(FixtureEar(QRect(0, 0, 45, 55)));
        const QPoint ear = frmMainProgram->leve_ucho->pos();
        std::optional<QPoint> nowWhite;
        for (int y = ear.y() + 56; y < ear.y() + 111 && !nowWhite; ++y) {
            for (int x = ear.x() + 46; x < ear.x() + 90 && !nowWhite; ++x) {
                if (before.At({x, y}) == QStringList{"leve_ucho"}) {
                    nowWhite = QPoint(x, y);
                }
            }
        }
        QVERIFY2(nowWhite, "the built-in ear has no point of its own in its lower right quarter");
        QCOMPARE(PressOnHare(*nowWhite).kind, QString());
        const QPoint nowPainted = ear + QPoint(2, 2);
        QVERIFY(Coverage(*frmMainProgram).At(nowPainted) == QStringList{"leve_ucho"});
        QCOMPARE(PressOnHare(nowPainted).kind, QStringLiteral("chooser"));

        // A smaller picture shrinks the layer: just past its edge is off the ear.
        frmMainProgram->SetLeftEar(FixtureEar(QRect(0, 0, 30, 30), QSize(30, 30)));
        QCOMPARE(frmMainProgram->leve_ucho->geometry(), QRect(ear, QSize(30, 30)));
        QCOMPARE(PressOnHare(ear + QPoint(29, 10)).kind, QStringLiteral("chooser"));
        QCOMPARE(PressOnHare(ear + QPoint(30, 10)).kind, QString());
    }

    void pressesFromNoControlOrFarAwayAreIgnored_data() {
        QTest::addColumn<bool>("fromControl");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::newRow("sender is not a control") << false << 20 << 20;
        QTest::newRow("x = INT_MAX") << true << INT_MAX << 20;
        QTest::newRow("y = INT_MAX") << true << 20 << INT_MAX;
        QTest::newRow("x = INT_MIN") << true << INT_MIN << 20;
        QTest::newRow("both INT_MIN") << true << INT_MIN << INT_MIN;
        QTest::newRow("far right") << true << 100000 << 20;
        QTest::newRow("just left of the sender") << true << -1 << 20;
    }
    void pressesFromNoControlOrFarAwayAreIgnored() {
        QFETCH(bool, fromControl);
        QFETCH(int, x);
        QFETCH(int, y);
        ProgramSession session;
        frmMainProgram->SetLeftEar(FixtureEar(QRect(0, 0, 90, 111)));
        QObject notAControl;
        TObject* sender =
            fromControl ? static_cast<TObject*>(frmMainProgram->leve_ucho) : &notAControl;
        const ModalWatch watch([](QWidget*) {});
        frmMainProgram->PickPart(sender, x, y);
        QTest::qWait(50);
        QVERIFY2(!watch.Met(), "a window opened");
    }

    void isOnPartTellsPicturePixelsFromWhiteAndOutside_data() {
        QTest::addColumn<QPoint>("offset"); // from the layer's top-left corner
        QTest::addColumn<bool>("expected");
        QTest::newRow("painted pixel") << QPoint(3, 4) << true;
        QTest::newRow("near-white pixel") << QPoint(5, 4) << true;
        QTest::newRow("white pixel") << QPoint(4, 4) << false;
        QTest::newRow("left of the picture") << QPoint(-1, 4) << false;
        QTest::newRow("above the picture") << QPoint(3, -1) << false;
        QTest::newRow("right of the picture") << QPoint(10, 4) << false;
        QTest::newRow("below the picture") << QPoint(3, 8) << false;
    }
    void isOnPartTellsPicturePixelsFromWhiteAndOutside() {
        QFETCH(QPoint, offset);
        QFETCH(bool, expected);
        TPictureLayer layer;
        layer.move(40, 30);
        QImage picture(10, 8, QImage::Format_RGB32);
        picture.fill(qRgb(90, 60, 30));
        picture.setPixel(4, 4, qRgb(255, 255, 255));
        picture.setPixel(5, 4, qRgb(255, 255, 254));
        layer.SetBitmap(TBitmap(picture));
        const QPoint at = layer.pos() + offset;
        QCOMPARE(IsOnPart(layer, at.x(), at.y()), expected);
    }

    void isOnPartSurvivesExtremeCoordinates() {
        TPictureLayer layer;
        layer.move(40, 30);
        layer.SetBitmap(FixtureEar(QRect(0, 0, 90, 111)));
        for (const int x : {INT_MIN, INT_MIN + 1, -1, INT_MAX - 1, INT_MAX}) {
            for (const int y : {INT_MIN, 31, INT_MAX}) {
                QVERIFY(!IsOnPart(layer, x, y));
            }
        }
        QVERIFY(!IsOnPart(TPictureLayer(), 0, 0)); // a layer without a picture covers nothing
    }
};

QTEST_MAIN(PickingTest)
#include "tst_picking.moc"
