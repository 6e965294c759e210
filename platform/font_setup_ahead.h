// SPDX-License-Identifier: GPL-3.0-or-later
// Fontconfig's configuration loaded on a thread of its own while the windows are being built.
#pragma once

#include <thread>

// Loading fontconfig's configuration and font caches is the largest single piece of start-up,
// and the toolkit does it at the first text it measures, in the middle of showing the first
// window. Begun on another thread once the toolkit is up, it runs while the windows are built;
// fontconfig keeps the one configuration it loaded, and the toolkit finds it ready. Begun any
// earlier, it would compete with the toolkit loading its plugins (both map many files, which
// slows both). The thread is joined when this object goes, before anything asks for a font.
class TFontSetupAhead {
public:
    TFontSetupAhead();

private:
    std::jthread loader_;
};
