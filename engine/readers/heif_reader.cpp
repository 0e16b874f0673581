#include "readers/heif_reader.h"

#include "readers/heif_boxes.h"
#include "readers/heif_library.h"
#include "pixel_convert.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

// Only called once readHeader has loaded the library.
const HeifLibrary& heif()
{
    return *heifLibrary();
}

constexpr std::array<const char*, 9> kHevcBrands = {"heic", "heix", "hevc", "heim", "heis",
                                                    "hevm", "hevs", "mif1", "msf1"};
constexpr std::array<const char*, 2> kAv1Brands = {"avif", "avis"};
constexpr size_t kFtypHeader = 16; // size, "ftyp", major brand, minor version

uint32_t readBe32(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

// Whether the ftyp box at the start of `head` lists one of `brands`, as its
// major brand or among the compatible ones that `head` holds.
template <size_t count>
bool hasBrand(std::span<const uint8_t> head, const std::array<const char*, count>& brands)
{
    if (head.size() < kFtypHeader || std::memcmp(head.data() + 4, "ftyp", 4) != 0)
        return false;
    const size_t boxEnd = std::min<size_t>(readBe32(head.data()), head.size());
    const auto listed = [&](size_t offset) {
        return std::any_of(brands.begin(), brands.end(), [&](const char* brand) {
            return std::memcmp(head.data() + offset, brand, 4) == 0;
        });
    };
    if (boxEnd < kFtypHeader || listed(8))
        return boxEnd >= kFtypHeader;
    for (size_t offset = kFtypHeader; offset + 4 <= boxEnd; offset += 4)
        if (listed(offset))
            return true;
    return false;
}

int64_t streamPosition(void* userdata)
{
    return ftello(static_cast<HeifStream*>(userdata)->file);
}

int streamRead(void* data, size_t size, void* userdata)
{
    FILE* file = static_cast<HeifStream*>(userdata)->file;
    return size == 0 || std::fread(data, size, 1, file) == 1 ? 0 : -1;
}

int streamSeek(int64_t position, void* userdata)
{
    return fseeko(static_cast<HeifStream*>(userdata)->file, position, SEEK_SET);
}

heif_reader_grow_status streamGrow(int64_t targetSize, void* userdata)
{
    return targetSize >= 0 && static_cast<uint64_t>(targetSize) <= static_cast<HeifStream*>(userdata)->size
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader kStreamReader = {1, streamPosition, streamRead, streamSeek, streamGrow};

struct ImageRelease {
    void operator()(heif_image* image) const { heif().heif_image_release(image); }
};
struct OptionsRelease {
    void operator()(heif_decoding_options* options) const { heif().heif_decoding_options_free(options); }
};


bool everyPixelGray(const uint8_t* pixels, int stride, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* pixel = pixels + static_cast<size_t>(y) * stride;
        for (uint32_t x = 0; x < width; ++x, pixel += 3)
            if (pixel[0] != pixel[1] || pixel[1] != pixel[2])
                return false;
    }
    return true;
}

} // namespace

bool HeifReader::recognises(std::span<const uint8_t> head, uint64_t) const
{
    return hasBrand(head, kHevcBrands) || hasBrand(head, kAv1Brands);
}

bool HeifReader::readHeader()
{
    struct stat status {};
    std::array<uint8_t, 256> head{};
    if (fstat(fileno(file_.get()), &status) != 0 ||
        std::fread(head.data(), 1, head.size(), file_.get()) < kFtypHeader)
        return false;
    std::rewind(file_.get());
    stream_ = HeifStream{file_.get(), static_cast<uint64_t>(status.st_size)};
    const bool av1 = hasBrand(std::span<const uint8_t>(head), kAv1Brands);

    if (heifLibrary() == nullptr)
        return refuseVariant(av1 ? "AVIF (libheif cannot be loaded)" : "HEIF (libheif cannot be loaded)");
    context_ = heif().heif_context_alloc();
    if (context_ == nullptr)
        return false;
    layout_ = scanHeifLayout(file_.get(), stream_.size);
    std::rewind(file_.get());
    heif_error error = heif().heif_context_read_from_reader(context_, &kStreamReader, &stream_, nullptr);
    if (error.code == heif_error_Ok)
        error = heif().heif_context_get_primary_image_handle(context_, &handle_);
    if (error.code != heif_error_Ok)
        return failLibrary(error);

    // libheif sizes the canvas of a grid (the picture's, or its alpha
    // plane's) by the grid's own header, which nothing ties to the size the
    // file declares: a kilobyte of it had libheif clear 4 GB for 14 s
    // before the tiles failed. Its limit on a side (checked as "at least",
    // on grids and on every coded picture) becomes the longer declared side
    // plus what a coded picture may overhang it (HEVC codes whole blocks of
    // up to 64 pixels), and never less than any tile of a small picture.
    constexpr int kLargestBlock = 64;
    constexpr int kLargestTile = 4096;
    const int declaredSide = std::max(heif().heif_image_handle_get_ispe_width(handle_),
                                      heif().heif_image_handle_get_ispe_height(handle_));
    heif().heif_context_set_maximum_image_size_limit(context_, std::max(declaredSide, kLargestTile) + kLargestBlock);

    // Width and height as decoded: after rotation and cropping.
    width_ = static_cast<uint32_t>(std::max(heif().heif_image_handle_get_width(handle_), 0));
    height_ = static_cast<uint32_t>(std::max(heif().heif_image_handle_get_height(handle_), 0));
    if (!gridFitsDeclaredSize())
        return false;
    facts_.format = "HEIF";
    facts_.alpha = heif().heif_image_handle_has_alpha_channel(handle_) != 0;
    facts_.alphaPremultiplied = facts_.alpha && heif().heif_image_handle_is_premultiplied_alpha(handle_) != 0;
    facts_.pages = std::max(heif().heif_context_get_number_of_top_level_images(context_), 1);
    // libheif reads the still image of a sequence, its first frame.
    if (layout_.sequenceFrames > 1) {
        facts_.pages = static_cast<int32_t>(std::min<uint32_t>(layout_.sequenceFrames, INT32_MAX));
        noteWarning("first of " + std::to_string(layout_.sequenceFrames) + " frames");
    }
    const int bits = heif().heif_image_handle_get_luma_bits_per_pixel(handle_);
    facts_.variant = av1 ? "AVIF" : "HEIC";
    if (bits > 8)
        facts_.variant += ' ' + std::to_string(bits) + "-bit";
    if (facts_.alpha)
        facts_.variant += " with alpha";
    readMetadata();
    return readColourProfile();
}

// The tiles of a grid are decoded into a canvas the size its own header
// asks for; both must stay within what the file declares (and the caller
// checks against its pixel limit), give or take a row and a column of tiles,
// or a small file could cost gigabytes and seconds before failing.
bool HeifReader::gridFitsDeclaredSize()
{
    if (layout_.primaryType != "grid")
        return true;
    const uint32_t declaredWidth = layout_.width;
    const uint32_t declaredHeight = layout_.height;
    const uint64_t longerTileSide = std::max(layout_.tileWidth, layout_.tileHeight);
    const uint64_t coverWidth = declaredWidth + longerTileSide;
    const uint64_t coverHeight = declaredHeight + longerTileSide;
    const uint64_t tilePixels = uint64_t{layout_.tileWidth} * layout_.tileHeight * layout_.tiles;
    // libheif 1.15 itself declares the size of a turned grid turned.
    const bool fits = (layout_.gridWidth <= declaredWidth && layout_.gridHeight <= declaredHeight) ||
                      (layout_.gridWidth <= declaredHeight && layout_.gridHeight <= declaredWidth);
    if (!fits)
        return failDamaged("the grid asks for " + std::to_string(layout_.gridWidth) + " × " +
                           std::to_string(layout_.gridHeight) + " pixels, the image declares " +
                           std::to_string(declaredWidth) + " × " + std::to_string(declaredHeight));
    if (tilePixels > coverWidth * coverHeight)
        return failDamaged("the grid's " + std::to_string(layout_.tiles) + " tiles of " +
                           std::to_string(layout_.tileWidth) + " × " + std::to_string(layout_.tileHeight) +
                           " pixels are far more than its " + std::to_string(declaredWidth) + " × " +
                           std::to_string(declaredHeight));
    return true;
}

// libheif's own words name its internals ("Non-existing item ID referenced:
// 'pitm'"); the user is told what the file is instead.
bool HeifReader::failLibrary(const heif_error& error)
{
    const std::string variant = layout_.unsupportedVariant();
    if (!variant.empty())
        return refuseVariant(variant);
    switch (error.code) {
    case heif_error_Memory_allocation_error:
        return error.subcode == heif_suberror_Security_limit_exceeded
                   ? failDamaged("the picture is larger than its header declares")
                   : failOutOfMemory("libheif could not allocate its working memory");
    case heif_error_Unsupported_feature:
    case heif_error_Unsupported_filetype:
        return refuseVariant(error.subcode == heif_suberror_Unsupported_codec
                                 ? "HEIF coded with a codec libheif cannot decode here"
                                 : "HEIF with a feature libheif cannot decode here");
    case heif_error_Decoder_plugin_error:
        return failDamaged("the coded picture cannot be decoded");
    default:
        return failDamaged(error.subcode == heif_suberror_End_of_data ? "data ends early"
                                                                       : "the container is damaged");
    }
}

bool HeifReader::readColourProfile()
{
    const heif_color_profile_type type = heif().heif_image_handle_get_color_profile_type(handle_);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return true;
    facts_.iccProfile.resize(heif().heif_image_handle_get_raw_color_profile_size(handle_));
    if (facts_.iccProfile.empty() ||
        heif().heif_image_handle_get_raw_color_profile(handle_, facts_.iccProfile.data()).code != heif_error_Ok)
        return failDamaged("the colour profile cannot be read");
    return true;
}

// The first Exif block and the first XMP packet of the picture, for a
// caller that keeps metadata: no other library reads them out of the
// container. A block larger than any JPEG could carry is left out.
void HeifReader::readMetadata()
{
    constexpr size_t kLargestBlock = 65533;
    const auto read = [&](const char* type, const char* contentType, std::vector<uint8_t>& block) {
        heif_item_id ids[16];
        const int count = heif().heif_image_handle_get_list_of_metadata_block_IDs(handle_, type, ids, 16);
        for (int i = 0; i < count; ++i) {
            const std::string content = heif().heif_image_handle_get_metadata_content_type(handle_, ids[i]);
            const size_t size = heif().heif_image_handle_get_metadata_size(handle_, ids[i]);
            if ((contentType != nullptr && content != contentType) || size == 0 || size > kLargestBlock + 4)
                continue;
            block.resize(size);
            if (heif().heif_image_handle_get_metadata(handle_, ids[i], block.data()).code == heif_error_Ok)
                return;
            block.clear();
        }
    };
    std::vector<uint8_t> exif;
    read("Exif", nullptr, exif);
    // A HEIF Exif block starts with the offset of its TIFF header.
    if (exif.size() > 4) {
        const uint32_t offset = uint32_t{exif[0]} << 24 | uint32_t{exif[1]} << 16 | uint32_t{exif[2]} << 8 | exif[3];
        if (offset < exif.size() - 4)
            facts_.exif.assign(exif.begin() + 4 + offset, exif.end());
    }
    std::vector<uint8_t> xmp;
    read("mime", "application/rdf+xml", xmp);
    facts_.xmp.assign(xmp.begin(), xmp.end());
}

bool HeifReader::readPixels()
{
    const std::unique_ptr<heif_decoding_options, OptionsRelease> options(heif().heif_decoding_options_alloc());
    if (!options)
        return false;
    options->convert_hdr_to_8bit = 1;
    heif_image* decodedImage = nullptr;
    const heif_error error =
        heif().heif_decode_image(handle_, &decodedImage, heif_colorspace_RGB,
                          facts_.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          options.get());
    const std::unique_ptr<heif_image, ImageRelease> decoded(decodedImage);
    if (error.code != heif_error_Ok)
        return failLibrary(error);
    int stride = 0;
    const uint8_t* pixels = heif().heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    if (pixels == nullptr || heif().heif_image_get_width(decoded.get(), heif_channel_interleaved) != static_cast<int>(width_) ||
        heif().heif_image_get_height(decoded.get(), heif_channel_interleaved) != static_cast<int>(height_) ||
        heif().heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved) != 8)
        return failDamaged("the decoded image does not match its header");
    if (!prepareTarget(facts_.alpha ? 32 : 24, 0))
        return false;

    // Known before the first row is reported, so the writer sees it in time.
    facts_.gray = !facts_.alpha && everyPixelGray(pixels, stride, width_, height_);
    PixelImage& target = *target_;
    for (int32_t y = 0; y < target.height(); ++y) {
        const uint8_t* source = pixels + static_cast<size_t>(y) * stride;
        uint8_t* row = target.row(y);
        if (facts_.alpha)
            rgbaToArgb(source, row, target.width());
        else
            std::memcpy(row, source, target.rowBytes());
        rowDone(y);
    }
    return true;
}

void HeifReader::releaseFormat()
{
    if (handle_ != nullptr)
        heif().heif_image_handle_release(handle_);
    if (context_ != nullptr)
        heif().heif_context_free(context_);
    handle_ = nullptr;
    context_ = nullptr;
    stream_ = HeifStream{};
    layout_ = HeifLayout{};
}
