// SPDX-License-Identifier: GPL-3.0-or-later
// The fonts' set-up done on a thread of its own while the windows are being built and shown.
#pragma once

#include <latch>
#include <thread>

// Loading fontconfig's configuration and font caches, and the toolkit's list of fonts made from
// them, are the largest single pieces of start-up; the toolkit does both at the first text it
// measures, in the middle of showing the first window. Begun on another thread once the toolkit
// is up, they run while the windows are built and shown: fontconfig keeps the one configuration
// it loaded, and the toolkit's font database, which is safe to use from any thread, is filled
// once under its own lock, where the first text then finds it or waits for it. Begun any
// earlier, the thread would compete with the toolkit loading its plugins (both map many files,
// which slows both). The thread is joined when this object goes.
class TFontSetupAhead {
public:
    TFontSetupAhead();

    // Returns once fontconfig's configuration is loaded, so that the toolkit cannot begin
    // loading one of its own at the same time.
    void WaitForConfiguration();

private:
    std::latch configured_{1};
    std::jthread loader_;
};
