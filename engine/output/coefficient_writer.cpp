/*
 * Drives a libjpeg compressor that writes coefficients prepared elsewhere. begin sets up the
 * frame, quantisation tables, sampling factors and scans, and allocates whole-MCU block arrays
 * that callers fill through blockRow; finish passes those arrays to jpeg_write_coefficients and
 * copies the in-memory output. Both methods catch libjpeg errors with a setjmp in the same call
 * and return false. The destructor destroys the compressor only if begin created it, and it frees
 * the output buffer.
 */
#include "output/coefficient_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Rounds up; for example 17 pixels in blocks of 8 give 3 blocks.
int32_t ceilDiv(int64_t value, int64_t by)
{
    return static_cast<int32_t>((value + by - 1) / by);
}

} // namespace

CoefficientWriter::CoefficientWriter()
{
    compressor_.err = armTrap(trap_);
}

CoefficientWriter::~CoefficientWriter()
{
    if (created_)
        jpeg_destroy_compress(&compressor_);
    std::free(buffer_);
}

int32_t CoefficientWriter::blocksAcross(int component) const
{
    const jpeg_component_info& info = compressor_.comp_info[component];
    // A component's block count scales the image by its sampling factor over the largest one; for
    // example width 100 with max factor 2 gives ceil(100/16) = 7 chroma blocks and ceil(200/16) =
    // 13 luma blocks.
    return ceilDiv(int64_t{compressor_.image_width} * info.h_samp_factor,
                   int64_t{8} * compressor_.max_h_samp_factor);
}

int32_t CoefficientWriter::blocksDown(int component) const
{
    const jpeg_component_info& info = compressor_.comp_info[component];
    return ceilDiv(int64_t{compressor_.image_height} * info.v_samp_factor,
                   int64_t{8} * compressor_.max_v_samp_factor);
}

bool CoefficientWriter::begin(const CoefficientLayout& layout, const std::array<QuantTable, 3>& tables,
                              std::vector<jpeg_scan_info> scans)
{
    // The scans are kept in a member because libjpeg holds a pointer into scans_ until the file is
    // written.
    scans_ = std::move(scans);
    if (setjmp(trap_.jumpTarget) != 0)
        return false;
    jpeg_create_compress(&compressor_);
    created_ = true;
    jpeg_mem_dest(&compressor_, &buffer_, &bufferSize_);
    compressor_.image_width = static_cast<JDIMENSION>(layout.width);
    compressor_.image_height = static_cast<JDIMENSION>(layout.height);
    const bool colour = layout.components == 3;
    compressor_.input_components = layout.components;
    compressor_.in_color_space = colour ? JCS_YCbCr : JCS_GRAYSCALE;
    // Quantisation tables and sampling factors are set after jpeg_set_defaults and
    // jpeg_set_colorspace, because those calls overwrite them.
    jpeg_set_defaults(&compressor_);
    jpeg_set_colorspace(&compressor_, colour ? JCS_YCbCr : JCS_GRAYSCALE);
    compressor_.optimize_coding = TRUE;
    for (int c = 0; c < layout.components; ++c) {
        jpeg_component_info& info = compressor_.comp_info[c];
        // Cr shares Cb's table when they are the same, as in the baseline
        // file: one table less to write.
        info.quant_tbl_no = c == 2 && tables[2] == tables[1] ? 1 : c;
        if (info.quant_tbl_no == c) {
            unsigned int steps[64];
            std::copy(tables[c].begin(), tables[c].end(), steps);
            // A scale of 100 with force_baseline keeps each step as given, clamped to 255.
            jpeg_add_quant_table(&compressor_, c, steps, 100, TRUE);
        }
        info.h_samp_factor = c == 0 ? layout.luma.across : 1;
        info.v_samp_factor = c == 0 ? layout.luma.down : 1;
    }
    compressor_.max_h_samp_factor = layout.luma.across;
    compressor_.max_v_samp_factor = layout.luma.down;
    if (scans_.empty()) {
        jpeg_simple_progression(&compressor_);
    } else {
        compressor_.scan_info = scans_.data();
        compressor_.num_scans = static_cast<int>(scans_.size());
    }

    for (int c = 0; c < layout.components; ++c) {
        const jpeg_component_info& info = compressor_.comp_info[c];
        // Whole MCUs, as libjpeg expects the arrays to be.
        const int32_t across = ceilDiv(blocksAcross(c), info.h_samp_factor) * info.h_samp_factor;
        const int32_t down = ceilDiv(blocksDown(c), info.v_samp_factor) * info.v_samp_factor;
        arrays_[c] = compressor_.mem->request_virt_barray(
            reinterpret_cast<j_common_ptr>(&compressor_), JPOOL_IMAGE, TRUE,
            static_cast<JDIMENSION>(across), static_cast<JDIMENSION>(down),
            static_cast<JDIMENSION>(down));
    }
    // Blocks are allocated only here. The access that follows asks for every row of the array at
    // once, so rows_ stays valid while threads fill it.
    compressor_.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&compressor_));
    for (int c = 0; c < layout.components; ++c) {
        const jpeg_component_info& info = compressor_.comp_info[c];
        const int32_t down = ceilDiv(blocksDown(c), info.v_samp_factor) * info.v_samp_factor;
        rows_[c] = compressor_.mem->access_virt_barray(
            reinterpret_cast<j_common_ptr>(&compressor_), arrays_[c], 0,
            static_cast<JDIMENSION>(down), TRUE);
    }
    return true;
}

bool CoefficientWriter::finish(const std::vector<uint8_t>* iccProfile, std::vector<uint8_t>& bytes)
{
    if (setjmp(trap_.jumpTarget) != 0)
        return false;
    jpeg_write_coefficients(&compressor_, arrays_.data());
    if (iccProfile != nullptr && !iccProfile->empty())
        jpeg_write_icc_profile(&compressor_, iccProfile->data(),
                               static_cast<unsigned int>(iccProfile->size()));
    jpeg_finish_compress(&compressor_);
    // buffer_ remains owned by the writer and is freed in the destructor; bytes gets a copy.
    bytes.assign(buffer_, buffer_ + bufferSize_);
    return true;
}
