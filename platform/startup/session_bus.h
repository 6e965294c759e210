// SPDX-License-Identifier: GPL-3.0-or-later
// The session bus made ready before the toolkit's accessibility bridge connects to it.
#pragma once

#include <chrono>
#include <string_view>

// Whether the D-Bus server named by `address` (a D-Bus address list) takes part in the
// authentication handshake within `patience`. Only the first entry is tried, and only when it
// is a unix socket (path= or abstract=): for any other transport, and for a socket that
// cannot be reached at all, libdbus itself gives up at once, so those count as answering.
bool SessionBusAnswers(std::string_view address, std::chrono::milliseconds patience);

// Prepares the session bus for the toolkit, before it comes up. A bus that accepts connections
// but does not take part in the handshake within `patience` would hold the toolkit's first
// connect (made by the accessibility bridge while the first window is built) forever; without
// any bus, that first look has libdbus autolaunch one through dbus-launch, which writes under
// HOME and leaves a daemon running after the program has ended. In both cases the toolkit is
// pointed at an address nothing listens on, so that it starts without a bus (and with it
// without the bridge); a silent bus is reported in one line on stderr.
void PrepareSessionBus(std::chrono::milliseconds patience);
