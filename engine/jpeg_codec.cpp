/*
 * Decodes JPEG files through libjpeg into a target picture and encodes pictures into an in-memory
 * JPEG stream. Each step that calls libjpeg arms the error trap with setjmp, so a libjpeg error
 * makes that step return false, and the trap's message code then tells running out of memory from
 * damage. Decoding fills facts and sizes in readHeader, may scale in preferSizeAtLeast, then
 * readPixels either streams rows from the file or, for orientations 3 to 8, reads the coefficients
 * and decodes a turned copy through a second decompressor. Encoding feeds downsampled bands into a
 * heap buffer that doubles as needed; releaseFormat frees all of it.
 */
#include "jpeg_codec.h"

#include "output/byte_output.h"
#include "input/exif_orientation.h"
#include "output/jpeg_planes.h"
#include "rows/output_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <new>

namespace {

// Largest width × height × components accepted from a header, the largest int32 value: 50000 ×
// 50000 × 3 gives 7.5e9 and is refused.
constexpr uint64_t kLargestRaster = 2147483647;

// Inks to light: each ink takes away its share of the light of one colour,
// and black of all three. Adobe's files store every ink inverted.
void inksToRgb(const uint8_t* inks, uint8_t* rgb, int32_t width, bool inverted)
{
    for (int32_t x = 0; x < width; ++x, inks += 4, rgb += 3) {
        // Plain inks are turned into light by XOR with 255; Adobe's inverted bytes already are
        // light and pass through with 0.
        const unsigned flip = inverted ? 0 : 255;
        const unsigned light = inks[3] ^ flip;
        // Each channel is its light times black's light over 255, rounded: 200 and 128 give (25600
        // + 127) / 255 = 100.
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<uint8_t>(((inks[c] ^ flip) * light + 127) / 255);
    }
}

// The first buffer is 1 MiB; growEncodedBuffer doubles it from there.
constexpr size_t kFirstEncodedCapacity = size_t{1} << 20;

// compressBands points dest at encoded_.manager, the struct's first member, so that address is the
// whole EncodedBuffer.
EncodedBuffer& encodedBufferOf(j_compress_ptr compressor)
{
    return *reinterpret_cast<EncodedBuffer*>(compressor->dest);
}

void startEncodedBuffer(j_compress_ptr compressor)
{
    EncodedBuffer& buffer = encodedBufferOf(compressor);
    buffer.bytes = static_cast<uint8_t*>(std::malloc(kFirstEncodedCapacity));
    // ERREXIT1 leaves through the trap armed in compressBands, which returns false with
    // JERR_OUT_OF_MEMORY as the message code.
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
    // libjpeg calls this only when free_in_buffer reaches 0, so all of capacity is used and
    // writing resumes at the old end: 1 MiB full becomes 2 MiB with 1 MiB free.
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
    // 2 MiB of capacity with 300 KiB still free gives a size of 1.7 MiB.
    buffer.size = buffer.capacity - buffer.manager.free_in_buffer;
}

} // namespace

JpegCodec::JpegCodec()
{
    // Zeroed so releaseFormat and encoded() see null pointers and zero sizes before any decode or
    // encode.
    std::memset(&decompressor_, 0, sizeof decompressor_);
    std::memset(&compressor_, 0, sizeof compressor_);
    std::memset(&encoded_, 0, sizeof encoded_);
    std::memset(&turned_, 0, sizeof turned_);
}

JpegCodec::~JpegCodec()
{
    close();
}

void JpegCodec::releaseFormat()
{
    // turned_ exists only once readTurnedRows has created it.
    if (turnedCreated_)
        jpeg_destroy_decompress(&turned_);
    std::memset(&turned_, 0, sizeof turned_);
    turnedCreated_ = false;
    turnable_ = false;
    uprightWanted_ = false;
    eighths_ = 8;
    turnedHeader_.clear();
    turnedRow_.reset();
    // decompressing_ and compressing_ say which libjpeg object was created, so a zero-filled one
    // is never destroyed.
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
    colourKind_ = ColourKind::none;
    rows_ = 0;
    inkRow_.reset();
}

void JpegCodec::reportEncodedRow(int32_t row) const
{
    reportRowProgress(encodingProgress_, kProgressEncoding, row, rows_);
}

bool JpegCodec::recognises(std::span<const uint8_t> head, uint64_t) const
{
    return head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8;
}

// Each function that arms the trap holds only plain locals, so the jump back
// into it skips no destructor.
bool JpegCodec::startDecompressor()
{
    // decompressing_ is set before any libjpeg call, so releaseFormat destroys the decompressor
    // even when a later call jumps back to the setjmp.
    decompressor_.err = armTrap(trap_);
    decompressing_ = true;
    if (setjmp(trap_.jumpTarget))
        return false;
    jpeg_create_decompress(&decompressor_);
    hugePages_.watch(reinterpret_cast<j_common_ptr>(&decompressor_));
    jpeg_stdio_src(&decompressor_, file_.get());
    // APP1 and APP2 markers are kept up to 65535 bytes: readMarkers takes the orientation from
    // APP1 and jpeg_read_icc_profile the profile from APP2.
    jpeg_save_markers(&decompressor_, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&decompressor_, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&decompressor_, TRUE);
    return true;
}

bool JpegCodec::decodesUpright() const
{
    // True only when asked for, planned at open, and turn_ judges the plan exact at the scale
    // chosen in eighths_.
    return uprightWanted_ && turnable_ && turn_.exactAt(eighths_);
}

bool JpegCodec::readHeader()
{
    facts_.format = "JPEG";
    if (!startDecompressor()) {
        // The trap keeps the failing message: a bad precision names its bit depth; an unsupported
        // SOF code 0xC3 is the lossless process, any other is taken as hierarchical; any other
        // error means an unreadable header.
        switch (trap_.manager.msg_code) {
        case JERR_BAD_PRECISION:
            return refuseVariant(std::to_string(trap_.manager.msg_parm.i[0]) + "-bit JPEG");
        case JERR_SOF_UNSUPPORTED:
            return refuseVariant(trap_.manager.msg_parm.i[0] == 0xC3 ? "lossless JPEG"
                                                                     : "hierarchical JPEG");
        default:
            return failDamaged("the header cannot be read");
        }
    }
    // A header that declares more samples than a raster may hold is refused
    // before libjpeg sizes its buffers for it.
    const uint64_t samples = uint64_t{decompressor_.image_width} * decompressor_.image_height *
                             static_cast<uint64_t>(decompressor_.num_components);
    width_ = decompressor_.image_width;
    height_ = decompressor_.image_height;
    const char* layout = decompressor_.progressive_mode ? "progressive" : "baseline";
    switch (decompressor_.jpeg_color_space) {
    case JCS_GRAYSCALE:
        colourKind_ = ColourKind::gray;
        facts_.gray = true;
        facts_.variant = std::string(layout) + ", gray";
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        colourKind_ = ColourKind::colour;
        facts_.variant = std::string(layout) + ", colour";
        // Halved only when the second component is sampled less than the largest factor both
        // across and down, as 4:2:0; 4:2:2 (2×1 against 1×1) does not count.
        facts_.chromaHalved = decompressor_.num_components == 3 &&
                              decompressor_.comp_info[1].h_samp_factor < decompressor_.max_h_samp_factor &&
                              decompressor_.comp_info[1].v_samp_factor < decompressor_.max_v_samp_factor;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        // libjpeg turns YCCK into CMYK; the writer of the file decides
        // whether the inks are stored inverted, which Adobe's always are.
        colourKind_ = ColourKind::ink;
        // Asking for CMYK out makes libjpeg convert YCCK; readRows then turns the four inks into
        // RGB.
        decompressor_.out_color_space = JCS_CMYK;
        facts_.variant = std::string(layout) + (decompressor_.jpeg_color_space == JCS_CMYK ? ", CMYK" : ", YCCK");
        break;
    default:
        return refuseVariant(std::to_string(decompressor_.num_components) + "-component JPEG");
    }
    // Checked after the colour switch, so an unsupported component count is refused by name first.
    if (samples > kLargestRaster)
        return failDamaged("the header declares more samples than a picture can hold");
    // Markers come before the turn is planned, since the plan depends on the orientation they set.
    readMarkers();
    // A mirror alone (orientation 2) streams row by row as it is; anything
    // else would wait for the whole picture in pixels.
    turnable_ = facts_.orientation >= 3 && colourKind_ != ColourKind::ink &&
                turn_.plan(decompressor_, facts_.orientation);
    return true;
}

bool JpegCodec::scaleDecompressor(unsigned eighths)
{
    decompressor_.err = armTrap(trap_);
    if (setjmp(trap_.jumpTarget))
        return false;
    decompressor_.scale_num = eighths;
    decompressor_.scale_denom = 8;
    jpeg_calc_output_dimensions(&decompressor_);
    return true;
}

// A scaled inverse DCT costs far less than decoding at full size and
// filtering the surplus away; the caller's filter finishes the last step.
void JpegCodec::preferSizeAtLeast(uint32_t width, uint32_t height)
{
    // Does nothing before a header is read or after it was refused.
    if (!decompressing_ || colourKind_ == ColourKind::none)
        return;
    const uint64_t storedWidth = decompressor_.image_width;
    const uint64_t storedHeight = decompressor_.image_height;
    // Takes the smallest eighth whose rounded-up sides cover the request; if none below 8 does,
    // full size stays. A 4000 × 3000 file asked for 900 × 700 gets 2/8 (1000 × 750), as 1/8 gives
    // only 500 × 375.
    for (unsigned eighths = 1; eighths < 8; ++eighths) {
        // libjpeg rounds a scaled side up.
        if ((storedWidth * eighths + 7) / 8 < width || (storedHeight * eighths + 7) / 8 < height)
            continue;
        if (scaleDecompressor(eighths)) {
            width_ = decompressor_.output_width;
            height_ = decompressor_.output_height;
            eighths_ = eighths;
        } else {
            // After a failed scale, 1/1 decodes at full size; width_, height_ and eighths_ keep
            // their full-size values.
            decompressor_.scale_num = decompressor_.scale_denom = 1;
        }
        return;
    }
}

void JpegCodec::readMarkers()
{
    for (jpeg_saved_marker_ptr marker = decompressor_.marker_list; marker != nullptr;
         marker = marker->next) {
        // The first APP1 giving an orientation other than 1 sets it; one without an orientation
        // leaves 1 for the next.
        if (marker->marker == JPEG_APP0 + 1 && facts_.orientation == 1)
            facts_.orientation = exifOrientationOfApp1({marker->data, marker->data_length});
    }
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(&decompressor_, &profile, &length) && profile != nullptr) {
        facts_.iccProfile.assign(profile, profile + length);
        // The profile comes as a malloc'd block, freed once copied.
        std::free(profile);
    }
}

bool JpegCodec::readRows()
{
    decompressor_.err = armTrap(trap_);
    if (setjmp(trap_.jumpTarget))
        return false;
    jpeg_start_decompress(&decompressor_);
    while (decompressor_.output_scanline < decompressor_.output_height) {
        const auto y = static_cast<int32_t>(decompressor_.output_scanline);
        // Ink rows decode into inkRow_ at four bytes a pixel and are converted into the target;
        // others decode straight into the target row.
        JSAMPROW row = colourKind_ == ColourKind::ink ? inkRow_.get() : target_->row(y);
        // The stdio source never suspends; no row means nothing more will come.
        if (jpeg_read_scanlines(&decompressor_, &row, 1) != 1)
            return false;
        if (colourKind_ == ColourKind::ink)
            inksToRgb(inkRow_.get(), target_->row(y), target_->width(), decompressor_.saw_Adobe_marker);
        rowDone(y);
    }
    return true;
}

// The stored coefficients are read whole, then a second decompressor decodes
// the turned picture from them; rows and columns that the turn brings from
// beyond the stored edges to the top and left are decoded and dropped.
bool JpegCodec::readTurnedRows()
{
    decompressor_.err = armTrap(trap_);
    if (setjmp(trap_.jumpTarget))
        return false;
    // Every coefficient of the stored picture is read into memory before the first turned row can
    // be decoded.
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&decompressor_);
    turnedHeader_ = turn_.turnedHeader(decompressor_, coefficients);
    turned_.err = &trap_.manager;
    jpeg_create_decompress(&turned_);
    turnedCreated_ = true;
    // turned_ reads from turnedHeader_ in memory, which releaseFormat clears only after destroying
    // turned_.
    jpeg_mem_src(&turned_, turnedHeader_.data(), static_cast<unsigned long>(turnedHeader_.size()));
    jpeg_read_header(&turned_, TRUE);
    // Overrides what jpeg_read_header guessed from the turned header, so both paths convert colour
    // alike.
    turned_.jpeg_color_space = decompressor_.jpeg_color_space;
    turned_.out_color_space = decompressor_.out_color_space;
    turned_.scale_num = eighths_;
    turned_.scale_denom = 8;
    jpeg_start_decompress(&turned_);
    turn_.supplyBlocks(&turned_);
    const JDIMENSION leadingRows = turn_.leadingRows(eighths_);
    const size_t leadingBytes = size_t{turn_.leadingColumns(eighths_)} *
                                static_cast<size_t>(turned_.output_components);
    const size_t rowBytes = size_t{width_} * static_cast<size_t>(turned_.output_components);
    while (turned_.output_scanline < turned_.output_height) {
        const JDIMENSION line = turned_.output_scanline;
        // Rows before leadingRows or past height_ go to the scratch row: with 4 leading rows and
        // height 100, scanlines 4 to 103 become rows 0 to 99.
        const bool inside = line >= leadingRows && line - leadingRows < height_;
        const auto y = static_cast<int32_t>(line - leadingRows);
        // With leading columns every row lands in the scratch row and its visible part is copied
        // from leadingBytes on.
        JSAMPROW row = inside && leadingBytes == 0 ? target_->row(y) : turnedRow_.get();
        if (jpeg_read_scanlines(&turned_, &row, 1) != 1)
            return false;
        if (!inside)
            continue;
        if (leadingBytes > 0)
            std::memcpy(target_->row(y), turnedRow_.get() + leadingBytes, rowBytes);
        rowDone(y);
    }
    return true;
}

bool JpegCodec::readPixels()
{
    const bool turning = decodesUpright();
    if (turning) {
        // A quarter turn swaps the sides, so the target is prepared at the upright size.
        if (turn_.transposes())
            std::swap(width_, height_);
        const size_t pixel = colourKind_ == ColourKind::gray ? 1 : 3;
        // The scratch row also holds the leading columns, at one byte a pixel for gray and three
        // otherwise.
        turnedRow_.reset(new (std::nothrow)
                             uint8_t[(size_t{width_} + turn_.leadingColumns(eighths_)) * pixel]);
        if (!turnedRow_)
            return false;
    }
    if (!prepareTarget(colourKind_ == ColourKind::gray ? 8 : 24, 0))
        return false;
    if (colourKind_ == ColourKind::ink) {
        inkRow_.reset(new (std::nothrow) uint8_t[size_t{width_} * 4]);
        if (!inkRow_)
            return false;
    }
    // Warnings are cleared for each decode; their bits say which kinds libjpeg raised.
    trap_.warnings = 0;
    const bool read = turning ? readTurnedRows() : readRows();
    // Out of memory fails with no note; any other failure still records the damage seen before
    // returning false.
    if (!read && trap_.manager.msg_code == JERR_OUT_OF_MEMORY)
        return false;
    // Data that ends early also reads as corrupt where it stops; the end is
    // the news.
    if ((trap_.warnings & kEndedEarly) != 0)
        noteDamage("data ends early");
    else if ((trap_.warnings & kCorrupt) != 0)
        noteDamage("corrupt data");
    else if ((trap_.warnings & kExtraneousBytes) != 0 && read)
        noteWarning("extraneous bytes before a marker");
    // The decompressor is destroyed right after the last row: nothing after
    // the picture data is read, so trailing garbage cannot fail a good picture.
    return read;
}

bool JpegCodec::compressBands(JpegBands& source, const JpegSettings& settings)
{
    // From here every libjpeg error returns false, including a failed buffer growth.
    compressor_.err = armTrap(trap_);
    if (setjmp(trap_.jumpTarget))
        return false;
    jpeg_create_compress(&compressor_);
    hugePages_.watch(reinterpret_cast<j_common_ptr>(&compressor_));
    // Set only after creation, so releaseFormat never destroys a compressor that was not created.
    compressing_ = true;
    // The destination callbacks collect the stream in encoded_; no file is touched while encoding.
    encoded_.manager.init_destination = startEncodedBuffer;
    encoded_.manager.empty_output_buffer = growEncodedBuffer;
    encoded_.manager.term_destination = endEncodedBuffer;
    compressor_.dest = &encoded_.manager;
    const JpegLayout& layout = source.layout();
    compressor_.image_width = static_cast<JDIMENSION>(layout.width);
    compressor_.image_height = static_cast<JDIMENSION>(layout.height);
    rows_ = layout.height;
    const bool inColour = layout.components == 3;
    compressor_.input_components = inColour ? 3 : 1;
    compressor_.in_color_space = inColour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&compressor_);
    compressor_.optimize_coding = settings.optimise ? TRUE : FALSE;
    // The bands arrive already downsampled per component, so jpeg_write_raw_data replaces
    // scanlines and libjpeg's own conversion and downsampling are bypassed.
    compressor_.raw_data_in = TRUE;
    // TRUE keeps quantisation values within 8 bits, as baseline decoders need.
    jpeg_set_quality(&compressor_, settings.quality, TRUE);
    jpeg_start_compress(&compressor_, TRUE);
    // The profile is written right after the start, ahead of the picture data.
    if (settings.iccProfile != nullptr && !settings.iccProfile->empty())
        jpeg_write_icc_profile(&compressor_, settings.iccProfile->data(),
                               static_cast<unsigned int>(settings.iccProfile->size()));

    for (int32_t band = 0; band < layout.bands(); ++band) {
        // Cancellation is checked once per band; a band the source cannot make fails the encode
        // too.
        if (cancelRequested(settings.cancel) || !source.nextBand())
            return false;
        jpeg_write_raw_data(&compressor_, source.band(), static_cast<JDIMENSION>(layout.bandRows()));
        // The band's last row, clamped to the height: 16-row bands over 100 rows make band 6
        // report min(100, 112) - 1 = 99.
        reportEncodedRow(std::min(rows_, (band + 1) * layout.bandRows()) - 1);
    }
    jpeg_finish_compress(&compressor_);
    return true;
}

bool JpegCodec::encode(RowSource& source, const JpegSettings& settings, ProgressCallback progress)
{
    // Checked before the planes are built; close drops any previous result, as the other overload
    // does first.
    if (settings.smoothing < 0 || settings.smoothing > 100 || source.width() < 1 ||
        source.height() < 1) {
        close();
        return false;
    }
    JpegPlanes planes(source, settings.smoothing);
    return encode(planes, settings, progress);
}

bool JpegCodec::encode(JpegBands& source, const JpegSettings& settings, ProgressCallback progress)
{
    // Closing first frees the previous output and libjpeg state, so a refused setting leaves
    // nothing encoded.
    close();
    if (settings.quality < 1 || settings.quality > 100 || source.layout().width < 1 ||
        source.layout().height < 1)
        return false;
    encodingProgress_ = progress;
    const bool encoded = compressBands(source, settings);
    // Reaches 100 percent even after a failure; when rows_ was never set it is 0 and nothing is
    // reported.
    reportEncodedRow(rows_ - 1);
    encodingProgress_ = nullptr;
    // A failed encode keeps no partial bytes: encoded() then gives an empty span.
    if (!encoded) {
        std::free(encoded_.bytes);
        std::memset(&encoded_, 0, sizeof encoded_);
        if (trap_.manager.msg_code == JERR_OUT_OF_MEMORY)
            throw std::bad_alloc();
    }
    return encoded;
}

std::span<const uint8_t> JpegCodec::encoded() const
{
    return {encoded_.bytes, encoded_.size};
}

int JpegCodec::write(const char* destinationPath, const PixelImage& image, int quality, int colour,
                     int optimise, int smoothing, ProgressCallback progress)
{
    if (destinationPath == nullptr || image.width() < 1 || image.height() < 1)
        return 0;
    // The designed writer neither turns nor composites: the picture as it is.
    const PictureFacts asStored;
    // colour != 1 selects a single gray component, as write promises.
    OutputRows source(const_cast<PixelImage&>(image), asStored, colour != 1, RgbColour{},
                      nullptr, false);
    // No profile and no cancel flag: the designed writer runs to the end.
    const JpegSettings settings{quality, smoothing, optimise != 0, nullptr, nullptr};
    // The file is written only after the whole picture has been encoded.
    const bool written = encode(source, settings, progress) && saveBytes(destinationPath, encoded());
    // Closed on every path, so the encoded bytes and libjpeg state are freed.
    close();
    return written ? 1 : 0;
}
