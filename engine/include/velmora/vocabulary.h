// The words every stage of the engine and every caller share: what a
// conversion answers, why it failed, the settings' ranges and defaults and
// the limits a picture meets. Nothing of the engine is included here, so
// that the lowest of its files can speak them too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

// ConvertToJpeg answers exactly one of these, and so does convertImage.
enum ConversionResult : int {
    kConverted = 1,          // the destination JPEG file was written
    kSourceMissing = -1,     // the source file does not exist
    kSourceUnreadable = -3,  // no reader took the source, or the one that did failed
    kWriteFailed = -4,       // the picture was read but the JPEG could not be written
    kInvalidArguments = -7,  // a path is null or a setting invalid (the report names which)
};

// Why a conversion failed.
enum class FailureCause {
    none,
    invalidSettings,    // the report's invalidSetting names which
    notFound,
    permissionDenied,
    isFolder,
    notRegularFile,
    unreadable,         // the system failed to read the source; detail says why
    unsupportedFormat,  // no reader recognises the file
    unsupportedVariant, // recognised, but a layout that is not read; detail names it
    damaged,            // detail says what is wrong
    tooLarge,           // above the pixel limit; detail gives the size
    outOfMemory,        // the system or a decoding library ran out of memory
    workFolderUnusable, // the temporary folder refused a working file; detail says why
    destinationUnwritable, // detail has the system's reason
    targetUnreachable,  // even quality 1 is larger than the target size
    tooLargeForJpeg,    // a side of the output is beyond JPEG's 65,500; detail gives the size
    cancelled,          // the request's cancel flag stopped it; nothing was written
};

// The setting of a request that was refused, when the cause is
// invalidSettings; the first one, in this order, when several are.
enum class InvalidSetting {
    none,
    quality,     // outside kQualityRange
    smoothing,   // outside kSmoothingRange
    subsampling, // chosen with `fast`, which always halves the chroma
    progressive, // asked with `fast`, which writes baseline only
    sizeBox,     // a side of the box is outside kBoxSideRange
    threads,     // fewer than one
};

struct RgbColour {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
};

// How many chroma samples the default encoder keeps.
enum class ChromaSubsampling {
    automatic, // 4:2:0 for photographs, 4:4:4 for sharp colour edges and from quality 98
    none,      // 4:4:4
    across,    // 4:2:2
    both,      // 4:2:0
};

// A format the readers read, as people, file names and desktops know it.
struct PictureFormat {
    std::string_view name;      // "PNG"
    std::string_view suffixes;  // lower case, without the dot, a space between: "tif tiff"
    std::string_view mimeTypes; // a space between: "image/bmp image/x-bmp"
};

// The whole numbers a setting may hold, both ends included.
struct SettingRange {
    int64_t lowest;
    int64_t highest;

    constexpr bool holds(int64_t value) const { return value >= lowest && value <= highest; }
};

inline constexpr SettingRange kQualityRange{1, 100};
inline constexpr SettingRange kSmoothingRange{0, 100};
// A side of the box the upright picture is fitted inside; 0 leaves it free.
inline constexpr SettingRange kBoxSideRange{0, INT32_MAX};

// The settings a new window and velmora-convert start from.
inline constexpr int kDefaultQuality = 70;
inline constexpr int kDefaultSmoothing = 10;
// Pictures above this many pixels are refused before anything is allocated
// for them: 2^28 is 16384 x 16384, a 768 MiB raster.
inline constexpr uint64_t kDefaultPixelLimit = uint64_t{1} << 28;

// How many first bytes of a file the readers recognise it by.
inline constexpr size_t kRecognitionBytes = 4096;

// The longest side a JPEG can have.
inline constexpr int32_t kLargestJpegSide = 65500;

static_assert(kQualityRange.holds(kDefaultQuality) && kSmoothingRange.holds(kDefaultSmoothing));

// Whether a caller's cancel flag (none: never) asks the work to stop.
inline bool cancelRequested(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load();
}
