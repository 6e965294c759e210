// SPDX-License-Identifier: GPL-3.0-or-later
// Who this program is, for the platform: its name, its desktop entry and its advice.
#include "ProgramIdentity.h"

const TProgramIdentity ProgramIdentity = {
    .name = "Zajíc",
    .commandName = "zajic",
    .desktopEntryId = "cz.zajic.Zajic",
    .noDisplayAdvice = "Start it from a desktop session, or on a virtual display with: "
                       "xvfb-run -a zajic (package xvfb)",
};
