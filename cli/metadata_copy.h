// Carrying a source's Exif, XMP and IPTC over into its JPEG output, through
// exiv2.
#pragma once

#include <cstdint>
#include <string>

// Call once, before any thread copies metadata: exiv2's XMP parser must be
// set up on one thread, and its own messages are kept off the terminal (the
// tool reports in its own words).
void prepareMetadataCopy();

struct MetadataCopy {
    bool keepGps = false; // the position (Exif GPS and XMP exif:GPS) goes too
    // The output's size, which the Exif pixel dimensions are set to.
    int32_t width = 0;
    int32_t height = 0;
};

// Writes the Exif, XMP and IPTC of the picture at `sourcePath` into the JPEG
// file behind `output` (open for reading and writing, any ICC profile in it
// kept). The Exif orientation becomes 1, since the pixels already stand
// upright; the Exif thumbnail and the tags that describe how a TIFF stores
// its pixels are left out. A source without metadata, or of a format exiv2
// does not know, leaves the output as it is. `warning` says why metadata
// that could not be read was not carried over (the output is then as it
// was); false when the output could not be written and is spoilt.
bool copyMetadata(const std::string& sourcePath, int output, const MetadataCopy& copy,
                  std::string& warning);

// For a JPEG kept as it was and copied elsewhere: leaves out of the copy
// behind `output` the metadata its conversion would not have carried, which
// is everything but the Exif orientation (its pixels are still stored as
// they were) unless `keepMetadata`, and the GPS position unless `keepGps`.
// The picture's data and colour profile stay byte for byte, and a file with
// nothing to leave out is not touched. Answers as copyMetadata does.
bool dropMetadata(int output, bool keepMetadata, bool keepGps, std::string& warning);
