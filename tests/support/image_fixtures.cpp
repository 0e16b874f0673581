#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <jpeglib.h>

namespace {

struct FixtureJpegError {
    jpeg_error_mgr manager;
    jmp_buf jumpTarget;
};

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
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * picture.channels);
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
    const double cx = width * 0.6, cy = height * 0.4, radius = std::min(width, height) * 0.25;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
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

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void writeJpegFixture(const std::string& path, const TestPicture& picture,
                      const JpegFixtureOptions& options)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    jpeg_compress_struct compressor;
    jpeg_error_mgr error;
    compressor.err = jpeg_std_error(&error);
    jpeg_create_compress(&compressor);
    jpeg_stdio_dest(&compressor, file);
    compressor.image_width = static_cast<JDIMENSION>(picture.width);
    compressor.image_height = static_cast<JDIMENSION>(picture.height);
    compressor.input_components = picture.channels;
    compressor.in_color_space =
        picture.channels == 1 ? JCS_GRAYSCALE : (options.cmyk ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, options.quality, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&compressor);
    jpeg_start_compress(&compressor, TRUE);
    for (int y = 0; y < picture.height; ++y) {
        JSAMPROW row = const_cast<uint8_t*>(picture.row(y));
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::fclose(file);
}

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

int jpegComponentCount(const std::string& path)
{
    const TestPicture picture = decodeJpegFixture(path);
    return picture.channels;
}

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
    if (squares == 0)
        return INFINITY;
    return 10 * std::log10(255.0 * 255.0 * double(a.pixels.size()) / squares);
}
