// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader and other assistive tools are told and can do: each layer is a named
// picture with a press action that does what a mouse press does, the control found at a point
// is the part a press there picks, and the windows' roles and focus states are true.
#include "hare_coverage.h"
#include "press_outcome.h"
#include "program_session.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>

namespace {

// Checks what Qt's accessibility tree reports for the two windows: the picture layers are graphics
// with distinct names, and the other controls are not graphics. The tests reach the windows
// through the global form pointers while a program session is held, and look up children by type
// or object name. Any window key other than "hare" selects the chooser.
QWidget* WindowNamed(const QString& window) {
    return window == "hare" ? static_cast<QWidget*>(frmMainProgram)
                            : static_cast<QWidget*>(frmVyberUsi);
}

QAccessibleInterface* AccessibleOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Presses the layer through its accessible press action, as a screen reader or switch access
// does, and reports what opened.
PressOutcome PressAction(TPictureLayer* layer,
                         const std::function<void(QWidget*)>& whileOpen = {}) {
    return OutcomeOf(
        [layer] {
            QAccessibleActionInterface* actions = AccessibleOf(layer)->actionInterface();
            actions->doAction(QAccessibleActionInterface::pressAction());
        },
        whileOpen);
}

// The innermost accessible object at window point `at` of `window`, found from the window down
// as the accessibility bus finds it; nullptr when the window itself is all there is.
QAccessibleInterface* AccessibleAt(QWidget* window, QPoint at) {
    const QPoint onScreen = window->mapToGlobal(at);
    QAccessibleInterface* found = nullptr;
    for (QAccessibleInterface* inner = AccessibleOf(window)->childAt(onScreen.x(), onScreen.y());
         inner != nullptr; inner = inner->childAt(onScreen.x(), onScreen.y())) {
        found = inner;
    }
    return found;
}

QString ObjectNameOf(const QAccessibleInterface* accessible) {
    return accessible == nullptr ? QString() : accessible->object()->objectName();
}

// The accessible objects under `root` that say they have the keyboard focus.
QStringList FocusedUnder(QAccessibleInterface* root) {
    QStringList focused;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (child->state().focused) {
            focused << child->text(QAccessible::Name);
        }
        focused << FocusedUnder(child);
    }
    return focused;
}

} // namespace

class AccessibleTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so the twelve rows
    // below get twelve separate sessions.
    void init() { session_ = std::make_unique<ProgramSession>(); }
    // Runs after a failed check too, so a session does not carry over into the next test.
    void cleanup() { session_.reset(); }

    void layerIsANamedPicture_data();
    void layerIsANamedPicture();
    void everyLayerIsNamedOnce();
    void otherControlsAreNoPictures();
    void pressActionDoesWhatAMousePressDoes_data();
    void pressActionDoesWhatAMousePressDoes();
    void pressActionOnAnEarSwapsItAndTheHareTellsWhichItWears_data();
    void pressActionOnAnEarSwapsItAndTheHareTellsWhichItWears();
    void pointLookupAnswersWithThePartAPressPicks();
    void pointLookupFindsNothingWhereAPressPicksNothing();
    void hareWindowIsAFrameAndTheChooserADialog();
    void onlyTheFocusedButtonSaysItIsFocused();

private:
    std::unique_ptr<ProgramSession> session_;
};

void AccessibleTest::layerIsANamedPicture_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QString>("name");
    QTest::newRow("left ear") << "hare"
                              << "leve_ucho"
                              << "levé ucho";
    QTest::newRow("right ear") << "hare"
                               << "prave_ucho"
                               << "pravé ucho";
    QTest::newRow("head") << "hare"
                          << "hlava"
                          << "hlava";
    QTest::newRow("collar") << "hare"
                            << "limec"
                            << "límec";
    QTest::newRow("dress") << "hare"
                           << "saty"
                           << "šaty";
    QTest::newRow("left arm") << "hare"
                              << "leva_ruka"
                              << "levá ruka";
    QTest::newRow("right arm") << "hare"
                               << "prava_ruka"
                               << "pravá ruka";
    QTest::newRow("left leg") << "hare"
                              << "leva_noha"
                              << "levá noha";
    QTest::newRow("right leg") << "hare"
                               << "prava_noha"
                               << "pravá noha";
    // The ears are named by the colours that tell them apart.
    QTest::newRow("variant 1") << "chooser"
                               << "leve_ucho_1"
                               << "červené ucho";
    QTest::newRow("variant 2") << "chooser"
                               << "leve_ucho_2"
                               << "oranžové ucho";
    QTest::newRow("variant 3") << "chooser"
                               << "leve_ucho_3"
                               << "zelené ucho";
}

void AccessibleTest::layerIsANamedPicture() {
    QFETCH(QString, window);
    QFETCH(QString, layer);
    QFETCH(QString, name);
    QWidget* form = WindowNamed(window);
    auto* widget = form->findChild<TPictureLayer*>(layer);
    QVERIFY(widget != nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible != nullptr && accessible->isValid());
    QCOMPARE(accessible->role(), QAccessible::Graphic);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // Reached from the window, as a screen reader walks the tree.
    QAccessibleInterface* windowAccessible = QAccessible::queryAccessibleInterface(form);
    QVERIFY(windowAccessible->indexOfChild(accessible) >= 0);
    QCOMPARE(accessible->parent()->object(), form);
    // The layer takes no keyboard focus; its one action is a press.
    QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    QVERIFY(!accessible->state().focusable);
    QVERIFY(accessible->actionInterface() != nullptr);
    QCOMPARE(accessible->actionInterface()->actionNames(),
             QStringList{QAccessibleActionInterface::pressAction()});
}

// The list of names starts afresh for each window, so a name has to be unique within its window,
// not across both.
void AccessibleTest::everyLayerIsNamedOnce() {
    for (QWidget* form : {WindowNamed("hare"), WindowNamed("chooser")}) {
        QStringList names;
        for (const TPictureLayer* layer : form->findChildren<TPictureLayer*>()) {
            // Read from the widget's own property, not through the accessibility interface that
            // the row-by-row test queries.
            const QString name = layer->accessibleName();
            QVERIFY2(!name.isEmpty(), qPrintable(layer->objectName() + " has no name"));
            QVERIFY2(!names.contains(name), qPrintable(name + " is used twice"));
            names << name;
        }
        // Without this, a window in which no layers were found would pass, as the loop would check
        // nothing.
        QVERIFY(!names.isEmpty());
    }
}

void AccessibleTest::otherControlsAreNoPictures() {
    // Only the picture layers change role; the panel, label and buttons keep Qt's own.
    for (QWidget* form : {WindowNamed("hare"), WindowNamed("chooser")}) {
        // findChildren descends through all levels, so controls nested inside a panel are covered
        // as well; the form itself is not among them.
        for (QWidget* child : form->findChildren<QWidget*>()) {
            if (qobject_cast<TPictureLayer*>(child) != nullptr) {
                continue;
            }
            const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(child);
            // A child without an interface fails here, before its role is asked for.
            QVERIFY(accessible != nullptr);
            QVERIFY2(accessible->role() != QAccessible::Graphic, qPrintable(child->objectName()));
        }
    }
    // The loop only says what a role is not; this pins one control to the exact role it should
    // have.
    auto* save = frmMainProgram->findChild<QWidget*>("btnUlozObrazekNaDisk");
    QCOMPARE(QAccessible::queryAccessibleInterface(save)->role(), QAccessible::Button);
}

void AccessibleTest::pressActionDoesWhatAMousePressDoes_data() {
    QTest::addColumn<QString>("layer");
    for (const ExpectedPick& pick : PickingOrder) {
        QTest::newRow(pick.layer) << QString::fromUtf8(pick.layer);
    }
}

void AccessibleTest::pressActionDoesWhatAMousePressDoes() {
    QFETCH(QString, layer);
    auto* widget = frmMainProgram->findChild<TPictureLayer*>(layer);
    QVERIFY(widget != nullptr);
    // While what it opened is open, the hare window takes no press, from a tool either.
    bool blockedWhileOpen = false;
    const PressOutcome byTool = PressAction(widget, [&](QWidget* modal) {
        const ModalWatch nested([](QWidget*) {}, modal);
        TPictureLayer* other =
            widget == frmMainProgram->saty ? frmMainProgram->hlava : frmMainProgram->saty;
        AccessibleOf(other)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents();
        blockedWhileOpen = !nested.Met() && QApplication::activeModalWidget() == modal;
    });
    QCOMPARE(byTool.Name(), ExpectedNameOf(layer));
    QVERIFY(blockedWhileOpen);
    if (byTool.kind == PressOutcome::MessageBox) {
        QCOMPARE(byTool.caption, QStringLiteral("info"));
        QCOMPARE(byTool.buttonCount, 1);
    }
    // The same as a mouse press on a point only this part covers.
    const std::optional<QPoint> alone = Coverage(*frmMainProgram).PointCoveredBy({layer});
    QVERIFY(alone.has_value());
    QCOMPARE(PressOnHare(*alone).Name(), byTool.Name());
}

void AccessibleTest::pressActionOnAnEarSwapsItAndTheHareTellsWhichItWears_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("worn");
    QTest::newRow("orange") << 2 << "oranžové ucho";
    QTest::newRow("green") << 3 << "zelené ucho";
}

void AccessibleTest::pressActionOnAnEarSwapsItAndTheHareTellsWhichItWears() {
    QFETCH(int, variant);
    QFETCH(QString, worn);
    // At start the hare wears the built-in ear, the chooser's first.
    QCOMPARE(frmMainProgram->leve_ucho->accessibleDescription(), QStringLiteral("červené ucho"));
    QVERIFY(frmMainProgram->leve_ucho->Bitmap() == ChooserVariant(1)->Bitmap());
    bool swappedWhileOpen = false;
    const PressOutcome opened = PressAction(frmMainProgram->leve_ucho, [&](QWidget*) {
        auto* ear = ChooserVariant(variant);
        AccessibleOf(ear)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(frmMainProgram->leve_ucho->Bitmap() == ear->Bitmap());
        // The chooser stays open, as after a click.
        swappedWhileOpen = QApplication::activeModalWidget() == frmVyberUsi;
    });
    QCOMPARE(opened.Name(), QStringLiteral("chooser"));
    QVERIFY(swappedWhileOpen);
    QVERIFY(frmMainProgram->leve_ucho->Bitmap() == ChooserVariant(variant)->Bitmap());
    QAccessibleInterface* leftEar = AccessibleOf(frmMainProgram->leve_ucho);
    QCOMPARE(leftEar->text(QAccessible::Name), QStringLiteral("levé ucho"));
    QCOMPARE(leftEar->text(QAccessible::Description), worn);
}

void AccessibleTest::pointLookupAnswersWithThePartAPressPicks() {
    const Coverage coverage(*frmMainProgram);
    // Every point inside a layer's rectangle: the part found there is the first in the picking
    // order with a non-white pixel there, and nothing where none has one.
    int onParts = 0;
    for (int y = 0; y < frmMainProgram->height(); ++y) {
        for (int x = 0; x < frmMainProgram->width(); ++x) {
            const QPoint at(x, y);
            if (!coverage.InsideSomeLayer(at)) {
                continue;
            }
            const QStringList covering = coverage.At(at);
            const auto first = std::find_if(
                PickingOrder.begin(), PickingOrder.end(), [&](const ExpectedPick& pick) {
                    return covering.contains(QString::fromUtf8(pick.layer));
                });
            const QString expected =
                first == PickingOrder.end() ? QString() : QString::fromUtf8(first->layer);
            const QString found = ObjectNameOf(AccessibleAt(frmMainProgram, at));
            if (found != expected) {
                QFAIL(qPrintable(
                    QStringLiteral("at (%1, %2), covered by %3: found %4, a press picks %5")
                        .arg(x)
                        .arg(y)
                        .arg(covering.join(", "), found, expected)));
            }
            onParts += expected.isEmpty() ? 0 : 1;
        }
    }
    QVERIFY(onParts > 0);
    // Where two parts overlap, what is found is what a press there opens.
    int overlaps = 0;
    for (auto earlier = PickingOrder.begin(); earlier != PickingOrder.end(); ++earlier) {
        for (auto later = std::next(earlier); later != PickingOrder.end(); ++later) {
            const QString first = QString::fromUtf8(earlier->layer);
            const std::optional<QPoint> both =
                coverage.PointCoveredBy({first, QString::fromUtf8(later->layer)});
            if (!both) {
                continue;
            }
            ++overlaps;
            QCOMPARE(ObjectNameOf(AccessibleAt(frmMainProgram, *both)), first);
            QCOMPARE(PressOnHare(*both).Name(), ExpectedNameOf(first));
        }
    }
    // The hare's parts overlap at the head, the collar, the dress, the arms and the legs.
    QVERIFY2(overlaps >= 8, qPrintable(QString::number(overlaps)));
}

void AccessibleTest::pointLookupFindsNothingWhereAPressPicksNothing() {
    const Coverage coverage(*frmMainProgram);
    // White inside a layer's rectangle, where the rectangles' order would find the layer.
    const std::optional<QPoint> white =
        coverage.PointCoveredBy({}, [&](QPoint at) { return coverage.InsideSomeLayer(at); });
    QVERIFY(white.has_value());
    QVERIFY(frmMainProgram->childAt(*white) != nullptr);
    QCOMPARE(AccessibleAt(frmMainProgram, *white), nullptr);
    QCOMPARE(PressOnHare(*white).Name(), QString());
    // The panel's button is found where it is; the label where it is.
    const QWidget* save = frmMainProgram->findChild<QWidget*>("btnUlozObrazekNaDisk");
    QCOMPARE(ObjectNameOf(
                 AccessibleAt(frmMainProgram, save->mapTo(frmMainProgram, save->rect().center()))),
             QStringLiteral("btnUlozObrazekNaDisk"));
    QCOMPARE(
        ObjectNameOf(AccessibleAt(frmMainProgram, frmMainProgram->Label8->geometry().center())),
        QStringLiteral("Label8"));
}

void AccessibleTest::hareWindowIsAFrameAndTheChooserADialog() {
    QCOMPARE(AccessibleOf(frmMainProgram)->role(), QAccessible::Window);
    // The instruction line is said with the window's title.
    QCOMPARE(AccessibleOf(frmMainProgram)->text(QAccessible::Description),
             QStringLiteral("Klikněte na zajíčka myší a vyberte  si díly"));
    QCOMPARE(AccessibleOf(frmVyberUsi)->role(), QAccessible::Dialog);
    QCOMPARE(AccessibleOf(frmVyberUsi)->text(QAccessible::Name),
             QStringLiteral("Výběr levého ucha"));
    // A screen reader says what the chooser offers with the button that has the focus as it
    // opens.
    QCOMPARE(AccessibleOf(frmVyberUsi->BitBtn1)->text(QAccessible::Description),
             QStringLiteral("Na výběr jsou tři levé uši."));
    // The panel is a pane the button sits on, not a window of its own.
    QCOMPARE(AccessibleOf(frmMainProgram->Panel1)->role(), QAccessible::Pane);
}

void AccessibleTest::onlyTheFocusedButtonSaysItIsFocused() {
    QTRY_COMPARE(FocusedUnder(AccessibleOf(frmMainProgram)), QStringList{"Uložit obrázek"});
    QStringList inBox;
    QAccessible::Role boxRole = QAccessible::NoRole;
    QString okDescription;
    QStringList labelsForOk;
    const PressOutcome box = PressAction(frmMainProgram->hlava, [&](QWidget* modal) {
        QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
                    QApplication::focusWidget()->window() == modal);
        inBox = FocusedUnder(AccessibleOf(modal));
        boxRole = AccessibleOf(modal)->role();
        // The focused button carries the text, and the text's label labels that button.
        QWidget* ok = QApplication::focusWidget();
        okDescription = AccessibleOf(ok)->text(QAccessible::Description);
        for (QLabel* label : modal->findChildren<QLabel*>()) {
            for (const auto& [target, relation] :
                 AccessibleOf(label)->relations(QAccessible::Labelled)) {
                if (target->object() == ok) {
                    labelsForOk << label->text();
                }
            }
        }
    });
    QCOMPARE(box.Name(), QStringLiteral("hlava"));
    QCOMPARE(boxRole, QAccessible::AlertMessage);
    QCOMPARE(inBox, QStringList{"OK"});
    QCOMPARE(okDescription, QStringLiteral("hlava"));
    QCOMPARE(labelsForOk, QStringList{"hlava"});
    QStringList inChooser;
    PressAction(frmMainProgram->leve_ucho, [&](QWidget* modal) {
        QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
                    QApplication::focusWidget()->window() == modal);
        inChooser = FocusedUnder(AccessibleOf(modal));
    });
    QCOMPARE(inChooser, QStringList{"OK"});
}

// Supplies a main() that creates the application object before the tests run. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(AccessibleTest)
#include "tst_accessible.moc"
