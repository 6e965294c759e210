// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, form ownership, the event loop and message boxes.
#include "application.h"

#include "accessible_controls.h"
#include "font_setup_ahead.h"
#include "message_box.h"
#include "modal_afresh.h"
#include "modal_keeper.h"
#include "modal_return_x11.h"
#include "session_bus.h"
#include "settings_read_only.h"
#include "start_up_guard.h"
#include "start_up_trouble.h"
#include "toolkit_messages.h"
#include "wayland_client.h"
#include "window_news.h"
#include "window_system.h"

#include <QApplication>
#include <QFont>
#include <array>
#include <csignal>
#include <string>

TApplication Application;

namespace {

// Qt keeps references to these for the application's lifetime. The program reads no command
// line, so Qt sees only the program's name (a copy: Qt's argv is writable).
int toolkitArgc = 1;
std::string toolkitName;
std::array<char*, 2> toolkitArgv{};

} // namespace

TApplication::TApplication() = default;

TApplication::~TApplication() = default;

void TApplication::Initialize(const TProgramIdentity& identity) {
    SpeakForProgram(identity);
    if (QCoreApplication::instance() == nullptr) {
        ChoosePreferredPlatform();
        if (!DisplayNamed()) {
            EndWithoutDisplay(QStringLiteral("there is no display"));
        }
        // Before the session bus is looked for, which libdbus does in the runtime folder too.
        KeepRuntimeFolderUnwritten();
        PrepareSessionBus(std::chrono::seconds(5));
        ChooseWaylandFramesAndBuffers();
        ReadDesktopSettingsWithoutWriting(PlatformsToTry());
        // A write to a display server that has just gone must fail, so that the loss is seen
        // and told, not end the process silently by the signal for a broken socket.
        std::signal(SIGPIPE, SIG_IGN);
        toolkitName = identity.commandName;
        toolkitArgv = {toolkitName.data(), nullptr};
        FilterStartUpMessages();
        crashGuard_ = std::make_unique<TStartUpCrashGuard>(DisplayLostLine());
        ownedToolkit_ = std::make_unique<QApplication>(toolkitArgc, toolkitArgv.data());
        FilterRunningMessages();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        fontSetup_ = std::make_unique<TFontSetupAhead>(); // awaited before the first showing
    }
    // The window system matches the program's windows to its desktop entry by this id (the
    // Wayland app id, the X11 shell's hint).
    QGuiApplication::setDesktopFileName(QString::fromUtf8(identity.desktopEntryId));
    // Before the first form: what assistive tools see of the controls is decided as they are
    // first asked for.
    InstallAccessibleControls();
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
        const TModalKeptWithOwner modalKeptWithOwner;
        mainForm_->show();
        QApplication::exec();
    }
    fontSetup_.reset();
    DestroyForms();
    if (ownedToolkit_ != nullptr &&
        QGuiApplication::platformName() == QLatin1StringView("wayland") &&
        WaylandDisconnectCanHang()) {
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
    // The text is a name to read, not to select: Qt makes a message box's text selectable by
    // the mouse, and a right press on it then opens a context menu of Qt's own, a window the
    // program does not have (Qt 6.8 opens it on a right click).
    box.setTextInteractionFlags(Qt::NoTextInteraction);
    box.setDefaultButton(QMessageBox::Ok);
    DescribeAnswerByText(box);
    KeepRoomForCaption(box);
    const TWindowNewsListener destroyedWatch(box, [&box](TWindowNews news) {
        if (news == TWindowNews::Destroyed) {
            EndDialogDestroyedFromOutside(box);
        }
    });
    ExecShowingAfresh(box);
    return IDOK;
}
