/*
 * Reads a picture file into a Raster using one of four decoders, chosen from the file's first four
 * bytes. JPEG and PNG are read row by row through their libraries, with error callbacks that jump
 * back into the decoder. TIFF is read by libtiff's whole-image RGBA reader, and uncompressed
 * 24-bit BMP rows are read straight from the file. Each decoder sets the raster's layout, and
 * where needed bottomUp and rowBytes, before calling allocate, then writes rows into the one
 * buffer through Raster::row; on failure it returns false with a message in error.
 */
#include "floor_decode.h"

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Pixel counts are checked before they are multiplied.
bool allocate(Raster& raster, int width, int height, int components, std::string& error)
{
    // The product is taken in 64 bits, so a 65536 x 65536 picture (2^32 pixels) is refused instead
    // of wrapping; up to 2^31 pixels pass.
    if (width < 1 || height < 1 || static_cast<uint64_t>(width) * height > (1ull << 31)) {
        error = "unreasonable picture size";
        return false;
    }
    raster.width = width;
    raster.height = height;
    raster.components = components;
    // A rowBytes set beforehand, as the BMP reader does for its padded rows, is kept; otherwise
    // rows are packed: width 100 with 3 components gives 300 bytes.
    if (raster.rowBytes == 0)
        raster.rowBytes = static_cast<size_t>(width) * components;
    raster.pixels = std::make_unique_for_overwrite<uint8_t[]>(raster.rowBytes * height);
    return true;
}

// libjpeg gives its error callback only the error manager's pointer; with the manager as the first
// member, that pointer can be cast back to reach the jump target.
struct JpegErrorJump {
    jpeg_error_mgr manager;
    jmp_buf target;
};

void jumpOnJpegError(j_common_ptr info)
{
    // Takes the place of libjpeg's default error_exit and returns control, with value 1, to the
    // setjmp in decodeJpeg.
    longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->target, 1);
}

bool decodeJpeg(FILE* file, Raster& raster, std::string& error)
{
    jpeg_decompress_struct decompressor;
    JpegErrorJump jump;
    decompressor.err = jpeg_std_error(&jump.manager);
    jump.manager.error_exit = jumpOnJpegError;
    if (setjmp(jump.target)) {
        jpeg_destroy_decompress(&decompressor);
        error = "damaged JPEG file";
        return false;
    }
    jpeg_create_decompress(&decompressor);
    jpeg_stdio_src(&decompressor, file);
    jpeg_read_header(&decompressor, TRUE);
    // Grayscale JPEGs stay one component; every other colour space is converted to RGB, so the
    // raster holds 1 or 3 components.
    const bool gray = decompressor.jpeg_color_space == JCS_GRAYSCALE;
    decompressor.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&decompressor);
    raster.layout = decompressor.out_color_space;
    if (!allocate(raster, static_cast<int>(decompressor.output_width),
                  static_cast<int>(decompressor.output_height), decompressor.output_components,
                  error)) {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    // Hands libjpeg up to 16 row pointers into the raster per call; it may read fewer, and each
    // pass starts again from output_scanline.
    while (decompressor.output_scanline < decompressor.output_height) {
        JSAMPROW rows[16];
        const auto first = decompressor.output_scanline;
        const auto count = std::min<JDIMENSION>(16, decompressor.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = raster.row(static_cast<int>(first + i));
        jpeg_read_scanlines(&decompressor, rows, count);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return true;
}

[[noreturn]] void jumpOnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Everything ends up as 8-bit RGB or RGBA rows, expanded by libpng itself.
bool decodePng(FILE* file, Raster& raster, std::string& error)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnPngError,
                                             nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows;
    // Also taken when either read struct could not be made, before setjmp is reached; the setjmp
    // branch catches errors from every libpng call below.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "damaged PNG file";
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // These requests make libpng hand out 8-bit samples, with palettes, low bit depths and
    // transparency expanded and gray widened to RGB, and let png_read_image fill interlaced
    // pictures in one call; png_read_update_info applies them before the channel count is read.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    raster.layout = channels == 4 ? JCS_EXT_RGBA : JCS_RGB;
    if (!allocate(raster, static_cast<int>(png_get_image_width(png, info)),
                  static_cast<int>(png_get_image_height(png, info)), channels, error)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    rows.resize(raster.height);
    for (int y = 0; y < raster.height; ++y)
        rows[y] = raster.row(y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// TIFFReadRGBAImage fills its raster from the bottom row up, one 32-bit
// word a pixel that is R, G, B, A in memory on a little-endian machine.
bool decodeTiff(const std::string& path, Raster& raster, std::string& error)
{
    // With no handlers set, libtiff prints nothing itself; failures show only through the return
    // values checked below.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "r"), TIFFClose);
    uint32_t width = 0, height = 0;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width > INT32_MAX ||
        height > INT32_MAX) {
        error = "damaged TIFF file";
        return false;
    }
    raster.layout = JCS_EXT_RGBA;
    // TIFFReadRGBAImage writes the bottom row first; topRow reverses that order when rows are read
    // out.
    raster.bottomUp = true;
    if (!allocate(raster, static_cast<int>(width), static_cast<int>(height), 4, error))
        return false;
    if (!TIFFReadRGBAImage(tiff.get(), width, height,
                           reinterpret_cast<uint32_t*>(raster.pixels.get()), 0)) {
        error = "undecodable TIFF file";
        return false;
    }
    return true;
}

// Builds the value from the last byte back: bytes 0x36 0x00 with a length of 2 give 0x0036, which
// is 54.
uint32_t littleEndian(const uint8_t* at, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

// Uncompressed 24-bit BMP only, blue-green-red rows, read one row at a time.
bool decodeBmp(FILE* file, Raster& raster, std::string& error)
{
    uint8_t header[54];
    // Offset 28 of the header holds bits per pixel and offset 30 the compression method, where 0
    // means none.
    if (std::fread(header, sizeof header, 1, file) != 1 || littleEndian(header + 28, 2) != 24 ||
        littleEndian(header + 30, 4) != 0) {
        error = "not an uncompressed 24-bit BMP file";
        return false;
    }
    const auto width = static_cast<int32_t>(littleEndian(header + 18, 4));
    const auto height = static_cast<int32_t>(littleEndian(header + 22, 4));
    raster.layout = JCS_EXT_BGR;
    // A negative height marks rows stored top first, and its magnitude is the row count.
    raster.bottomUp = height > 0;
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, stored as 16. It is set
    // before allocate, which keeps it.
    raster.rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // INT32_MIN has no positive counterpart in int32, so it is refused before it would be negated.
    if (height == INT32_MIN || !allocate(raster, width, height > 0 ? height : -height, 3, error))
        return false;
    if (std::fseek(file, littleEndian(header + 10, 4), SEEK_SET) != 0) {
        error = "truncated BMP file";
        return false;
    }
    for (int y = 0; y < raster.height; ++y) {
        if (std::fread(raster.row(y), raster.rowBytes, 1, file) != 1) {
            error = "truncated BMP file";
            return false;
        }
    }
    return true;
}

} // namespace

// Reads four bytes to pick a decoder, then rewinds so that the decoder sees the file from its
// start; TIFF is opened again by path, so for TIFF this stream only serves the check.
bool decodeFloor(const std::string& path, Raster& raster, std::string& error)
{
    File file(std::fopen(path.c_str(), "rb"));
    uint8_t magic[4] = {};
    if (!file || std::fread(magic, sizeof magic, 1, file.get()) != 1) {
        error = "cannot read the file";
        return false;
    }
    std::rewind(file.get());
    if (magic[0] == 0xFF && magic[1] == 0xD8)
        return decodeJpeg(file.get(), raster, error);
    // png_sig_cmp checks only the four bytes read, which are the start of PNG's eight-byte
    // signature.
    if (png_sig_cmp(magic, 0, sizeof magic) == 0)
        return decodePng(file.get(), raster, error);
    if (magic[0] == 'B' && magic[1] == 'M')
        return decodeBmp(file.get(), raster, error);
    if ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M'))
        return decodeTiff(path, raster, error);
    error = "not a JPEG, PNG, BMP or TIFF file";
    return false;
}
