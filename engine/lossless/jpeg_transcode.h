// A JPEG written again from its own quantised blocks: the pixels stay
// exactly as they were, the Huffman tables are fitted to them, and of the
// source's markers nothing passes but what is asked for. Whatever the source
// held besides its picture (segments no one knows, a second picture or text
// after its end) is never copied, because nothing is copied: the new file is
// built from the blocks alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TranscodeSettings {
    bool progressive = false;
    // Not 1: written as an Exif block that holds this orientation and
    // nothing else, since the blocks are still stored as the source's were.
    int orientation = 1;
    // Written unchanged when given and not empty.
    const std::vector<uint8_t>* iccProfile = nullptr;
};

struct Transcoded {
    bool written = false;
    std::vector<uint8_t> jpeg;
    // What was wrong with the source's data ("data ends early", "corrupt
    // data"); empty when it read whole. Blocks that could not be read are
    // written as flat gray, as a decoder shows them.
    std::string damage;
    // How the blocks sample colour, kept as stored: "4:2:0", "4:2:2",
    // "4:4:4", "4:4:0", "4:1:1", "gray" for one component, or the factors
    // themselves ("2x1 to 1x2") for a rarer layout.
    std::string subsampling;
};

// Reads the JPEG in `source` from its start and writes it anew.
Transcoded transcodeJpeg(FILE* source, const TranscodeSettings& settings);
