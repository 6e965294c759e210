// SPDX-License-Identifier: GPL-3.0-or-later
// Pressing on the hare window and recognising the message box or the chooser that opens.
#include "press_outcome.h"

#include "Unit2.h"
#include "program_session.h"

#include <QAbstractButton>
#include <algorithm>

QString PressOutcome::Name() const {
    switch (kind) {
    case Nothing:
        return {};
    case MessageBox:
        return text;
    case Chooser:
        return QStringLiteral("chooser");
    case OtherWindow:
        return QStringLiteral("other window");
    }
    return {};
}

PressOutcome OutcomeOf(const std::function<void()>& act,
                       const std::function<void(QWidget*)>& whileOpen) {
    PressOutcome outcome;
    const ModalWatch watch([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            outcome.kind = PressOutcome::MessageBox;
            outcome.text = box->text();
            outcome.caption = box->windowTitle();
            outcome.buttonCount = int(box->buttons().size());
            outcome.icon = box->icon();
        } else {
            outcome.kind = modal == frmVyberUsi ? PressOutcome::Chooser : PressOutcome::OtherWindow;
        }
        outcome.applicationModal = modal->windowModality() == Qt::ApplicationModal;
        if (whileOpen) {
            whileOpen(modal);
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && box->isVisible()) {
            box->button(QMessageBox::Ok)->click();
        }
    });
    // The program opens what it opens inside the press, in a modal loop of its own: by the
    // time `act` returns it has been met and closed. What it may have posted for later is
    // handled before the watch ends.
    act();
    QCoreApplication::processEvents();
    return outcome;
}

PressOutcome PressOnHare(QPoint point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                         const std::function<void(QWidget*)>& whileOpen) {
    return OutcomeOf(
        [&] {
            PressAt(frmMainProgram, point, button, modifiers);
            ReleaseAt(frmMainProgram, point, button, modifiers);
        },
        whileOpen);
}

QString ExpectedNameOf(const QString& layer) {
    const auto* found = std::find_if(PickingOrder.begin(), PickingOrder.end(),
                                     [&](const ExpectedPick& pick) { return layer == pick.layer; });
    Q_ASSERT(found != PickingOrder.end());
    return QString::fromUtf8(found->outcome);
}

QString ExpectedName(const TPickRule& rule) {
    return ExpectedNameOf((frmMainProgram->*rule.layer)->objectName());
}

TPickRule RuleOf(const QString& layer) {
    const auto& table = TfrmMainProgram::PickingTable;
    const auto* found = std::find_if(table.begin(), table.end(), [&](const TPickRule& rule) {
        return (frmMainProgram->*rule.layer)->objectName() == layer;
    });
    Q_ASSERT(found != table.end());
    return *found;
}

QString ExpectedNameAt(const Coverage& coverage, QPoint at) {
    const QStringList covering = coverage.At(at);
    for (const ExpectedPick& pick : PickingOrder) {
        if (covering.contains(QString::fromUtf8(pick.layer))) {
            return QString::fromUtf8(pick.outcome);
        }
    }
    return {};
}
