#include "velmora/convert.h"

#include "input/image_reader.h"
#include "input/input_file.h"
#include "jpeg_codec.h"
#include "lossless/jpeg_transcode.h"
#include "output/byte_output.h"
#include "output/rd_encoder.h"
#include "output/rd_trials.h"
#include "output/ycc_rows.h"
#include "pixel_image.h"
#include "plain/plain_trials.h"
#include "readers/reader_chain.h"
#include "rows/decoded_rows.h"
#include "rows/output_rows.h"
#include "rows/resized_rows.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>

namespace {

ConversionReport& failReport(ConversionReport& report, int result, FailureCause cause,
                             std::string detail = {})
{
    report.result = result;
    report.cause = cause;
    report.detail = std::move(detail);
    return report;
}

ConversionReport& failInvalid(ConversionReport& report, InvalidSetting setting)
{
    report.invalidSetting = setting;
    return failReport(report, kInvalidArguments, FailureCause::invalidSettings);
}

ConversionReport& failReading(ConversionReport& report, const ImageReader& reader)
{
    return failReport(report, kSourceUnreadable, reader.failure(), reader.failureDetail());
}

// What a conversion does with a file whose data is damaged.
enum class DamagePolicy {
    refuse,     // fail it
    salvage,    // ask the reader for what it can decode, and use that
    asDesigned, // use it when the reader decodes it anyway, as ConvertToJpeg always did
};

// The first half of every conversion: the source file's picture as the
// output stage takes it. The reader decodes on a thread of its own while the
// rows it has finished are handed on upright, in gray or RGB, transparency
// over the background, and fitted inside the request's box, so that
// decoding and encoding overlap.
class SourceRows {
public:
    SourceRows(const ConversionRequest& request, DamagePolicy damage)
        : request_(request), damage_(damage)
    {
    }
    SourceRows(const SourceRows&) = delete;
    SourceRows& operator=(const SourceRows&) = delete;

    // Opens the source, checks it against the request and starts decoding.
    // False when nothing can be read, with `report` failed; otherwise the
    // report holds the format and the sizes in.
    bool start(ConversionReport& report);

    // The rows to encode (valid after a successful start). Rows a reader
    // failed to decode come back null.
    RowSource& rows() { return *output_; }
    const PictureFacts& facts() const { return reader_->facts(); }
    // The Exif orientation the rows were turned by.
    int orientation() const { return turnedByReader_ ? facts().orientation : upright_->orientation(); }
    uint64_t fileSize() const { return input_.size(); }
    // Whether the rows are the picture resized.
    bool resized() const { return resized_.has_value(); }

    // Waits for the decode to end. False when it failed, or found damage the
    // policy refuses, with `report` failed.
    bool finish(ConversionReport& report);

private:
    PictureSize outputSize();

    const ConversionRequest& request_;
    const DamagePolicy damage_;
    InputFile input_;
    std::unique_ptr<ImageReader> reader_;
    PixelImage image_;
    DecodedRows decoded_{image_};
    bool decodedWhole_ = false;
    // A reader that decodes upright leaves nothing to turn: its facts with
    // the orientation done.
    bool turnedByReader_ = false;
    PictureFacts uprightFacts_;
    std::optional<OutputRows> upright_;
    std::optional<ResizedRows> resized_;
    RowSource* output_ = nullptr;
    // Last, so that it is joined before anything it uses is destroyed.
    std::jthread decoding_;
};

// The size of the output: the upright picture fitted in the request's box.
// A reader that can decode smaller is asked for no less than that.
PictureSize SourceRows::outputSize()
{
    const PictureSize stored{static_cast<int32_t>(reader_->width()),
                             static_cast<int32_t>(reader_->height())};
    const int orientation = reader_->facts().orientation;
    const PictureSize upright = uprightSize(stored, orientation);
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
    if (!kBoxSideRange.holds(request_.maxWidth) || !kBoxSideRange.holds(request_.maxHeight)) {
        failInvalid(report, InvalidSetting::sizeBox);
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
    const uint64_t pixels = uint64_t{reader_->width()} * reader_->height();
    if (request_.pixelLimit != 0 && pixels > request_.pixelLimit) {
        failReport(report, kSourceUnreadable, FailureCause::tooLarge,
                   std::to_string(reader_->width()) + " × " + std::to_string(reader_->height()) +
                       " pixels, limit " + std::to_string(request_.pixelLimit));
        return false;
    }

    reader_->preferUpright();
    const PictureSize size = outputSize();
    turnedByReader_ = reader_->decodesUpright();
    decoded_.setRowsFinalInOrder(reader_->rowsFinalInOrder());
    if (request_.progress != nullptr)
        decoded_.setProgress(request_.progress, request_.progressContext);
    decoding_ = std::jthread([this] {
        decodedWhole_ = reader_->decode() == 1;
        decoded_.finish(decodedWhole_);
    });
    // The reader allocates the picture before it finishes its first row.
    if (!decoded_.waitForRow(0)) {
        decoding_.join();
        failReading(report, *reader_);
        return false;
    }
    if (turnedByReader_) {
        uprightFacts_ = facts;
        uprightFacts_.orientation = 1;
    }
    upright_.emplace(image_, turnedByReader_ ? uprightFacts_ : facts, request_.grayscale,
                     request_.background, &decoded_, true);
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
    report.damaged = facts.damaged;
    if (facts.damaged && damage_ == DamagePolicy::refuse) {
        failReport(report, kSourceUnreadable, FailureCause::damaged,
                   facts.warnings.empty() ? std::string("damaged data") : facts.warnings.front());
        return false;
    }
    report.salvaged = facts.damaged;
    return true;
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

// The most profile data 255 APP2 markers of 65,519 bytes each can carry.
constexpr size_t kLargestJpegProfile = size_t{255} * 65519;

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

// The first setting of the JPEG that the request holds wrongly.
InvalidSetting invalidJpegSetting(const ConversionRequest& request)
{
    if (!kQualityRange.holds(request.quality))
        return InvalidSetting::quality;
    if (!kSmoothingRange.holds(request.smoothing))
        return InvalidSetting::smoothing;
    // The plain encoder takes neither of the default encoder's choices.
    if (request.fast && request.subsampling != ChromaSubsampling::automatic)
        return InvalidSetting::subsampling;
    if (request.fast && request.progressive)
        return InvalidSetting::progressive;
    if (request.threads < 1)
        return InvalidSetting::threads;
    return InvalidSetting::none;
}

struct EncodedPicture {
    bool encoded = false;
    bool outOfMemory = false;
    QualityChoice choice; // the quality and the bytes
    std::string subsampling;
    std::string subsamplingReason;
};

// What each encoder takes of the request, beside the colour profile that
// fits the output and whether the source had already halved its chroma.
JpegSettings plainSettings(const ConversionRequest& request, const std::vector<uint8_t>* profile)
{
    return {request.quality, request.smoothing, request.optimise, profile, request.cancel};
}

RdSettings rateSettings(const ConversionRequest& request, const std::vector<uint8_t>* profile,
                        bool sourceChromaHalved)
{
    RdSettings settings;
    settings.quality = request.quality;
    settings.subsampling = request.subsampling;
    settings.progressive = request.progressive;
    settings.optimise = request.optimise;
    settings.iccProfile = profile;
    settings.sourceChromaHalved = sourceChromaHalved;
    settings.threads = request.threads;
    settings.cancel = request.cancel;
    return settings;
}

// libjpeg's plain encoder, as ConvertToJpeg always wrote: 4:2:0 or gray.
EncodedPicture encodePlain(RowSource& rows, const ConversionRequest& request,
                           const std::vector<uint8_t>* profile)
{
    EncodedPicture encoded;
    encoded.subsampling = rows.components() == 3 ? "4:2:0" : "gray";
    encoded.subsamplingReason = rows.components() == 3 ? "fast encoder" : "gray";
    const JpegSettings settings = plainSettings(request, profile);
    if (request.targetBytes != 0) {
        encoded.choice = highestQualityWithin(rows, settings, request.targetBytes);
    } else {
        JpegCodec codec;
        if (!codec.encode(rows, settings, nullptr))
            return encoded;
        encoded.choice.outcome = QualityChoice::Outcome::chosen;
        encoded.choice.quality = request.quality;
        encoded.choice.jpeg.assign(codec.encoded().begin(), codec.encoded().end());
    }
    encoded.encoded = encoded.choice.outcome != QualityChoice::Outcome::unencodable &&
                      encoded.choice.outcome != QualityChoice::Outcome::unreadable;
    return encoded;
}

// The default encoder, from the picture's rows as they are decoded; the
// target-size search holds the picture's YCbCr planes and tries them.
EncodedPicture encodeByRate(RowSource& rows, const ConversionRequest& request,
                            const std::vector<uint8_t>* profile, bool sourceChromaHalved)
{
    EncodedPicture encoded;
    ConvertedYccRows ycc(rows, request.smoothing);
    const RdSettings settings = rateSettings(request, profile, sourceChromaHalved);
    SubsamplingChoice used;
    if (request.targetBytes != 0) {
        YccPlanes planes;
        if (!readYccPlanes(ycc, planes))
            return encoded;
        const RdTrials trials(planes, settings);
        encoded.choice = highestQualityWithin(trials, request.targetBytes);
        used = trials.subsamplingAt(encoded.choice.quality);
    } else if (auto output = encodeRd(ycc, settings)) {
        encoded.choice.outcome = QualityChoice::Outcome::chosen;
        encoded.choice.quality = request.quality;
        encoded.choice.jpeg = std::move(output->bytes);
        used = output->subsampling;
    }
    encoded.encoded = encoded.choice.outcome != QualityChoice::Outcome::unencodable &&
                      encoded.choice.outcome != QualityChoice::Outcome::unreadable;
    encoded.subsampling = ycc.components() == 3 ? subsamplingName(used.subsampling) : "gray";
    encoded.subsamplingReason = subsamplingReasonWords(used.reason);
    return encoded;
}

EncodedPicture encodePicture(RowSource& rows, const ConversionRequest& request,
                             const std::vector<uint8_t>* profile, bool sourceChromaHalved)
{
    try {
        return request.fast ? encodePlain(rows, request, profile)
                            : encodeByRate(rows, request, profile, sourceChromaHalved);
    } catch (const std::bad_alloc&) {
        EncodedPicture failed;
        failed.outOfMemory = true;
        return failed;
    }
}

ConversionReport convert(const ConversionRequest& request, DamagePolicy damage)
{
    ConversionReport report;
    if (const InvalidSetting invalid = invalidJpegSetting(request); invalid != InvalidSetting::none)
        return failInvalid(report, invalid);
    if (cancelRequested(request.cancel))
        return failReport(report, kWriteFailed, FailureCause::cancelled);
    SourceRows source(request, damage);
    if (!source.start(report))
        return report;
    RowSource& output = source.rows();
    // A picture JPEG cannot hold is not encoded, but still read, so that a
    // damaged file is named as damaged first, as any other.
    const bool fitsJpeg = output.width() <= kLargestJpegSide && output.height() <= kLargestJpegSide;
    const PictureFacts& facts = source.facts();
    const bool profileMatches = profileFits(facts.iccProfile, output.components());
    const bool profileTooLarge = profileMatches && facts.iccProfile.size() > kLargestJpegProfile;
    const bool keepProfile = profileMatches && !profileTooLarge;
    const std::vector<uint8_t>* profile = keepProfile ? &facts.iccProfile : nullptr;
    // Chroma the source had already halved has nothing finer to keep, unless
    // the picture is made smaller.
    const bool chromaHalved = facts.chromaHalved && !source.resized();
    const EncodedPicture encoded =
        fitsJpeg ? encodePicture(output, request, profile, chromaHalved) : EncodedPicture{};
    const QualityChoice& choice = encoded.choice;
    if (!source.finish(report))
        return report;
    if (cancelRequested(request.cancel))
        return failReport(report, kWriteFailed, FailureCause::cancelled);
    if (profileTooLarge)
        report.warnings.push_back("colour profile dropped: its " +
                                  std::to_string(facts.iccProfile.size()) +
                                  " bytes are more than a JPEG can hold (" +
                                  std::to_string(kLargestJpegProfile) + ")");
    if (!fitsJpeg)
        return failReport(report, kWriteFailed, FailureCause::tooLargeForJpeg,
                          std::to_string(output.width()) + " × " +
                              std::to_string(output.height()) + " pixels");
    if (encoded.outOfMemory)
        return failReport(report, kWriteFailed, FailureCause::outOfMemory);
    if (!encoded.encoded)
        return failReport(report, kWriteFailed, FailureCause::destinationUnwritable,
                          "the JPEG could not be encoded");
    // The picture was read; no JPEG small enough can be written of it.
    if (choice.outcome == QualityChoice::Outcome::unreachable)
        return failReport(report, kWriteFailed, FailureCause::targetUnreachable,
                          "even quality 1 gives " + kibibytes(choice.smallestBytes) +
                              "; try a smaller width");
    const std::span<const uint8_t> jpeg = choice.jpeg;
    if (!writeDestination(request, jpeg))
        return failReport(report, kWriteFailed, FailureCause::destinationUnwritable,
                          std::strerror(errno));

    if (facts.bilevel && jpeg.size() > kBilevelGrowthWarned * source.fileSize())
        report.warnings.push_back("a black-and-white picture grows " +
                                  std::to_string(jpeg.size() / std::max<uint64_t>(source.fileSize(), 1)) +
                                  " times as a JPEG, which suits photographs, not scans: keep the original");
    report.result = kConverted;
    report.cause = FailureCause::none;
    report.widthOut = output.width();
    report.heightOut = output.height();
    report.orientation = source.orientation();
    report.profileKept = keepProfile;
    report.exif = facts.exif;
    report.xmp = facts.xmp;
    report.qualityUsed = choice.quality;
    report.bytesWritten = jpeg.size();
    report.subsampling = encoded.subsampling;
    report.subsamplingReason = encoded.subsamplingReason;
    return report;
}

// The memory model of a conversion: the encoder, the library state of the
// readers and the output JPEG of an ordinary photograph...
constexpr uint64_t kConversionWorkingSet = uint64_t{64} << 20;

// ...and the picture: decoded (3 bytes a pixel); the default encoder also
// holds the chroma it keeps until it has chosen the subsampling (2 bytes a
// pixel) and its quantised blocks as symbols (well under 1 byte a pixel for
// a photograph; the target-size search holds the picture's YCbCr planes
// instead, 3 bytes).
uint64_t pictureMemory(uint64_t pixels, const ConversionRequest& request)
{
    constexpr uint64_t kDecodedBytesPerPixel = 3;
    constexpr uint64_t kEncoderBytesPerPixel = 3;
    // Far beyond any machine's memory; kept from overflowing a sum.
    constexpr uint64_t kHugePicture = uint64_t{1} << 50;
    const uint64_t perPixel = kDecodedBytesPerPixel + (request.fast ? 0 : kEncoderBytesPerPixel);
    return std::min(pixels, kHugePicture) * perPixel;
}

SourceKind kindOfReader(const ImageReader* reader)
{
    if (reader == nullptr)
        return SourceKind::notPicture;
    return dynamic_cast<const JpegCodec*>(reader) != nullptr ? SourceKind::jpeg : SourceKind::otherPicture;
}

} // namespace

SourceProbe probeSource(const ConversionRequest& request)
{
    SourceProbe probe;
    probe.memoryNeeded = kConversionWorkingSet;
    InputFile input;
    if (!input.open(request.sourcePath.c_str()))
        return probe;
    const auto reader = readerFor(input);
    probe.kind = kindOfReader(reader.get());
    if (!reader)
        return probe;
    PixelImage unused;
    const bool opened = reader->open(input, unused, nullptr) == 1;
    const PictureFacts& facts = reader->facts();
    probe.format = facts.format;
    probe.variant = facts.variant;
    probe.frames = facts.pages;
    if (!opened)
        return probe;
    probe.readable = true;
    probe.width = reader->width();
    probe.height = reader->height();
    const PictureSize upright = uprightSize(
        {static_cast<int32_t>(probe.width), static_cast<int32_t>(probe.height)}, facts.orientation);
    probe.uprightWidth = static_cast<uint32_t>(upright.width);
    probe.uprightHeight = static_cast<uint32_t>(upright.height);
    reader->close();
    const uint64_t pixels = uint64_t{probe.width} * probe.height;
    if (request.pixelLimit == 0 || pixels <= request.pixelLimit)
        probe.memoryNeeded += pictureMemory(pixels, request);
    return probe;
}

ConversionReport convertImage(const ConversionRequest& request)
{
    try {
        return convert(request, request.salvage ? DamagePolicy::salvage : DamagePolicy::refuse);
    } catch (const std::bad_alloc&) {
        // Whatever the reader and the encoder do not catch themselves is
        // taken while the picture is read into rows.
        ConversionReport report;
        return failReport(report, kSourceUnreadable, FailureCause::outOfMemory);
    }
}

ConversionReport rewriteJpeg(const ConversionRequest& request)
{
    ConversionReport report;
    InputFile input;
    if (!input.open(request.sourcePath.c_str())) {
        const FailureCause cause = input.failure();
        return failReport(report, cause == FailureCause::notFound ? kSourceMissing : kSourceUnreadable,
                          cause, input.reason());
    }
    // The JPEG reader names the layouts libjpeg does not read, and finds
    // the orientation and the colour profile.
    const auto reader = readerFor(input);
    if (!reader || dynamic_cast<const JpegCodec*>(reader.get()) == nullptr)
        return failReport(report, kSourceUnreadable, FailureCause::unsupportedFormat);
    PixelImage unused;
    const bool opened = reader->open(input, unused, nullptr) == 1;
    const PictureFacts facts = reader->facts();
    report.format = facts.format;
    report.variant = facts.variant;
    if (!opened)
        return failReading(report, *reader);
    report.widthIn = report.widthOut = static_cast<int32_t>(reader->width());
    report.heightIn = report.heightOut = static_cast<int32_t>(reader->height());
    const PictureSize upright = uprightSize({report.widthIn, report.heightIn}, facts.orientation);
    report.uprightWidthIn = upright.width;
    report.uprightHeightIn = upright.height;
    reader->close();
    if (request.pixelLimit != 0 && uint64_t(report.widthIn) * uint64_t(report.heightIn) > request.pixelLimit)
        return failReport(report, kSourceUnreadable, FailureCause::tooLarge,
                          std::to_string(report.widthIn) + " × " + std::to_string(report.heightIn) +
                              " pixels, limit " + std::to_string(request.pixelLimit));

    const StdioFile stream = input.openStream();
    const TranscodeSettings settings{request.progressive, facts.orientation, &facts.iccProfile};
    const Transcoded transcoded = transcodeJpeg(stream.get(), settings);
    if (!transcoded.written)
        return failReport(report, kSourceUnreadable, FailureCause::damaged, "the picture data cannot be read");
    if (!transcoded.damage.empty()) {
        if (!request.salvage)
            return failReport(report, kSourceUnreadable, FailureCause::damaged, transcoded.damage);
        report.damaged = true;
        report.warnings.push_back(transcoded.damage);
    }
    if (!writeDestination(request, transcoded.jpeg))
        return failReport(report, kWriteFailed, FailureCause::destinationUnwritable, std::strerror(errno));
    report.result = kConverted;
    report.cause = FailureCause::none;
    report.profileKept = !facts.iccProfile.empty();
    report.bytesWritten = transcoded.jpeg.size();
    report.subsampling = transcoded.subsampling;
    return report;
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

std::span<const PictureFormat> readableFormats()
{
    return chainFormats();
}

SourceKind recogniseSource(const std::string& path)
{
    InputFile input;
    if (!input.open(path.c_str()))
        return SourceKind::unopenable;
    return kindOfReader(readerFor(input).get());
}

SourceKind recogniseStart(std::span<const uint8_t> head)
{
    // A reader that asks for a least size (Photo CD) is given the most.
    return kindOfReader(readerFor(head.first(std::min(head.size(), kRecognitionBytes)), UINT64_MAX).get());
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
    request.fast = true;
    return convert(request, DamagePolicy::asDesigned).result;
}
