#include "velmora/convert.h"

#include "jpeg_codec.h"
#include "output/byte_output.h"
#include "output/quality_search.h"
#include "output/source_rows.h"

#include <cerrno>
#include <cstring>

namespace {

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

bool jpegSettingsValid(const ConversionRequest& request)
{
    return request.quality >= 1 && request.quality <= 100 && request.smoothing >= 0 &&
           request.smoothing <= 100;
}

ConversionReport convert(const ConversionRequest& request, DamagePolicy damage)
{
    ConversionReport report;
    if (!jpegSettingsValid(request))
        return failReport(report, kInvalidArguments, FailureCause::invalidSettings);
    SourceRows source(request, damage);
    if (!source.start(report))
        return report;
    RowSource& output = source.rows();
    const PictureFacts& facts = source.facts();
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
    if (!source.finish(report))
        return report;
    if (!encoded)
        return failReport(report, kWriteFailed, FailureCause::destinationUnwritable,
                          "the JPEG could not be encoded");
    // The picture was read; no JPEG small enough can be written of it.
    if (choice.outcome == QualityChoice::Outcome::unreachable)
        return failReport(report, kWriteFailed, FailureCause::targetUnreachable,
                          "even quality 1 gives " + kibibytes(choice.smallestBytes) +
                              "; try a smaller width");
    const std::span<const uint8_t> jpeg =
        request.targetBytes == 0 ? codec.encoded() : std::span<const uint8_t>(choice.jpeg);
    if (!writeDestination(request, jpeg))
        return failReport(report, kWriteFailed, FailureCause::destinationUnwritable,
                          std::strerror(errno));

    report.result = kConverted;
    report.cause = FailureCause::none;
    report.widthOut = output.width();
    report.heightOut = output.height();
    report.orientation = source.orientation();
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

DecodedPicture decodeImage(const ConversionRequest& request)
{
    DecodedPicture decoded;
    ConversionReport& report = decoded.report;
    SourceRows source(request, request.salvage ? DamagePolicy::salvage : DamagePolicy::refuse);
    if (!source.start(report))
        return decoded;
    RowSource& rows = source.rows();
    const size_t rowBytes = static_cast<size_t>(rows.width()) * rows.components();
    decoded.pixels.resize(rowBytes * static_cast<size_t>(rows.height()));
    bool complete = rows.width() > 0 && rows.height() > 0;
    for (int32_t y = 0; complete && y < rows.height(); ++y) {
        const uint8_t* row = rows.row(y);
        complete = row != nullptr;
        if (complete)
            std::memcpy(decoded.pixels.data() + rowBytes * static_cast<size_t>(y), row, rowBytes);
    }
    if (!source.finish(report) || !complete) {
        decoded.pixels.clear();
        if (report.result != kSourceUnreadable)
            failReport(report, kSourceUnreadable, FailureCause::damaged,
                       "the picture data cannot be read");
        return decoded;
    }
    report.result = kConverted;
    report.cause = FailureCause::none;
    report.widthOut = rows.width();
    report.heightOut = rows.height();
    report.orientation = source.orientation();
    decoded.components = rows.components();
    return decoded;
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
