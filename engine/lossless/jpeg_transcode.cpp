#include "lossless/jpeg_transcode.h"

#include "libjpeg/jpeg_error_trap.h"

#include <cstdlib>

namespace {

constexpr int kExifMarker = JPEG_APP0 + 1;

// "Exif\0\0", a little-endian TIFF header and a first directory of one
// entry: Orientation (0x0112), one SHORT.
std::vector<uint8_t> orientationExif(int orientation)
{
    return {'E', 'x', 'i', 'f', 0, 0,                         //
            'I', 'I', 42, 0, 8, 0, 0, 0,                      // header, directory at 8
            1, 0,                                             // one entry
            0x12, 0x01, 3, 0, 1, 0, 0, 0,                     // tag, type, count
            static_cast<uint8_t>(orientation), 0, 0, 0,       // value
            0, 0, 0, 0};                                      // no next directory
}

// The sampling of the luma component against the first chroma component.
std::string samplingName(const jpeg_decompress_struct& source)
{
    if (source.num_components == 1)
        return "gray";
    const jpeg_component_info& luma = source.comp_info[0];
    const jpeg_component_info& chroma = source.comp_info[1];
    const int across = luma.h_samp_factor / chroma.h_samp_factor;
    const int down = luma.v_samp_factor / chroma.v_samp_factor;
    if (across == 1 && down == 1)
        return "4:4:4";
    if (across == 2 && down == 1)
        return "4:2:2";
    if (across == 2 && down == 2)
        return "4:2:0";
    if (across == 1 && down == 2)
        return "4:4:0";
    if (across == 4 && down == 1)
        return "4:1:1";
    return std::to_string(luma.h_samp_factor) + "x" + std::to_string(luma.v_samp_factor) + " to " +
           std::to_string(chroma.h_samp_factor) + "x" + std::to_string(chroma.v_samp_factor);
}

// The libjpeg state of one transcode. The function that arms the trap holds
// only this object's address, so the jump back into it skips no destructor.
struct Transcoder {
    jpeg_decompress_struct source{};
    jpeg_compress_struct output{};
    JpegErrorTrap trap{};
    bool reading = false;
    bool writing = false;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> exif; // empty when the blocks stand upright
    std::string subsampling;

    ~Transcoder()
    {
        if (writing)
            jpeg_destroy_compress(&output);
        if (reading)
            jpeg_destroy_decompress(&source);
        std::free(bytes);
    }
};

bool transcode(Transcoder& t, FILE* file, const TranscodeSettings& settings)
{
    t.source.err = armTrap(t.trap);
    t.output.err = &t.trap.manager;
    t.trap.warnings = 0;
    if (setjmp(t.trap.jumpTarget))
        return false;
    jpeg_create_decompress(&t.source);
    t.reading = true;
    jpeg_stdio_src(&t.source, file);
    jpeg_read_header(&t.source, TRUE);
    t.subsampling = samplingName(t.source);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&t.source);

    jpeg_create_compress(&t.output);
    t.writing = true;
    jpeg_mem_dest(&t.output, &t.bytes, &t.size);
    // The frame, the quantisation tables and the colour space as stored;
    // JFIF for YCbCr and gray, Adobe's marker where the colour space needs it.
    jpeg_copy_critical_parameters(&t.source, &t.output);
    if (t.source.saw_JFIF_marker) {
        t.output.density_unit = t.source.density_unit;
        t.output.X_density = t.source.X_density;
        t.output.Y_density = t.source.Y_density;
    }
    t.output.optimize_coding = TRUE;
    if (settings.progressive)
        jpeg_simple_progression(&t.output);
    jpeg_write_coefficients(&t.output, coefficients);
    if (!t.exif.empty())
        jpeg_write_marker(&t.output, kExifMarker, t.exif.data(), static_cast<unsigned int>(t.exif.size()));
    if (settings.iccProfile != nullptr && !settings.iccProfile->empty())
        jpeg_write_icc_profile(&t.output, settings.iccProfile->data(),
                               static_cast<unsigned int>(settings.iccProfile->size()));
    jpeg_finish_compress(&t.output);
    return true;
}

} // namespace

Transcoded transcodeJpeg(FILE* source, const TranscodeSettings& settings)
{
    Transcoded result;
    Transcoder transcoder;
    if (settings.orientation != 1)
        transcoder.exif = orientationExif(settings.orientation);
    if (source == nullptr || !transcode(transcoder, source, settings))
        return result;
    // Data that ends early also reads as corrupt where it stops; the end is
    // the news.
    const int warnings = transcoder.trap.warnings;
    if ((warnings & kEndedEarly) != 0)
        result.damage = "data ends early";
    else if ((warnings & kCorrupt) != 0)
        result.damage = "corrupt data";
    result.jpeg.assign(transcoder.bytes, transcoder.bytes + transcoder.size);
    result.subsampling = std::move(transcoder.subsampling);
    result.written = true;
    return result;
}
