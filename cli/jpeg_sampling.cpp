/*
 * Names the chroma subsampling of a JPEG read from a descriptor, from the ratio of the luma
 * sampling factors to the first chroma component's. libjpeg parses only the header, and its error
 * exit jumps back into readFactors. An unreadable file or header gives an empty string.
 */
#include "jpeg_sampling.h"

#include "file_bytes.h"

#include <cstddef>
#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>

namespace {

// The manager comes first, so the error pointer libjpeg holds can be cast back to this struct to
// reach the jump buffer.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr decompressor)
{
    std::longjmp(reinterpret_cast<ErrorJump*>(decompressor->err)->jump, 1);
}

// The sampling factors of the luma and the first chroma component; false
// when libjpeg cannot read the header. Nothing with a destructor lives here,
// since the error exit jumps over this frame.
bool readFactors(const std::vector<uint8_t>& bytes, int& components, int factors[4])
{
    jpeg_decompress_struct decompressor;
    ErrorJump error;
    decompressor.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOut;
    // Warnings and errors are not printed.
    error.manager.output_message = [](j_common_ptr) {};
    // A nonzero return means jumpOut fired during the header read; destroying frees what create
    // allocated.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&decompressor, TRUE);
    components = decompressor.num_components;
    factors[0] = decompressor.comp_info[0].h_samp_factor;
    factors[1] = decompressor.comp_info[0].v_samp_factor;
    factors[2] = components > 1 ? decompressor.comp_info[1].h_samp_factor : 1;
    factors[3] = components > 1 ? decompressor.comp_info[1].v_samp_factor : 1;
    jpeg_destroy_decompress(&decompressor);
    return true;
}

} // namespace

std::string chromaSubsampling(int descriptor)
{
    std::vector<uint8_t> bytes;
    std::string ignored;
    int components = 0;
    int factors[4] = {};
    if (!readWholeFile(descriptor, bytes, ignored) || !readFactors(bytes, components, factors))
        return "";
    if (components == 1)
        return "gray";
    // Guards the divisions below against a zero chroma factor.
    if (factors[2] == 0 || factors[3] == 0)
        return "";
    // For example, luma 2x2 over chroma 1x1 gives across 2 and down 2, which is "4:2:0".
    const int across = factors[0] / factors[2];
    const int down = factors[1] / factors[3];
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
    // Any other ratio is spelled out; luma 3x1 over chroma 1x1 gives "3x1 to 1x1".
    return std::to_string(factors[0]) + "x" + std::to_string(factors[1]) + " to " +
           std::to_string(factors[2]) + "x" + std::to_string(factors[3]);
}
