// What the HEIF reader needs to know of a file's boxes before libheif
// decodes it: the layouts Debian 12's libheif (1.15) cannot decode, named,
// and the tiles of a grid, so that their cost is known before any of them
// is decoded. Written here because libheif 1.15 gives neither: it calls
// the items it does not know "non-existing", and sizes a grid's canvas by
// the grid's own header, which nothing ties to the size the file declares.
// Every read is bounded by the box it lies in. Fuzzed through the HEIF
// reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct HeifLayout {
    // The primary item's type ("hvc1", "av01", "grid", "jpeg", "unci", ...);
    // empty when the meta box does not tell.
    std::string primaryType;
    bool compactForm = false;   // a top-level 'mini' box instead of 'meta'
    bool metaToEnd = false;     // a meta box of size 0: it runs to the file's end
    bool pyramid = false;       // a 'pymd' entity group
    // An image sequence's track: how many samples (frames) it holds.
    uint32_t sequenceFrames = 0;

    // The size the primary item declares (its ispe), before any turning.
    uint32_t width = 0;
    uint32_t height = 0;
    // A grid primary item: the canvas its header asks for, and its tiles.
    uint32_t gridWidth = 0;
    uint32_t gridHeight = 0;
    uint32_t tiles = 0;
    uint32_t tileWidth = 0;  // of the first tile (all have one size)
    uint32_t tileHeight = 0;

    // The name of a layout libheif 1.15 cannot decode; empty when none is
    // recognised.
    std::string unsupportedVariant() const;
};

// The layout of the file `file` of `size` bytes; what cannot be read is
// left at its default.
HeifLayout scanHeifLayout(FILE* file, uint64_t size);
