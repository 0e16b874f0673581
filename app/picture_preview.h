// Pictures decoded for the preview: at the size at which 图片框1 shows them,
// not at their own size, so that a large picture costs a fraction of a full
// decode. Both functions are safe to call off the GUI thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>

struct DecodedPreview {
    // The pixels to paint; null when nothing decoded.
    QImage image;
    // The size of the picture the pixels stand for, which the centre rule
    // places: `image` is that picture already shrunk to fit the box.
    QSize natural;
    // The picture at its natural size, for a closer look; null when only
    // `image` was decoded.
    QImage full;
};

// `bytes` decoded to the size the centre rule gives them in an `area` of
// that size (JPEG scales in the DCT); bytes that do not decode give nothing.
DecodedPreview decodePreview(const QByteArray& bytes, QSize area);

// The source picture as the engine reads it (every format it knows,
// upright, transparency over white), for showing before and after.
inline constexpr qint64 kLargestDetailedSource = qint64(1) << 25;

struct SourcePreview {
    QString sourcePath;
    DecodedPreview preview;
};
Q_DECLARE_METATYPE(SourcePreview)

// The source as the engine reads it, fitted to `area`, and at its own size
// too unless that is above kLargestDetailedSource pixels; a source the
// engine cannot read gives an empty preview. `natural` is the source's own
// upright size.
SourcePreview makeSourcePreview(const QString& sourcePath, QSize area);
