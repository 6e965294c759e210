// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one-line messages on stderr, each starting with the program's name.
#include "say_line.h"

#include "application.h"

#include <cstdio>

void SayLine(std::string_view text) {
    std::fprintf(stderr, "%s %.*s\n", ProgramIdentity.name, int(text.size()), text.data());
}

void SayLine(const QString& text) {
    SayLine(std::string_view(text.toLocal8Bit().constData()));
}
