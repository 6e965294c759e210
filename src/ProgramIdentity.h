// SPDX-License-Identifier: GPL-3.0-or-later
// Who this program is, handed to the platform as it starts: its name, desktop entry and advice.
#pragma once

#include "program_identity.h"

extern const TProgramIdentity ProgramIdentity;
