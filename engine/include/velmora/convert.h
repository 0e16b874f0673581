// The engine's entries: recompress any supported image file as a JPEG.
// Everything a caller needs is declared here; the rest of the engine is private.
#pragma once

#include "velmora/vocabulary.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reads `sourcePath` (JPEG, BMP, TIFF, PNG, PCX, Photo CD, HEIC/HEIF, AVIF,
// WebP or GIF) and writes it to `destinationPath` as a baseline JPEG, upright,
// with transparency over white and the source's colour profile. grayscale == 1
// asks for one gray component; optimise != 0 for Huffman tables fitted to the
// picture. A damaged file gives what its reader decodes anyway (a JPEG cut
// short does, a PNG cut short answers -3). A null path is absent (-7); an
// empty one is a path that names nothing. Safe to call from several threads.
// ConvertToJpeg always writes with the plain libjpeg encoder (fast
// above), since callers rely on its bytes.
int ConvertToJpeg(const char* sourcePath, const char* destinationPath, int grayscale, int quality,
                  int optimise, int smoothing);

struct ConversionRequest {
    std::string sourcePath{};
    // The JPEG goes to `destinationDescriptor` when it is 0 or more (an open,
    // writable, empty file that the engine writes and leaves open), else to
    // a file created or replaced at `destinationPath`. Nothing is written to
    // either unless the conversion succeeds.
    std::string destinationPath{};
    int destinationDescriptor = -1;

    int quality = kDefaultQuality;     // 1 to 100
    int smoothing = kDefaultSmoothing; // 0 to 100
    bool grayscale = false;
    // Huffman tables fitted to the picture (a few per cent smaller);
    // otherwise the standard tables, which the default encoder then also
    // prices its choices with.
    bool optimise = true;
    // Transparent pixels are composited over this colour.
    RgbColour background{};
    // A damaged file is refused unless this asks for what decodes of it.
    bool salvage = false;
    // Pictures with more pixels are refused; 0 means no limit.
    uint64_t pixelLimit = kDefaultPixelLimit;
    // The upright picture is fitted inside this box, never enlarged and
    // keeping its aspect ratio; 0 leaves a side free.
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    // When not 0, the highest quality whose output fits in this many bytes
    // is used instead of `quality`.
    uint64_t targetBytes = 0;
    // The default encoder chooses every quantised value by the bits it
    // costs and the error it leaves: smaller files at the same look. `fast`
    // asks for ConvertToJpeg's plain libjpeg encoder instead, byte for byte
    // (quicker, larger, always 4:2:0 and baseline); it takes neither of the
    // two settings below.
    bool fast = false;
    ChromaSubsampling subsampling = ChromaSubsampling::automatic;
    // Progressive scans: a few per cent smaller for photographs, up to a
    // quarter for smooth graphics; baseline otherwise.
    bool progressive = false;
    // When set, told how far the conversion is (0 to 100, rising, each
    // value once at most) with `progressContext`, on the thread that called.
    void (*progress)(void* context, int percent) = nullptr;
    void* progressContext = nullptr;
    // Threads the default encoder shares its bands among, 1 or more; the
    // bytes never depend on it.
    int threads = 2;
    // When set, read between bands of rows: once it is true the conversion
    // stops and fails as cancelled, writing nothing. It must outlive the
    // call.
    const std::atomic<bool>* cancel = nullptr;
};

struct ConversionReport {
    int result = kInvalidArguments; // a ConversionResult
    FailureCause cause = FailureCause::invalidSettings;
    InvalidSetting invalidSetting = InvalidSetting::none;
    std::string detail;
    // Things worth knowing about a file that still converted, in words
    // ("data ends early", "first of 3 frames").
    std::vector<std::string> warnings;
    // The file is damaged and what decoded of it was converted (salvage).
    bool salvaged = false;

    std::string format;  // "PNG"; empty when no reader took the file
    std::string variant; // "16-bit RGBA, interlaced"
    // The source picture as stored, and turned upright by its orientation.
    int32_t widthIn = 0;
    int32_t heightIn = 0;
    int32_t uprightWidthIn = 0;
    int32_t uprightHeightIn = 0;
    int32_t widthOut = 0;
    int32_t heightOut = 0;
    int orientation = 1;      // the Exif orientation turned upright, 1 to 8
    bool profileKept = false; // the source's ICC profile is in the output
    int32_t pages = 1;        // in the source file; the first is converted
    // The source's data was damaged and what decoded of it was written
    // (`salvage`); the warnings say what was wrong.
    bool damaged = false;
    int qualityUsed = 0; // 0 for a JPEG rewritten from its own blocks
    uint64_t bytesWritten = 0;
    // How the output samples colour: "4:2:0", "4:2:2", "4:4:4", or "gray"
    // for one component; a rewritten JPEG keeps its own, which may also be
    // "4:4:0", "4:1:1" or its factors ("2x1 to 1x2").
    std::string subsampling;
    // What chose it: "requested", "sharp colour edges", "coloured detail"
    // (in one small region), "soft colour" (a photograph's, halved),
    // "quality 98 and up", "source halved its colour", "fast encoder" (which
    // always halves) or "gray"; empty for a JPEG rewritten from its own
    // blocks.
    std::string subsamplingReason;
    // Metadata of the source that only its reader can reach (in a HEIF or
    // AVIF container), for a caller that keeps it: the Exif block as a TIFF
    // structure, the XMP packet. Never written into the output by the engine.
    std::vector<uint8_t> exif;
    std::string xmp;
};

// The conversion of `request`, and what happened on the way.
ConversionReport convertImage(const ConversionRequest& request);

// The JPEG at `request.sourcePath` written again from its own quantised
// blocks, decoding nothing (as jpegtran -optimize does): exactly the same
// pixels, Huffman tables fitted to them, progressive scans when
// `progressive` is asked. Of the source's markers only its JFIF or Adobe
// header and its colour profile pass, and, where the picture is not stored
// upright, an Exif block that holds its orientation and nothing else: the
// blocks are not turned, so the tag must stay. Nothing the source holds
// after its picture is written. The pixel limit, `salvage` and the
// destination are taken from the request, the other settings play no part;
// the report's sizes out are the stored sizes, its orientation 1 (nothing
// turned). A source that is not a JPEG fails as unsupportedFormat.
ConversionReport rewriteJpeg(const ConversionRequest& request);

// A picture decoded for showing rather than for writing.
struct DecodedPicture {
    // As a conversion reports it; widthOut and heightOut are the pixels' size.
    ConversionReport report;
    int components = 0;          // 1 gray, 3 red, green, blue
    std::vector<uint8_t> pixels; // heightOut rows of widthOut x components bytes, top first
};

// The picture at `request.sourcePath` as a conversion would encode it:
// upright, transparency over the background, gray when asked or when the
// source is, fitted inside the box. The settings of the JPEG (quality,
// smoothing, optimise, target size) and the destination play no part.
DecodedPicture decodeImage(const ConversionRequest& request);

// What the readers make of the file at `path` from its first bytes alone,
// decoding nothing: for choosing files before converting them.
enum class SourceKind {
    unopenable, // not found, not a regular file, or not readable
    notPicture, // no reader recognises it
    jpeg,
    otherPicture,
};
SourceKind recogniseSource(const std::string& path);

// What the readers make of a file that starts with `head` (its first
// kRecognitionBytes bytes, or all of it when shorter) however long it is:
// for a stream, before it is read to its end. Never unopenable.
SourceKind recogniseStart(std::span<const uint8_t> head);

// What a source is, from its header alone: nothing of its picture is
// decoded or allocated. For admitting a conversion before it starts.
struct SourceProbe {
    SourceKind kind = SourceKind::unopenable;
    // The header was read, and the sizes and frames are what it declares.
    bool readable = false;
    std::string format;  // "PNG"; empty when no reader took the file
    std::string variant; // "16-bit RGBA, interlaced"
    // The picture as stored, and turned upright by its orientation.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t uprightWidth = 0;
    uint32_t uprightHeight = 0;
    int32_t frames = 1; // the first is converted
    // What converting it with the request's settings is expected to take
    // at its peak: the declared picture at 6 bytes a pixel (3 with the plain
    // encoder) and a working set; the working set alone for a file the
    // conversion refuses before it decodes anything.
    uint64_t memoryNeeded = 0;
};
// `request.sourcePath` probed for a conversion with `request`'s settings.
SourceProbe probeSource(const ConversionRequest& request);

// Every format the readers read, in the order they are asked: for the lists
// of formats a caller shows or writes.
std::span<const PictureFormat> readableFormats();
