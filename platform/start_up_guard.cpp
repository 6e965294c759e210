// SPDX-License-Identifier: GPL-3.0-or-later
// A crash of the toolkit's start-up on a vanished X server told in one line, and the toolkit's
// other start-up messages held back until it is up.
#include "start_up_guard.h"

#include <QByteArray>
#include <QByteArrayList>
#include <array>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS};

// Prepared before the start-up, since a signal handler may only use what async-signal-safe
// calls allow: the line, and the local socket addresses of the X server DISPLAY names.
std::string lostDisplayLine;
sockaddr_un pathAddress{};
sockaddr_un abstractAddress{};
socklen_t abstractLength = 0;
bool localDisplay = false;
std::array<struct sigaction, kCrashSignals.size()> previousActions{};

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

bool Connects(const sockaddr_un& address, socklen_t length) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (probe < 0) {
        return true; // cannot tell: count it as there
    }
    const bool connected =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(probe);
    return connected;
}

void OnCrash(int number) {
    const bool serverGone = localDisplay && !Connects(abstractAddress, abstractLength) &&
                            !Connects(pathAddress, static_cast<socklen_t>(sizeof(pathAddress)));
    if (serverGone) {
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, lostDisplayLine.data(), lostDisplayLine.size());
        ::_exit(1);
    }
    // A crash of its own: as if the guard were not there.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

} // namespace

TStartUpCrashGuard::TStartUpCrashGuard(const QString& line) {
    lostDisplayLine = line.toStdString() + '\n';
    PrepareAddresses();
    struct sigaction action {};
    action.sa_handler = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < kCrashSignals.size(); ++i) {
        sigaction(kCrashSignals[i], &action, &previousActions[i]);
    }
}

TStartUpCrashGuard::~TStartUpCrashGuard() {
    for (size_t i = 0; i < kCrashSignals.size(); ++i) {
        sigaction(kCrashSignals[i], &previousActions[i], nullptr);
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
