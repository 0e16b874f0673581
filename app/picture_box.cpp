#include "picture_box.h"

#include <QMouseEvent>
#include <QPainter>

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
        // The smaller of the two factors, compared and applied in integers
        // so that the limiting side fills the area exactly.
        const qint64 widthLimited = qint64(area.width()) * picture.height();
        const qint64 heightLimited = qint64(area.height()) * picture.width();
        if (widthLimited <= heightLimited)
            shown = QSize(area.width(), int(widthLimited / picture.width()));
        else
            shown = QSize(int(heightLimited / picture.height()), area.height());
    }
    const QPoint topLeft(area.x() + (area.width() - shown.width()) / 2,
                         area.y() + (area.height() - shown.height()) / 2);
    return QRect(topLeft, shown);
}
