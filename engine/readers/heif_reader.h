// HEIF through libheif: HEVC-coded files (HEIC) and AV1-coded ones (AVIF).
// The primary image is decoded whole, with the container's rotation, mirror
// and crop applied by libheif (so the orientation stays 1 and any Exif
// orientation is ignored), reduced to 8 bits a sample, and copied into a
// 24-bit RGB target, or a 32-bit ARGB one when the image has alpha. An ICC
// profile (prof or rICC) is carried over; an nclx description is taken as
// sRGB. Layouts libheif cannot decode (JPEG- or AVC-coded items, the
// compact form, ...) are refused by name; a grid whose tiles or canvas are
// larger than the size the file declares is refused before any tile is
// decoded; a sequence gives its still image with a "first of N frames"
// warning. Open fails on anything libheif cannot parse; decode fails when
// the coded data cannot be decoded, a truncated file included.
#pragma once

#include "input/image_reader.h"
#include "readers/heif_boxes.h"

#include <cstdint>
#include <cstdio>

struct heif_context;
struct heif_error;
struct heif_image_handle;

// What libheif's reader callbacks read from. libheif keeps reading it until
// its context is freed: the coded data is fetched at decode.
struct HeifStream {
    FILE* file = nullptr;
    uint64_t size = 0;
};

class HeifReader final : public ImageReader {
public:
    HeifReader() = default;
    ~HeifReader() override { close(); }

    // What it reads, by the names people, file names and desktops use.
    static constexpr PictureFormat kFormats[] = {
        {"HEIC/HEIF", "heic heif", "image/heif image/heic"},
        {"AVIF", "avif", "image/avif"},
    };

    // An ftyp box at the start whose major or compatible brands name HEVC
    // or AV1 still images (heic, heix, hevc, heim, heis, hevm, hevs, mif1,
    // msf1, avif, avis).
    bool recognises(std::span<const uint8_t> head, uint64_t fileSize) const override;

private:
    bool readHeader() override;
    bool readPixels() override;
    void releaseFormat() override;
    bool readColourProfile();
    void readMetadata();
    bool gridFitsDeclaredSize();
    // Names the variant when the file's boxes tell one libheif cannot
    // decode; otherwise says what libheif's error means, in the user's terms.
    bool failLibrary(const heif_error& error);

    HeifStream stream_;
    heif_context* context_ = nullptr;
    heif_image_handle* handle_ = nullptr;
    HeifLayout layout_;
};
