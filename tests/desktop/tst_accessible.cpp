// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader is told about the picture layers: each is a named picture, and naming
// them changes nothing of how they take input.
#include "program_session.h"

#include <QAccessible>

namespace {

// Checks what Qt's accessibility tree reports for the two windows: the picture layers are graphics
// with distinct names, and the other controls are not graphics. The tests reach the windows
// through the global form pointers while a program session is held, and look up children by type
// or object name. Any window key other than "hare" selects the chooser.
QWidget* WindowNamed(const QString& window) {
    return window == "hare" ? static_cast<QWidget*>(frmMainProgram)
                            : static_cast<QWidget*>(frmVyberUsi);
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

private:
    std::unique_ptr<ProgramSession> session_;
};

// Nine layers of the hare window and three of the chooser. `layer` is the object name to look up,
// `name` the text expected from the accessibility interface; the two differ in accents and spaces.
// Values in a row must follow the order of the columns.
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
    QTest::newRow("variant 1") << "chooser"
                               << "leve_ucho_1"
                               << "levé ucho 1";
    QTest::newRow("variant 2") << "chooser"
                               << "leve_ucho_2"
                               << "levé ucho 2";
    QTest::newRow("variant 3") << "chooser"
                               << "leve_ucho_3"
                               << "levé ucho 3";
}

void AccessibleTest::layerIsANamedPicture() {
    QFETCH(QString, window);
    QFETCH(QString, layer);
    QFETCH(QString, name);
    QWidget* form = WindowNamed(window);
    // Matches on both type and object name, so null means the layer is missing or is another kind
    // of widget. The check after it leaves the test before the pointer is used.
    auto* widget = form->findChild<TPictureLayer*>(layer);
    QVERIFY(widget != nullptr);
    // The interface is owned by Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible != nullptr && accessible->isValid());
    QCOMPARE(accessible->role(), QAccessible::Graphic);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // Reached from the window, as a screen reader walks the tree.
    QAccessibleInterface* windowAccessible = QAccessible::queryAccessibleInterface(form);
    // indexOfChild gives -1 for a stranger. This checks the link from window to layer, and the
    // next line the link back, since a reader can walk either way.
    QVERIFY(windowAccessible->indexOfChild(accessible) >= 0);
    QCOMPARE(accessible->parent()->object(), form);
    // Nothing of the layer's input changes: no keyboard focus, no actions to trigger.
    QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    // The widget's policy and the state told to the reader are separate answers, so both are
    // checked.
    QVERIFY(!accessible->state().focusable);
    // Having no action interface and having one with an empty list are both accepted.
    QVERIFY(accessible->actionInterface() == nullptr ||
            accessible->actionInterface()->actionNames().isEmpty());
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

// Supplies a main() that creates the application object before the tests run. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(AccessibleTest)
#include "tst_accessible.moc"
