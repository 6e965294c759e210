// SPDX-License-Identifier: GPL-3.0-or-later
// The hare window and the chooser as defined: properties, geometry, texts, fonts, painting.
#include "hare_coverage.h"
#include "hare_layout.h"
#include "press_outcome.h"
#include "program_session.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>

namespace {

// Starts the program's windows in a session for each test and checks them in two ways: by reading
// widget properties, and by grabbing the screen and comparing pixels. The expected hare is
// composed afresh from the picture resources, so the painting is checked against an independent
// result. The helpers turn their images into Format_RGB32, which lets pixels be compared as plain
// numbers. The windows are reached through the globals frmMainProgram and frmVyberUsi, and the
// tests construct a ProgramSession before they touch them.
QImage PictureOf(const QString& layer) {
    return QImage(QStringLiteral(":/pictures/%1.bmp").arg(layer))
        .convertToFormat(QImage::Format_RGB32);
}

// The hare as it must look: the nine pictures over white in painting order, exact white left
// unpainted, each at its layer's position; the left ear is the given picture.
QImage ComposedHare(const TfrmMainProgram& window, const QImage& leftEar = PictureOf("leve_ucho")) {
    QImage canvas(window.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    // The order of HareLayers matters: a later layer overwrites the pixels of the earlier ones
    // wherever its own picture is not white.
    for (const TPictureLayer* layer : HareLayers(window)) {
        // Only the window's own left ear is swapped, recognised by its pointer; the other layers
        // take the picture named after the object.
        const QImage picture = layer == window.leve_ucho ? leftEar : PictureOf(layer->objectName());
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                // Only 255, 255, 255 is left out. A pixel of 254, 255, 255 is painted, so
                // near-white shading in a picture covers what lies below it.
                if (qRed(pixel) != 255 || qGreen(pixel) != 255 || qBlue(pixel) != 255) {
                    canvas.setPixel(layer->x() + x, layer->y() + y, pixel);
                }
            }
        }
    }
    return canvas;
}

// The pixels of a picture that are not white.
int InkedPixels(const QImage& picture) {
    // In this format pixels read back as opaque, just as QColor::rgb() gives white, so the
    // comparison below depends on colour alone.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int inked = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            inked += rgb.pixel(x, y) != QColor(Qt::white).rgb() ? 1 : 0;
        }
    }
    return inked;
}

// Takes what the screen shows for the window and not a fresh rendering of the widget, so stacking
// and missed repaints show up. The window has to be visible and painted before the call.
QImage OnScreen(QWidget* window) {
    return window->screen()
        ->grabWindow(window->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The session is a local object in these tests, so the windows are set up anew for each data row
// and a change made by one test does not reach the next.
class WindowsTest : public QObject {
    Q_OBJECT

private slots:
    void windowsHaveTheirTitleSizeAndFrame_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("clientSize");
        QTest::addColumn<int>("position");
        QTest::newRow("hare window") << "TfrmMainProgram" << QString::fromUtf8("Zajíc")
                                     << QSize(858, 504) << int{TForm::poDesktopCenter};
        QTest::newRow("chooser") << "TfrmVyberUsi" << QString::fromUtf8("Výběr levého ucha")
                                 << QSize(335, 194) << int{TForm::poMainFormCenter};
    }
    void windowsHaveTheirTitleSizeAndFrame() {
        QFETCH(QString, form);
        QFETCH(QString, title);
        QFETCH(QSize, clientSize);
        QFETCH(int, position);
        ProgramSession session;
        // The casts give both branches the common base type, which the conditional operator needs.
        // A form name other than TfrmMainProgram selects the chooser.
        TForm* window = form == "TfrmMainProgram" ? static_cast<TForm*>(frmMainProgram)
                                                  : static_cast<TForm*>(frmVyberUsi);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->size(), clientSize);
        QCOMPARE(window->minimumSize(), clientSize); // fixed frame: not resizable
        QCOMPARE(window->maximumSize(), clientSize);
        // The enum value is compared as an int because the data column holds an int.
        QCOMPARE(int{window->Position()}, position);
        const Qt::WindowFlags flags = window->windowFlags();
        // This hint turns off the default title bar buttons, so the ones that are wanted are asked
        // for singly and can be tested singly.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // font() reports the family that was asked for, so this holds even where the font is not
        // installed and another one is drawn.
        QCOMPARE(window->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(window->font().pointSize(), 8);
        window->hide();
    }

    void controlsSitWhereTheWindowsPutThem_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("parent");
        // The name serves both as the label of the row and as the object name looked up in the
        // test.
        const auto row = [](const char* name, QRect geometry, const char* parent) {
            QTest::newRow(name) << QString(name) << geometry << QString(parent);
        };
        // The hare's layers stand where the pictures were drawn for them.
        for (const hare::PictureRect& layer : hare::hareLayers) {
            // The name comes as data and length, while newRow takes a null-terminated string; the
            // byte array supplies the terminator.
            const QByteArray name(layer.name.data(), qsizetype(layer.name.size()));
            QTest::newRow(name.constData())
                << QString::fromLatin1(name)
                << QRect(layer.left, layer.top, layer.width, layer.height) << "TfrmMainProgram";
        }
        row("Panel1", {429, 0, 429, 504}, "TfrmMainProgram");
        row("btnUlozObrazekNaDisk", {59, 456, 160, 34}, "Panel1");
        row("leve_ucho_1", {8, 8, 90, 111}, "TfrmVyberUsi");
        row("leve_ucho_2", {120, 8, 90, 111}, "TfrmVyberUsi");
        row("leve_ucho_3", {224, 8, 90, 111}, "TfrmVyberUsi");
        row("BitBtn1", {96, 152, 145, 27}, "TfrmVyberUsi");
    }
    void controlsSitWhereTheWindowsPutThem() {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QFETCH(QString, parent);
        ProgramSession session;
        // The search goes down through all descendants, so the save button is found inside Panel1.
        // The chooser is searched only when the hare window has no such child.
        QWidget* widget = frmMainProgram->findChild<QWidget*>(control);
        if (widget == nullptr) {
            widget = frmVyberUsi->findChild<QWidget*>(control);
        }
        QVERIFY2(widget != nullptr, qPrintable(control));
        // Geometry is relative to the parent: the save button at x 59 in a panel at x 429 stands
        // at x 488 in the window.
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        // The cast gives null for the panel and the buttons, so the picture checks run for layers
        // only.
        if (auto* layer = qobject_cast<TPictureLayer*>(widget)) {
            // A layer is exactly as large as its picture, which is the one named after it.
            QCOMPARE(layer->size(), QSize(layer->Bitmap().Width(), layer->Bitmap().Height()));
            // The chooser's first ear shows the same picture as the hare's initial left ear and so
            // has no resource looked up under its own name.
            const QString pictureName = control == "leve_ucho_1" ? "leve_ucho" : control;
            QCOMPARE(layer->Bitmap().Image(), PictureOf(pictureName));
            QCOMPARE(layer->focusPolicy(), Qt::NoFocus);
        }
    }

    // Compares the stacking with the layout table from bottom to top. Moving an entry in the table
    // without moving its widget, or the other way round, fails here.
    void layersStackInTheOrderThePicturesWereDrawnFor() {
        ProgramSession session;
        // Each picture was drawn with the shadows of the parts painted over it.
        QStringList drawn;
        for (const hare::PictureRect& layer : hare::hareLayers) {
            drawn << QString::fromLatin1(layer.name.data(), qsizetype(layer.name.size()));
        }
        QCOMPARE(HareLayerNames(*frmMainProgram), drawn);
        // The label paints over every layer, and the panel, a window of its own, over them all,
        // even where a wide fallback font stretches the label into it.
        QStringList stacked;
        // Qt keeps sibling widgets in stacking order, the topmost last. Direct children only, or
        // the button inside the panel would join the list.
        for (const QWidget* child :
             frmMainProgram->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            stacked << child->objectName();
        }
        // What follows the layers must be exactly these two, so a further child stacked above the
        // hare fails the test.
        QCOMPARE(stacked.mid(drawn.size()), (QStringList{"Label8", "Panel1"}));
    }

    void chooserIsFilledWithTheButtonFaceColour() {
        // A theme whose button face differs from its window colour.
        const QPalette theme = QApplication::palette();
        QPalette distinct = theme;
        // Without a colour group the colour applies to all groups, so it does not matter whether
        // the window is active when it is grabbed.
        distinct.setColor(QPalette::Button, QColor(0xC0, 0xB0, 0xA0));
        QApplication::setPalette(distinct);
        // A failed check returns from the function at once, and the guard still restores the
        // palette for the tests that follow. It is declared before the session, so the session is
        // gone before the palette changes back.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(theme); });
        ProgramSession session;
        frmVyberUsi->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmVyberUsi));
        const QImage shot = OnScreen(frmVyberUsi);
        // Two spots near opposite corners, (2, 2) and (332, 191) in a window of 335 x 194. Both
        // lie outside the ears, which start at (8, 8), and outside the button.
        QCOMPARE(QColor(shot.pixel(2, 2)), QColor(0xC0, 0xB0, 0xA0));
        QCOMPARE(QColor(shot.pixel(frmVyberUsi->width() - 3, frmVyberUsi->height() - 3)),
                 QColor(0xC0, 0xB0, 0xA0));
        frmVyberUsi->hide();
    }

    void instructionLineIsBlueBoldArial() {
        ProgramSession session;
        const QLabel* label = frmMainProgram->Label8;
        // The two spaces before "si" belong to the expected text.
        QCOMPARE(label->text(), QString::fromUtf8("Klikněte na zajíčka myší a vyberte  si díly"));
        QCOMPARE(label->font().family(), QStringLiteral("Arial"));
        QVERIFY(label->font().bold());
        // QFontInfo describes the font really used for drawing, so this checks the size in pixels
        // that reaches the screen, whatever family was matched.
        QCOMPARE(QFontInfo(label->font()).pixelSize(), 16);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }

    void instructionLineIsSizedToItsText_data() {
        QTest::addColumn<QString>("family"); // empty: the font the window defines
        QTest::newRow("its own font") << QString();
        QTest::newRow("a wider fallback") << QStringLiteral("DejaVu Sans");
    }
    void instructionLineIsSizedToItsText() {
        QFETCH(QString, family);
        ProgramSession session;
        QLabel* label = frmMainProgram->Label8;
        // The font is changed on the finished window, and the size is read with no turn of the
        // event loop in between, so the label has to follow its font at once.
        if (!family.isEmpty()) {
            QFont wider = label->font();
            wider.setFamily(family);
            label->setFont(wider);
        }
        // As wide as the text advances and as high as a line, to a pixel of rounding.
        const QFontMetrics metrics(label->font());
        const QSize text(metrics.horizontalAdvance(label->text()), metrics.height());
        // Growing or shrinking leaves the top left corner where it is.
        QCOMPARE(label->pos(), QPoint(64, 0));
        QVERIFY2(qAbs(label->width() - text.width()) <= 1 &&
                     qAbs(label->height() - text.height()) <= 1,
                 qPrintable(QStringLiteral("label %1 x %2 for text of %3 x %4")
                                .arg(label->width())
                                .arg(label->height())
                                .arg(text.width())
                                .arg(text.height())));
        // Nothing of the text is cut off: the label shows as much ink as the text drawn freely.
        const QImage shown = label->grab().toImage();
        // Twice the label's size in both directions, so text too large for the label still fits
        // here and any clipping makes the two counts differ.
        QImage free(label->size() * 2, QImage::Format_RGB32);
        free.fill(Qt::white);
        QPainter painter(&free);
        painter.setFont(label->font());
        painter.setPen(label->palette().color(QPalette::WindowText));
        painter.drawText(free.rect(), Qt::AlignLeft | Qt::AlignTop, label->text());
        painter.end();
        // Only the number of inked pixels is compared. A smoothed edge pixel counts as much as a
        // full one, and a shift of the text inside the label does not matter.
        QCOMPARE(InkedPixels(shown), InkedPixels(free));
    }

    void saveButtonHasItsCaptionAndFont() {
        ProgramSession session;
        const TBitBtn* button = frmMainProgram->btnUlozObrazekNaDisk;
        QCOMPARE(button->text(), QString::fromUtf8("Uložit obrázek"));
        QCOMPARE(button->font().family(), QStringLiteral("Arial Narrow"));
        QVERIFY(!button->font().bold());
        QCOMPARE(QFontInfo(button->font()).pixelSize(), 16);
        QVERIFY(button->icon().isNull());
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
    }

    void hareIsPaintedAsItsPicturesComposedOverWhite() {
        ProgramSession session;
        // The hare window is grabbed without a call to show(): the session is relied on to have it
        // on screen already.
        const QImage shot = OnScreen(frmMainProgram);
        const QImage expected = ComposedHare(*frmMainProgram);
        const QRect label = frmMainProgram->Label8->geometry();
        const int panelLeft = frmMainProgram->Panel1->x();
        // Differences are counted instead of failing at the first, so the message tells a stray
        // pixel from a layer that is misplaced as a whole.
        int mismatches = 0;
        QString first;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < panelLeft; ++x) {
                // The label's area is skipped because the composed picture holds no text. The loop
                // stops at the panel's left edge for the same reason.
                if (label.contains(x, y) || shot.pixel(x, y) == expected.pixel(x, y)) {
                    continue;
                }
                // The first difference in reading order is kept, topmost row first, as a place to
                // start looking.
                if (mismatches++ == 0) {
                    first = QStringLiteral("(%1, %2): painted %3, expected %4")
                                .arg(x)
                                .arg(y)
                                .arg(shot.pixel(x, y), 8, 16)
                                .arg(expected.pixel(x, y), 8, 16);
                }
            }
        }
        QVERIFY2(
            mismatches == 0,
            qPrintable(QStringLiteral("%1 pixels differ, first at %2").arg(mismatches).arg(first)));
    }

    void panelFillsTheRightHalfInTheButtonFaceColour() {
        ProgramSession session;
        const QImage shot = OnScreen(frmMainProgram);
        const QColor buttonFace = frmMainProgram->Panel1->palette().color(QPalette::Button);
        // If the theme's button face were white, the samples could not tell the panel from the
        // empty background.
        QVERIFY(buttonFace != QColor(Qt::white));
        // The button's geometry is relative to the panel; moved by the panel's position it covers
        // x from 488 and y from 456 in the window.
        const QRect button = frmMainProgram->btnUlozObrazekNaDisk->geometry().translated(
            frmMainProgram->Panel1->pos());
        // Every seventh pixel is sampled, which ends at (856, 497), so the corners of the panel
        // are checked on their own below.
        for (int y = 0; y < shot.height(); y += 7) {
            for (int x = 429; x < shot.width(); x += 7) {
                if (!button.contains(x, y)) {
                    QCOMPARE(QColor(shot.pixel(x, y)), buttonFace);
                }
            }
        }
        // The last column before the panel is still white, which pins the border between the
        // halves to x 429.
        QCOMPARE(QColor(shot.pixel(428, 300)), QColor(Qt::white));
        QCOMPARE(QColor(shot.pixel(429, 0)), buttonFace);
        QCOMPARE(QColor(shot.pixel(857, 503)), buttonFace);
    }

    void setLeftEarCopiesThePictureAndKeepsTheLayerInPlace() {
        ProgramSession session;
        TBitmap ear = frmVyberUsi->leve_ucho_3->Bitmap();
        // Taken before the pixel is changed, as the reference for both comparisons below.
        const TBitmap chosen = ear;
        frmMainProgram->SetLeftEar(ear);
        ear.SetPixel(45, 55, 0x123456); // the caller changes its own picture afterwards...
        ear = TBitmap();                // ...and lets go of it
        QVERIFY(frmMainProgram->leve_ucho->Bitmap() == chosen);
        // Only the picture moves over. The ear chosen here stands at (224, 8) in its own window,
        // and the hare's layer must not take that position.
        QCOMPARE(frmMainProgram->leve_ucho->geometry(), QRect(114, 33, 90, 111));
        QVERIFY(frmVyberUsi->leve_ucho_3->Bitmap() == chosen);
    }

    void setLeftEarRepaintsAtOnceUnderTheHead() {
        ProgramSession session;
        frmMainProgram->SetLeftEar(frmVyberUsi->leve_ucho_3->Bitmap());
        QCoreApplication::processEvents(); // one turn of the loop, as in the running program
        const QImage shot = OnScreen(frmMainProgram);
        const QImage newEar = PictureOf("leve_ucho_3");
        // The new ear goes through the same painting order, so the parts of the hare above it must
        // still cover it.
        const QImage expected = ComposedHare(*frmMainProgram, newEar);
        const QRect earRect = frmMainProgram->leve_ucho->geometry();
        // bottom() and right() are the last row and column inside the rectangle, here 143 and 203,
        // hence the <= in both loops.
        for (int y = earRect.top(); y <= earRect.bottom(); ++y) {
            for (int x = earRect.left(); x <= earRect.right(); ++x) {
                QCOMPARE(shot.pixel(x, y), expected.pixel(x, y));
            }
        }
        // Were the two pictures equal, an ear that was never repainted would pass the loop above.
        QVERIFY(newEar != PictureOf("leve_ucho"));
    }

    void saveButtonDoesNothing() {
        ProgramSession session;
        const QImage before = OnScreen(frmMainProgram);
        const TBitmap earBefore = frmMainProgram->leve_ucho->Bitmap();
        TBitBtn* button = frmMainProgram->btnUlozObrazekNaDisk;
        // Presses the button by mouse, space and return within one measured action, so a window
        // opened by any of them counts. The focus is set first because the keys are meant for a
        // focused button.
        const PressOutcome pressed = OutcomeOf([button] {
            QTest::mouseClick(button, Qt::LeftButton);
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
            QTest::keyClick(button, Qt::Key_Return);
        });
        QVERIFY2(pressed.kind == PressOutcome::Nothing, "pressing the save button opened a window");
        QVERIFY(frmMainProgram->isVisible());
        QVERIFY(frmMainProgram->leve_ucho->Bitmap() == earBefore);
        // The list of top-level widgets includes hidden ones, so a window created but not shown is
        // noticed too.
        QCOMPARE(QApplication::topLevelWidgets().size(), 2);
        const QImage after = OnScreen(frmMainProgram);
        // Only the hare's half is compared; the button has gained the focus and may look
        // different.
        const QRect hare(0, 0, 429, 504);
        QCOMPARE(after.copy(hare), before.copy(hare));
    }
};

QTEST_MAIN(WindowsTest)
#include "tst_windows.moc"
