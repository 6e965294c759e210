// SPDX-License-Identifier: GPL-3.0-or-later
// Test toolkit: a press on the hare window and what it brought up, read while it was open.
#pragma once

#include "Unit1.h"
#include "hare_coverage.h"

#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <functional>

// What a press brought up, seen while it was open.
struct PressOutcome {
    enum Kind { Nothing, MessageBox, Chooser, OtherWindow };

    Kind kind = Nothing;
    // The message box's text, caption, number of buttons and icon.
    QString text;
    QString caption;
    int buttonCount = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool applicationModal = false;

    // How tables of cases name an outcome: the message's text, "chooser", "other window", or
    // an empty string for nothing.
    QString Name() const;
};

// Runs `act` and reports the modal window it opened. `whileOpen` is called with the open window
// before it is closed; whatever opened is closed before this returns.
PressOutcome OutcomeOf(const std::function<void()>& act,
                       const std::function<void(QWidget*)>& whileOpen = {});

// Presses and releases `button` at window point `point` of the hare window, as the window
// system delivers it, and reports what opened, as OutcomeOf does.
PressOutcome PressOnHare(QPoint point, Qt::MouseButton button = Qt::LeftButton,
                         Qt::KeyboardModifiers modifiers = {},
                         const std::function<void(QWidget*)>& whileOpen = {});

// The outcome a press decided by `rule` must have, named as PressOutcome::Name names it.
QString ExpectedName(const TPickRule& rule);

// The picking table's row for the named layer.
const TPickRule& RuleOf(const QString& layer);

// The outcome a press at window point `at` must have, named as PressOutcome::Name names it:
// the first row of the picking table whose layer the coverage has there, or nothing.
QString ExpectedNameAt(const Coverage& coverage, QPoint at);
