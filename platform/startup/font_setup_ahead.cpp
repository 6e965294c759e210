// SPDX-License-Identifier: GPL-3.0-or-later
// The fonts' set-up done on a thread of its own while the windows are being built and shown.
#include "font_setup_ahead.h"

#include <QFontDatabase>
#include <QStringList>
#include <fontconfig/fontconfig.h>

TFontSetupAhead::TFontSetupAhead()
    : loader_([this] {
        FcInit();
        configured_.count_down();
        QFontDatabase::families(); // fills the toolkit's font database
    }) {}

void TFontSetupAhead::WaitForConfiguration() {
    configured_.wait();
}
