// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's own X11 connection, and the atoms and root-window messages the program's
// requests to the window manager are made of.
#pragma once

#include <array>
#include <cstdint>
#include <vector>
#include <xcb/xcb.h>

// The connection the toolkit talks to the X server over; null on other window systems.
xcb_connection_t* X11Connection();

// The root window of the connection's first screen; 0 without one.
xcb_window_t RootWindow(xcb_connection_t* connection);

// The atom of `name`, made if the server has none yet; XCB_ATOM_NONE when asking fails.
xcb_atom_t AtomNamed(xcb_connection_t* connection, const char* name);

// A 32-bit property of `window` as its items; empty where it has none.
std::vector<std::uint32_t> PropertyNumbers(xcb_connection_t* connection, xcb_window_t window,
                                           xcb_atom_t property);

// Sends the window manager a client message of the type `type` about `window`, as the
// extended window manager hints have clients send their requests: to the root window, for
// whoever redirects its substructure.
void SendToWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
                         const std::array<std::uint32_t, 5>& data);
