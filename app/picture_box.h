// 图片框1's kind: keeps the bytes it is given, whatever they are, and shows
// them decoded, centred and shrunk to fit when they are larger than the box.
// While the left button is held on it, it shows the source picture instead.
#pragma once

#include "picture_preview.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QRect>
#include <QSize>

class PictureBox : public QFrame {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The result: its bytes, kept and measured whatever they are, and what
    // they decoded to (nothing when they did not decode).
    void setPicture(const QByteArray& bytes, const DecodedPreview& decoded);
    const QByteArray& picture() const { return bytes_; }
    qint64 pictureSize() const { return bytes_.size(); }

    // The source the result was made from; an empty preview shows nothing
    // while it is held.
    void setSourcePreview(const DecodedPreview& source);
    // Shows the source instead of the result, or the result again.
    void setShowingSource(bool showing);
    bool isShowingSource() const { return showingSource_; }

    // What is painted now, and the size of the picture it stands for; null
    // and empty when the box shows nothing.
    const QImage& shownImage() const;
    QSize shownPictureSize() const;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    const DecodedPreview& shown() const { return showingSource_ ? source_ : result_; }

    QByteArray bytes_;
    DecodedPreview result_;
    DecodedPreview source_;
    bool showingSource_ = false;
};

// Where a picture of `picture` size lands in `area`: at its natural size when
// it fits, otherwise scaled down by one factor (sizes truncated to whole
// pixels); centred either way, never enlarged.
QRect centredPictureRect(QSize picture, const QRect& area);
