// The form: a top-level window with a fixed or sizeable frame, chosen title-bar icons, a
// placement rule, and modal showing.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QDialog>
#include <QFlags>
#include <QIcon>
#include <QMargins>
#include <optional>

class QMouseEvent;
class QWindow;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TForm : public QDialog, private QAbstractNativeEventFilter {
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

    // Makes this form an ordinary application window instead of an owned, dialog-like one.
    void MakeMainWindow();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Watches the form's own window for mouse buttons; see DeliverAtPressedPixel.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateWindowFlags();
    void GiveWindowItsIcon();
    void PlaceOnShow();
    void PlaceAgainOnceFramed();
    // Watches the window system for the frame while a placement awaits it.
    void AwaitFrame(bool awaiting);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // Where the placement rule puts the frame, given its margins, and the work area it keeps
    // it on; none for poDesigned.
    struct TPlacement {
        QRect frame;
        QRect area;
    };
    std::optional<TPlacement> Placement(const QMargins& margins) const;
    void MoveFrameTo(const QRect& frame, const QMargins& margins);
    bool DeliverAtPressedPixel(QWindow& window, QMouseEvent& event);

    TPosition position_ = poDesigned;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = TBorderIcons(biSystemMenu | biMinimize | biMaximize);
    TSystemColor color_ = clWindow;
    Qt::WindowType windowType_ = Qt::Dialog;
    bool shownBefore_ = false;
    bool awaitingFrame_ = false; // placed before the window manager's margins were known
    QString iconResource_;
    QIcon icon_; // given to the window when it is first shown
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TForm::TBorderIcons)
