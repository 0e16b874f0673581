// One libFuzzer entry for every target: the build defines VELMORA_FUZZ_RUN
// as one of the runners below, so each reader and the whole chain get a
// binary of their own from this one file. Given file paths instead of a
// corpus folder, a target replays those files once each.
#include "fuzz_input.h"

#include "input/exif_orientation.h"
#include "jpeg_codec.h"
#include "pixel_image.h"
#include "readers/bmp_reader.h"
#include "readers/gif_reader.h"
#include "readers/heif_reader.h"
#include "readers/pcd_reader.h"
#include "readers/pcx_reader.h"
#include "readers/png_reader.h"
#include "readers/tiff_reader.h"
#include "readers/webp_reader.h"
#include "velmora/convert.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

// Each binary calls one of the runners below; [[maybe_unused]] keeps the
// others quiet there. The progress contract holds for any input, damaged or not.
[[maybe_unused]] void checkProgress(int32_t phase, int32_t percent, int32_t row, int32_t reserved)
{
    if (phase != kProgressDecoding || percent < 0 || percent > 100 || row < 0 || reserved != 0)
        fail("progress report out of range");
}

// Extra open arguments (the Photo CD resolution) come before the callback.
template <typename Reader, auto... openArguments>
void runReader(const std::string& path, const std::string&)
{
    PixelImage image;
    Reader reader;
    // Asked, as the conversions ask, for the picture upright, which the
    // JPEG reader turns in its DCT blocks.
    const bool opened = reader.open(path.c_str(), image, openArguments..., checkProgress) == 1;
    if (opened)
        reader.preferUpright();
    if (opened && reader.decode() == 1 &&
        (image.width() < 1 || image.height() < 1 || image.pixels() == nullptr))
        fail("decode succeeded without a picture");
    reader.close();
}

// Pictures larger than this go through the plain encoder: the default
// encoder's arithmetic, instrumented, would take the fuzzer's whole time
// limit on a few megapixels that a header of a few bytes declares.
constexpr uint64_t kLargestForDefaultEncoder = 1 << 20;

// The window's settings; the input's size picks gray output and salvage,
// so that every writer path and both damage policies see every picture.
[[maybe_unused]] void runChain(const std::string& path, const std::string& folder)
{
    const std::string destination = folder + "output.jpg";
    const auto size = std::filesystem::file_size(path);
    ConversionRequest request;
    request.sourcePath = path;
    request.destinationPath = destination;
    request.grayscale = size % 2 == 1;
    request.salvage = size % 3 == 0;
    const SourceProbe probe = probeSource(request);
    request.fast = !probe.readable || uint64_t{probe.width} * probe.height > kLargestForDefaultEncoder;
    const ConversionReport report = convertImage(request);
    const int result = report.result;
    // The source exists and the settings are valid, so only these can come
    // back; the writer fails when the capped temporary folder is full.
    if (result != kConverted && result != kSourceUnreadable && result != kWriteFailed)
        fail("conversion result outside the chain's codes");
    if ((result == kConverted) != (report.cause == FailureCause::none))
        fail("a cause on success, or none on failure");
    if (result == kConverted && (report.orientation < 1 || report.orientation > 8))
        fail("orientation out of range");
    std::error_code missing;
    const auto written = std::filesystem::file_size(destination, missing);
    if (result == kConverted && (missing || written == 0))
        fail("converted without writing the destination");
    std::remove(destination.c_str());
}

// The Exif parser on its own, on the bytes as a TIFF structure and as an
// APP1 payload.
[[maybe_unused]] void runExif(const std::string& path, const std::string&)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    for (const int orientation : {exifOrientation(bytes), exifOrientationOfApp1(bytes)})
        if (orientation < 1 || orientation > 8)
            fail("orientation out of range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    runOnInputFile(data, size, VELMORA_FUZZ_RUN);
    return 0;
}
