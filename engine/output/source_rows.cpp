/*
 * Turns a conversion request into rows for the encoder. start opens the file, picks a reader,
 * records the format and input sizes in the report and enforces the pixel limit. It then runs the
 * reader's decode on a thread of its own, handing on finished rows through OutputRows, and through
 * ResizedRows when the decoded size differs from the fitted one. finish joins that thread and
 * fails the report on a failed decode or refused damage; it belongs after the encoder has taken
 * the rows.
 */
#include "output/source_rows.h"

#include "readers/reader_chain.h"

#include <string>

namespace {

// A reader failure always reports kSourceUnreadable, with the reader's own cause and detail.
ConversionReport& failReading(ConversionReport& report, const ImageReader& reader)
{
    return failReport(report, kSourceUnreadable, reader.failure(), reader.failureDetail());
}

} // namespace

ConversionReport& failReport(ConversionReport& report, int result, FailureCause cause,
                             std::string detail)
{
    // Only result, cause and detail are set; everything else the report already holds, such as the
    // format filled in by start, is kept.
    report.result = result;
    report.cause = cause;
    report.detail = std::move(detail);
    return report;
}

SourceRows::SourceRows(const ConversionRequest& request, DamagePolicy damage)
    : request_(request), damage_(damage)
{
}

// The size of the output: the upright picture fitted in the request's box.
// A reader that can decode smaller is asked for no less than that.
PictureSize SourceRows::outputSize()
{
    const PictureSize stored{static_cast<int32_t>(reader_->width()),
                             static_cast<int32_t>(reader_->height())};
    const int orientation = reader_->facts().orientation;
    const PictureSize upright = uprightSize(stored, orientation);
    // Example: an upright 6000 x 4000 picture in a 1500 x 1500 box fits as 1500 x 1000. The reader
    // is then asked for at least that, in its stored orientation, which lets it decode smaller and
    // may leave no resizing to do.
    const PictureSize fitted = fitInside(upright, request_.maxWidth, request_.maxHeight);
    if (fitted != upright) {
        const PictureSize fittedAsStored = uprightSize(fitted, orientation);
        reader_->preferSizeAtLeast(static_cast<uint32_t>(fittedAsStored.width),
                                   static_cast<uint32_t>(fittedAsStored.height));
    }
    return fitted;
}

bool SourceRows::start(ConversionReport& report)
{
    if (request_.maxWidth < 0 || request_.maxHeight < 0) {
        failReport(report, kInvalidArguments, FailureCause::invalidSettings);
        return false;
    }
    if (!input_.open(request_.sourcePath.c_str())) {
        const FailureCause cause = input_.failure();
        failReport(report, cause == FailureCause::notFound ? kSourceMissing : kSourceUnreadable,
                   cause, input_.reason());
        return false;
    }
    reader_ = readerFor(input_);
    if (!reader_) {
        failReport(report, kSourceUnreadable, FailureCause::unsupportedFormat);
        return false;
    }
    reader_->setSalvage(damage_ == DamagePolicy::salvage);
    // The facts are copied into the report before the open result is checked, so a failed open
    // still reports the format.
    const bool opened = reader_->open(input_, image_, &decoded_) == 1;
    const PictureFacts& facts = reader_->facts();
    report.format = facts.format;
    report.variant = facts.variant;
    report.pages = facts.pages;
    if (!opened) {
        failReading(report, *reader_);
        return false;
    }
    const PictureSize stored{static_cast<int32_t>(reader_->width()),
                             static_cast<int32_t>(reader_->height())};
    const PictureSize upright = uprightSize(stored, facts.orientation);
    report.widthIn = stored.width;
    report.heightIn = stored.height;
    report.uprightWidthIn = upright.width;
    report.uprightHeightIn = upright.height;
    // In 64 bits so that the product of two 32-bit sides cannot overflow; a limit of 0 means none.
    const uint64_t pixels = uint64_t{reader_->width()} * reader_->height();
    if (request_.pixelLimit != 0 && pixels > request_.pixelLimit) {
        failReport(report, kSourceUnreadable, FailureCause::tooLarge,
                   std::to_string(reader_->width()) + " × " + std::to_string(reader_->height()) +
                       " pixels, limit " + std::to_string(request_.pixelLimit));
        return false;
    }

    const PictureSize size = outputSize();
    decoded_.setRowsFinalInOrder(reader_->rowsFinalInOrder());
    // decodedWhole_ is written on this thread and read by finish only after the join.
    decoding_ = std::jthread([this] {
        decodedWhole_ = reader_->decode() == 1;
        decoded_.finish(decodedWhole_);
    });
    // The reader allocates the picture before it finishes its first row.
    if (!decoded_.waitForRow(0)) {
        // Joined first, so that the reader's failure is read only after decode has returned.
        decoding_.join();
        failReading(report, *reader_);
        return false;
    }
    upright_.emplace(image_, facts, request_.grayscale, request_.background, &decoded_, true);
    output_ = &*upright_;
    // A reader that failed before it allocated the picture leaves it empty,
    // for the encoder to refuse.
    const PictureSize decodedSize{upright_->width(), upright_->height()};
    if (decodedSize.width > 0 && decodedSize.height > 0 && decodedSize != size)
        output_ = &resized_.emplace(*upright_, size);
    return true;
}

bool SourceRows::finish(ConversionReport& report)
{
    if (decoding_.joinable())
        decoding_.join();
    if (!decodedWhole_) {
        failReading(report, *reader_);
        return false;
    }
    const PictureFacts& facts = reader_->facts();
    report.warnings = facts.warnings;
    // salvage and asDesigned accept damage the reader decoded through; only refuse fails it, with
    // the first warning as detail.
    if (facts.damaged && damage_ == DamagePolicy::refuse) {
        failReport(report, kSourceUnreadable, FailureCause::damaged,
                   facts.warnings.empty() ? std::string("damaged data") : facts.warnings.front());
        return false;
    }
    return true;
}
