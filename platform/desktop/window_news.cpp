// SPDX-License-Identifier: GPL-3.0-or-later
// What the window system says about the program's windows: X11 events decoded once, by one
// native event filter, and told to whoever listens for the window they concern; and the few X11
// requests the toolkit makes no call for.
#include "window_news.h"

#include "x11_requests.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace {

// A window event and the window it concerns, as Qt's xcb platform hands X11 events to native
// event filters.
struct TWindowEvent {
    xcb_window_t window;
    TWindowNews news;
};

template <class Event> xcb_window_t WindowOf(const void* message) {
    return static_cast<const Event*>(message)->window;
}

// Focus moving inside the window, the pointer's focus and the focus of a grab are not the
// window being given the focus.
std::optional<TWindowEvent> FocusNewsOf(const xcb_focus_in_event_t& focus) {
    const bool given = focus.detail != XCB_NOTIFY_DETAIL_INFERIOR &&
                       focus.detail != XCB_NOTIFY_DETAIL_POINTER &&
                       focus.mode != XCB_NOTIFY_MODE_GRAB && focus.mode != XCB_NOTIFY_MODE_UNGRAB;
    return given ? std::optional(TWindowEvent{focus.event, TWindowNews::Focused}) : std::nullopt;
}

std::optional<TWindowEvent> WindowEventOf(const QByteArray& eventType, const void* message) {
    if (eventType != "xcb_generic_event_t") {
        return std::nullopt;
    }
    constexpr std::uint8_t kSentByAClient = 0x80;
    const auto type = static_cast<const xcb_generic_event_t*>(message)->response_type &
                      static_cast<std::uint8_t>(~kSentByAClient);
    switch (type) {
    case XCB_DESTROY_NOTIFY:
        return TWindowEvent{WindowOf<xcb_destroy_notify_event_t>(message), TWindowNews::Destroyed};
    case XCB_BUTTON_PRESS:
        return TWindowEvent{static_cast<const xcb_button_press_event_t*>(message)->event,
                            TWindowNews::Pressed};
    case XCB_FOCUS_IN:
        return FocusNewsOf(*static_cast<const xcb_focus_in_event_t*>(message));
    case XCB_REPARENT_NOTIFY:
        return TWindowEvent{WindowOf<xcb_reparent_notify_event_t>(message),
                            TWindowNews::FrameMayDiffer};
    case XCB_MAP_NOTIFY:
        return TWindowEvent{WindowOf<xcb_map_notify_event_t>(message), TWindowNews::FrameMayDiffer};
    case XCB_CONFIGURE_NOTIFY:
        return TWindowEvent{WindowOf<xcb_configure_notify_event_t>(message),
                            TWindowNews::FrameMayDiffer};
    case XCB_PROPERTY_NOTIFY: // _NET_FRAME_EXTENTS among them
        return TWindowEvent{WindowOf<xcb_property_notify_event_t>(message),
                            TWindowNews::FrameMayDiffer};
    default:
        return std::nullopt;
    }
}

// The one native event filter: in the application while anyone listens.
class TWindowNewsFilter final : public QAbstractNativeEventFilter {
public:
    void Add(const TWindowNewsListener& listener) {
        if (listeners_.empty() && QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
        listeners_.push_back(&listener);
    }

    void Remove(const TWindowNewsListener& listener) {
        std::erase(listeners_, &listener);
        if (listeners_.empty() && QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* /*result*/) override {
        const std::optional<TWindowEvent> event = WindowEventOf(eventType, message);
        if (!event || event->window == 0) {
            return false;
        }
        // A listener may leave while hearing; those still here after it hear on.
        const std::vector<const TWindowNewsListener*> listening = listeners_;
        for (const TWindowNewsListener* listener : listening) {
            if (std::ranges::find(listeners_, listener) != listeners_.end() &&
                listener->Window().internalWinId() == event->window) {
                listener->Hear(event->news);
            }
        }
        return false;
    }

private:
    std::vector<const TWindowNewsListener*> listeners_;
};

TWindowNewsFilter& Filter() {
    static TWindowNewsFilter filter;
    return filter;
}

} // namespace

TWindowNewsListener::TWindowNewsListener(const QWidget& window,
                                         std::function<void(TWindowNews)> hear)
    : window_(window)
    , hear_(std::move(hear)) {
    Filter().Add(*this);
}

TWindowNewsListener::~TWindowNewsListener() {
    Filter().Remove(*this);
}

void MapWindowAgain(WId window) {
    if (xcb_connection_t* connection = X11Connection(); connection != nullptr && window != 0) {
        xcb_map_window(connection, static_cast<xcb_window_t>(window));
        xcb_flush(connection);
    }
}

void SetLegacyTitle(WId window, const QString& title) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || window == 0) {
        return;
    }
    const bool fitsLatin1 =
        std::all_of(title.cbegin(), title.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    const QByteArray text = fitsLatin1 ? title.toLatin1() : title.toUtf8();
    const xcb_atom_t type =
        fitsLatin1 ? xcb_atom_t{XCB_ATOM_STRING} : AtomNamed(connection, "UTF8_STRING");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                        XCB_ATOM_WM_NAME, type, 8, static_cast<std::uint32_t>(text.size()),
                        text.constData());
    xcb_flush(connection);
}

bool X11ConnectionBroken() {
    xcb_connection_t* connection = X11Connection();
    return connection != nullptr && xcb_connection_has_error(connection) != 0;
}
