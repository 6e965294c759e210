// SPDX-License-Identifier: GPL-3.0-or-later
// Test toolkit: a press on the hare window and what it brought up, read while it was open.
#pragma once

#include "Unit1.h"
#include "hare_coverage.h"

#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <array>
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

// What a press on a part must open, as the program is to behave, written out here once: the
// layers in the order a press tests them (where parts overlap, the earlier is pressed,
// whichever is painted on top), each with the outcome named as PressOutcome::Name names it.
struct ExpectedPick {
    const char* layer;
    const char* outcome;
};
inline constexpr std::array<ExpectedPick, 9> PickingOrder{{
    {"leva_ruka", "leva ruka"},
    {"prava_ruka", "prava ruka"},
    {"leva_noha", "leva noha"},
    {"prava_noha", "prava noha"},
    {"hlava", "hlava"},
    {"limec", "limec"},
    {"leve_ucho", "chooser"},
    {"prave_ucho", "prave_ucho"},
    {"saty", "saty"},
}};

// The outcome a press on the named layer alone must have.
QString ExpectedNameOf(const QString& layer);

// The outcome a press on the layer of `rule` alone must have (the rule names the layer only).
QString ExpectedName(const TPickRule& rule);

// The picking table's row for the named layer, a copy of its three words (a reference into the
// static table, taken with a temporary name, would look dangling to GCC 14).
TPickRule RuleOf(const QString& layer);

// The outcome a press at window point `at` must have: that of the first layer in PickingOrder
// the coverage has there, or nothing.
QString ExpectedNameAt(const Coverage& coverage, QPoint at);
