// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive tools see of the platform's controls: roles, a press action, point lookups.
#pragma once

// Makes Qt's accessibility ask the platform first for its picture layers, forms and panels,
// and for the button rows of dialogs. Installed once; later calls do nothing.
void InstallAccessibleControls();

class QMessageBox;

// Makes the box's text the description of its default button, which has the focus as the box
// opens, and its label a label for that button. A screen reader that took the box for open
// already when it learnt of the press that opened it (Orca does when it handles the mouse
// button late) says only the focused button: so it says the text with it every time, and once.
void DescribeAnswerByText(QMessageBox& box);
