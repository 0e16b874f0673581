// Every cause the engine reports, in the words velmora-convert prints.
#include "result_words.h"

#include "velmora/file_util.h"

#include <gtest/gtest.h>

namespace {

// Only the report's cause and detail and the salvage flag differ between cases; the result code
// and the destination stay the same, so every difference in the printed words must come from those
// three.
TEST(ResultWordsTest, EveryCauseHasItsWords)
{
    // One expected line of text: cause and detail go into the report, salvage says whether
    // --salvage was given, and words is the full text that describeFailure must return.
    struct Case {
        FailureCause cause;
        const char* detail;
        bool salvage;
        std::string words;
    };
    // The destination out/photo.jpg shows up only in the destinationUnwritable words. The
    // workFolderUnusable words take their folder from FileUtil::temporaryFolder(), so that case
    // holds wherever the test runs. The damaged cause appears twice, to show that the --salvage
    // hint is dropped once salvaging was already asked for.
    const Case cases[] = {
        {FailureCause::invalidSettings, "", false, "quality must be 1 to 100 and smoothing 0 to 100"},
        {FailureCause::notFound, "", false, "not found"},
        {FailureCause::permissionDenied, "", false, "permission denied"},
        {FailureCause::isFolder, "", false, "is a folder, not a picture"},
        {FailureCause::notRegularFile, "", false, "not a regular file"},
        {FailureCause::unreadable, "Input/output error", false, "cannot be read: Input/output error"},
        {FailureCause::unsupportedFormat, "", false, "not a supported picture format"},
        {FailureCause::unsupportedVariant, "12-bit JPEG", false,
         "unsupported kind of picture: 12-bit JPEG"},
        {FailureCause::damaged, "data ends early", false,
         "damaged: data ends early (--salvage writes what decodes)"},
        // Salvaging was asked for and still gave nothing.
        {FailureCause::damaged, "corrupt data", true, "damaged: corrupt data"},
        {FailureCause::tooLarge, "30000 × 30000 pixels, limit 100", false,
         "too large: 30000 × 30000 pixels, limit 100 (see --max-pixels)"},
        {FailureCause::workFolderUnusable, "No space left on device", false,
         "cannot create a working file in " + FileUtil::temporaryFolder() +
             ": No space left on device"},
        {FailureCause::destinationUnwritable, "Disk quota exceeded", false,
         "cannot write out/photo.jpg: Disk quota exceeded"},
        {FailureCause::targetUnreachable, "even quality 1 gives 90 KiB", false,
         "cannot reach the target size: even quality 1 gives 90 KiB (see --width)"},
        {FailureCause::tooLargeForJpeg, "70000 × 2 pixels", false,
         "too large for JPEG: 70000 × 2 pixels, which allows at most 65500 a side (shrink it "
         "with --width/--height)"},
        {FailureCause::cancelled, "", false, "cancelled"},
    };
    for (const Case& c : cases) {
        // Labels a failed check with the expected words, so the output shows which case failed.
        SCOPED_TRACE(c.words);
        ConversionReport report;
        // Every case uses this same result code, so describeFailure has to pick its words from the
        // cause and the detail.
        report.result = kSourceUnreadable;
        report.cause = c.cause;
        report.detail = c.detail;
        EXPECT_EQ(describeFailure(report, "out/photo.jpg", c.salvage), c.words);
    }
}

} // namespace
