// SPDX-License-Identifier: GPL-3.0-or-later
// Fontconfig's configuration loaded on a thread of its own while the windows are being built.
#include "font_setup_ahead.h"

#include <fontconfig/fontconfig.h>

TFontSetupAhead::TFontSetupAhead()
    : loader_([] { FcInit(); }) {}
