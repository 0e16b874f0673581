#include "picture_preview.h"

#include "picture_box.h"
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

SourcePreview makeSourcePreview(const QString& sourcePath, QSize area)
{
    SourcePreview made{sourcePath, {}};
    ConversionRequest request;
    request.sourcePath = QFile::encodeName(sourcePath).toStdString();
    request.salvage = true;
    const std::optional<DeclaredSize> declared = declaredSize(request.sourcePath);
    const bool detailed =
        declared && qint64(declared->width) * declared->height <= kLargestDetailedSource;
    if (!detailed) {
        request.maxWidth = qMax(0, area.width());
        request.maxHeight = qMax(0, area.height());
    }
    DecodedPicture decoded = decodeImage(request);
    const ConversionReport& report = decoded.report;
    if (report.result != kConverted)
        return made;
    const QImage::Format format =
        decoded.components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    const QImage rows(decoded.pixels.data(), report.widthOut, report.heightOut,
                      report.widthOut * decoded.components, format);
    // A copy: the rows go with `decoded`.
    const QImage pixels = rows.copy();
    made.preview.natural = QSize(report.uprightWidthIn, report.uprightHeightIn);
    const QSize fitted = centredPictureRect(made.preview.natural, QRect(QPoint(), area)).size();
    if (!detailed || fitted.isEmpty() || fitted == pixels.size()) {
        made.preview.image = pixels;
    } else {
        made.preview.image =
            pixels.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (detailed)
        made.preview.full = pixels;
    return made;
}
