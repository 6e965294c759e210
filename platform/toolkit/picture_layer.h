// SPDX-License-Identifier: GPL-3.0-or-later
// A picture layer: shows one 24-bit picture at natural size with exact white left see-through.
#pragma once

#include "bitmap.h"
#include "controls.h"

#include <QWidget>

// Paints its picture at its top-left corner and leaves every pixel of exactly 0xFFFFFF
// unpainted, so the layers below show through. On a screen of whole device pixel ratio k each
// picture pixel is painted as a k × k block; at a fractional ratio the picture is enlarged
// smoothly. Its size follows its picture. It reports a
// press of any mouse button as OnMouseDown, with the position relative to the layer, and a
// primary-button click anywhere in its rectangle as OnClick. To assistive tools it is a picture
// named by its accessibleName, with a press action that raises OnPress.
class TPictureLayer : public QWidget {
    Q_OBJECT
    // Lets a window definition assign the picture; the layer keeps its own 24-bit copy.
    // The same from a picture file or resource, decoded without Qt's image plugins.
    Q_PROPERTY(QString BitmapResource READ BitmapResource WRITE SetBitmapResource)

public:
    explicit TPictureLayer(QWidget* parent = nullptr);

    // The picture; one named by a window definition is decoded here or at the first paint,
    // whichever comes first: a window not yet shown holds only its pictures' sizes.
    const TBitmap& Bitmap() const {
        if (!pendingResource_.isEmpty()) [[unlikely]] {
            DecodePending();
        }
        return bitmap_;
    }
    // Copies the picture, resizes the layer to it and repaints.
    void SetBitmap(const TBitmap& picture);
    // The picture file or resource a window definition named, if it named one.
    const QString& BitmapResource() const { return bitmapResource_; }

    QSize sizeHint() const override;

    // Raises OnPress, as an assistive tool's press on the layer does.
    void DoPressAction() { emit OnPress(this); }

signals:
    void OnMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void OnClick(TObject* Sender);
    // A press that came from an assistive tool instead of the mouse (a screen reader's
    // "click", switch access): the window does what a mouse press on this layer would do.
    void OnPress(TObject* Sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetBitmapResource(const QString& path);
    void DecodePending() const;
    void FitPicture(QSize size);

    mutable TBitmap bitmap_;
    mutable QString pendingResource_; // the definition's picture, until it is decoded
    QSize pictureSize_{0, 0};
    QString bitmapResource_; // where the definition's picture came from, if it named one
    bool primaryPressed_ = false;
};
