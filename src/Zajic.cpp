// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point: brings up the application, creates its two windows, runs.
#include "ProgramIdentity.h"
#include "Unit1.h"
#include "Unit2.h"
#include "application.h"

int main() {
    Application.Initialize(ProgramIdentity);
    // The hare window first: the first form created is the main window.
    Application.CreateForm(frmMainProgram);
    Application.CreateForm(frmVyberUsi);
    Application.Run();
}
