// SPDX-License-Identifier: GPL-3.0-or-later
// The form: a top-level window with a fixed or sizeable frame, chosen title-bar icons, a
// placement rule, and modal showing.
#pragma once

#include "fixed_frame_x11.h"
#include "own_frame.h"
#include "presses_at_pixels.h"
#include "screen_changes.h"
#include "window_news.h"

#include <QDialog>
#include <QFlags>
#include <QIcon>
#include <QMargins>
#include <optional>

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(TBorderIcons BorderIcons READ BorderIcons WRITE SetBorderIcons)
    Q_PROPERTY(TSystemColor Color READ Color WRITE SetColor)
    // The picture file or resource the window's icon is made from: exact white is see-through.
    Q_PROPERTY(QString IconResource READ IconResource WRITE SetIconResource)

public:
    enum TPosition {
        poDesigned,       // where the definition puts it
        poDesktopCenter,  // centred on the desktop when first shown
        poMainFormCenter, // centred over the application's main window each time it is shown
    };
    Q_ENUM(TPosition)

    enum TFormBorderStyle { bsSizeable, bsSingle };
    Q_ENUM(TFormBorderStyle)

    enum TBorderIcon { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4 };
    Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
    Q_FLAG(TBorderIcons)

    // The system colour the form's client area is filled with.
    enum TSystemColor {
        clWindow,  // the window colour, or what the definition's palette makes it
        clBtnFace, // the button-face colour, as the panels and buttons have
    };
    Q_ENUM(TSystemColor)

    explicit TForm(QWidget* parent = nullptr);
    // A main window stops being one as its destruction begins, before its controls go.
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TSystemColor Color() const { return color_; }
    void SetColor(TSystemColor color);
    QString IconResource() const { return iconResource_; }
    void SetIconResource(const QString& path);

    // Shows the form application-modal and returns its modal result once it has closed.
    int ShowModal();
    // Ends a modal showing with the given result; closes the form.
    void SetModalResult(int result);

    // Makes this form the application's main window: an ordinary application window instead of
    // an owned, dialog-like one, which the forms placed over the main window are placed over.
    void MakeMainWindow();
    // The form made the main window, while it lives; null before and after.
    static TForm* MainWindow();
    // Decodes the pictures of the form's layers now instead of at their first paint.
    void DecodePictures() const;

    // The control an assistive tool finds at a point of the client area, or nullptr for the
    // form itself: by default the child a mouse press there goes to.
    virtual QWidget* AccessibleControlAt(QPoint clientPoint) const;

    // Lets go of the form's window, which another client has destroyed; the next showing makes
    // a new one.
    void ForgetWindow();
    // Places the form by its placement rule before Qt creates or maps its window.
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Hears of the exposure of the form's window, when a state given before it was shown is
    // first seen.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateWindowFlags();
    bool IsOverMainForm() const;
    void PlaceBeforeShowing();
    void GiveWindowItsIcon();
    // A fixed frame's size with the own title bar it may have been given.
    QSize FixedSizeWithOwnFrame() const;
    // Gives a fixed frame its size again in the device pixels of the screen it is now on.
    void KeepFixedSizeOnScreen();
    void changeEvent(QEvent* event) override;
    // What the window system says of the form's window that concerns its modal showing.
    void HearFromOutside(TWindowNews news);
    void PlaceAgainOnceFramed();
    // Whether the window manager holds the window in a frame of its own choosing: maximised
    // or full screen, or, for a fixed frame, at another size than its own, as while it goes
    // into or out of such a state. Its geometry then tells nothing of where it was placed.
    bool InFrameNotItsOwn() const;
    // Keeps a shown frame on the work area of its screen when the screens change under it.
    void PlaceAgainOnChangedScreens();
    // Centres a form shown over the main window over it again, as when it was shown.
    void PlaceOverMainForm();
    // Places the windows shown over this main window over it again, once it has moved.
    void PlaceWindowsOverItAgain() const;
    // Where the placement rule puts the frame, given its margins, and the work area it keeps
    // it on; none for poDesigned.
    struct TPlacement {
        QRect frame;
        QRect area;
    };
    std::optional<TPlacement> Placement(const QMargins& margins) const;
    void MoveFrameTo(const QRect& frame, const QMargins& margins);

    TPosition position_ = poDesigned;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = TBorderIcons(biSystemMenu | biMinimize | biMaximize);
    TSystemColor color_ = clWindow;
    Qt::WindowType windowType_ = Qt::Dialog;
    bool shownBefore_ = false;
    QSize fixedSize_; // a fixed frame's size, taken at its first showing
    QString iconResource_;
    TPressesAtPixels pressesAtPixels_;
    // Hears of the frame while a placement made before its margins were known awaits it.
    std::optional<TWindowNewsListener> frameWatch_;
    // Hears of presses, focus and destruction from outside for as long as the form lives.
    TWindowNewsListener outsideWatch_;
    QIcon icon_; // given to the window when it is first shown
    // Undoes a maximised or fullscreen state of a fixed frame; made at its first showing.
    std::optional<TFixedFrameKeeper> fixedFrameKeeper_;
    TScreenChanges screenChanges_;
    TScreenRoom screenRoom_; // the screen the form was last shown on
    // A title bar of the form's own where a kiosk shows it with no frame at all.
    TOwnFrame ownFrame_{*this};
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TForm::TBorderIcons)
