// Keeps the program's modal windows reachable and its run endable, whatever the window system
// or another program does to its windows.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QWindow;

// While installed (for the run of the event loop):
// - a modal window that is minimised, unmapped or under the windows it blocks comes back,
//   shown, raised and activated, when the user presses on or activates a window it blocks;
// - a window that another client destroys ends as if closed: the main window ends the run, a
//   dialog its modal showing.
class TModalKeeper : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TModalKeeper(QWidget& mainWindow);
    ~TModalKeeper() override;
    TModalKeeper(const TModalKeeper&) = delete;
    TModalKeeper& operator=(const TModalKeeper&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Whether `window` was destroyed by another client: what the toolkit still asks of it fails.
    static bool WasDestroyedFromOutside(WId window);

private:
    void OnFocusWindowChanged(QWindow* focused);
    void OnDestroyedFromOutside(WId window);
    static QWidget* TopLevelWithWindow(WId window);

    QWidget& mainWindow_;
};

// Whether `window` is blocked by the open modal window, and which that is; null when it is not.
QWidget* ModalBlocking(const QWidget* window);

// Brings a modal window back: out of its minimised state, mapped, raised and activated.
void BringModalBack(QWidget& modal);
