// A check of the session bus before the toolkit's accessibility bridge connects to it.
#pragma once

#include <chrono>
#include <string_view>

// Whether the D-Bus server named by `address` (a D-Bus address list) takes part in the
// authentication handshake within `patience`. Only the first entry is tried, and only when it
// is a unix socket (path= or abstract=): for any other transport, and for a socket that
// cannot be reached at all, libdbus itself gives up at once, so those count as answering.
bool SessionBusAnswers(std::string_view address, std::chrono::milliseconds patience);

// A session bus that accepts connections but never answers holds the toolkit's first connect
// (made by the accessibility bridge while the first window is built) forever. When
// DBUS_SESSION_BUS_ADDRESS names such a bus, it is replaced by an address nothing listens on,
// so that the program starts without a bus, and one line on stderr says why.
void KeepSilentSessionBusOff(std::chrono::milliseconds patience);

// Points DBUS_SESSION_BUS_ADDRESS at an address nothing listens on, so that the toolkit starts
// without a session bus and neither waits for one nor has one launched.
void SwitchSessionBusOff();
