#include "picture_geometry.h"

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
