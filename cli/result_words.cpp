/*
 * Turns the engine's failure cause into a short phrase. Where the cause has one, the engine's
 * detail is added after a colon, and some phrases point to the option that may help.
 */
#include "result_words.h"

#include "velmora/file_util.h"

std::string describeFailure(const ConversionReport& report, const std::string& output,
                            bool salvage)
{
    const std::string& detail = report.detail;
    // With no detail, `because` is empty, so the phrase ends without a stray colon.
    const std::string because = detail.empty() ? std::string() : ": " + detail;
    switch (report.cause) {
    case FailureCause::none:
        break;
    case FailureCause::invalidSettings:
        return "quality must be 1 to 100 and smoothing 0 to 100";
    case FailureCause::notFound:
        return "not found";
    case FailureCause::permissionDenied:
        return "permission denied";
    case FailureCause::isFolder:
        return "is a folder, not a picture";
    case FailureCause::notRegularFile:
        return "not a regular file";
    case FailureCause::unreadable:
        return "cannot be read" + because;
    case FailureCause::unsupportedFormat:
        return "not a supported picture format";
    case FailureCause::unsupportedVariant:
        return "unsupported kind of picture" + because;
    case FailureCause::damaged:
        // The --salvage hint is left out once that option was given.
        return "damaged" + because + (salvage ? "" : " (--salvage writes what decodes)");
    case FailureCause::tooLarge:
        return "too large" + because + " (see --max-pixels)";
    case FailureCause::outOfMemory:
        return "not enough memory to read it" + because;
    case FailureCause::workFolderUnusable:
        // The folder named here is FileUtil's working folder, not the output's folder.
        return "cannot create a working file in " + FileUtil::temporaryFolder() + because;
    case FailureCause::destinationUnwritable:
        return "cannot write " + output + because;
    case FailureCause::targetUnreachable:
        return "cannot reach the target size" + because + " (see --width)";
    case FailureCause::tooLargeForJpeg:
        return "too large for JPEG" + because + ", which allows at most " +
               std::to_string(kLargestJpegSide) + " a side (shrink it with --width/--height)";
    case FailureCause::cancelled:
        return "cancelled";
    }
    // FailureCause::none, and any value not listed above, falls back to the engine's numeric
    // result.
    return "failed with result " + std::to_string(report.result);
}
