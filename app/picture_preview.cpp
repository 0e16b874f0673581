#include "picture_preview.h"

#include "picture_geometry.h"
#include "velmora/convert.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace {

// The smallest size libjpeg decodes to by itself (1/2, 1/4 or 1/8 in the
// DCT) that is still at least `shown`. Asked for exactly that size, Qt's
// reader does no scaling of its own, which it would spread over its thread
// pool; the picture box scales the rest when it paints.
QSize dctReducedSize(QSize natural, QSize shown)
{
    QSize reduced = natural;
    for (int factor = 2; factor <= 8; factor *= 2) {
        const QSize next((natural.width() + factor - 1) / factor,
                         (natural.height() + factor - 1) / factor);
        if (next.width() < shown.width() || next.height() < shown.height())
            break;
        reduced = next;
    }
    return reduced;
}

} // namespace

DecodedPreview decodePreview(const QByteArray& bytes, QSize area)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    DecodedPreview decoded;
    decoded.natural = reader.size();
    if (decoded.natural.isValid()) {
        const QSize shown = centredPictureRect(decoded.natural, QRect(QPoint(), area)).size();
        if (!shown.isEmpty())
            reader.setScaledSize(dctReducedSize(decoded.natural, shown));
    }
    decoded.image = reader.read();
    if (decoded.image.isNull())
        return {};
    if (!decoded.natural.isValid())
        decoded.natural = decoded.image.size();
    return decoded;
}

namespace {

// The picture at `request.sourcePath` as the engine decodes it, fitted into
// the request's box; null when it does not decode.
QImage decodeSource(const ConversionRequest& request, QSize& natural)
{
    DecodedPicture decoded = decodeImage(request);
    const ConversionReport& report = decoded.report;
    if (report.result != kConverted)
        return {};
    natural = QSize(report.uprightWidthIn, report.uprightHeightIn);
    // Packed by hand into the format the screen is painted in, so that
    // painting copies rows instead of converting them on every paint (which
    // Qt spreads over its thread pool).
    QImage image(report.widthOut, report.heightOut, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const int components = decoded.components;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* from =
            decoded.pixels.data() + size_t(y) * size_t(image.width()) * size_t(components);
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x, from += components)
            to[x] = components == 1 ? qRgb(from[0], from[0], from[0])
                                    : qRgb(from[0], from[1], from[2]);
    }
    return image;
}

} // namespace

SourcePreview makeSourcePreview(const QString& sourcePath, QSize area)
{
    SourcePreview made{sourcePath, {}};
    ConversionRequest request;
    request.sourcePath = QFile::encodeName(sourcePath).toStdString();
    request.salvage = true;
    // Fitted by the engine, not by QImage, whose scaling would spread over
    // Qt's thread pool; the picture at its own size is a second decode.
    request.maxWidth = qMax(0, area.width());
    request.maxHeight = qMax(0, area.height());
    made.preview.image = decodeSource(request, made.preview.natural);
    if (made.preview.image.isNull())
        return made;
    const qint64 pixels = qint64(made.preview.natural.width()) * made.preview.natural.height();
    if (made.preview.image.size() == made.preview.natural) {
        made.preview.full = made.preview.image;
    } else if (pixels <= kLargestDetailedSource) {
        request.maxWidth = 0;
        request.maxHeight = 0;
        QSize natural;
        made.preview.full = decodeSource(request, natural);
    }
    return made;
}
