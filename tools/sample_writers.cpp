/*
 * Writes a SamplePicture in one of four formats, picked from the lower-cased file extension, each
 * writer returning false with a message in error. Files are closed by unique_ptr deleters on
 * failure paths; the stdio writers release the handle and call fclose themselves on the final path
 * so a failed flush is reported. JPEG errors come back through longjmp to a setjmp inside
 * compressJpeg.
 */
#include "sample_writers.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

enum class Format { Unknown, Jpeg, Png, Bmp, Tiff };

Format formatOf(const std::string& path)
{
    // extension() yields the last dot and what follows, so "a.b.JPG" gives ".jpg" after lowering;
    // the cast to unsigned char keeps tolower defined for bytes above 127.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (extension == ".jpg" || extension == ".jpeg")
        return Format::Jpeg;
    if (extension == ".png")
        return Format::Png;
    if (extension == ".bmp")
        return Format::Bmp;
    if (extension == ".tif" || extension == ".tiff")
        return Format::Tiff;
    return Format::Unknown;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// manager must stay the first member: jumpOnJpegError casts the library's err pointer back to the
// whole struct.
struct JpegErrorJump {
    jpeg_error_mgr manager;
    jmp_buf target;
    char message[JMSG_LENGTH_MAX];
};

// Replacing error_exit keeps libjpeg from exiting the process; the message is formatted before the
// jump because the compressor is destroyed afterwards.
void jumpOnJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegErrorJump*>(info->err);
    info->err->format_message(info, error->message);
    longjmp(error->target, 1);
}

// Nothing with a destructor lives in this frame, which longjmp may leave.
bool compressJpeg(FILE* file, const SamplePicture& picture, JpegErrorJump& error)
{
    jpeg_compress_struct compressor;
    // err is set before jpeg_create_compress, which reports through it.
    compressor.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOnJpegError;
    if (setjmp(error.target)) {
        jpeg_destroy_compress(&compressor);
        return false;
    }
    jpeg_create_compress(&compressor);
    jpeg_stdio_dest(&compressor, file);
    compressor.image_width = static_cast<JDIMENSION>(picture.width);
    compressor.image_height = static_cast<JDIMENSION>(picture.height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // in_color_space must be set before jpeg_set_defaults, which reads it.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 92, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (compressor.next_scanline < compressor.image_height) {
        auto row = const_cast<JSAMPROW>(picture.row(static_cast<int>(compressor.next_scanline)));
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    return true;
}

bool writeJpeg(const std::string& path, const SamplePicture& picture, std::string& error)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    // Zero-initialised so message is empty unless a jump fills it.
    JpegErrorJump jump{};
    if (!compressJpeg(file.get(), picture, jump)) {
        error = jump.message;
        return false;
    }
    // release() stops the deleter from closing the file a second time.
    if (std::fclose(file.release()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const SamplePicture& picture, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    // The row stride is width * 3 because the rows carry no padding.
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(),
                                 picture.width * 3, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

// Least significant byte first: 640 in 4 bytes becomes 0x80, 0x02, 0, 0.
void putLittleEndian(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Uncompressed 24-bit BMP with a 40-byte info header: rows bottom to top,
// blue-green-red, each padded to a multiple of 4 bytes.
bool writeBmp(const std::string& path, const SamplePicture& picture, std::string& error)
{
    // Width 5 needs 15 bytes, padded to (15 + 3) / 4 * 4 = 18; 64-bit sums keep the 32-bit size
    // check meaningful.
    const uint64_t rowBytes = (static_cast<uint64_t>(picture.width) * 3 + 3) / 4 * 4;
    const uint64_t pixelBytes = rowBytes * static_cast<uint64_t>(picture.height);
    constexpr uint32_t kHeaderBytes = 14 + 40;
    if (pixelBytes + kHeaderBytes > UINT32_MAX) {
        error = "too large for a BMP file";
        return false;
    }
    // Unwritten header bytes stay zero, including the compression field, which is zero for
    // uncompressed data.
    uint8_t header[kHeaderBytes] = {'B', 'M'};
    putLittleEndian(header + 2, static_cast<uint32_t>(pixelBytes + kHeaderBytes), 4);
    putLittleEndian(header + 10, kHeaderBytes, 4);
    putLittleEndian(header + 14, 40, 4);
    putLittleEndian(header + 18, static_cast<uint32_t>(picture.width), 4);
    putLittleEndian(header + 22, static_cast<uint32_t>(picture.height), 4);
    putLittleEndian(header + 26, 1, 2);  // planes
    putLittleEndian(header + 28, 24, 2); // bits per pixel
    putLittleEndian(header + 34, static_cast<uint32_t>(pixelBytes), 4);
    putLittleEndian(header + 38, 2835, 4); // 72 dots per inch, in dots per metre
    putLittleEndian(header + 42, 2835, 4);

    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(header, sizeof header, 1, file.get()) == 1;
    // Padding bytes past width * 3 are never overwritten, so they stay zero.
    std::vector<uint8_t> row(rowBytes, 0);
    // A positive height in the header means bottom-up rows, hence y counts down; a failed write
    // stops the loop.
    for (int y = picture.height - 1; written && y >= 0; --y) {
        const uint8_t* rgb = picture.row(y);
        for (int x = 0; x < picture.width; ++x) {
            row[3 * x] = rgb[3 * x + 2];
            row[3 * x + 1] = rgb[3 * x + 1];
            row[3 * x + 2] = rgb[3 * x];
        }
        written = std::fwrite(row.data(), row.size(), 1, file.get()) == 1;
    }
    if (std::fclose(file.release()) != 0 || !written) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

bool writeTiff(const std::string& path, const SamplePicture& picture, std::string& error)
{
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "w"));
    if (!tiff) {
        error = "cannot create the file";
        return false;
    }
    TIFF* t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(picture.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Differences between neighbours are what LZW compresses well in a photo.
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Tags must be set before the first scanline is written; rows are written top first, in order.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
    for (int y = 0; y < picture.height; ++y) {
        // The predictor rewrites the row it is given, so it gets a copy.
        std::copy_n(picture.row(y), row.size(), row.begin());
        if (TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) < 0) {
            error = "cannot write row " + std::to_string(y);
            return false;
        }
    }
    return true;
}

} // namespace

bool isSampleFormatKnown(const std::string& path)
{
    return formatOf(path) != Format::Unknown;
}

// Unknown falls out of the switch to the shared error message.
bool writeSamplePicture(const std::string& path, const SamplePicture& picture,
                        std::string& error)
{
    switch (formatOf(path)) {
    case Format::Jpeg:
        return writeJpeg(path, picture, error);
    case Format::Png:
        return writePng(path, picture, error);
    case Format::Bmp:
        return writeBmp(path, picture, error);
    case Format::Tiff:
        return writeTiff(path, picture, error);
    case Format::Unknown:
        break;
    }
    error = "unknown extension; use .jpg, .jpeg, .png, .bmp, .tif or .tiff";
    return false;
}
