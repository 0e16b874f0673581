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

void PictureBox::setPicture(const QByteArray& bytes, const DecodedPreview& decoded)
{
    bytes_ = bytes;
    result_ = decoded;
    update();
}

void PictureBox::setSourcePreview(const DecodedPreview& source)
{
    source_ = source;
    if (showingSource_)
        update();
}

void PictureBox::setShowingSource(bool showing)
{
    if (showing == showingSource_)
        return;
    showingSource_ = showing;
    update();
}

const QImage& PictureBox::shownImage() const
{
    return shown().image;
}

QSize PictureBox::shownPictureSize() const
{
    return shown().image.isNull() ? QSize() : shown().natural;
}

void PictureBox::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const DecodedPreview& picture = shown();
    if (picture.image.isNull())
        return;
    // The pixels were decoded for this place; they are stretched only when
    // the box changed size since.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(centredPictureRect(picture.natural, contentsRect()), picture.image);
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
