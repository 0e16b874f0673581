// One compression job: recompress the current source into a new JPEG file in
// the temporary folder and hand back what the preview and caption show. The
// job runs off the GUI thread (see CompressionWorker); it touches no widget.
#pragma once

#include "guarded.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class AppState;

// The four settings a job compresses with, as the controls hold them.
struct JobSettings {
    QString qualityText;   // 编辑框1
    QString smoothingText; // 编辑框2
    bool grayscale = false; // 选择框1
    bool optimise = true;   // 选择框2
};

// The GUI thread's copy of the settings, updated on every change before that
// change triggers a job, so a job never has to reach into the widgets.
using JobSettingsSnapshot = Guarded<JobSettings>;

// What one job produced: the file it wrote (empty when it kept none) and the
// file's bytes for the preview (empty when the conversion wrote nothing).
struct JobResult {
    QString outputPath;
    QByteArray picture;
};

// Deletes the previous output, creates the next one exclusively under a
// time-stamp name, reads the settings, converts AppState's source into it
// and reads the result back. A file the conversion left empty is removed
// again, so a failed job leaves nothing behind.
JobResult CompressionJob(AppState& state, const JobSettingsSnapshot& settings);

// "Velmora  -  文件大小：<size>KB" for a preview of `pictureSize` bytes.
QString jobCaption(qint64 pictureSize);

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
