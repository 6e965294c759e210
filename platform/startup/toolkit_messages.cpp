// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's messages filtered, and a start-up or a run that cannot go on ended in one line.
#include "toolkit_messages.h"

#include "modal_keeper.h"
#include "say_line.h"
#include "start_up_guard.h"
#include "start_up_trouble.h"
#include "wayland_client.h"
#include "window_news.h"

#include <QRegularExpression>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

namespace {

TProgramIdentity program{
    .name = "", .commandName = "", .desktopEntryId = "", .noDisplayAdvice = ""};

// Ends a start-up that cannot go on. This may run inside Qt's own start-up (from its fatal
// message), with the window-system plugin half made: exit() would run clean-up over it, and
// what the plugin holds (an X connection it gave up on) is left to the process's end.
[[noreturn]] void EndStartUp() {
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

// Qt's fatal message says only that no plugin could be initialised, whatever the cause; the
// one line names each plugin tried and what stopped it.
[[noreturn]] void EndWithStartUpFailure(const QString& fatalMessage) {
    const TStartUpFailure failure = StartUpFailure(fatalMessage);
    if (failure.onlyDisplays) {
        EndWithoutDisplay(failure.causes);
    }
    SayLine(QStringLiteral("cannot start: %1.").arg(failure.causes));
    EndStartUp();
}

// Once running, a display that goes away (the X server ends, the connection drops) is
// reported in one line and the process ends at once: Qt would call exit(), whose clean-up
// then tears down windows on a dead connection and crashes.
const QString kDisplayLost = QStringLiteral("has lost its display (the connection to the window "
                                            "system broke) and ends.");

[[noreturn]] void EndWithDisplayLost() {
    SayLine(kDisplayLost);
    std::_Exit(EXIT_FAILURE);
}

QtMessageHandler previousHandler = nullptr;
THeldMessages heldMessages;

void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (SaysDisplayLost(message)) {
        EndWithDisplayLost();
    }
    if (type == QtFatalMsg) {
        EndWithStartUpFailure(message);
    }
    if (NoteStartUpMessage(type, context.category, message)) {
        return; // said in the one line, if the start-up fails
    }
    // Printed once the toolkit is up; a start-up that fails says only its one line. An X
    // server gone while Qt sets up its connection makes Qt warn of every step it then fails.
    heldMessages.Hold(type, context, message);
}

// Qt's report of a failed request on a window another client destroyed: the window is gone
// and the program has already ended what it showed, so the failure means nothing. The X11
// plugin reports every failed request in its category qt.qpa.xcb (Qt 6.4: as debug output,
// shown once that category's debug output is turned on), naming the window only in the text.
// Seen in tests/e2e/test_x11_faults.py,
// test_a_destroyed_dialog_ends_as_if_closed_and_the_hare_takes_input_again.
bool AboutWindowDestroyedFromOutside(const QMessageLogContext& context, const QString& message) {
    if (QLatin1StringView(context.category != nullptr ? context.category : "") !=
        QLatin1StringView("qt.qpa.xcb")) {
        return false;
    }
    static const QRegularExpression resource(QStringLiteral("XCB error: .*resource id: (\\d+)"));
    const QRegularExpressionMatch match = resource.match(message);
    return match.hasMatch() &&
           WasDestroyedFromOutside(static_cast<WId>(match.captured(1).toULongLong()));
}

void RunningMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    // Once the server has gone, the X11 plugin and its keyboard and icon code warn of each
    // request that fails before the plugin says that the connection broke: any word at all
    // then means only that the display is lost.
    if (SaysDisplayLost(message) || X11ConnectionBroken()) {
        EndWithDisplayLost();
    }
    // Qt looks for the runtime folder again later (the accessibility bridge); the folder it
    // is pointed at cannot be made, which it would warn about each time. QStandardPaths warns
    // in no category of its own (Qt 6.4: "default"), so its warnings are known by their start.
    const bool aboutRuntimeFolder = message.startsWith(QLatin1StringView("QStandardPaths: "));
    if (aboutRuntimeFolder || AboutWindowDestroyedFromOutside(context, message) ||
        IsNoBufferIntegrationNotice(context, message)) {
        return;
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

} // namespace

void SpeakForProgram(const TProgramIdentity& identity) {
    program = identity;
    SayLinesAs(program.name);
}

void EndWithoutDisplay(const QString& reason) {
    SayLine(QStringLiteral("cannot open its window: %1. %2")
                .arg(reason, QString::fromUtf8(program.noDisplayAdvice)));
    EndStartUp();
}

QString DisplayLostLine() {
    return QString::fromUtf8(program.name) + QLatin1Char(' ') + kDisplayLost;
}

void FilterStartUpMessages() {
    previousHandler = qInstallMessageHandler(StartUpMessageHandler);
}

void FilterRunningMessages() {
    qInstallMessageHandler(RunningMessageHandler);
    heldMessages.Release(RunningMessageHandler);
}
