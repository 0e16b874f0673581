// Test pictures made in memory and written or read with libjpeg directly, so
// that the engine is checked against the reference library, not against itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TestPicture {
    int width = 0;
    int height = 0;
    int channels = 0; // 1 gray, 3 RGB, 4 (CMYK or ARGB, as the writer says)
    std::vector<uint8_t> pixels;

    uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width * channels; }
    const uint8_t* row(int y) const
    {
        return pixels.data() + static_cast<size_t>(y) * width * channels;
    }
    const uint8_t* pixel(int x, int y) const { return row(y) + static_cast<size_t>(x) * channels; }
};

// A smooth, deterministic picture: diagonal gradients with a darker disc, so
// that row order, mirroring and channel swaps all show.
TestPicture makeGradientPicture(int width, int height, int channels = 3);
// The gradient picture with deterministic grain of `grain` levels (up to
// 32) added to every sample: like a photograph, every step of quality
// changes the size.
TestPicture makeGrainyPicture(int width, int height, int grain = 32);

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct JpegFixtureOptions {
    int quality = 95;
    bool progressive = false;
    bool cmyk = false; // 4-channel picture written as an Adobe CMYK file
    bool ycck = false; // the same, stored as YCCK
    std::vector<uint8_t> exif{};       // a TIFF structure, written as an Exif APP1 block
    std::vector<uint8_t> iccProfile{}; // written in APP2 blocks
    // Further markers (JPEG_APP0 + n, JPEG_COM) written as given, after those.
    std::vector<std::pair<int, std::vector<uint8_t>>> markers{};
    int smoothing = 0;                 // libjpeg's own smoothing
    bool optimise = false;             // Huffman tables fitted to the picture
    // The first component's sampling factors (the others' are 1x1); 0 keeps
    // libjpeg's own (2x2 for colour).
    int horizontalSampling = 0;
    int verticalSampling = 0;
};
// `picture` (1, 3 or 4 channels) as a JPEG file made by libjpeg alone.
std::vector<uint8_t> encodeJpegFixture(const TestPicture& picture,
                                       const JpegFixtureOptions& options = {});
// A JPEG file's blocks written again as libjpeg's standard progressive
// script codes them, with Huffman tables fitted to each scan (what
// jpegtran -progressive -optimize writes).
std::vector<uint8_t> withStandardProgression(const std::vector<uint8_t>& jpeg);
// The same, written to `path`.
void writeJpegFixture(const std::string& path, const TestPicture& picture,
                      const JpegFixtureOptions& options = {});
// Decodes a JPEG file through libjpeg; an empty picture when it cannot.
TestPicture decodeJpegFixture(const std::string& path);
// Number of components in a JPEG file's frame header, or 0.
int jpegComponentCount(const std::string& path);
// Every APPn and COM marker of a JPEG file in order: its code and the
// identifier it opens with (the bytes before the first NUL, at most 32), so
// "APP1 Exif", "APP1 http://ns.adobe.com/xap/1.0/", "APP13 Photoshop 3.0",
// "COM" (a comment has no identifier).
std::vector<std::string> jpegMarkers(const std::string& path);
// The ICC profile a JPEG file carries; empty when none.
std::vector<uint8_t> jpegIccProfile(const std::string& path);

// An Exif TIFF structure whose first directory holds only an orientation.
std::vector<uint8_t> exifWithOrientation(int orientation, bool bigEndian = false);
// A minimal ICC profile header for a colour space ("RGB ", "GRAY", "CMYK")
// that libpng accepts; `seed` varies its bytes.
std::vector<uint8_t> makeIccProfile(const char* colourSpace, uint8_t seed = 0);

// Mean absolute difference over all samples; pictures must match in shape.
double meanAbsoluteDifference(const TestPicture& a, const TestPicture& b);
// Peak signal-to-noise ratio in dB (infinite for equal pictures); pictures
// must match in shape.
double psnr(const TestPicture& a, const TestPicture& b);
