// SPDX-License-Identifier: GPL-3.0-or-later
// A modal window brought to the workspace of the window it blocks, mapped and activated
// through the X11 window manager.
#include "modal_return_x11.h"

#include "x11_requests.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kOnEveryWorkspace = 0xFFFFFFFF;
// The source of a request as the extended window manager hints tell it: one that stands for
// the user's own choice, as a task bar's or a pager's does. A press on the blocked window is
// the user reaching for the window that blocks it.
constexpr std::uint32_t kFromTheUser = 2;

// Moves `modal` to the workspace `blocked` is on, unless it is there or `blocked` is on all.
void AskForWorkspaceOf(xcb_connection_t* connection, xcb_window_t modal, xcb_window_t blocked) {
    const xcb_atom_t workspace = AtomNamed(connection, "_NET_WM_DESKTOP");
    const std::vector<std::uint32_t> wanted = PropertyNumbers(connection, blocked, workspace);
    if (wanted.empty() || wanted.front() == kOnEveryWorkspace ||
        PropertyNumbers(connection, modal, workspace) == wanted) {
        return;
    }
    // A window manager that took the user to the modal window's workspace when the blocked
    // window was activated (fvwm) left that window behind: the user is taken back to it.
    const xcb_window_t root = RootWindow(connection);
    const xcb_atom_t shown = AtomNamed(connection, "_NET_CURRENT_DESKTOP");
    const bool elsewhere = PropertyNumbers(connection, root, shown) != wanted;
    const auto showWanted = [&] {
        SendToWindowManager(connection, root, shown, {wanted.front(), XCB_CURRENT_TIME, 0, 0, 0});
    };
    if (elsewhere) {
        showWanted();
    }
    // Made sticky and unstuck again, a window stays on the workspace shown, which is now the
    // blocked window's: fvwm refuses the move asked for below when it is to the first
    // workspace.
    const xcb_atom_t state = AtomNamed(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = AtomNamed(connection, "_NET_WM_STATE_STICKY");
    constexpr std::uint32_t kRemove = 0;
    constexpr std::uint32_t kAdd = 1;
    SendToWindowManager(connection, modal, state, {kAdd, sticky, 0, kFromTheUser, 0});
    SendToWindowManager(connection, modal, state, {kRemove, sticky, 0, kFromTheUser, 0});
    // Last, so that it decides where a window manager that leaves a window sticky puts it.
    SendToWindowManager(connection, modal, workspace, {wanted.front(), kFromTheUser, 0, 0, 0});
    // A window manager that takes the user along with the focused window it moves (fluxbox,
    // when the modal window was sent to another workspace) takes the user back to that
    // workspace as it answers the requests above: asked again last, the user ends where the
    // blocked window is.
    if (elsewhere) {
        showWanted();
    }
}

} // namespace

void AskWindowManagerToBringBack(WId modal, WId blocked) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || modal == 0 || blocked == 0) {
        return;
    }
    const auto modalWindow = static_cast<xcb_window_t>(modal);
    AskForWorkspaceOf(connection, modalWindow, static_cast<xcb_window_t>(blocked));
    // A client asks for its iconic window to be shown again by mapping it; a mapped window
    // is left as it is.
    xcb_map_window(connection, modalWindow);
    SendToWindowManager(
        connection, modalWindow, AtomNamed(connection, "_NET_ACTIVE_WINDOW"),
        {kFromTheUser, XCB_CURRENT_TIME, static_cast<std::uint32_t>(blocked), 0, 0});
}

namespace {

// ICCCM's WM_STATE values.
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;

std::uint32_t WindowManagerState(xcb_connection_t* connection, xcb_window_t window,
                                 xcb_atom_t wmState) {
    const std::vector<std::uint32_t> state = PropertyNumbers(connection, window, wmState);
    return state.empty() ? 0 : state.front();
}

// Asks the window manager to minimise `window`, as ICCCM has clients ask.
void AskToMinimise(xcb_connection_t* connection, xcb_window_t window) {
    SendToWindowManager(connection, window, AtomNamed(connection, "WM_CHANGE_STATE"),
                        {kIconicState, 0, 0, 0, 0});
}

} // namespace

TModalKeptWithOwner::TModalKeptWithOwner() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

TModalKeptWithOwner::~TModalKeptWithOwner() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool TModalKeptWithOwner::nativeEventFilter(const QByteArray& eventType, void* message,
                                            qintptr* /*result*/) {
    constexpr std::uint8_t kSentByAClient = 0x80;
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto type = static_cast<const xcb_generic_event_t*>(message)->response_type &
                      static_cast<std::uint8_t>(~kSentByAClient);
    if (type != XCB_PROPERTY_NOTIFY && type != XCB_FOCUS_IN) {
        return false;
    }
    const QWidget* modal = QApplication::activeModalWidget();
    const QWindow* modalWindow = modal != nullptr ? modal->windowHandle() : nullptr;
    const QWindow* owner = modalWindow != nullptr ? modalWindow->transientParent() : nullptr;
    xcb_connection_t* connection = X11Connection();
    if (owner == nullptr || connection == nullptr || !modal->isVisible()) {
        return false;
    }
    const auto modalId = static_cast<xcb_window_t>(modalWindow->winId());
    const auto ownerId = static_cast<xcb_window_t>(owner->winId());
    if (type == XCB_FOCUS_IN) {
        // Given the focus on a workspace of its own, the modal window comes to its owner's.
        if (static_cast<const xcb_focus_in_event_t*>(message)->event == modalId) {
            AskForWorkspaceOf(connection, modalId, ownerId);
        }
        return false;
    }
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    if (notify->window != modalId && notify->window != ownerId) {
        return false;
    }
    if (wmState_ == XCB_ATOM_NONE) {
        wmState_ = AtomNamed(connection, "WM_STATE");
    }
    const xcb_atom_t wmState = wmState_;
    if (notify->atom != wmState) {
        return false;
    }
    const std::uint32_t modalState = WindowManagerState(connection, modalId, wmState);
    const std::uint32_t ownerState = WindowManagerState(connection, ownerId, wmState);
    // Window managers also make a window on another workspace iconic (fvwm); that one is
    // brought back when its owner is pressed.
    const xcb_atom_t workspace = AtomNamed(connection, "_NET_WM_DESKTOP");
    const bool together = PropertyNumbers(connection, modalId, workspace) ==
                          PropertyNumbers(connection, ownerId, workspace);
    if (together && modalState == kIconicState && ownerState == kNormalState) {
        if (notify->window == modalId) {
            AskToMinimise(connection, ownerId); // the modal window was minimised alone
        } else {
            AskWindowManagerToBringBack(modalId, ownerId); // its owner was shown again
        }
    }
    return false;
}
