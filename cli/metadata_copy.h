// Carrying a source's Exif, XMP and IPTC over into its JPEG output, through
// exiv2.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Call once, before any thread copies metadata: exiv2's XMP parser must be
// set up on one thread, and its own messages are kept off the terminal (the
// tool reports in its own words).
void prepareMetadataCopy();

struct MetadataCopy {
    bool keepGps = false; // the position (Exif GPS and XMP exif:GPS) goes too
    // The output's pixels stand upright, so its orientation is 1 and its
    // size (width, height) is what the Exif pixel dimensions are set to.
    // Otherwise they are stored as the source's were (a JPEG rewritten
    // from its blocks), and the orientation and dimensions stay as they are.
    bool upright = true;
    int32_t width = 0;
    int32_t height = 0;
    // What the engine's reader found in a container exiv2 cannot read (HEIF,
    // AVIF): Exif as a TIFF structure, and XMP. Carried instead of what
    // exiv2 reads of the source, when there is any.
    std::span<const uint8_t> containerExif{};
    std::string_view containerXmp{};
};

// Writes the Exif, XMP and IPTC of the picture at `sourcePath` into the JPEG
// file behind `output` (open for reading and writing, any ICC profile in it
// kept), adapted as `copy` says; the Exif thumbnail and the tags that
// describe how a TIFF stores its pixels are left out. The container's
// metadata in `copy`, when there is any, is carried instead of the source's
// as exiv2 reads it. A source without metadata, or of a format exiv2 does
// not know, leaves the output as it is.
// False, with `error` saying why, when the source's metadata cannot be read
// or the output cannot be written whole: the file then fails, since its
// output would silently lack what was asked for.
bool copyMetadata(const std::string& sourcePath, int output, const MetadataCopy& copy,
                  std::string& error);
