// One compression job: recompress a source into a new JPEG file in
// the temporary folder and hand back what the preview and caption show. The
// job runs off the GUI thread (see CompressionWorker); it touches no widget.
#pragma once

#include "picture_preview.h"
#include "velmora/convert.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>

// The four settings a job compresses with, as the controls hold them.
struct JobSettings {
    QString qualityText;   // 编辑框1
    QString smoothingText; // 编辑框2
    bool grayscale = false; // 选择框1
    bool optimise = true;   // 选择框2

    bool operator==(const JobSettings&) const = default;
};

// Everything one job needs, taken when it was triggered.
struct JobRequest {
    QString sourcePath;
    JobSettings settings;
    // The box the result is fitted into (编辑框3, 编辑框4); 0 leaves a side free.
    int maxWidth = 0;
    int maxHeight = 0;
    // The size of the area that shows the result, in device pixels.
    QSize previewArea;
};

// What one job produced.
struct JobResult {
    JobRequest request;
    // The file it wrote and keeps; empty when it kept none.
    QString outputPath;
    // The file's bytes (empty when the conversion wrote nothing), and those
    // bytes decoded for the preview area.
    QByteArray picture;
    DecodedPreview preview;
    // The source file's length in bytes; 0 when it is no readable file.
    qint64 sourceBytes = 0;
    // The source picture's own size, upright; empty when it was not read.
    QSize sourceSize;
    // The result's size; empty when nothing was written.
    QSize outputSize;
    // What the engine said; a job that could not make or keep its output
    // file says so here as well.
    ConversionReport report;
};
Q_DECLARE_METATYPE(JobResult)

// Told how far a conversion is, 0 to 100, on the thread that runs the job.
using JobProgress = std::function<void(int percent)>;

// Deletes `previousOutput` (the file the job before kept), creates the next
// output exclusively under a time-stamp name, converts the request's source
// into it and reads the result back. A file the conversion left empty is
// removed again, so a failed job leaves nothing behind. Once `cancel` is
// true the conversion stops, failing as cancelled.
JobResult CompressionJob(const JobRequest& request, const QString& previousOutput,
                         const JobProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// The engine's settings for `request`'s settings and size boxes; the paths
// are left for the caller.
ConversionRequest conversionSettings(const JobRequest& request);

// "Velmora  -  文件大小：<size>KB" for a preview of `pictureSize` bytes.
QString jobCaption(qint64 pictureSize);
// What the result saved against the source: "（原 345.2KB，-96.5%）", or
// "+x%" when the result is larger; empty when either size is 0.
QString savingText(qint64 pictureSize, qint64 sourceBytes);
// The result's size, " 750×1000", when it differs from the source's; empty
// otherwise.
QString resizedText(QSize outputSize, QSize sourceSize);

// 13 or more digits: the seconds of the local clock counted from
// 1970-01-01 08:00:00 local time, then the milliseconds as three digits,
// padded with "0" up to 13 characters.
QString makeTimeStampName();
// The same from two clock readings: the milliseconds come from the first,
// the whole seconds from the second.
QString makeTimeStampName(const QDateTime& millisecondReading, const QDateTime& secondReading);

// The leading integer of `text` as atoi reads it, after full-width forms
// (digits, signs, letters, the ideographic space) are mapped to ASCII.
// Values beyond the int range saturate instead of wrapping.
int readIntegerText(const QString& text);

// byteCount / 1024 rounded half up to three decimals, written without
// trailing zeros: 12345 gives "12.056", 1024 gives "1".
QString formatKilobytes(qint64 byteCount);
