// SPDX-License-Identifier: GPL-3.0-or-later
// The session bus made ready before the toolkit's accessibility bridge connects to it.
#include "session_bus.h"

#include "say_line.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A socket descriptor closed when it goes.
class TSocket {
public:
    TSocket()
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~TSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    int Fd() const { return fd_; }

private:
    int fd_;
};

// D-Bus addresses escape bytes as %XX.
std::string Unescaped(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        unsigned byte = 0;
        if (value[i] == '%' && i + 2 < value.size() &&
            std::from_chars(value.data() + i + 1, value.data() + i + 3, byte, 16).ptr ==
                value.data() + i + 3) {
            text += char(byte);
            i += 2;
        } else {
            text += value[i];
        }
    }
    return text;
}

// The socket address of the list's first entry when it is a unix path or abstract socket.
std::optional<sockaddr_un> UnixSocketOf(std::string_view addresses) {
    const std::string_view first = addresses.substr(0, addresses.find(';'));
    constexpr std::string_view kUnix = "unix:";
    if (!first.starts_with(kUnix)) {
        return std::nullopt;
    }
    std::string_view keys = first.substr(kUnix.size());
    while (!keys.empty()) {
        const std::string_view pair = keys.substr(0, keys.find(','));
        keys.remove_prefix(std::min(keys.size(), pair.size() + 1));
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = pair.substr(0, equals);
        const std::string path = Unescaped(pair.substr(equals + 1));
        if ((key != "path" && key != "abstract") ||
            path.size() + 2 > sizeof(sockaddr_un::sun_path)) {
            continue;
        }
        sockaddr_un socketAddress{};
        socketAddress.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte in place of the path.
        std::memcpy(socketAddress.sun_path + (key == "abstract" ? 1 : 0), path.data(), path.size());
        return socketAddress;
    }
    return std::nullopt;
}

socklen_t LengthOf(const sockaddr_un& socketAddress) {
    const bool abstract = socketAddress.sun_path[0] == '\0';
    const std::size_t nameLength = abstract ? 1 + std::strlen(socketAddress.sun_path + 1)
                                            : std::strlen(socketAddress.sun_path);
    return socklen_t(offsetof(sockaddr_un, sun_path) + nameLength);
}

// Waits for `events` on `fd` until `deadline`; false when the time ran out.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, int(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return true; // an error the next call reports
        }
    }
}

// The handshake's first line: a zero byte, then EXTERNAL authentication as this user, whose id
// goes in hexadecimal of its decimal digits.
std::string AuthenticationRequest() {
    const std::string uid = std::to_string(::getuid());
    std::string request(1, '\0');
    request += "AUTH EXTERNAL ";
    for (const char digit : uid) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", unsigned(static_cast<unsigned char>(digit)));
        request += hex;
    }
    request += "\r\n";
    return request;
}

} // namespace

bool SessionBusAnswers(std::string_view address, std::chrono::milliseconds patience) {
    const std::optional<sockaddr_un> socketAddress = UnixSocketOf(address);
    if (!socketAddress) {
        return true;
    }
    const TSocket bus;
    if (bus.Fd() < 0) {
        return true;
    }
    const Clock::time_point deadline = Clock::now() + patience;
    if (::connect(bus.Fd(), reinterpret_cast<const sockaddr*>(&*socketAddress),
                  LengthOf(*socketAddress)) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS) {
            return true; // nothing listens there: libdbus fails at once too
        }
        // A listener whose queue is full: libdbus would wait here for as long.
        if (!WaitFor(bus.Fd(), POLLOUT, deadline)) {
            return false;
        }
    }
    const std::string request = AuthenticationRequest();
    if (::send(bus.Fd(), request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        return true;
    }
    if (!WaitFor(bus.Fd(), POLLIN, deadline)) {
        return false;
    }
    return true; // a reply, a refusal or a hang-up: none of them holds libdbus up
}

namespace {

// A device, not a socket: nothing can ever listen there, and connecting fails at once.
void SwitchSessionBusOff() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
}

// Where libdbus would find the user's bus without an address: $XDG_RUNTIME_DIR/bus.
bool UsersBusExists() {
    const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    return runtimeFolder != nullptr && *runtimeFolder != '\0' &&
           ::access((std::string(runtimeFolder) + "/bus").c_str(), F_OK) == 0;
}

} // namespace

void PrepareSessionBus(std::chrono::milliseconds patience) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        if (!UsersBusExists()) {
            SwitchSessionBusOff();
        }
        return;
    }
    if (!SessionBusAnswers(address, patience)) {
        SayLine(std::string("starts without the session bus at ") + address +
                ", which does not answer (no screen reader can follow the program).");
        SwitchSessionBusOff();
    }
}
