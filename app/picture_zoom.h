// Where the preview lies in 图片框1: placed by the centre rule until the
// user zooms, then at a chosen scale around the pointer, moved by dragging.
// A value with no widget, so that the painting and the mouse agree.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class PictureZoom {
public:
    // Box pixels per picture pixel beyond which no zoom goes.
    static constexpr double kLargestScale = 16.0;

    bool isFitted() const { return scale_ == 0.0; }
    void fit() { scale_ = 0.0; }

    // Box pixels per picture pixel for a `picture` shown in `area`.
    double scale(QSize picture, const QRect& area) const;
    // Where `picture` is drawn in `area`; larger than `area` when zoomed in.
    QRect place(QSize picture, const QRect& area) const;

    // `steps` of 1.25 times in (or out, when negative), keeping the picture
    // point under `anchor` where it is. The way in stops once at 100 %, the
    // way out goes back to the centre rule where that is larger.
    void zoomBy(int steps, QPoint anchor, QSize picture, const QRect& area);
    // Moves a zoomed picture by `delta`, as far as it reaches the edges.
    void panBy(QPoint delta, QSize picture, const QRect& area);

private:
    // The top-left corner kept inside the range where the picture covers
    // the area; centred on an axis where it is smaller than the area.
    QPoint clamped(QPoint topLeft, QSize shown, const QRect& area) const;

    double scale_ = 0.0; // 0: the centre rule
    QPoint topLeft_;
};
