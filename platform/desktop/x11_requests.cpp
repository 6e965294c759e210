// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's X11 connection, atoms, properties and requests sent to the window manager.
#include "x11_requests.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

// Wraps the toolkit's xcb connection in small calls that need it to be non-null, so
// X11Connection's result is tested first. AtomNamed and PropertyNumbers each send a request and
// block until its reply arrives, a round trip to the server. SendToWindowManager waits for no
// answer: it queues one event and flushes it.
xcb_connection_t* X11Connection() {
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t RootWindow(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen != nullptr ? screen->root : xcb_window_t{0};
}

xcb_atom_t AtomNamed(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // xcb allocates replies with malloc and leaves them to the caller; free accepts the null of a
    // failed request.
    std::free(reply);
    return atom;
}

std::vector<std::uint32_t> PropertyNumbers(xcb_connection_t* connection, xcb_window_t window,
                                           xcb_atom_t property) {
    // Counted in 32-bit units, so at most 256 bytes are read and a longer property is cut off
    // there.
    constexpr std::uint32_t kEnoughItems = 64;
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kEnoughItems);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A property the window lacks still brings a reply, with format 0; null means the request
    // itself failed.
    if (reply == nullptr || reply->format != 32) {
        return {};
    }
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 make 3 items. They are copied out before the reply is freed.
    return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

void SendToWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
                         const std::array<std::uint32_t, 5>& data) {
    const xcb_window_t root = RootWindow(connection);
    if (root == 0) {
        return;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(data.begin(), data.end(), std::begin(message.data.data32));
    // The mask selects the receivers: clients that chose either of these events on the root
    // window.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb buffers requests, so without this the message could wait until something else flushes
    // the connection.
    xcb_flush(connection);
}
