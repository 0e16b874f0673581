#include "velmora/convert.h"

#include "output/byte_output.h"
#include "output/decoded_rows.h"
#include "input/input_file.h"
#include "jpeg_codec.h"
#include "output/output_rows.h"
#include "pixel_image.h"
#include "output/quality_search.h"
#include "input/reader_chain.h"
#include "output/resized_rows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

namespace {

// What a conversion does with a file whose data is damaged.
enum class DamagePolicy {
    refuse,     // fail it
    salvage,    // ask the reader for what it can decode, and write that
    asDesigned, // write it when the reader decodes it anyway, as ConvertToJpeg always did
};

// Progress callbacks carry no context; the decoding thread finds its
// hand-over here.
thread_local DecodedRows* rowsOfThisThread = nullptr;

void handOverDecodedRow(int32_t phase, int32_t, int32_t row, int32_t)
{
    if (phase == kProgressDecoding && rowsOfThisThread != nullptr)
        rowsOfThisThread->rowDone(row);
}

ConversionReport& fail(ConversionReport& report, int result, FailureCause cause,
                       std::string detail = {})
{
    report.result = result;
    report.cause = cause;
    report.detail = std::move(detail);
    return report;
}

ConversionReport& failReading(ConversionReport& report, const ImageReader& reader)
{
    return fail(report, kSourceUnreadable, reader.failure(), reader.failureDetail());
}

// An ICC profile goes into the output only when it describes the output's
// colour space: its data colour space field is "RGB " or "GRAY".
bool profileFits(const std::vector<uint8_t>& profile, int components)
{
    constexpr size_t kColourSpaceOffset = 16;
    if (profile.size() < kColourSpaceOffset + 4)
        return false;
    const char* space = reinterpret_cast<const char*>(profile.data()) + kColourSpaceOffset;
    return std::memcmp(space, components == 3 ? "RGB " : "GRAY", 4) == 0;
}

bool settingsValid(const ConversionRequest& request)
{
    return request.quality >= 1 && request.quality <= 100 && request.smoothing >= 0 &&
           request.smoothing <= 100 && request.maxWidth >= 0 && request.maxHeight >= 0;
}

// The size of the output: the upright picture fitted in the request's box.
// A reader that can decode smaller is asked for no less than that.
PictureSize outputSize(const ConversionRequest& request, ImageReader& reader)
{
    const bool turned = turnsQuarter(reader.facts().orientation);
    const auto stored = PictureSize{static_cast<int32_t>(reader.width()),
                                    static_cast<int32_t>(reader.height())};
    const PictureSize upright = turned ? PictureSize{stored.height, stored.width} : stored;
    const PictureSize fitted = fitInside(upright, request.maxWidth, request.maxHeight);
    if (fitted != upright)
        reader.preferSizeAtLeast(static_cast<uint32_t>(turned ? fitted.height : fitted.width),
                                 static_cast<uint32_t>(turned ? fitted.width : fitted.height));
    return fitted;
}

// A black-and-white source this many times smaller than its JPEG is better
// kept: JPEG suits photographs, not scans of text or line drawings.
constexpr uint64_t kBilevelGrowthWarned = 3;

std::string kibibytes(uint64_t bytes)
{
    return std::to_string((bytes + 1023) / 1024) + " KiB";
}

bool writeDestination(const ConversionRequest& request, std::span<const uint8_t> bytes)
{
    if (request.destinationDescriptor >= 0)
        return writeAllBytes(request.destinationDescriptor, bytes);
    return saveBytes(request.destinationPath.c_str(), bytes);
}

// Reads the source on a thread of its own while the writer encodes the rows
// already done.
ConversionReport convert(const ConversionRequest& request, DamagePolicy damage)
{
    ConversionReport report;
    if (!settingsValid(request))
        return fail(report, kInvalidArguments, FailureCause::invalidSettings);
    InputFile input;
    if (!input.open(request.sourcePath.c_str())) {
        const FailureCause cause = input.failure();
        return fail(report, cause == FailureCause::notFound ? kSourceMissing : kSourceUnreadable,
                    cause, input.reason());
    }
    const auto reader = readerFor(input);
    if (!reader)
        return fail(report, kSourceUnreadable, FailureCause::unsupportedFormat);
    reader->setSalvage(damage == DamagePolicy::salvage);
    PixelImage image;
    const bool opened = reader->open(input, image, handOverDecodedRow) == 1;
    const PictureFacts& facts = reader->facts();
    report.format = facts.format;
    report.variant = facts.variant;
    report.pages = facts.pages;
    if (!opened)
        return failReading(report, *reader);
    report.widthIn = static_cast<int32_t>(reader->width());
    report.heightIn = static_cast<int32_t>(reader->height());
    const uint64_t pixels = uint64_t{reader->width()} * reader->height();
    if (request.pixelLimit != 0 && pixels > request.pixelLimit)
        return fail(report, kSourceUnreadable, FailureCause::tooLarge,
                    std::to_string(reader->width()) + " × " + std::to_string(reader->height()) +
                        " pixels, limit " + std::to_string(request.pixelLimit));

    const PictureSize size = outputSize(request, *reader);

    DecodedRows rows(image, reader->rowsFinalInOrder());
    bool decoded = false;
    std::jthread decoding([&] {
        rowsOfThisThread = &rows;
        decoded = reader->decode() == 1;
        rowsOfThisThread = nullptr;
        rows.finish(decoded);
    });
    // The reader allocates the picture before it finishes its first row.
    if (!rows.waitForRow(0)) {
        decoding.join();
        return failReading(report, *reader);
    }
    OutputRows upright(image, facts, request.grayscale, request.background, &rows, true);
    // A reader that failed before it allocated the picture leaves it empty,
    // for the encoder to refuse.
    std::optional<ResizedRows> resized;
    const PictureSize decodedSize{upright.width(), upright.height()};
    if (decodedSize.width > 0 && decodedSize.height > 0 && decodedSize != size)
        resized.emplace(upright, size);
    RowSource& output = resized ? static_cast<RowSource&>(*resized) : upright;
    const bool keepProfile = profileFits(facts.iccProfile, output.components());
    const JpegSettings settings{request.quality, request.smoothing, request.optimise,
                                keepProfile ? &facts.iccProfile : nullptr};
    JpegCodec codec;
    QualityChoice choice;
    bool encoded = false;
    if (request.targetBytes == 0) {
        encoded = codec.encode(output, settings, nullptr);
        choice.quality = request.quality;
    } else {
        choice = highestQualityWithin(output, settings, request.targetBytes);
        encoded = choice.outcome != QualityChoice::Outcome::unencodable &&
                  choice.outcome != QualityChoice::Outcome::unreadable;
    }
    decoding.join();
    if (!decoded)
        return failReading(report, *reader);
    report.warnings = facts.warnings;
    if (facts.damaged && damage == DamagePolicy::refuse)
        return fail(report, kSourceUnreadable, FailureCause::damaged,
                    facts.warnings.empty() ? std::string("damaged data") : facts.warnings.front());
    if (!encoded)
        return fail(report, kWriteFailed, FailureCause::destinationUnwritable,
                    "the JPEG could not be encoded");
    // The picture was read; no JPEG small enough can be written of it.
    if (choice.outcome == QualityChoice::Outcome::unreachable)
        return fail(report, kWriteFailed, FailureCause::targetUnreachable,
                    "even quality 1 gives " + kibibytes(choice.smallestBytes) +
                        "; try a smaller width");
    const std::span<const uint8_t> jpeg =
        request.targetBytes == 0 ? codec.encoded() : std::span<const uint8_t>(choice.jpeg);
    if (!writeDestination(request, jpeg))
        return fail(report, kWriteFailed, FailureCause::destinationUnwritable, std::strerror(errno));

    if (facts.bilevel && jpeg.size() > kBilevelGrowthWarned * input.size())
        report.warnings.push_back("a black-and-white picture grows " +
                                  std::to_string(jpeg.size() / std::max<uint64_t>(input.size(), 1)) +
                                  " times as a JPEG, which suits photographs, not scans: keep the original");
    report.result = kConverted;
    report.cause = FailureCause::none;
    report.widthOut = output.width();
    report.heightOut = output.height();
    report.orientation = upright.orientation();
    report.profileKept = keepProfile;
    report.qualityUsed = choice.quality;
    report.bytesWritten = jpeg.size();
    return report;
}

} // namespace

ConversionReport convertImage(const ConversionRequest& request)
{
    return convert(request, request.salvage ? DamagePolicy::salvage : DamagePolicy::refuse);
}

int ConvertToJpeg(const char* sourcePath, const char* destinationPath, int grayscale, int quality,
                  int optimise, int smoothing)
{
    if (sourcePath == nullptr || destinationPath == nullptr)
        return kInvalidArguments;
    ConversionRequest request;
    request.sourcePath = sourcePath;
    request.destinationPath = destinationPath;
    request.grayscale = grayscale == 1;
    request.quality = quality;
    request.optimise = optimise != 0;
    request.smoothing = smoothing;
    return convert(request, DamagePolicy::asDesigned).result;
}
