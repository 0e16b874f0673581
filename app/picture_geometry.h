// Where a picture lies in a box by the centre rule: shared by the box that
// paints it, its zoom and the preview that is decoded to fit it.
#pragma once

#include <QRect>
#include <QSize>

// Where a picture of `picture` size lands in `area`: at its natural size when
// it fits, otherwise scaled down by one factor (sizes truncated to whole
// pixels); centred either way, never enlarged.
QRect centredPictureRect(QSize picture, const QRect& area);
