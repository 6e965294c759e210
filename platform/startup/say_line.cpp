// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one-line messages on stderr, each starting with the program's name.
#include "say_line.h"

#include <cstdio>

namespace {

const char* speaker = "";

} // namespace

void SayLinesAs(const char* programName) {
    speaker = programName;
}

void SayLine(std::string_view text) {
    std::fprintf(stderr, "%s %.*s\n", speaker, int(text.size()), text.data());
}

void SayLine(const QString& text) {
    SayLine(std::string_view(text.toLocal8Bit().constData()));
}
