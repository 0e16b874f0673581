// The scans of a progressive file, chosen for the levels at hand.
//
// libjpeg's standard script (jpeg_simple_progression) codes the DC and
// most AC levels in two halves, by successive approximation. That suits
// levels rounded to the nearest step; the trellis leaves mostly ones and
// long stretches of blocks with no AC level at all, where the refinement
// scans cost more than they save. On the rate-distortion bench's pictures
// the standard script wrote 0.95 to 1.07 times the baseline file's bytes,
// more than the baseline file on smooth graphics. Here every level is sent
// whole, and each component's AC is split into the spectral bands that
// code smallest: a band whose blocks are mostly empty costs almost nothing,
// since a progressive scan counts a run of empty blocks in one symbol
// where baseline JPEG ends every block with its own code.
#pragma once

#include "output/coded_blocks.h"

#include <cstdio> // jpeglib.h needs FILE
#include <vector>

#include <jpeglib.h>

// The script for `blocks`: one scan of every component's DC, then each
// component's AC in the bands whose estimated coded size (symbols with
// Huffman codes fitted to each scan, their extra bits, runs of empty
// blocks, each scan's table and header) is least. Luma's lowest band comes
// first, so that a picture shown while loading sharpens early.
std::vector<jpeg_scan_info> progressiveScans(const CodedBlocks& blocks);
