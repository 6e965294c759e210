// Reading X11 events, as Qt's xcb platform hands them to native event filters.
#include "window_news.h"

#include <cstdint>
#include <xcb/xcb.h>

TWindowNews WindowNewsOf(const QByteArray& eventType, const void* message, WId window) {
    if (eventType != "xcb_generic_event_t" || window == 0) {
        return TWindowNews::None;
    }
    constexpr std::uint8_t kSentByAClient = 0x80;
    const auto type = static_cast<const xcb_generic_event_t*>(message)->response_type &
                      static_cast<std::uint8_t>(~kSentByAClient);
    switch (type) {
    case XCB_DESTROY_NOTIFY:
        return static_cast<const xcb_destroy_notify_event_t*>(message)->window == window
                   ? TWindowNews::Destroyed
                   : TWindowNews::None;
    case XCB_REPARENT_NOTIFY:
        return static_cast<const xcb_reparent_notify_event_t*>(message)->window == window
                   ? TWindowNews::FrameMayDiffer
                   : TWindowNews::None;
    case XCB_MAP_NOTIFY:
        return static_cast<const xcb_map_notify_event_t*>(message)->window == window
                   ? TWindowNews::FrameMayDiffer
                   : TWindowNews::None;
    case XCB_CONFIGURE_NOTIFY:
        return static_cast<const xcb_configure_notify_event_t*>(message)->window == window
                   ? TWindowNews::FrameMayDiffer
                   : TWindowNews::None;
    case XCB_PROPERTY_NOTIFY: // _NET_FRAME_EXTENTS among them
        return static_cast<const xcb_property_notify_event_t*>(message)->window == window
                   ? TWindowNews::FrameMayDiffer
                   : TWindowNews::None;
    default:
        return TWindowNews::None;
    }
}
