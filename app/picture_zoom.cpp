/*
 * Places the preview and applies zoom and pan for PictureZoom. A zero scale_ means the centre rule
 * places the picture; a zoom stores a scale and a top-left corner, and every placement, zoom and
 * pan passes that corner through clamped. The picture therefore either covers the area on an axis
 * or is centred on it. place, zoomBy and panBy must get the same picture size and area to agree.
 */
#include "picture_zoom.h"

#include "picture_geometry.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kStep = 1.25;

QSize scaledSize(QSize picture, double scale)
{
    // qMax keeps a tiny result visible: 3 px at 0.1 rounds to 0 and becomes 1.
    return QSize(qMax(1, qRound(picture.width() * scale)),
                 qMax(1, qRound(picture.height() * scale)));
}

double fittedScale(QSize picture, const QRect& area)
{
    const QRect fitted = centredPictureRect(picture, area);
    // Derived from widths: a 4000 px picture fitted 1000 px wide gives 0.25. An empty fit counts
    // as 1.0.
    return fitted.isEmpty() ? 1.0 : double(fitted.width()) / picture.width();
}

} // namespace

double PictureZoom::scale(QSize picture, const QRect& area) const
{
    return isFitted() ? fittedScale(picture, area) : scale_;
}

QRect PictureZoom::place(QSize picture, const QRect& area) const
{
    if (isFitted() || picture.isEmpty())
        return centredPictureRect(picture, area);
    const QSize shown = scaledSize(picture, scale_);
    return QRect(clamped(topLeft_, shown, area), shown);
}

void PictureZoom::zoomBy(int steps, QPoint anchor, QSize picture, const QRect& area)
{
    if (steps == 0 || picture.isEmpty() || area.isEmpty())
        return;
    const QRect before = place(picture, area);
    const double old = scale(picture, area);
    // Example: old 0.8 and two steps give 1.25, which crosses 1.0 and so stops there.
    double next = old * std::pow(kStep, steps);
    // Every way in passes through 100 %, where pixels are shown one to one.
    if ((old < 1.0 && next > 1.0) || (old > 1.0 && next < 1.0))
        next = 1.0;
    next = std::min(next, kLargestScale);
    // The small tolerance lets a zoom out that lands on the fitted scale go back to the centre
    // rule rather than keep a fixed scale equal to it.
    if (next <= fittedScale(picture, area) + 1e-9) {
        fit();
        return;
    }
    // The picture point under the anchor stays under it.
    const double pointX = (anchor.x() - before.x()) / old;
    const double pointY = (anchor.y() - before.y()) / old;
    scale_ = next;
    topLeft_ = QPoint(qRound(anchor.x() - pointX * next), qRound(anchor.y() - pointY * next));
    topLeft_ = clamped(topLeft_, scaledSize(picture, next), area);
}

void PictureZoom::panBy(QPoint delta, QSize picture, const QRect& area)
{
    if (isFitted())
        return;
    topLeft_ = clamped(topLeft_ + delta, scaledSize(picture, scale_), area);
}

QPoint PictureZoom::clamped(QPoint topLeft, QSize shown, const QRect& area) const
{
    const auto axis = [](int start, int length, int areaStart, int areaLength) {
        if (length <= areaLength)
            return areaStart + (areaLength - length) / 2;
        // An area 500 wide at 0 and a picture 800 wide allow starts from −300 to 0.
        return std::clamp(start, areaStart + areaLength - length, areaStart);
    };
    return QPoint(axis(topLeft.x(), shown.width(), area.x(), area.width()),
                  axis(topLeft.y(), shown.height(), area.y(), area.height()));
}
