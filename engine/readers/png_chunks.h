// The chunks of a PNG file that libpng 1.6.39 does not give the reader, or
// gives too late: found by walking the chunk list once at open, reading only
// the chunks named here and seeking over the rest (image data included).
// - cICP, the colour description of PNG's third edition, unknown to libpng;
// - the Exif orientation, from an eXIf chunk wherever it lies (libpng reads
//   one after the image data only at the end of decoding, after the writer
//   needed it) or from ImageMagick's "Raw profile type exif" text chunk
//   (hex-coded Exif in a tEXt, zTXt or iTXt chunk);
// - acTL, the frame count of an animated PNG;
// - whether tRNS comes before PLTE (a palette picture's, or the suggested
//   palette of a colour one), which libpng refuses.
// Every read is bounded by its chunk and by a cap per chunk. Fuzzed through
// the PNG reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

struct PngChunks {
    struct CodingPoints {
        uint8_t primaries = 0;
        uint8_t transfer = 0;
        uint8_t matrix = 0;
        bool fullRange = true;
    };
    std::optional<CodingPoints> cicp;
    // 1 to 8; 1 when no Exif block says otherwise.
    int orientation = 1;
    uint32_t frames = 1;
    bool transparencyBeforePalette = false;
};

// Walks the chunks of the PNG file `file` after its signature. What cannot
// be read is left at its default; the file position is left anywhere.
PngChunks scanPngChunks(FILE* file);
