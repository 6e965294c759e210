// SPDX-License-Identifier: GPL-3.0-or-later
// Frame, title-bar icons, placement and modal showing of forms.
#include "form.h"

#include "bitmap.h"
#include "fixed_window_state.h"
#include "frame_answer.h"
#include "message_box.h"
#include "modal_afresh.h"
#include "modal_keeper.h"
#include "picture_icon.h"
#include "picture_layer.h"
#include "work_area.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// The main window, which every form knows of to place itself over it.
QPointer<TForm>& MainWindowPointer() {
    static QPointer<TForm> mainWindow;
    return mainWindow;
}

} // namespace

TForm::TForm(QWidget* parent)
    : QDialog(parent)
    , outsideWatch_(*this, [this](TWindowNews news) { HearFromOutside(news); })
    , screenChanges_([this] { PlaceAgainOnChangedScreens(); }) {
    UpdateWindowFlags();
}

TForm::~TForm() {
    if (MainWindowPointer() == this) {
        MainWindowPointer() = nullptr;
    }
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    UpdateWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
    borderIcons_ = icons;
    UpdateWindowFlags();
}

void TForm::SetColor(TSystemColor color) {
    color_ = color;
    // A window is always first filled with its palette's window colour; the button face is
    // painted over it.
    setBackgroundRole(color_ == clBtnFace ? QPalette::Button : QPalette::Window);
    setAutoFillBackground(color_ == clBtnFace);
}

void TForm::SetIconResource(const QString& path) {
    iconResource_ = path;
    icon_ = PictureIcon(path);
    if (isVisible()) {
        setWindowIcon(icon_);
    }
}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        GiveWindowItsIcon();
    }
    return QDialog::event(event);
}

// Qt sends X11 a window's icon (87 KB in four sizes) as it makes the window and again right
// after, whenever the window or the application has one by then. The form gives its window
// its icon once the window is made, before it is mapped: the icon goes out once.
void TForm::GiveWindowItsIcon() {
    if (icon_.isNull() || testAttribute(Qt::WA_SetWindowIcon)) {
        return;
    }
    setWindowIcon(icon_);
    // The main window's icon is the application's: message boxes and the desktop show it.
    if (MainWindow() == this) {
        QApplication::setWindowIcon(icon_);
    }
}

QWidget* TForm::AccessibleControlAt(QPoint clientPoint) const {
    QWidget* control = childAt(clientPoint);
    while (control != nullptr && control->parentWidget() != this) {
        control = control->parentWidget();
    }
    return control;
}

void TForm::MakeMainWindow() {
    MainWindowPointer() = this;
    windowType_ = Qt::Window;
    UpdateWindowFlags();
}

TForm* TForm::MainWindow() {
    return MainWindowPointer().data();
}

void TForm::DecodePictures() const {
    const QList<TPictureLayer*> layers = findChildren<TPictureLayer*>();
    for (const TPictureLayer* layer : layers) {
        layer->Bitmap();
    }
}

void TForm::UpdateWindowFlags() {
    Qt::WindowFlags flags = windowType_;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (borderIcons_.testFlag(biSystemMenu)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    // A fixed frame offers nothing to maximise to.
    if (borderIcons_.testFlag(biMaximize) && borderStyle_ == bsSizeable) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    if (borderIcons_.testFlag(biMinimize)) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    setWindowFlags(flags);
}

int TForm::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    const int result = ExecShowingAfresh(*this);
    return result == QDialog::Rejected ? int{mrCancel} : result;
}

void TForm::SetModalResult(int result) {
    if (result != mrNone) {
        done(result);
    }
}

void TForm::ForgetWindow() {
    if (!isVisible()) {
        destroy();
    }
}

void TForm::setVisible(bool visible) {
    if (visible && !isVisible()) {
        PlaceBeforeShowing();
    } else if (!visible) {
        AwaitFrameAnswerBeforeHiding(*this);
    }
    QDialog::setVisible(visible);
}

void TForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        // Each showing, since changing the window flags gives the form a new window.
        pressesAtPixels_.Watch(*windowHandle());
        ownFrame_.Watch();
        windowHandle()->installEventFilter(this); // once: a filter is kept only once
        connect(windowHandle(), &QWindow::screenChanged, this, &TForm::KeepFixedSizeOnScreen,
                Qt::UniqueConnection);
        SetLegacyTitle(internalWinId(), windowTitle());
        if (borderStyle_ == bsSingle) {
            OfferMoveAndCloseOnly(internalWinId());
        }
        if (IsOverMainForm()) {
            // Kept above the main window; set before the window is mapped.
            windowHandle()->setTransientParent(MainWindow()->windowHandle());
        }
        shownBefore_ = true;
        screenRoom_.Note(*windowHandle());
    }
    QWidget::showEvent(event); // not QDialog's: placement is ours
}

namespace {

// The margins the window manager has put around a window it has framed and shown; none for a
// window not shown yet. Reading them asks the window system only while they are not known.
QMargins FrameMarginsOnceFramed(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr && window.isVisible() ? WholeMargins(handle->frameMargins())
                                                   : QMargins();
}

} // namespace

bool TForm::IsOverMainForm() const {
    const TForm* mainForm = MainWindow();
    return position_ == poMainFormCenter && mainForm != nullptr && mainForm != this;
}

void TForm::MoveFrameTo(const QRect& frame, const QMargins& margins) {
    // Placed by the client area, which means the same to Qt whether or not the window manager
    // has framed this window before; a frame position would be taken as the client's on a
    // window's first showing and as the frame's on later ones.
    const QRect client(ClientCorner(frame, margins), size());
    setGeometry(client);
    // A widget placed where it already is leaves its window's position to the window manager,
    // which then has no position hint to go by; a window manager without a placement of its
    // own (twm) lets the user place it by hand. Telling the window itself marks the position
    // as asked for, also when it does not change.
    if (windowHandle() != nullptr) {
        windowHandle()->setPosition(client.topLeft());
    }
}

QSize TForm::FixedSizeWithOwnFrame() const {
    return fixedSize_ + QSize(0, ownFrame_.Height());
}

void TForm::KeepFixedSizeOnScreen() {
    // On a screen of another scale the window keeps its size in device pixels, and with it the
    // minimum and maximum sizes given for the old scale, while the content is laid out for the
    // new one. The limits are given again, which sends them in the new scale's device pixels,
    // and the window is sized to its logical size again.
    if (borderStyle_ != bsSingle || !fixedSize_.isValid() || windowHandle() == nullptr) {
        return;
    }
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedSize(FixedSizeWithOwnFrame());
    windowHandle()->resize(FixedSizeWithOwnFrame());
}

void TForm::HearFromOutside(TWindowNews news) {
    switch (news) {
    case TWindowNews::Destroyed:
        // The main window's destruction ends the run; see TApplication::Run.
        if (this != MainWindow()) {
            EndDialogDestroyedFromOutside(*this, [this] { ForgetWindow(); });
        }
        break;
    case TWindowNews::Pressed:
    case TWindowNews::Focused:
        // The toolkit drops presses on a blocked window and hands its focus on only to a
        // modal window that is mapped: a minimised or covered one would stay out of reach.
        BringBackModalBlocking(*this);
        break;
    case TWindowNews::FrameMayDiffer:
        break;
    }
}

void TForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (event->spontaneous() && borderStyle_ == bsSingle) {
        KeepFixedSizeConfigured(*this);
    }
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && borderStyle_ == bsSingle) {
        if (NoteSizeStatesGivenBeforeShowing(*this)) {
            ownFrame_.FrameSoonIfUnframed();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowTitleChange && testAttribute(Qt::WA_WState_Created)) {
        SetLegacyTitle(internalWinId(), windowTitle());
    }
    if (event->type() == QEvent::WindowStateChange && borderStyle_ == bsSingle) {
        if (UndoSizeStatesNotAskedFor(*this, *event)) {
            ownFrame_.FrameSoonIfUnframed();
        }
    }
    QDialog::changeEvent(event);
}

std::optional<TForm::TPlacement> TForm::Placement(const QMargins& margins) const {
    const QSize frameSize = size().grownBy(margins);
    QPoint centre;
    const QScreen* onScreen = nullptr;
    if (IsOverMainForm()) {
        // Centred over the main window's frame, on the screen that holds its centre.
        const TForm& mainForm = *MainWindow();
        centre = mainForm.geometry().marginsAdded(FrameMarginsOnceFramed(mainForm)).center();
        onScreen = QGuiApplication::screenAt(centre);
        if (onScreen == nullptr) {
            onScreen = mainForm.screen();
        }
    } else if (position_ == poDesktopCenter && screen() != nullptr) {
        onScreen = screen();
        centre = onScreen->availableGeometry().center();
    }
    if (onScreen == nullptr) {
        return std::nullopt;
    }
    const QRect area = onScreen->availableGeometry();
    return TPlacement{CentredOnWorkArea(frameSize, centre, area), area};
}

void TForm::PlaceBeforeShowing() {
    if (borderStyle_ == bsSingle && !fixedSize_.isValid()) {
        fixedSize_ = size(); // the content's, without a title bar of the program's own
    }
    ownFrame_.FrameAheadOfShowing();
    // Fixed before the window exists, so that it is created with its final size hints.
    if (borderStyle_ == bsSingle) {
        setFixedSize(FixedSizeWithOwnFrame());
        if (!fixedFrameKeeper_) {
            fixedFrameKeeper_.emplace(*this);
        }
    }
    const bool overMainForm = IsOverMainForm();
    if (!overMainForm && (position_ != poDesktopCenter || shownBefore_)) {
        return;
    }
    // The margins are guessed: the same window manager gives both windows the same frame, so
    // the main window's stand in for one over it; a window not framed yet has none.
    const QMargins margins = FrameMarginsOnceFramed(overMainForm ? *MainWindow() : *this);
    if (const std::optional<TPlacement> placement = Placement(margins)) {
        MoveFrameTo(placement->frame, margins);
        frameWatch_.emplace(*this, [this](TWindowNews news) {
            if (news == TWindowNews::FrameMayDiffer) {
                // Looked at once Qt has taken the event in and knows the frame it may bring.
                QTimer::singleShot(0, this, &TForm::PlaceAgainOnceFramed);
            }
        });
    }
}

void TForm::PlaceAgainOnceFramed() {
    // The window manager's margins are known once it has framed and mapped the window (while it
    // builds the frame, what X shows of it can mislead). A frame that the guessed margins have
    // left off the work area, or not at its corner where it is too large, is placed again with
    // the real ones. One that is on the area stays where it is: moving a window just shown
    // would only make it jump.
    if (!frameWatch_ || windowHandle() == nullptr || !windowHandle()->isExposed()) {
        return;
    }
    const QMargins margins = FrameMarginsOnceFramed(*this);
    if (margins.isNull()) {
        return; // not framed yet, or there is no window manager
    }
    // Made full screen or maximised before it was framed (a busy machine lets a request come
    // first): the frame filling the screen is not the one placed, and moving it would leave
    // the window in the work area's corner once the state is undone. The frame is looked at
    // again once it is back at its own size.
    if (InFrameNotItsOwn()) {
        return;
    }
    frameWatch_.reset();
    const std::optional<TPlacement> placement = Placement(margins);
    if (placement && !IsKeptOnWorkArea(geometry().marginsAdded(margins), placement->area)) {
        MoveFrameTo(placement->frame, margins);
    }
}

void TForm::PlaceAgainOnChangedScreens() {
    // Where the screen has grown smaller or a monitor has gone, a frame left where it was may
    // be off the screen, its title bar and close box with it. A frame still whole on its
    // screen's work area stays where it is.
    if (!isVisible() || windowHandle() == nullptr) {
        return;
    }
    if (LeavesPlacingToCompositor(*this, screenRoom_)) {
        return;
    }
    const QMargins margins = FrameMarginsOnceFramed(*this);
    const QRect frame = geometry().marginsAdded(margins);
    const QScreen* onScreen = QGuiApplication::screenAt(frame.center());
    if (onScreen == nullptr) {
        onScreen = windowHandle()->screen();
    }
    if (onScreen == nullptr) {
        return;
    }
    const QRect area = onScreen->availableGeometry();
    if (IsKeptOnWorkArea(frame, area)) {
        return;
    }
    if (IsOverMainForm()) {
        PlaceOverMainForm();
        return;
    }
    MoveFrameTo(KeptOnWorkArea(frame, area), margins);
    if (this == MainWindow()) {
        PlaceWindowsOverItAgain();
    }
}

bool TForm::InFrameNotItsOwn() const {
    constexpr Qt::WindowStates kSizeStates = Qt::WindowMaximized | Qt::WindowFullScreen;
    return (windowState() & kSizeStates) != 0 ||
           (borderStyle_ == bsSingle && fixedSize_.isValid() && size() != FixedSizeWithOwnFrame());
}

void TForm::PlaceOverMainForm() {
    const QMargins margins = FrameMarginsOnceFramed(*this);
    if (const std::optional<TPlacement> placement = Placement(margins)) {
        MoveFrameTo(placement->frame, margins);
    }
}

void TForm::PlaceWindowsOverItAgain() const {
    // The windows over the main window were centred over it where it was: whichever of them
    // has heard of the screen change first has been placed by the old frame.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window == this || !window->isVisible()) {
            continue;
        }
        if (auto* form = qobject_cast<TForm*>(window); form != nullptr && form->IsOverMainForm()) {
            form->PlaceOverMainForm();
        } else if (auto* box = dynamic_cast<TCentredMessageBox*>(window);
                   box != nullptr && box->parentWidget() != nullptr &&
                   box->parentWidget()->window() == this) {
            box->PlaceOverOwner();
        }
    }
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // A form closes by its buttons, its close box or Alt+F4; Escape is not a way out.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm::closeEvent(QCloseEvent* event) {
    // While a modal window is open, the windows under it take no input, and a close request is
    // input: X11 window managers do not deliver it to them, Wayland compositors do.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != this) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
