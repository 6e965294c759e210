// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's messages while the toolkit comes up and while it runs, and the one-line endings they
// lead to when the program cannot go on.
#pragma once

#include "program_identity.h"

#include <QString>

// Hands the start-up the program's identity: its one-line messages start with its name, and a
// missing display is answered with its advice.
void SpeakForProgram(const TProgramIdentity& identity);

// Ends the process with one line: the program cannot open its window for `reason`, followed by
// the program's advice.
[[noreturn]] void EndWithoutDisplay(const QString& reason);

// The whole line said when the display goes away under the program.
QString DisplayLostLine();

// While the toolkit comes up, a failing platform plugin is reported in one line that names the
// real cause, instead of Qt's several lines and an abort with a core dump; other messages are
// held until the toolkit is up.
void FilterStartUpMessages();

// Once the toolkit is up: the held messages are printed, a lost display ends the process in
// one line, and the notices that mean nothing for this program are left out.
void FilterRunningMessages();
