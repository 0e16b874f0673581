#include "picture_box.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

PictureBox::PictureBox(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void PictureBox::setPicture(const QByteArray& bytes)
{
    bytes_ = bytes;
    image_ = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    update();
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(centredPictureRect(image_.size(), contentsRect()), image_);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

QRect centredPictureRect(QSize picture, const QRect& area)
{
    if (area.isEmpty() || picture.isEmpty())
        return QRect();
    QSize shown = picture;
    if (picture.width() > area.width() || picture.height() > area.height()) {
        const double factor = std::min(double(area.width()) / picture.width(),
                                       double(area.height()) / picture.height());
        shown = QSize(int(picture.width() * factor), int(picture.height() * factor));
    }
    const QPoint topLeft(area.x() + (area.width() - shown.width()) / 2,
                         area.y() + (area.height() - shown.height()) / 2);
    return QRect(topLeft, shown);
}
