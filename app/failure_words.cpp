/*
 * Turns a failed job into the bracketed words shown after the caption's size. failureWords reads
 * only the engine's cause. jobFailureWords first handles what only the window knows: a job that
 * converted, a job with no picture yet, and a settings box the engine refused. For every other job
 * it falls back to failureWords.
 */
#include "failure_words.h"

#include <QCoreApplication>

QString failureWords(const ConversionReport& report)
{
    // Each cause returns its own words. Cancelled breaks out of the switch, as would any value not
    // listed, so both get the general "conversion failed" words at the end.
    switch (report.cause) {
    case FailureCause::none:
        return {};
    case FailureCause::invalidSettings:
        return QCoreApplication::translate("FailureWords", "（设置无效）");
    case FailureCause::notFound:
        return QCoreApplication::translate("FailureWords", "（找不到文件）");
    case FailureCause::permissionDenied:
        return QCoreApplication::translate("FailureWords", "（无法读取：没有读取权限）");
    case FailureCause::isFolder:
        return QCoreApplication::translate("FailureWords", "（无法读取：这是一个文件夹）");
    case FailureCause::notRegularFile:
        return QCoreApplication::translate("FailureWords", "（无法读取：不是普通文件）");
    case FailureCause::unreadable:
        return QCoreApplication::translate("FailureWords", "（无法读取文件）");
    case FailureCause::unsupportedFormat:
        return QCoreApplication::translate("FailureWords", "（无法读取：不是支持的图片格式）");
    case FailureCause::unsupportedVariant:
        // The report's format, when it has one, takes the place of %1; otherwise the sentence
        // names no format.
        return report.format.empty()
                   ? QCoreApplication::translate("FailureWords", "（无法读取：不支持这种图片）")
                   : QCoreApplication::translate("FailureWords", "（无法读取：不支持这种 %1 图片）")
                         .arg(QString::fromStdString(report.format));
    case FailureCause::damaged:
        return QCoreApplication::translate("FailureWords", "（无法读取：图片已损坏）");
    case FailureCause::tooLarge:
        // The sizes come from the report's widthIn and heightIn: 30000 and 20000 give
        // "（图片过大：30000×20000）".
        return QCoreApplication::translate("FailureWords", "（图片过大：%1×%2）").arg(report.widthIn).arg(report.heightIn);
    case FailureCause::outOfMemory:
        return QCoreApplication::translate("FailureWords", "（内存不足，无法读取图片）");
    case FailureCause::workFolderUnusable:
        return QCoreApplication::translate("FailureWords", "（临时文件夹无法使用）");
    case FailureCause::destinationUnwritable:
        return QCoreApplication::translate("FailureWords", "（无法写入压缩结果）");
    case FailureCause::targetUnreachable:
        return QCoreApplication::translate("FailureWords", "（无法压缩到目标大小）");
    case FailureCause::tooLargeForJpeg:
        // The limit shown is the constant kLargestJpegSide, not a value from the report.
        return QCoreApplication::translate("FailureWords", "（图片过大：JPEG 每边最多 %1 像素）").arg(kLargestJpegSide);
    case FailureCause::cancelled: // never shown: a cancelled job or row is dropped
        break;
    }
    return QCoreApplication::translate("FailureWords", "（转换失败）");
}

QString jobFailureWords(const JobResult& result)
{
    // This is checked first, so a converted job gets no words even when its source path is empty.
    if (result.report.result == kConverted)
        return {};
    const JobRequest& request = result.request;
    // A job without a source says so ahead of any cause the engine gave.
    if (request.sourcePath.isEmpty())
        return QCoreApplication::translate("FailureWords", "（还没有图片）");
    // A refused setting names its box and the range it takes. This is more exact than the engine's
    // general invalidSettings words.
    switch (result.report.invalidSetting) {
    case InvalidSetting::quality:
        return QCoreApplication::translate("FailureWords", "（压缩率须为 1 到 100）");
    case InvalidSetting::smoothing:
        return QCoreApplication::translate("FailureWords", "（柔化率须为 0 到 100）");
    case InvalidSetting::sizeBox:
        return QCoreApplication::translate("FailureWords", "（宽度和高度不能为负数）");
    case InvalidSetting::none:
    case InvalidSetting::subsampling: // the window asks for none of these
    case InvalidSetting::progressive:
    case InvalidSetting::threads:
        break;
    }
    // For every other case, including a cause of none on a job that did not convert, the engine's
    // words are used.
    return failureWords(result.report);
}
