#include "jpeg_codec.h"

#include "decoded_rows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <jerror.h>

namespace {

constexpr uint64_t kLargestRaster = 2147483647;

// libjpeg's error_exit must not return. The message is formatted, as the
// library expects, and dropped: a failed operation only answers 0.
[[noreturn]] void formatErrorAndJump(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->jumpTarget, 1);
}

jpeg_error_mgr* armTrap(JpegErrorTrap& trap)
{
    jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = formatErrorAndJump;
    return manager;
}

constexpr size_t kFirstEncodedCapacity = size_t{1} << 20;

EncodedBuffer& encodedBufferOf(j_compress_ptr compressor)
{
    return *reinterpret_cast<EncodedBuffer*>(compressor->dest);
}

void startEncodedBuffer(j_compress_ptr compressor)
{
    EncodedBuffer& buffer = encodedBufferOf(compressor);
    buffer.bytes = static_cast<uint8_t*>(std::malloc(kFirstEncodedCapacity));
    if (buffer.bytes == nullptr)
        ERREXIT1(compressor, JERR_OUT_OF_MEMORY, 0);
    buffer.capacity = kFirstEncodedCapacity;
    buffer.manager.next_output_byte = buffer.bytes;
    buffer.manager.free_in_buffer = buffer.capacity;
}

// Called by libjpeg when the buffer is full: double it.
boolean growEncodedBuffer(j_compress_ptr compressor)
{
    EncodedBuffer& buffer = encodedBufferOf(compressor);
    const size_t used = buffer.capacity;
    auto* grown = static_cast<uint8_t*>(std::realloc(buffer.bytes, used * 2));
    if (grown == nullptr)
        ERREXIT1(compressor, JERR_OUT_OF_MEMORY, 1);
    buffer.bytes = grown;
    buffer.capacity = used * 2;
    buffer.manager.next_output_byte = buffer.bytes + used;
    buffer.manager.free_in_buffer = buffer.capacity - used;
    return TRUE;
}

void endEncodedBuffer(j_compress_ptr compressor)
{
    EncodedBuffer& buffer = encodedBufferOf(compressor);
    buffer.size = buffer.capacity - buffer.manager.free_in_buffer;
}

} // namespace

JpegCodec::JpegCodec()
{
    std::memset(&decompressor_, 0, sizeof decompressor_);
    std::memset(&compressor_, 0, sizeof compressor_);
    std::memset(&encoded_, 0, sizeof encoded_);
}

JpegCodec::~JpegCodec()
{
    close();
}

int JpegCodec::close()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (decompressing_)
        jpeg_destroy_decompress(&decompressor_);
    else if (compressing_)
        jpeg_destroy_compress(&compressor_);
    std::free(encoded_.bytes);
    std::memset(&decompressor_, 0, sizeof decompressor_);
    std::memset(&compressor_, 0, sizeof compressor_);
    std::memset(&encoded_, 0, sizeof encoded_);
    decompressing_ = false;
    compressing_ = false;
    progress_ = nullptr;
    image_ = nullptr;
    colourKind_ = ColourKind::none;
    width_ = 0;
    height_ = 0;
    converted_.release();
    return 1;
}

void JpegCodec::reportProgress(int32_t phase, int32_t row) const
{
    reportRowProgress(progress_, phase, row, height_);
}

// Each function that arms the trap holds only plain locals, so the jump back
// into it skips no destructor.
bool JpegCodec::startDecompressor()
{
    decompressor_.err = armTrap(trap_);
    decompressing_ = true;
    if (setjmp(trap_.jumpTarget))
        return false;
    jpeg_create_decompress(&decompressor_);
    jpeg_stdio_src(&decompressor_, file_);
    jpeg_read_header(&decompressor_, TRUE);
    // A header that declares more pixels than a raster may hold is refused
    // before libjpeg sizes its buffers for it.
    const uint64_t samples = uint64_t{decompressor_.image_width} * decompressor_.image_height *
                             static_cast<uint64_t>(decompressor_.num_components);
    if (samples > kLargestRaster)
        return false;
    jpeg_start_decompress(&decompressor_);
    return true;
}

int JpegCodec::open(const char* path, PixelImage& image, ProgressCallback progress)
{
    close();
    if (path == nullptr)
        return 0;
    file_ = std::fopen(path, "rb");
    if (file_ == nullptr)
        return 0;
    unsigned char marker[2];
    if (std::fread(marker, 1, 2, file_) != 2 || marker[0] != 0xFF || marker[1] != 0xD8 ||
        std::fseek(file_, 0, SEEK_SET) != 0 || !startDecompressor()) {
        close();
        return 0;
    }
    const int components = decompressor_.out_color_components;
    if (decompressor_.output_width < 1 || decompressor_.output_height < 1 ||
        (components != 1 && components != 3)) {
        close();
        return 0;
    }
    width_ = static_cast<int32_t>(decompressor_.output_width);
    height_ = static_cast<int32_t>(decompressor_.output_height);
    colourKind_ = components == 3 ? ColourKind::colour : ColourKind::gray;
    image_ = &image;
    progress_ = progress;
    return 1;
}

bool JpegCodec::readRows()
{
    decompressor_.err = armTrap(trap_);
    if (setjmp(trap_.jumpTarget))
        return false;
    while (decompressor_.output_scanline < decompressor_.output_height) {
        const auto y = static_cast<int32_t>(decompressor_.output_scanline);
        JSAMPROW row = image_->row(y);
        // The stdio source never suspends; no row means nothing more will come.
        if (jpeg_read_scanlines(&decompressor_, &row, 1) != 1)
            return false;
        reportProgress(kProgressDecoding, y);
    }
    return true;
}

int JpegCodec::decode()
{
    bool decoded = false;
    if (decompressing_ && image_ != nullptr &&
        image_->allocate(width_, height_, colourKind_ == ColourKind::colour ? 24 : 8, 0))
        decoded = readRows();
    // The decompressor is destroyed right after the last row: nothing after
    // the picture data is read, so trailing garbage cannot fail a good picture.
    reportProgress(kProgressDecoding, height_ - 1);
    close();
    return decoded ? 1 : 0;
}

bool JpegCodec::compressRows(const PixelImage& image, int quality, int colour, int optimise,
                             int smoothing, DecodedRows* rows)
{
    compressor_.err = armTrap(trap_);
    if (setjmp(trap_.jumpTarget))
        return false;
    jpeg_create_compress(&compressor_);
    compressing_ = true;
    encoded_.manager.init_destination = startEncodedBuffer;
    encoded_.manager.empty_output_buffer = growEncodedBuffer;
    encoded_.manager.term_destination = endEncodedBuffer;
    compressor_.dest = &encoded_.manager;
    compressor_.image_width = static_cast<JDIMENSION>(image.width());
    compressor_.image_height = static_cast<JDIMENSION>(image.height());
    width_ = image.width();
    height_ = image.height();
    const bool inColour = colour == 1;
    compressor_.input_components = inColour ? 3 : 1;
    compressor_.in_color_space = inColour ? JCS_RGB : JCS_GRAYSCALE;
    colourKind_ = inColour ? ColourKind::colour : ColourKind::gray;
    jpeg_set_defaults(&compressor_);
    compressor_.optimize_coding = static_cast<boolean>(optimise);
    compressor_.smoothing_factor = smoothing;
    jpeg_set_quality(&compressor_, quality, TRUE);
    jpeg_start_compress(&compressor_, TRUE);

    // libjpeg takes 24-bit RGB or 8-bit gray rows; anything else is
    // converted once, whole, after the decode has ended.
    const PixelImage* source = &image;
    const bool fedDirectly = inColour ? image.bitsPerPixel() == 24
                                      : image.bitsPerPixel() == 8 && image.paletteSize() == 0;
    if (!fedDirectly) {
        if ((rows != nullptr && !rows->waitForEnd()) || !image.convertTo(converted_, inColour ? 24 : 8, 0))
            return false;
        source = &converted_;
    }
    while (compressor_.next_scanline < compressor_.image_height) {
        const auto y = static_cast<int32_t>(compressor_.next_scanline);
        if (rows != nullptr && !rows->waitForRow(y))
            return false;
        JSAMPROW row = source->row(y);
        jpeg_write_scanlines(&compressor_, &row, 1);
        if (rows != nullptr && fedDirectly)
            rows->rowEncoded(y);
        reportProgress(kProgressEncoding, y);
    }
    jpeg_finish_compress(&compressor_);
    return true;
}

bool JpegCodec::saveEncoded(const char* destinationPath)
{
    file_ = std::fopen(destinationPath, "wb");
    if (file_ == nullptr)
        return false;
    const bool written = std::fwrite(encoded_.bytes, 1, encoded_.size, file_) == encoded_.size;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
}

int JpegCodec::write(const char* destinationPath, const PixelImage& image, int quality, int colour,
                     int optimise, int smoothing, ProgressCallback progress, DecodedRows* rows)
{
    close();
    if (destinationPath == nullptr || quality < 1 || quality > 100 || smoothing < 0 ||
        smoothing > 100 || image.width() < 1 || image.height() < 1)
        return 0;
    progress_ = progress;
    // A reader can still fail after its last row (a damaged chunk after the
    // picture data); the destination is touched only once it has succeeded.
    const bool written = compressRows(image, quality, colour, optimise, smoothing, rows) &&
                         (rows == nullptr || rows->waitForEnd()) && saveEncoded(destinationPath);
    reportProgress(kProgressEncoding, height_ - 1);
    close();
    return written ? 1 : 0;
}
