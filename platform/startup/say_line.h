// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one-line messages on stderr, each starting with the program's name.
#pragma once

#include <QString>
#include <string_view>

// Names the program the one-line messages speak for; until then they start with no name.
void SayLinesAs(const char* programName);

// Writes `text` as one line on stderr after the program's name and a space, so that every line
// reads as a sentence about the program: "Zajíc cannot open its window: …".
void SayLine(std::string_view text);
void SayLine(const QString& text);
