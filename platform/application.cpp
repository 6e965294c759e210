// Start-up, form ownership, the event loop and message boxes.
#include "application.h"

#include "session_bus.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

TApplication Application;

namespace {

// The platform names Qt would try without being told, and whether one of them can work here.
bool DisplayReachable() {
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    const bool needsWindowSystem =
        requested.isEmpty() || requested.startsWith("xcb") || requested.startsWith("wayland");
    if (!needsWindowSystem) {
        return true;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

[[noreturn]] void EndWithoutDisplay() {
    std::fputs("Zajíc cannot open its window: there is no display. Start it from a desktop, or "
               "under a virtual display with: xvfb-run -a ./run\n",
               stderr);
    std::exit(EXIT_FAILURE);
}

// While the toolkit comes up, a display that cannot be reached is reported in one line
// instead of Qt's several lines and an abort with a core dump.
QtMessageHandler previousHandler = nullptr;

void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type == QtFatalMsg) {
        EndWithoutDisplay();
    }
    const QLatin1StringView category(context.category != nullptr ? context.category : "");
    if (category.startsWith(QLatin1StringView("qt.qpa"))) {
        return; // the platform plugin's own complaints come before its fatal message
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

// Once running, a display that goes away (the X server ends, the connection drops) is
// reported in one line and the process ends at once: Qt would call exit(), whose clean-up
// then tears down windows on a dead connection and crashes.
[[noreturn]] void EndWithDisplayLost() {
    std::fputs("Zajíc has lost its display (the connection to the window system broke) and "
               "ends.\n",
               stderr);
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

// Qt keeps references to these for the application's lifetime. The program reads no command
// line, so Qt sees only the program's name.
int toolkitArgc = 1;
char toolkitName[] = "zajic";
char* toolkitArgv[] = {toolkitName, nullptr};

} // namespace

TApplication::TApplication() = default;

TApplication::~TApplication() = default;

void TApplication::Initialize() {
    if (QCoreApplication::instance() == nullptr) {
        if (!DisplayReachable()) {
            EndWithoutDisplay();
        }
        KeepSilentSessionBusOff(std::chrono::seconds(5));
        previousHandler = qInstallMessageHandler(StartUpMessageHandler);
        ownedToolkit_ = std::make_unique<QApplication>(toolkitArgc, toolkitArgv);
        qInstallMessageHandler(RunningMessageHandler);
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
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
        mainForm_->show();
        QApplication::exec();
    }
    DestroyForms();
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
    box.exec();
    return IDOK;
}
