// floor_convert IN OUT: the benchmark's floor. Decodes IN with the bare
// reference library into one heap raster and writes it as a JPEG with the
// converter's default settings (quality 70, smoothing 10, optimised Huffman
// tables), so that velmora-convert can be measured against the least work
// the same result can take.
#include "floor_decode.h"

#include <algorithm>
#include <cstdio>

namespace {

bool encodeJpeg(const Raster& raster, const char* path)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    // The default error_exit prints the message and ends the process, which
    // is all a measuring program needs.
    jpeg_error_mgr errors;
    jpeg_compress_struct compressor;
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    jpeg_stdio_dest(&compressor, file);
    compressor.image_width = static_cast<JDIMENSION>(raster.width);
    compressor.image_height = static_cast<JDIMENSION>(raster.height);
    compressor.input_components = raster.components;
    compressor.in_color_space = raster.layout;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 70, TRUE);
    compressor.smoothing_factor = 10;
    compressor.optimize_coding = TRUE;
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW rows[16];
        const auto first = compressor.next_scanline;
        const auto count = std::min<JDIMENSION>(16, compressor.image_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(raster.topRow(static_cast<int>(first + i)));
        jpeg_write_scanlines(&compressor, rows, count);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: floor_convert IN OUT.jpg\n", stderr);
        return 2;
    }
    Raster raster;
    std::string error;
    if (!decodeFloor(argv[1], raster, error)) {
        std::fprintf(stderr, "floor_convert: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!encodeJpeg(raster, argv[2])) {
        std::fprintf(stderr, "floor_convert: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
