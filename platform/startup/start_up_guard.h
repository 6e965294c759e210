// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's start-up held to one line: what it prints is kept until it has come up, and a
// crash of its X11 plugin on an X server that went away meanwhile is told as the lost display.
#pragma once

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

// While it lives: the X11 plugin reaches into a connection whose server has just gone away and
// can crash doing so (Qt 6.4, an X server ended within the first 30 ms, or while the first
// windows are made; or a write on the broken connection raises SIGPIPE); such a crash ends the
// process with `lostDisplayLine` and exit code 1 when no X server answers at DISPLAY any more.
// Any other crash goes on as a crash. Xlib's report of a connection broken while the plugin
// still opens its display ends the process the same way. The crashes show in
// tests/e2e/test_x11_faults.py,
// test_an_x_server_killed_as_the_program_starts_is_not_blamed_on_the_plugin.
class TStartUpCrashGuard {
public:
    explicit TStartUpCrashGuard(const QString& lostDisplayLine);
    ~TStartUpCrashGuard();
    TStartUpCrashGuard(const TStartUpCrashGuard&) = delete;
    TStartUpCrashGuard& operator=(const TStartUpCrashGuard&) = delete;
};

// What the toolkit prints while it starts, kept to be printed once it has come up, or dropped
// when the start-up ends in its one line instead.
class THeldMessages {
public:
    void Hold(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // Hands every held message to `handler`, in order, and forgets them.
    void Release(QtMessageHandler handler);

private:
    struct THeld {
        QtMsgType type;
        const char* file;
        int line;
        const char* function;
        const char* category;
        QString message;
    };
    std::vector<THeld> held_;
};
