#include "compression_job.h"

#include "velmora/convert.h"
#include "velmora/file_util.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <string>

namespace {

qint64 fileLength(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// Missing and unreadable files read as no bytes at all.
QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString temporaryFolder()
{
    return QFile::decodeName(QByteArray::fromStdString(FileUtil::temporaryFolder()));
}

// The job's output in the shared temporary folder. It has no name while
// the engine writes it, so that a program killed meanwhile leaves no empty
// stamp file, and takes its name only when complete; linkat never replaces
// an entry, so a name someone else holds is neither taken nor followed.
// Where the file system cannot make unnamed files, the name is created at
// once, exclusively and without following a link. The engine writes
// through the descriptor, so nothing can swap the file under it.
class StampOutput {
public:
    explicit StampOutput(const QString& path) : path_(QFile::encodeName(path))
    {
        const QByteArray folder = QFile::encodeName(temporaryFolder());
        descriptor_ = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (descriptor_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            descriptor_ = ::open(path_.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            named_ = descriptor_ >= 0;
        }
    }
    // A file left empty, or never named, is gone afterwards.
    ~StampOutput()
    {
        if (descriptor_ < 0)
            return;
        if (named_ && !kept_)
            ::unlink(path_.constData());
        ::close(descriptor_);
    }
    StampOutput(const StampOutput&) = delete;
    StampOutput& operator=(const StampOutput&) = delete;

    int descriptor() const { return descriptor_; }

    // Gives a file the conversion filled its name; false when it is empty
    // or the name is taken.
    bool keep()
    {
        struct stat status;
        if (::fstat(descriptor_, &status) != 0 || status.st_size == 0)
            return false;
        const std::string unnamed = "/proc/self/fd/" + std::to_string(descriptor_);
        kept_ = named_ || ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path_.constData(),
                                   AT_SYMLINK_FOLLOW) == 0;
        return kept_;
    }

private:
    QByteArray path_;
    int descriptor_ = -1;
    bool named_ = false;
    bool kept_ = false;
};

// The full-width forms an input method may type into a number box, mapped
// to the ASCII characters they stand for.
QChar asciiForm(QChar character)
{
    const char16_t code = character.unicode();
    if (code >= 0xFF01 && code <= 0xFF5E)
        return QChar(char16_t(code - 0xFEE0));
    switch (code) {
    case 0x3000:
        return QLatin1Char(' ');
    case 0xFFE5:
        return QLatin1Char('$');
    case 0xFFE3:
        return QLatin1Char('~');
    case 0x2605:
    case 0x2606:
        return QLatin1Char('*');
    default:
        return character;
    }
}

// The engine's progress reports, handed to the job's own function.
void passProgress(void* context, int percent)
{
    (*static_cast<JobProgress*>(context))(percent);
}

bool isCSpace(QChar character)
{
    const char16_t code = character.unicode();
    return code == ' ' || (code >= '\t' && code <= '\r');
}

} // namespace

JobResult CompressionJob(const JobRequest& request, const QString& previousOutput,
                         const JobProgress& progress, const std::atomic<bool>* cancel)
{
    if (!previousOutput.isEmpty())
        QFile::remove(previousOutput);

    const QString outputPath = temporaryFolder() + makeTimeStampName() + QStringLiteral(".jpg");
    StampOutput output(outputPath);

    JobResult result;
    result.request = request;
    if (output.descriptor() < 0) {
        result.report.result = kWriteFailed;
        result.report.cause = FailureCause::workFolderUnusable;
        return result;
    }

    ConversionRequest conversion = conversionSettings(request);
    conversion.sourcePath = QFile::encodeName(request.sourcePath).toStdString();
    conversion.destinationDescriptor = output.descriptor();
    conversion.cancel = cancel;
    JobProgress reportProgress = progress;
    if (reportProgress) {
        conversion.progress = passProgress;
        conversion.progressContext = &reportProgress;
    }
    result.sourceBytes = fileLength(request.sourcePath);
    result.report = convertImage(conversion);
    const ConversionReport& report = result.report;
    if (report.result == kConverted) {
        result.sourceSize = QSize(report.uprightWidthIn, report.uprightHeightIn);
        result.outputSize = QSize(report.widthOut, report.heightOut);
    }

    // The front end judges the conversion by the file it leaves. A name that
    // was already taken belongs to someone else: the result keeps no path,
    // so no later job deletes a file this program never wrote.
    if (!output.keep()) {
        if (report.result == kConverted) {
            result.report.result = kWriteFailed;
            result.report.cause = FailureCause::destinationUnwritable;
            result.outputSize = QSize();
        }
        return result;
    }
    result.picture = readWholeFile(outputPath);
    result.outputPath = outputPath;
    result.preview = decodePreview(result.picture, request.previewArea);
    return result;
}

ConversionRequest conversionSettings(const JobRequest& request)
{
    ConversionRequest conversion;
    conversion.quality = readIntegerText(request.settings.qualityText);
    conversion.smoothing = readIntegerText(request.settings.smoothingText);
    conversion.grayscale = request.settings.grayscale;
    conversion.optimise = request.settings.optimise;
    // The window shows what decodes of a damaged file.
    conversion.salvage = true;
    conversion.maxWidth = request.maxWidth;
    conversion.maxHeight = request.maxHeight;
    return conversion;
}

QString jobCaption(qint64 pictureSize)
{
    return QCoreApplication::translate("CompressionJob", "Velmora  -  文件大小：%1KB")
        .arg(formatKilobytes(pictureSize));
}

QString savingText(qint64 pictureSize, qint64 sourceBytes)
{
    if (pictureSize <= 0 || sourceBytes <= 0)
        return {};
    const double change = 100.0 * double(pictureSize - sourceBytes) / double(sourceBytes);
    const QString sign = pictureSize >= sourceBytes ? QStringLiteral("+") : QStringLiteral("-");
    return QCoreApplication::translate("CompressionJob", "（原 %1KB，%2%）")
        .arg(QString::number(double(sourceBytes) / 1024.0, 'f', 1),
             sign + QString::number(std::abs(change), 'f', 1));
}

QString resizedText(QSize outputSize, QSize sourceSize)
{
    if (outputSize.isEmpty() || outputSize == sourceSize)
        return {};
    return QStringLiteral(" %1×%2").arg(outputSize.width()).arg(outputSize.height());
}

QString makeTimeStampName()
{
    const QDateTime millisecondReading = QDateTime::currentDateTime();
    const QDateTime secondReading = QDateTime::currentDateTime();
    return makeTimeStampName(millisecondReading, secondReading);
}

QString makeTimeStampName(const QDateTime& millisecondReading, const QDateTime& secondReading)
{
    const QString milliseconds =
        QString::number(millisecondReading.time().msec()).rightJustified(3, QLatin1Char('0'));
    // Counting from 08:00 local time makes the seconds the Unix time on a
    // UTC+8 clock. Kept in 64 bits, so the stamp does not wrap in 2038.
    const QTime wallTime = secondReading.time();
    const QDateTime wallClockAsUtc(secondReading.date(),
                                   QTime(wallTime.hour(), wallTime.minute(), wallTime.second()),
                                   Qt::UTC);
    const qint64 seconds = wallClockAsUtc.toSecsSinceEpoch() - 8 * 3600;

    QString stamp = QString::number(seconds) + milliseconds;
    while (stamp.size() < 13)
        stamp += QLatin1Char('0');
    return stamp;
}

int readIntegerText(const QString& text)
{
    QString ascii;
    ascii.reserve(text.size());
    for (const QChar character : text)
        ascii += asciiForm(character);

    qsizetype position = 0;
    while (position < ascii.size() && isCSpace(ascii[position]))
        ++position;
    bool negative = false;
    if (position < ascii.size() && (ascii[position] == '-' || ascii[position] == '+')) {
        negative = ascii[position] == '-';
        ++position;
    }
    // Accumulated as a magnitude and clamped, so a long run of digits
    // cannot overflow; INT_MIN's magnitude is one more than INT_MAX's.
    const qint64 limit = negative ? qint64(INT_MAX) + 1 : qint64(INT_MAX);
    qint64 magnitude = 0;
    for (; position < ascii.size() && ascii[position] >= '0' && ascii[position] <= '9'; ++position)
        magnitude = std::min(limit, magnitude * 10 + (ascii[position].unicode() - '0'));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QString formatKilobytes(qint64 byteCount)
{
    const double kilobytes = double(byteCount) / 1024.0;
    if (kilobytes == 0.0)
        return QStringLiteral("0");
    const double thousandths = kilobytes * 1000.0;
    double whole = 0.0;
    const double fraction = std::modf(thousandths + 1e-12, &whole);
    const double rounded = (fraction >= 0.5 ? whole + 1.0 : whole) / 1000.0;
    return QString::asprintf("%.13g", rounded);
}
