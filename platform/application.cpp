// Start-up, form ownership, the event loop and message boxes.
#include "application.h"

#include "session_bus.h"
#include "window_news.h"
#include "window_system.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QMessageBox>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

TApplication Application;

namespace {

// One line on stderr, starting with the program's name.
void SayLine(const QString& text) {
    std::fprintf(stderr, "%s %s\n", ProgramIdentity.name, text.toLocal8Bit().constData());
}

// The window-system plugin asked for, as Qt would name it in its own messages.
QString RequestedPlatform() {
    const QString requested = qEnvironmentVariable("QT_QPA_PLATFORM");
    return requested.isEmpty() ? QStringLiteral("xcb") : requested.section(QLatin1Char(':'), 0, 0);
}

bool NeedsDisplay(const QString& platform) {
    return platform.startsWith(QLatin1StringView("xcb")) ||
           platform.startsWith(QLatin1StringView("wayland"));
}

// Whether a display is named at all for a plugin that needs one.
bool DisplayNamed() {
    return !NeedsDisplay(RequestedPlatform()) || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

[[noreturn]] void EndWithoutDisplay(const QString& reason) {
    SayLine(QStringLiteral("cannot open its window: %1. %2")
                .arg(reason, QString::fromUtf8(ProgramIdentity.noDisplayAdvice)));
    std::exit(EXIT_FAILURE);
}

// What the platform plugin said while failing to come up; its fatal message says only that
// no plugin could be initialised, whatever the cause.
struct TStartUpTrouble {
    bool displayUnreachable = false;
    bool pluginMissing = false;
    QString lastComplaint;
};
TStartUpTrouble startUpTrouble;

[[noreturn]] void EndWithStartUpFailure() {
    const QString platform = RequestedPlatform();
    if (startUpTrouble.displayUnreachable) {
        const QString display = qEnvironmentVariable(
            platform.startsWith(QLatin1StringView("wayland")) ? "WAYLAND_DISPLAY" : "DISPLAY");
        EndWithoutDisplay(QStringLiteral("no display answers at %1").arg(display));
    }
    if (startUpTrouble.pluginMissing) {
        SayLine(QStringLiteral("cannot start: this Qt has no window-system plugin \"%1\" "
                               "(QT_QPA_PLATFORM names it).")
                    .arg(platform));
    } else {
        SayLine(QStringLiteral("cannot start: Qt's window-system plugin \"%1\" failed: %2")
                    .arg(platform, startUpTrouble.lastComplaint.simplified()));
    }
    std::exit(EXIT_FAILURE);
}

// While the toolkit comes up, a failing platform plugin is reported in one line that names
// the real cause, instead of Qt's several lines and an abort with a core dump.
QtMessageHandler previousHandler = nullptr;

void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type == QtFatalMsg) {
        EndWithStartUpFailure();
    }
    // The xcb and wayland plugins' words for a display they cannot connect to; the wayland
    // plugin says it outside Qt's qt.qpa categories.
    if (message.contains(QLatin1StringView("could not connect to display")) ||
        message.contains(QLatin1StringView("Failed to create wl_display"))) {
        startUpTrouble.displayUnreachable = true;
        return;
    }
    const QLatin1StringView category(context.category != nullptr ? context.category : "");
    if (category.startsWith(QLatin1StringView("qt.qpa"))) {
        if (message.startsWith(QLatin1StringView("Could not find the Qt platform plugin"))) {
            startUpTrouble.pluginMissing = true;
        }
        startUpTrouble.lastComplaint = message;
        return; // said in the one line, if the plugin fails
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

// Once running, a display that goes away (the X server ends, the connection drops) is
// reported in one line and the process ends at once: Qt would call exit(), whose clean-up
// then tears down windows on a dead connection and crashes.
[[noreturn]] void EndWithDisplayLost() {
    SayLine(QStringLiteral("has lost its display (the connection to the window system broke) "
                           "and ends."));
    std::_Exit(EXIT_FAILURE);
}

void RunningMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (message.startsWith(QLatin1StringView("The X11 connection broke"))) {
        EndWithDisplayLost();
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

// Without a session bus, the accessibility bridge's first look for one has libdbus autolaunch
// a bus through dbus-launch, which writes under HOME and leaves a daemon running after the
// program has ended. Where there is no bus to find, the bus, and with it the bridge, stays off
// instead.
void KeepMissingSessionBusOff() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return;
    }
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeFolder.isEmpty() && QFileInfo::exists(runtimeFolder + QLatin1StringView("/bus"))) {
        return; // the user's bus, where libdbus looks before autolaunching one
    }
    SwitchSessionBusOff();
}

// Qt keeps references to these for the application's lifetime. The program reads no command
// line, so Qt sees only the program's name (a copy: Qt's argv is writable).
int toolkitArgc = 1;
std::string toolkitName;
std::array<char*, 2> toolkitArgv{};

// Qt 6.4's Wayland client stops its two event threads one after the other when the toolkit
// is destroyed. When the main thread has just handed a prepared read to the first (as it does
// after every dispatch, so also right after the close request that ends the program) and that
// thread is stopped before it polls, the read is never cancelled; the second thread then waits
// for it for ever as soon as the compositor answers the windows' destruction. The windows are
// gone by now and the program keeps nothing to save, so the process ends here, exit code 0,
// and the compositor drops the connection with everything on it.
[[noreturn]] void EndWithoutDisconnecting() {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

// Another X client can destroy any window, the main window too; with it gone the program has
// ended, so the run ends as if it had been closed.
class MainWindowDestroyedWatch : public QAbstractNativeEventFilter {
public:
    explicit MainWindowDestroyedWatch(const QWidget& mainWindow)
        : mainWindow_(mainWindow) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* /*result*/) override {
        if (WindowNewsOf(eventType, message, mainWindow_.internalWinId()) ==
            TWindowNews::Destroyed) {
            QCoreApplication::quit();
        }
        return false;
    }

private:
    const QWidget& mainWindow_;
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
        KeepSilentSessionBusOff(std::chrono::seconds(5));
        KeepMissingSessionBusOff();
        toolkitName = ProgramIdentity.commandName;
        toolkitArgv = {toolkitName.data(), nullptr};
        previousHandler = qInstallMessageHandler(StartUpMessageHandler);
        ownedToolkit_ = std::make_unique<QApplication>(toolkitArgc, toolkitArgv.data());
        qInstallMessageHandler(RunningMessageHandler);
        QGuiApplication::setQuitOnLastWindowClosed(false);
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
        mainForm_->MakeMainWindow();
        // The main window's icon is the application's: message boxes and the desktop show it.
        QApplication::setWindowIcon(mainForm_->windowIcon());
    }
    forms_.push_back({std::move(form), std::move(forgetReference)});
}

void TApplication::Run() {
    if (mainForm_ != nullptr) {
        QObject::connect(mainForm_, &QDialog::finished, qApp, &QCoreApplication::quit);
        MainWindowDestroyedWatch destroyedWatch(*mainForm_);
        QCoreApplication::instance()->installNativeEventFilter(&destroyedWatch);
        mainForm_->show();
        QApplication::exec();
        QCoreApplication::instance()->removeNativeEventFilter(&destroyedWatch);
    }
    DestroyForms();
    if (ownedToolkit_ != nullptr &&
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
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    KeepRoomForCaption(box);
    box.exec();
    return IDOK;
}
