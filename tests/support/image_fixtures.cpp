/*
 * Builds deterministic test pictures in memory, encodes and decodes them with libjpeg alone, reads
 * the markers and ICC profile of JPEG files, builds small Exif and ICC payloads, and measures how
 * far two pictures differ. A TestPicture's pixels are reached through row(), so width, height and
 * channels must be set before pixels is sized. Encoders write to a libjpeg memory destination
 * whose malloc'd buffer is copied into a vector and then freed. Whole-picture decoding goes
 * through decodeInto, which turns a libjpeg error into a false return by jumping back to its
 * setjmp point.
 */
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <jpeglib.h>

namespace {

// manager is the first member, so the jpeg_error_mgr pointer libjpeg passes to error_exit also
// points at the whole struct, which is how jumpOnJpegError reaches jumpTarget.
struct FixtureJpegError {
    jpeg_error_mgr manager;
    jmp_buf jumpTarget;
};

// Installed as error_exit, so a libjpeg error jumps back to decodeInto with value 1 and does not
// return into libjpeg.
void jumpOnJpegError(j_common_ptr info)
{
    longjmp(reinterpret_cast<FixtureJpegError*>(info->err)->jumpTarget, 1);
}

bool decodeInto(FILE* file, TestPicture& picture)
{
    jpeg_decompress_struct decompressor;
    FixtureJpegError error;
    decompressor.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOnJpegError;
    // setjmp returns 0 when first called; it returns nonzero only when a later libjpeg call fails
    // and jumps back here, and then the decompressor is destroyed and false returned.
    if (setjmp(error.jumpTarget)) {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    jpeg_create_decompress(&decompressor);
    jpeg_stdio_src(&decompressor, file);
    jpeg_read_header(&decompressor, TRUE);
    jpeg_start_decompress(&decompressor);
    picture.width = static_cast<int>(decompressor.output_width);
    picture.height = static_cast<int>(decompressor.output_height);
    picture.channels = decompressor.output_components;
    // Sized only after the three fields are set because row() computes offsets from them; for a
    // 4x2 RGB picture this is 24 bytes, and row(1) starts at offset 12.
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * picture.channels);
    // output_scanline advances with each jpeg_read_scanlines call, so rows land in order, one per
    // call, directly in pixels.
    while (decompressor.output_scanline < decompressor.output_height) {
        JSAMPROW row = picture.row(static_cast<int>(decompressor.output_scanline));
        jpeg_read_scanlines(&decompressor, &row, 1);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return true;
}

} // namespace

TestPicture makeGradientPicture(int width, int height, int channels)
{
    TestPicture picture{width, height, channels, {}};
    picture.pixels.resize(static_cast<size_t>(width) * height * channels);
    // For 100x50 the disc centre is (60, 20) with radius 12.5; at x = 99 outside the disc, u is 1
    // and the first sample is 255, while inside the disc the first three samples are halved.
    const double cx = width * 0.6, cy = height * 0.4, radius = std::min(width, height) * 0.25;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A width or height of 1 gives 0 and so avoids dividing by zero.
            const double u = width > 1 ? double(x) / (width - 1) : 0.0;
            const double v = height > 1 ? double(y) / (height - 1) : 0.0;
            const bool inDisc = std::hypot(x - cx, y - cy) < radius;
            const double shade = inDisc ? 0.5 : 1.0;
            const uint8_t sample[4] = {
                static_cast<uint8_t>(std::lround(255 * u * shade)),
                static_cast<uint8_t>(std::lround(255 * v * shade)),
                static_cast<uint8_t>(std::lround(255 * (1 - u * v) * shade)),
                static_cast<uint8_t>(std::lround(128 + 100 * (u - v))),
            };
            uint8_t* out = picture.row(y) + static_cast<size_t>(x) * channels;
            // Gray is the integer mean of the first three samples, e.g. (255 + 0 + 128) / 3 = 127;
            // otherwise the first `channels` samples are copied, so 3 channels drop the fourth,
            // which is never shaded and runs from 28 to 228.
            if (channels == 1) {
                out[0] = static_cast<uint8_t>((sample[0] + sample[1] + sample[2]) / 3);
            } else {
                for (int c = 0; c < channels; ++c)
                    out[c] = sample[c];
            }
        }
    }
    return picture;
}

TestPicture makeGrainyPicture(int width, int height, int grain)
{
    TestPicture picture = makeGradientPicture(width, height);
    // The fixed seed makes every call with the same arguments give the same grain.
    uint32_t state = 12345;
    for (uint8_t& sample : picture.pixels) {
        state = state * 1103515245 + 12345;
        // state >> 27 keeps the top 5 bits, 0 to 31; grain 32 gives noise from -16 to 15, and
        // grain 10 gives 0..9 minus 5, so -5 to 4; the clamp keeps results within 0 to 255.
        const int noise = static_cast<int>(state >> 27) * grain / 32 - grain / 2;
        sample = static_cast<uint8_t>(std::clamp(int(sample) + noise, 0, 255));
    }
    return picture;
}

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    // If the file cannot be opened, the iterator pair meets the end at once and the vector is
    // empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // An ASSERT in a void helper returns only from this helper; the test is marked failed but the
    // caller goes on running.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::vector<uint8_t> encodeJpegFixture(const TestPicture& picture, const JpegFixtureOptions& options)
{
    jpeg_compress_struct compressor;
    jpeg_error_mgr error;
    compressor.err = jpeg_std_error(&error);
    jpeg_create_compress(&compressor);
    // jpeg_mem_dest allocates and grows this buffer and sets size when compression finishes; it is
    // copied into a vector and freed with std::free.
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &bytes, &size);
    compressor.image_width = static_cast<JDIMENSION>(picture.width);
    compressor.image_height = static_cast<JDIMENSION>(picture.height);
    compressor.input_components = picture.channels;
    // Set before jpeg_set_defaults, which picks the stored colour space and sampling from it; one
    // channel means grayscale, any other count means RGB unless cmyk is set.
    compressor.in_color_space =
        picture.channels == 1 ? JCS_GRAYSCALE : (options.cmyk ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&compressor);
    // Called after the defaults because it overrides the colour space they chose.
    if (options.ycck)
        jpeg_set_colorspace(&compressor, JCS_YCCK);
    // TRUE limits the quantization values to 8 bits.
    jpeg_set_quality(&compressor, options.quality, TRUE);
    compressor.smoothing_factor = options.smoothing;
    compressor.optimize_coding = options.optimise ? TRUE : FALSE;
    // Only component 0 changes; the other components keep the factors the defaults gave them.
    if (options.horizontalSampling != 0) {
        compressor.comp_info[0].h_samp_factor = options.horizontalSampling;
        compressor.comp_info[0].v_samp_factor = options.verticalSampling;
    }
    if (options.progressive)
        jpeg_simple_progression(&compressor);
    // libjpeg writes its own header markers here, so the markers below follow them; they must come
    // before the first jpeg_write_scanlines call.
    jpeg_start_compress(&compressor, TRUE);
    if (!options.exif.empty()) {
        // The Exif block body is the identifier "Exif" and two zero bytes, followed by the TIFF
        // structure exactly as given.
        std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), options.exif.begin(), options.exif.end());
        jpeg_write_marker(&compressor, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    // jpeg_write_icc_profile spreads the profile over as many APP2 markers as it needs.
    if (!options.iccProfile.empty())
        jpeg_write_icc_profile(&compressor, options.iccProfile.data(),
                               static_cast<unsigned>(options.iccProfile.size()));
    for (const auto& [code, data] : options.markers)
        jpeg_write_marker(&compressor, code, data.data(), static_cast<unsigned>(data.size()));
    for (int y = 0; y < picture.height; ++y) {
        // The cast is there because jpeg_write_scanlines takes non-const row pointers; it only
        // reads the row.
        JSAMPROW row = const_cast<uint8_t*>(picture.row(y));
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::vector<uint8_t> encoded(bytes, bytes + size);
    std::free(bytes);
    return encoded;
}

// Reads the DCT coefficients and writes them back without turning them into pixels; copying the
// critical parameters keeps the quantization tables and sampling the coefficients depend on. No
// saved markers are copied, so the output holds only the markers libjpeg writes itself.
std::vector<uint8_t> withStandardProgression(const std::vector<uint8_t>& jpeg)
{
    jpeg_decompress_struct decompressor;
    jpeg_compress_struct compressor;
    jpeg_error_mgr error;
    decompressor.err = jpeg_std_error(&error);
    compressor.err = jpeg_std_error(&error);
    jpeg_create_decompress(&decompressor);
    jpeg_create_compress(&compressor);
    jpeg_mem_src(&decompressor, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&decompressor, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&decompressor);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &bytes, &size);
    jpeg_copy_critical_parameters(&decompressor, &compressor);
    compressor.optimize_coding = TRUE;
    jpeg_simple_progression(&compressor);
    jpeg_write_coefficients(&compressor, coefficients);
    // The coefficient arrays belong to the decompressor, so compression must finish before the
    // decompressor is finished and destroyed.
    jpeg_finish_compress(&compressor);
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_compress(&compressor);
    jpeg_destroy_decompress(&decompressor);
    std::vector<uint8_t> written(bytes, bytes + size);
    std::free(bytes);
    return written;
}

void writeJpegFixture(const std::string& path, const TestPicture& picture,
                      const JpegFixtureOptions& options)
{
    writeFileBytes(path, encodeJpegFixture(picture, options));
}

// A file that cannot be opened gives the default 0x0 picture with 0 channels, and a failed decode
// resets a partly filled picture, so callers only need to check for emptiness.
TestPicture decodeJpegFixture(const std::string& path)
{
    TestPicture picture;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return picture;
    if (!decodeInto(file, picture))
        picture = TestPicture{};
    std::fclose(file);
    return picture;
}

// The whole file is decoded; a file that cannot be read gives 0.
int jpegComponentCount(const std::string& path)
{
    const TestPicture picture = decodeJpegFixture(path);
    return picture.channels;
}

std::vector<std::string> jpegMarkers(const std::string& path)
{
    std::vector<std::string> markers;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return markers;
    jpeg_decompress_struct decompressor;
    jpeg_error_mgr error;
    decompressor.err = jpeg_std_error(&error);
    jpeg_create_decompress(&decompressor);
    jpeg_stdio_src(&decompressor, file);
    // Markers must be saved before jpeg_read_header, and 0xFFFF keeps up to 0xFFFF bytes of each.
    // The header read stops at the first scan, so only the markers before it are listed, in file
    // order.
    jpeg_save_markers(&decompressor, JPEG_COM, 0xFFFF);
    for (int n = 0; n < 16; ++n)
        jpeg_save_markers(&decompressor, JPEG_APP0 + n, 0xFFFF);
    jpeg_read_header(&decompressor, TRUE);
    for (jpeg_saved_marker_ptr marker = decompressor.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_COM) {
            markers.push_back("COM");
            continue;
        }
        const auto* data = reinterpret_cast<const char*>(marker->data);
        // The identifier is cut at the first NUL within the first 32 bytes; Exif data
        // "Exif\0\0..." gives "APP1 Exif", and a block with no NUL in those bytes gives all 32.
        const size_t length = std::min<size_t>(marker->data_length, 32);
        const std::string identifier(data, strnlen(data, length));
        markers.push_back("APP" + std::to_string(marker->marker - JPEG_APP0) + " " + identifier);
    }
    jpeg_destroy_decompress(&decompressor);
    std::fclose(file);
    return markers;
}

std::vector<uint8_t> jpegIccProfile(const std::string& path)
{
    std::vector<uint8_t> profile;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return profile;
    jpeg_decompress_struct decompressor;
    jpeg_error_mgr error;
    decompressor.err = jpeg_std_error(&error);
    jpeg_create_decompress(&decompressor);
    jpeg_stdio_src(&decompressor, file);
    // Only APP2 is kept because jpeg_read_icc_profile rebuilds the profile from saved APP2
    // markers, and saving must be requested before the header is read.
    jpeg_save_markers(&decompressor, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&decompressor, TRUE);
    JOCTET* data = nullptr;
    unsigned int length = 0;
    // On success libjpeg malloc's data and sets length; the bytes are copied, then freed. With no
    // profile it returns FALSE and the vector stays empty.
    if (jpeg_read_icc_profile(&decompressor, &data, &length)) {
        profile.assign(data, data + length);
        std::free(data);
    }
    jpeg_destroy_decompress(&decompressor);
    std::fclose(file);
    return profile;
}

std::vector<uint8_t> exifWithOrientation(int orientation, bool bigEndian)
{
    // 42 is written as 00 2A big-endian and 2A 00 little-endian.
    const auto put16 = [bigEndian](std::vector<uint8_t>& out, unsigned value) {
        const uint8_t high = static_cast<uint8_t>(value >> 8), low = static_cast<uint8_t>(value);
        out.insert(out.end(), bigEndian ? std::initializer_list<uint8_t>{high, low}
                                        : std::initializer_list<uint8_t>{low, high});
    };
    // The high half comes first for big-endian and the low half first otherwise, so 8 written
    // little-endian is 08 00 00 00.
    const auto put32 = [&](std::vector<uint8_t>& out, uint32_t value) {
        put16(out, bigEndian ? value >> 16 : value & 0xFFFF);
        put16(out, bigEndian ? value & 0xFFFF : value >> 16);
    };
    std::vector<uint8_t> exif = bigEndian ? std::vector<uint8_t>{'M', 'M'} : std::vector<uint8_t>{'I', 'I'};
    put16(exif, 42);
    put32(exif, 8); // the first directory right after the header
    put16(exif, 1); // one entry
    put16(exif, 0x0112);
    put16(exif, 3); // SHORT
    put32(exif, 1);
    // A SHORT with a count of 1 fills the first two bytes of the four-byte value field, and the
    // zero pads the rest; the whole structure is 26 bytes: an 8-byte header, a 2-byte count, a
    // 12-byte entry and a 4-byte next offset.
    put16(exif, static_cast<unsigned>(orientation));
    put16(exif, 0);
    put32(exif, 0); // no next directory
    return exif;
}

std::vector<uint8_t> makeIccProfile(const char* colourSpace, uint8_t seed)
{
    // Starts zero-filled, so every field not set, including the tag count at offset 128, reads as
    // 0.
    std::vector<uint8_t> profile(256, 0);
    // Always big-endian; the size 256 becomes 00 00 01 00 at offset 0.
    const auto put32 = [&](size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k)
            profile[at + k] = static_cast<uint8_t>(value >> (24 - 8 * k));
    };
    // Copies exactly 4 bytes, so colourSpace needs at least four characters, as in "RGB " with its
    // trailing space.
    const auto putText = [&](size_t at, const char* text) { std::memcpy(&profile[at], text, 4); };
    put32(0, static_cast<uint32_t>(profile.size()));
    put32(8, 0x02100000);
    putText(12, "mntr");
    putText(16, colourSpace);
    putText(20, "XYZ ");
    putText(36, "acsp");
    put32(68, 0x0000F6D6); // the D50 illuminant
    put32(72, 0x00010000);
    put32(76, 0x0000D32D);
    profile[48] = seed; // the device maker, which readers do not check
    // Bytes after the empty tag table, which libpng wants a profile to have.
    for (size_t i = 132; i < profile.size(); ++i)
        profile[i] = static_cast<uint8_t>(i * 37 + seed);
    return profile;
}

// EXPECT records a failure and carries on; shapes that differ in size, or empty pictures, return
// 1e9 so any threshold check fails. Samples that differ by 3 and by 1 give 2.0.
double meanAbsoluteDifference(const TestPicture& a, const TestPicture& b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.channels, b.channels);
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 1e9;
    double total = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        total += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return total / double(a.pixels.size());
}

// The result is 10·log10(255²·N / sum of squared differences); if every sample differs by 1 the
// sum equals N, giving about 48.13 dB, and pictures that cannot be compared give 0.
double psnr(const TestPicture& a, const TestPicture& b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.channels, b.channels);
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
        return 0;
    double squares = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double difference = int(a.pixels[i]) - int(b.pixels[i]);
        squares += difference * difference;
    }
    // Identical pictures give a sum of zero, and INFINITY is returned before the division.
    if (squares == 0)
        return INFINITY;
    return 10 * std::log10(255.0 * 255.0 * double(a.pixels.size()) / squares);
}
