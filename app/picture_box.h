// 图片框1's kind: keeps the bytes it is given, whatever they are, and shows
// them decoded, centred and shrunk to fit when they are larger than the box.
#pragma once

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QRect>
#include <QSize>

class PictureBox : public QFrame {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Empty bytes clear the picture; bytes that do not decode are kept and
    // measured but show nothing.
    void setPicture(const QByteArray& bytes);
    const QByteArray& picture() const { return bytes_; }
    qint64 pictureSize() const { return bytes_.size(); }
    // What the bytes decoded to; null when they did not.
    const QImage& shownImage() const { return image_; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QByteArray bytes_;
    QImage image_;
};

// Where a picture of `picture` size lands in `area`: at its natural size when
// it fits, otherwise scaled down by one factor (sizes truncated to whole
// pixels); centred either way, never enlarged.
QRect centredPictureRect(QSize picture, const QRect& area);
