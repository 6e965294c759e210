// SPDX-License-Identifier: GPL-3.0-or-later
// What the program tells the platform about itself; the platform has no name of its own.
#pragma once

// The strings are the program's own constants and must outlive every use of the platform.
struct TProgramIdentity {
    const char* name;            // the program's name, as its one-line messages start
    const char* commandName;     // the name it is started by, all the toolkit is told of it
    const char* desktopEntryId;  // its desktop entry's file name without ".desktop"
    const char* noDisplayAdvice; // what to do when there is no display, said after the reason
};
