// SPDX-License-Identifier: GPL-3.0-or-later
// A crash of the toolkit's start-up on a vanished X server told in one line, and the toolkit's
// other start-up messages held back until it is up.
#include "start_up_guard.h"

#include <QByteArray>
#include <QByteArrayList>
#include <X11/Xlib.h>
#include <array>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A write to a server that has gone raises SIGPIPE where the library does not ask for it not to.
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGPIPE};

// Prepared before the start-up, since a signal handler may only use what async-signal-safe
// calls allow: the line, and the local socket addresses of the X server DISPLAY names.
std::string lostDisplayLine;
sockaddr_un pathAddress{};
sockaddr_un abstractAddress{};
socklen_t abstractLength = 0;
bool localDisplay = false;
std::array<struct sigaction, kCrashSignals.size()> previousActions{};
XIOErrorHandler previousIoErrorHandler = nullptr;

// The display number of a DISPLAY of the local forms ":N", ":N.S" and "unix:N"; -1 otherwise.
int LocalDisplayNumber(const QByteArray& display) {
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0 || (colon > 0 && display.left(colon) != "unix")) {
        return -1;
    }
    bool ok = false;
    const int number = display.mid(colon + 1).split('.').front().toInt(&ok);
    return ok ? number : -1;
}

void PrepareAddresses() {
    const int number = LocalDisplayNumber(qgetenv("DISPLAY"));
    localDisplay = number >= 0;
    if (!localDisplay) {
        return;
    }
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
    pathAddress.sun_family = AF_UNIX;
    std::memcpy(pathAddress.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // Linux X servers also listen on the abstract socket of the same name.
    abstractAddress.sun_family = AF_UNIX;
    std::memcpy(abstractAddress.sun_path + 1, path.constData(), static_cast<size_t>(path.size()));
    abstractLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
}

// Whether an X server answers the connection handshake at `address`. A server that is being
// killed can still take a connection on its listening socket after it has dropped the
// program's, so only an answer counts; a dying server closes the connection unanswered.
bool Answers(const sockaddr_un& address, socklen_t length) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (probe < 0) {
        return true; // cannot tell: count it as there
    }
    bool answered = false;
    if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        // Byte order, protocol 11.0, no authorisation: any server answers with a verdict.
        constexpr std::array<char, 12> kSetup = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        char verdict = 0;
        pollfd wait{probe, POLLIN, 0};
        constexpr int kHungServerMs = 5000; // only a hung server takes this long
        answered = ::send(probe, kSetup.data(), kSetup.size(), MSG_NOSIGNAL) ==
                       static_cast<ssize_t>(kSetup.size()) &&
                   ::poll(&wait, 1, kHungServerMs) == 1 && ::read(probe, &verdict, 1) == 1;
    }
    ::close(probe);
    return answered;
}

void OnCrash(int number, siginfo_t* info, void* /*context*/) {
    const bool serverGone = localDisplay && !Answers(abstractAddress, abstractLength) &&
                            !Answers(pathAddress, static_cast<socklen_t>(sizeof(pathAddress)));
    if (serverGone) {
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, lostDisplayLine.data(), lostDisplayLine.size());
        ::_exit(1);
    }
    // A crash of its own: as if the guard were not there. The handler before it (the default,
    // or a sanitizer's) takes the fault again when the faulting instruction runs once more, and
    // a signal raised again.
    for (size_t i = 0; i < kCrashSignals.size(); ++i) {
        if (kCrashSignals[i] == number) {
            sigaction(number, &previousActions[i], nullptr);
        }
    }
    const bool sent = info == nullptr || info->si_code <= 0; // by kill() or raise(), no fault
    if (number == SIGPIPE || sent) {
        std::raise(number);
    }
}

// Xlib's word that the connection broke. The X11 plugin installs a handler of its own once its
// display is open; a server gone while Xlib still opens it reaches this one, where Xlib's
// default would print two lines of its own and exit.
int OnConnectionBroken(Display* /*display*/) {
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, lostDisplayLine.data(), lostDisplayLine.size());
    ::_exit(1);
}

} // namespace

TStartUpCrashGuard::TStartUpCrashGuard(const QString& line) {
    lostDisplayLine = line.toStdString() + '\n';
    PrepareAddresses();
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_SIGINFO;
    for (size_t i = 0; i < kCrashSignals.size(); ++i) {
        sigaction(kCrashSignals[i], &action, &previousActions[i]);
    }
    previousIoErrorHandler = XSetIOErrorHandler(OnConnectionBroken);
}

TStartUpCrashGuard::~TStartUpCrashGuard() {
    for (size_t i = 0; i < kCrashSignals.size(); ++i) {
        sigaction(kCrashSignals[i], &previousActions[i], nullptr);
    }
    // The X11 plugin's own handler, once installed, stays.
    const XIOErrorHandler current = XSetIOErrorHandler(previousIoErrorHandler);
    if (current != OnConnectionBroken) {
        XSetIOErrorHandler(current);
    }
}

void THeldMessages::Hold(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
    held_.push_back(
        {type, context.file, context.line, context.function, context.category, message});
}

void THeldMessages::Release(QtMessageHandler handler) {
    for (const THeld& held : held_) {
        const QMessageLogContext context(held.file, held.line, held.function, held.category);
        if (handler != nullptr) {
            handler(held.type, context, held.message);
        }
    }
    held_.clear();
}
