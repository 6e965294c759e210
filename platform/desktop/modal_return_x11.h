// SPDX-License-Identifier: GPL-3.0-or-later
// What X11 window managers are asked for to bring a modal window back to the window it blocks.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QWindow>
#include <cstdint>

// Asks the X11 window manager to bring `modal` to the workspace of `blocked`, out of its
// minimised state, and to give it the focus, as a task bar does when the user picks a window:
// the toolkit's own requests leave a minimised window iconic under some window managers
// (marco), and a window on another workspace there (IceWM) or take the user to it (fvwm).
// Nothing on other window systems.
void AskWindowManagerToBringBack(WId modal, WId blocked);

// While it lives, the open modal window is kept with the window it blocks, its owner, under
// X11 window managers: minimised alone, it takes its owner along, as most window managers do
// themselves, and comes back once the owner is shown again (marco lists no modal window in
// its task bar, and would leave it out of reach while the owner takes no input); given the
// focus on another workspace than its owner's, as fvwm does when the owner is activated, it
// comes to the owner's and the user with it. Nothing on other window systems.
class TModalKeptWithOwner final : public QAbstractNativeEventFilter {
public:
    TModalKeptWithOwner();
    ~TModalKeptWithOwner() override;
    TModalKeptWithOwner(const TModalKeptWithOwner&) = delete;
    TModalKeptWithOwner& operator=(const TModalKeptWithOwner&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::uint32_t wmState_ = 0; // the atom WM_STATE, once asked for
};
