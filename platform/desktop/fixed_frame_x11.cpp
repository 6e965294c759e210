// SPDX-License-Identifier: GPL-3.0-or-later
// Motif hints that offer moving and closing only, and a maximised or fullscreen state undone.
#include "fixed_frame_x11.h"

#include "x11_requests.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <array>
#include <iterator>

namespace {

// _MOTIF_WM_HINTS: which of the fields follow, the functions, the decorations.
constexpr std::uint32_t kHintsFunctions = 1U << 0;
// Bits are combined per field: both flags give 3, move and close give 4 + 32 = 36, and border,
// title and menu give 2 + 8 + 16 = 26.
constexpr std::uint32_t kHintsDecorations = 1U << 1;
constexpr std::uint32_t kFunctionMove = 1U << 2;
constexpr std::uint32_t kFunctionClose = 1U << 5;
constexpr std::uint32_t kDecorationBorder = 1U << 1;
constexpr std::uint32_t kDecorationTitle = 1U << 3;
constexpr std::uint32_t kDecorationMenu = 1U << 4;

constexpr std::uint32_t kRemoveState = 0;
constexpr std::uint32_t kFromTheApplication = 1;
// The filter's atom array takes its length from this list, so a state added here is looked up and
// undone with the others.
constexpr std::array kResizedStates = {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT",
                                       "_NET_WM_STATE_MAXIMIZED_HORZ"};

} // namespace

void OfferMoveAndCloseOnly(WId window) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || window == 0) {
        return;
    }
    const xcb_atom_t hints = AtomNamed(connection, "_MOTIF_WM_HINTS");
    // flags, functions, decorations, input mode, status
    const std::array<std::uint32_t, 5> values = {
        kHintsFunctions | kHintsDecorations, kFunctionMove | kFunctionClose,
        kDecorationBorder | kDecorationTitle | kDecorationMenu, 0, 0};
    // The one atom serves as both the property's name and its type. Replacing the value means a
    // repeated call leaves a single set of hints.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), hints,
                        hints, 32, values.size(), values.data());
    // xcb buffers requests; without the flush the hints could still be waiting here when the
    // window is mapped.
    xcb_flush(connection);
}

// Hears the window's _NET_WM_STATE change and asks for every resized state in it to be
// removed, two states to a request as the hints allow.
class TFixedFrameKeeper::TFilter final : public QAbstractNativeEventFilter {
public:
    explicit TFilter(const QWidget& window)
        : window_(window) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* /*result*/) override {
        // The top bit marks an event another client sent. With it masked off, 0x9C and 0x1C both
        // count as a property change.
        constexpr std::uint8_t kSentByAClient = 0x80;
        if (eventType != "xcb_generic_event_t" ||
            (static_cast<const xcb_generic_event_t*>(message)->response_type &
             static_cast<std::uint8_t>(~kSentByAClient)) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        // The filter hears events for the whole application. The id is read afresh each time, so a
        // recreated native window is still followed; it is 0 while there is none.
        if (notify->window == window_.internalWinId() && notify->window != 0) {
            UndoResizedStates(notify->window, notify->atom);
        }
        return false;
    }

private:
    void UndoResizedStates(xcb_window_t window, xcb_atom_t changed) {
        xcb_connection_t* connection = X11Connection();
        if (connection == nullptr) {
            return;
        }
        // Looked up once, on the window's first property change, and before the comparison below,
        // which needs the atom.
        if (stateAtom_ == XCB_ATOM_NONE) {
            stateAtom_ = AtomNamed(connection, "_NET_WM_STATE");
            std::ranges::transform(
                kResizedStates, resized_.begin(),
                [connection](const char* name) { return AtomNamed(connection, name); });
        }
        if (changed != stateAtom_) {
            return;
        }
        // The event names only the property, so its value is read here. The change caused by a
        // successful removal comes back through this path, finds nothing to undo and sends
        // nothing.
        const std::vector<std::uint32_t> states = PropertyNumbers(connection, window, stateAtom_);
        std::vector<std::uint32_t> undo;
        std::ranges::copy_if(resized_, std::back_inserter(undo), [&states](xcb_atom_t state) {
            return std::ranges::find(states, state) != states.end();
        });
        // With all three states set, the first request carries fullscreen and vertical, the second
        // horizontal and 0 for no second state.
        for (std::size_t i = 0; i < undo.size(); i += 2) {
            const std::uint32_t second = i + 1 < undo.size() ? undo[i + 1] : 0;
            SendToWindowManager(connection, window, stateAtom_,
                                {kRemoveState, undo[i], second, kFromTheApplication, 0});
        }
    }

    // Held by reference, so the window must outlive the keeper.
    const QWidget& window_;
    xcb_atom_t stateAtom_ = XCB_ATOM_NONE;
    std::array<xcb_atom_t, kResizedStates.size()> resized_{};
};

TFixedFrameKeeper::TFixedFrameKeeper(const QWidget& window)
    : filter_(std::make_unique<TFilter>(window)) {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installNativeEventFilter(filter_.get());
    }
}

// Unhooked before filter_ is freed; the application object may already be gone by then.
TFixedFrameKeeper::~TFixedFrameKeeper() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
    }
}
