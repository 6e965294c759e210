// SPDX-License-Identifier: GPL-3.0-or-later
// Accessible interfaces of the picture layer, the form, the panel and a dialog's button row.
#include "accessible_controls.h"

#include "form.h"
#include "panel.h"
#include "picture_layer.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// A layer is a picture with one action, press, that does what a press on it by mouse does.
class TAccessiblePictureLayer : public QAccessibleWidget {
public:
    explicit TAccessiblePictureLayer(TPictureLayer* layer)
        : QAccessibleWidget(layer, QAccessible::Graphic) {}

    QStringList actionNames() const override { return {pressAction()}; }

    QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

    // The press is made once the request has been answered: what it opens (a modal window)
    // runs a loop of its own and would keep the tool that asked waiting until it closed.
    void doAction(const QString& actionName) override {
        if (actionName != pressAction()) {
            return;
        }
        const QPointer<TPictureLayer> layer = static_cast<TPictureLayer*>(widget());
        QMetaObject::invokeMethod(
            layer,
            [layer] {
                if (layer && TakesInput(*layer)) {
                    layer->DoPressAction();
                }
            },
            Qt::QueuedConnection);
    }

private:
    // As for the mouse: a layer of a window under another's modal showing takes no press.
    static bool TakesInput(const TPictureLayer& layer) {
        const QWidget* modal = QApplication::activeModalWidget();
        return layer.isEnabled() && layer.isVisible() &&
               (modal == nullptr || modal == layer.window());
    }
};

// A form is a frame when it is the application's main window and a dialog otherwise. The
// control at a point is the one the form names there, which for the program's forms is the
// one a press there acts on.
class TAccessibleForm : public QAccessibleWidget {
public:
    explicit TAccessibleForm(TForm* form)
        : QAccessibleWidget(form, form->windowType() == Qt::Window ? QAccessible::Window
                                                                   : QAccessible::Dialog) {}

    QAccessible::Role role() const override {
        return widget()->windowType() == Qt::Window ? QAccessible::Window : QAccessible::Dialog;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const auto* form = static_cast<const TForm*>(widget());
        QWidget* control = form->AccessibleControlAt(form->mapFromGlobal(QPoint(x, y)));
        return control == nullptr ? nullptr : QAccessible::queryAccessibleInterface(control);
    }
};

// A panel groups the controls on it; it is no window of its own to a screen reader.
class TAccessiblePanel : public QAccessibleWidget {
public:
    explicit TAccessiblePanel(TPanel* panel)
        : QAccessibleWidget(panel, QAccessible::Pane) {}
};

// A dialog's row of buttons is focused only when it has the focus itself, not when one of its
// buttons has it: a screen reader then knows which one is to be pressed.
class TAccessibleButtonRow : public QAccessibleWidget {
public:
    explicit TAccessibleButtonRow(QDialogButtonBox* row)
        : QAccessibleWidget(row, QAccessible::Grouping) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = QApplication::focusWidget() == widget();
        return state;
    }
};

template <class TControlClass> bool IsClass(const QString& className) {
    return className == QLatin1StringView(TControlClass::staticMetaObject.className());
}

QAccessibleInterface* AccessibleControl(const QString& className, QObject* object) {
    if (IsClass<TPictureLayer>(className)) {
        return new TAccessiblePictureLayer(static_cast<TPictureLayer*>(object));
    }
    if (IsClass<TForm>(className)) {
        return new TAccessibleForm(static_cast<TForm*>(object));
    }
    if (IsClass<TPanel>(className)) {
        return new TAccessiblePanel(static_cast<TPanel*>(object));
    }
    if (IsClass<QDialogButtonBox>(className)) {
        return new TAccessibleButtonRow(static_cast<QDialogButtonBox*>(object));
    }
    return nullptr;
}

} // namespace

void InstallAccessibleControls() {
    [[maybe_unused]] static const bool installed =
        (QAccessible::installFactory(AccessibleControl), true);
}

void DescribeAnswerByText(QMessageBox& box) {
    QPushButton* answer = box.defaultButton();
    if (answer == nullptr) {
        return;
    }
    answer->setAccessibleDescription(box.text());
    // A label for a control is said with it, not again as the box's own text.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() == box.text()) {
            label->setBuddy(answer);
        }
    }
}
