// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, form ownership, the event loop and message boxes.
#include "application.h"

#include "font_setup_ahead.h"
#include "modal_keeper.h"
#include "say_line.h"
#include "session_bus.h"
#include "start_up_guard.h"
#include "start_up_trouble.h"
#include "window_news.h"
#include "window_system.h"
#include "work_area.h"

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>
#include <QtGlobal>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

TApplication Application;

namespace {

// Ends a start-up that cannot go on. This may run inside Qt's own start-up (from its fatal
// message), with the window-system plugin half made: exit() would run clean-up over it, and
// what the plugin holds (an X connection it gave up on) is left to the process's end.
[[noreturn]] void EndStartUp() {
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

[[noreturn]] void EndWithoutDisplay(const QString& reason) {
    SayLine(QStringLiteral("cannot open its window: %1. %2")
                .arg(reason, QString::fromUtf8(ProgramIdentity.noDisplayAdvice)));
    EndStartUp();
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

[[noreturn]] void EndWithDisplayLost();

// While the toolkit comes up, a failing platform plugin is reported in one line that names
// the real cause, instead of Qt's several lines and an abort with a core dump.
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

// Once running, a display that goes away (the X server ends, the connection drops) is
// reported in one line and the process ends at once: Qt would call exit(), whose clean-up
// then tears down windows on a dead connection and crashes.
const QString kDisplayLost = QStringLiteral("has lost its display (the connection to the window "
                                            "system broke) and ends.");

[[noreturn]] void EndWithDisplayLost() {
    SayLine(kDisplayLost);
    std::_Exit(EXIT_FAILURE);
}

// Qt's report of a failed request on a window another client destroyed: the window is gone
// and the program has already ended what it showed, so the failure means nothing.
bool AboutWindowDestroyedFromOutside(const QString& message) {
    static const QRegularExpression resource(QStringLiteral("XCB error: .*resource id: (\\d+)"));
    const QRegularExpressionMatch match = resource.match(message);
    return match.hasMatch() &&
           WasDestroyedFromOutside(static_cast<WId>(match.captured(1).toULongLong()));
}

// Whether the program chose shared-memory buffers on Wayland itself (the user did not).
bool choseSharedMemoryBuffers = false;

// The program draws every window in memory and never with OpenGL, so on Wayland it hands the
// compositor shared-memory buffers. Qt's default would load its EGL buffer integration, and
// with it the graphics driver stack (tens of MiB), for buffers it never uses. A choice the user
// made is left alone.
void PreferSharedMemoryBuffers() {
    constexpr const char* kBufferIntegration = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION";
    if (qEnvironmentVariableIsSet(kBufferIntegration)) {
        return;
    }
    qputenv(kBufferIntegration, "none");
    choseSharedMemoryBuffers = true;
}

// Qt's two warnings that no buffer integration named "none" exists: that is the choice, made
// on purpose, and nothing for the terminal.
bool IsNoBufferIntegrationNotice(const QMessageLogContext& context, const QString& message) {
    return choseSharedMemoryBuffers &&
           QLatin1StringView(context.category != nullptr ? context.category : "") ==
               QLatin1StringView("qt.qpa.wayland") &&
           (message.startsWith(QLatin1StringView("Failed to load client buffer integration: ")) ||
            message.startsWith(QLatin1StringView("Available client buffer integrations: ")));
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
    // is pointed at cannot be made, which it would warn about each time.
    const bool aboutRuntimeFolder = message.startsWith(QLatin1StringView("QStandardPaths: "));
    if (aboutRuntimeFolder || AboutWindowDestroyedFromOutside(message) ||
        IsNoBufferIntegrationNotice(context, message)) {
        return;
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

// Qt keeps references to these for the application's lifetime. The program reads no command
// line, so Qt sees only the program's name (a copy: Qt's argv is writable).
int toolkitArgc = 1;
std::string toolkitName;
std::array<char*, 2> toolkitArgv{};

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
// Qt 6.4's Wayland client stops its two event threads one after the other when the toolkit
// is destroyed. When the main thread has just handed a prepared read to the first (as it does
// after every dispatch, so also right after the close request that ends the program) and that
// thread is stopped before it polls, the read is never cancelled; the second thread then waits
// for it for ever as soon as the compositor answers the windows' destruction. The windows are
// gone by now and the program keeps nothing to save, so the process ends here, exit code 0,
// and the compositor drops the connection with everything on it. Seen with Qt 6.4: a later Qt
// is to be checked for the hang before this is extended to it.
constexpr bool kWaylandDisconnectCanHang = true;
#else
constexpr bool kWaylandDisconnectCanHang = false;
#endif

// Ends the process at once, leaving the toolkit standing; see kWaylandDisconnectCanHang.
[[noreturn]] void EndWithoutDisconnecting() {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

// A message box centred over the frame of the window it belongs to, as the chooser is. Qt
// centres a dialog on its parent's client area and leaves out the frame the box will get, so
// under a window manager that frames it the box sits a title bar's height too high.
class TCentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // sizes the box to its text, then places it
        const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        if (owner == nullptr || owner->windowHandle() == nullptr || owner->screen() == nullptr) {
            return;
        }
        // Framed as its owner is, by the same window manager, before it is framed itself.
        const QMargins margins = WholeMargins(owner->windowHandle()->frameMargins());
        const QRect ownerFrame = owner->geometry().marginsAdded(margins);
        const QRect frame = CentredOnWorkArea(size().grownBy(margins), ownerFrame.center(),
                                              owner->screen()->availableGeometry());
        setGeometry(QRect(ClientCorner(frame, margins), size()));
    }
};

// A message box is as narrow as its text and button; a window manager with an icon and three or
// four buttons in its title bar then leaves no room for the caption and shows none. The box is
// kept wide enough for the caption beside as many as six title-bar controls.
void KeepRoomForCaption(QMessageBox& box) {
    constexpr int kTitleBarControls = 6;
    const int controlWidth = box.fontMetrics().height() + 8; // a square button with its gap
    const int wanted =
        box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarControls * controlWidth;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // The box sizes itself to its layout's minimum width each time it is shown.
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

} // namespace

TApplication::TApplication() = default;

TApplication::~TApplication() = default;

void TApplication::Initialize() {
    if (QCoreApplication::instance() == nullptr) {
        ChoosePreferredPlatform();
        if (!DisplayNamed()) {
            EndWithoutDisplay(QStringLiteral("there is no display"));
        }
        // Before the session bus is looked for, which libdbus does in the runtime folder too.
        KeepRuntimeFolderUnwritten();
        PrepareSessionBus(std::chrono::seconds(5));
        PreferSharedMemoryBuffers();
        // A write to a display server that has just gone must fail, so that the loss is seen
        // and told, not end the process silently by the signal for a broken socket.
        std::signal(SIGPIPE, SIG_IGN);
        toolkitName = ProgramIdentity.commandName;
        toolkitArgv = {toolkitName.data(), nullptr};
        previousHandler = qInstallMessageHandler(StartUpMessageHandler);
        crashGuard_ = std::make_unique<TStartUpCrashGuard>(QString::fromUtf8(ProgramIdentity.name) +
                                                           QLatin1Char(' ') + kDisplayLost);
        ownedToolkit_ = std::make_unique<QApplication>(toolkitArgc, toolkitArgv.data());
        qInstallMessageHandler(RunningMessageHandler);
        heldMessages.Release(RunningMessageHandler);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        fontSetup_ = std::make_unique<TFontSetupAhead>(); // awaited before the first showing
    }
    // The window system matches the program's windows to its desktop entry by this id (the
    // Wayland app id, the X11 shell's hint).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(ProgramIdentity.desktopEntryId));
    // Texts are hinted fully, as desktop fonts are: glyphs snap to the pixel grid, which
    // keeps the texts sharp and as wide as the windows were laid out for.
    QFont font = QApplication::font();
    font.setHintingPreference(QFont::PreferFullHinting);
    QApplication::setFont(font);
}

void TApplication::Adopt(std::unique_ptr<TForm> form, std::function<void()> forgetReference) {
    if (mainForm_ == nullptr) {
        mainForm_ = form.get();
        mainForm_->MakeMainWindow(); // its icon becomes the application's when it is shown
    }
    forms_.push_back({std::move(form), std::move(forgetReference)});
}

void TApplication::Run() {
    if (mainForm_ != nullptr) {
        // While fontconfig's thread may still be loading, and before the first frame takes its
        // memory.
        mainForm_->DecodePictures();
    }
    if (fontSetup_ != nullptr) {
        fontSetup_->WaitForConfiguration(); // before the first text is measured
    }
    if (mainForm_ != nullptr) {
        QObject::connect(mainForm_, &QDialog::finished, qApp, &QCoreApplication::quit);
        // Another X client can destroy any window, the main window too; with it gone the
        // program has ended, so the run ends as if it had been closed.
        const TWindowNewsListener destroyedWatch(*mainForm_, [](TWindowNews news) {
            if (news == TWindowNews::Destroyed) {
                QCoreApplication::quit();
            }
        });
        const TModalReturn modalReturn;
        mainForm_->show();
        QApplication::exec();
    }
    fontSetup_.reset();
    DestroyForms();
    if (kWaylandDisconnectCanHang && ownedToolkit_ != nullptr &&
        QGuiApplication::platformName() == QLatin1StringView("wayland")) {
        EndWithoutDisconnecting();
    }
    ownedToolkit_.reset();
}

void TApplication::DestroyForms() {
    mainForm_ = nullptr;
    while (!forms_.empty()) {
        OwnedForm newest = std::move(forms_.back());
        forms_.pop_back();
        newest.forgetReference();
        newest.form.reset();
    }
}

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned /*flags*/) {
    // Every box is MB_OK: one OK button and no icon.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr) {
        owner = QApplication::activeWindow() != nullptr ? QApplication::activeWindow() : mainForm_;
    }
    TCentredMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    KeepRoomForCaption(box);
    const TWindowNewsListener destroyedWatch(box, [&box](TWindowNews news) {
        if (news == TWindowNews::Destroyed) {
            EndDialogDestroyedFromOutside(box);
        }
    });
    box.exec();
    return IDOK;
}
