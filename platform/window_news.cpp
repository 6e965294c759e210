// What the window system says about the program's windows: X11 events decoded once, by one
// native event filter, and told to whoever listens for the window they concern.
#include "window_news.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <cstdint>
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
