// Writes quantised levels chosen elsewhere as a progressive JPEG file in
// memory, through libjpeg's coefficient interface (jpeg_write_coefficients):
// libjpeg adds the headers, the padding blocks of the last MCUs and Huffman
// tables fitted to each scan's levels. Baseline files are written by
// baseline_writer.
#pragma once

#include "libjpeg/jpeg_error_trap.h"
#include "output/chroma_subsampling.h"
#include "output/perceptual_tables.h"

#include <array>

#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

struct CoefficientLayout {
    int32_t width;
    int32_t height;
    int components;      // 1 (gray) or 3 (Y, Cb, Cr)
    SamplingFactors luma; // chroma is 1 x 1
};

class CoefficientWriter {
public:
    CoefficientWriter();
    ~CoefficientWriter();
    CoefficientWriter(const CoefficientWriter&) = delete;
    CoefficientWriter& operator=(const CoefficientWriter&) = delete;

    // Sets up the frame with its progressive scans (none: libjpeg's
    // standard script) and allocates every block. False when libjpeg
    // refused (out of memory).
    bool begin(const CoefficientLayout& layout, const std::array<QuantTable, 3>& tables,
               std::vector<jpeg_scan_info> scans);

    // Blocks of component c across and down (without the MCU padding).
    int32_t blocksAcross(int component) const;
    int32_t blocksDown(int component) const;
    // The blocks of component c, row by row: fill them, levels in natural
    // order. Rows may be filled from several threads at once.
    JBLOCKROW blockRow(int component, int32_t row) const { return rows_[component][row]; }

    // Writes the file, with `iccProfile` when given and not empty.
    bool finish(const std::vector<uint8_t>* iccProfile, std::vector<uint8_t>& bytes);

private:
    jpeg_compress_struct compressor_{};
    JpegErrorTrap trap_{};
    bool created_ = false;
    unsigned char* buffer_ = nullptr;
    unsigned long bufferSize_ = 0;
    std::vector<jpeg_scan_info> scans_; // libjpeg reads them until the file is written
    std::array<jvirt_barray_ptr, 3> arrays_{};
    std::array<JBLOCKARRAY, 3> rows_{};
};
