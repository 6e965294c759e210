// Reading X11 events, as Qt's xcb platform hands them to native event filters, and the few X11
// requests the toolkit does not make itself.
#include "window_news.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

constexpr std::uint8_t kSentByAClient = 0x80;

// The top bit of response_type marks an event another client sent with SendEvent, and the rest is
// the event code. A window manager's synthetic ConfigureNotify arrives as 0x96, and masking with
// 0x7F leaves 0x16, so it is read like one from the server.
std::uint8_t TypeOf(const void* message) {
    return static_cast<const xcb_generic_event_t*>(message)->response_type &
           static_cast<std::uint8_t>(~kSentByAClient);
}

// The window an event of the kinds read here is about, and what it says of it.
struct TNews {
    WId window = 0;
    TWindowNews news = TWindowNews::None;
};

// Casts the message to the structure its type code names, so callers must first make sure it is an
// xcb event. Kinds not listed give window 0 and None.
TNews NewsOf(const void* message) {
    switch (TypeOf(message)) {
    // Here and in the structure events below, `window` is the window that changed; the separate
    // `event` field may name its parent instead.
    case XCB_DESTROY_NOTIFY:
        return {static_cast<const xcb_destroy_notify_event_t*>(message)->window,
                TWindowNews::Destroyed};
    case XCB_BUTTON_PRESS:
        return {static_cast<const xcb_button_press_event_t*>(message)->event, TWindowNews::Pressed};
    case XCB_FOCUS_IN: {
        const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
        // Focus moving inside the window, or the pointer's focus, is not the window being
        // given the focus.
        const bool given = focus->detail != XCB_NOTIFY_DETAIL_INFERIOR &&
                           focus->detail != XCB_NOTIFY_DETAIL_POINTER &&
                           focus->mode != XCB_NOTIFY_MODE_GRAB &&
                           focus->mode != XCB_NOTIFY_MODE_UNGRAB;
        // A focus change that doesn't count still names its window, but with None, so WindowOfNews
        // answers 0 for it.
        return {focus->event, given ? TWindowNews::Focused : TWindowNews::None};
    }
    case XCB_REPARENT_NOTIFY:
        return {static_cast<const xcb_reparent_notify_event_t*>(message)->window,
                TWindowNews::FrameMayDiffer};
    case XCB_MAP_NOTIFY:
        return {static_cast<const xcb_map_notify_event_t*>(message)->window,
                TWindowNews::FrameMayDiffer};
    case XCB_CONFIGURE_NOTIFY:
        return {static_cast<const xcb_configure_notify_event_t*>(message)->window,
                TWindowNews::FrameMayDiffer};
    case XCB_PROPERTY_NOTIFY: // _NET_FRAME_EXTENTS among them
        return {static_cast<const xcb_property_notify_event_t*>(message)->window,
                TWindowNews::FrameMayDiffer};
    default:
        return {};
    }
}

// Null without an application object or when Qt runs on another platform than xcb; callers then
// send nothing. The connection stays Qt's and must not be closed here.
xcb_connection_t* X11Connection() {
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Waits for the server's answer, a full round trip. The 0 asks for the atom to be created if it
// doesn't exist yet.
xcb_atom_t AtomNamed(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // xcb leaves the reply to the caller to free; a null one is harmless here.
    std::free(reply);
    return atom;
}

} // namespace

TWindowNews WindowNewsOf(const QByteArray& eventType, const void* message, WId window) {
    // Checked before the cast: other platforms pass messages of other layouts.
    if (eventType != "xcb_generic_event_t" || window == 0) {
        return TWindowNews::None;
    }
    const TNews news = NewsOf(message);
    return news.window == window ? news.news : TWindowNews::None;
}

WId WindowOfNews(const QByteArray& eventType, const void* message) {
    if (eventType != "xcb_generic_event_t") {
        return 0;
    }
    const TNews news = NewsOf(message);
    return news.news == TWindowNews::None ? 0 : news.window;
}

void MapWindowAgain(WId window) {
    if (xcb_connection_t* connection = X11Connection(); connection != nullptr && window != 0) {
        xcb_map_window(connection, static_cast<xcb_window_t>(window));
        // Requests wait in xcb's buffer until flushed.
        xcb_flush(connection);
    }
}

void SetLegacyTitle(WId window, const QString& title) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || window == 0) {
        return;
    }
    // "Zajíc" fits, as í is U+00ED; a title with ř, U+0159, goes out as UTF-8. An empty title
    // counts as fitting.
    const bool fitsLatin1 =
        std::all_of(title.cbegin(), title.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    const QByteArray text = fitsLatin1 ? title.toLatin1() : title.toUtf8();
    const xcb_atom_t type =
        fitsLatin1 ? xcb_atom_t{XCB_ATOM_STRING} : AtomNamed(connection, "UTF8_STRING");
    // With format 8 the length is counted in bytes of the encoded text, not in characters of the
    // title.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                        XCB_ATOM_WM_NAME, type, 8, static_cast<std::uint32_t>(text.size()),
                        text.constData());
    xcb_flush(connection);
}
