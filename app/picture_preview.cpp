#include "picture_preview.h"

#include "picture_box.h"
#include "velmora/convert.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Close to the source and still quick to write; smoothing would blur what
// the user compares the result against.
constexpr int kSourcePreviewQuality = 95;

QByteArray readDescriptor(int descriptor)
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || status.st_size <= 0)
        return {};
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(descriptor, bytes.data() + done, size_t(bytes.size() - done),
                                    off_t(done));
        if (got <= 0)
            return {};
        done += got;
    }
    return bytes;
}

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
    // Kept in memory: the preview must leave nothing in the shared
    // temporary folder.
    const int descriptor = ::memfd_create("velmora-source-preview", MFD_CLOEXEC);
    if (descriptor < 0)
        return made;
    ConversionRequest request;
    request.sourcePath = QFile::encodeName(sourcePath).toStdString();
    request.destinationDescriptor = descriptor;
    request.quality = kSourcePreviewQuality;
    request.smoothing = 0;
    request.optimise = false;
    request.salvage = true;
    request.maxWidth = qMax(0, area.width());
    request.maxHeight = qMax(0, area.height());
    const ConversionReport report = convertImage(request);
    if (report.result == kConverted) {
        made.preview = decodePreview(readDescriptor(descriptor), area);
        if (!made.preview.image.isNull())
            made.preview.natural = uprightSourceSize(report);
    }
    ::close(descriptor);
    return made;
}

QSize uprightSourceSize(const ConversionReport& report)
{
    if (report.widthIn <= 0 || report.heightIn <= 0)
        return {};
    const bool quarterTurn = report.orientation >= 5 && report.orientation <= 8;
    return quarterTurn ? QSize(report.heightIn, report.widthIn)
                       : QSize(report.widthIn, report.heightIn);
}
