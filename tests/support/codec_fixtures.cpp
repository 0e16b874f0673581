/*
 * Builds encoded test files in memory. HEIF and AVIF pictures come from libheif, still and
 * animated WebP from libwebp, and GIF from giflib or from hand-packed LZW codes. Other HEIF files
 * are laid out box by box with big-endian helpers. makeGridHeif joins the two HEIF paths: it
 * encodes each tile as its own file with makeHeif, walks that file with childBoxes and readBe to
 * lift out its hvcC box and coded bytes, and reassembles them into one grid file. Library errors
 * become non-fatal gtest failures, so the test carries on.
 */
#include "codec_fixtures.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

namespace {

// ---- HEIF ----

heif_error appendToVector(heif_context*, const void* data, size_t size, void* userdata)
{
    // The libheif writer callback: userdata is the vector given to heif_context_write, each block
    // is appended in order, and success is always reported.
    auto* bytes = static_cast<std::vector<uint8_t>*>(userdata);
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

bool heifOk(heif_error error)
{
    // Turns a libheif error into a non-fatal test failure with its message and returns whether the
    // call succeeded, so calls can be chained with &&.
    if (error.code == heif_error_Ok)
        return true;
    ADD_FAILURE() << "libheif: " << error.message;
    return false;
}

// Adds one plane holding channel `channel` of `picture`, scaled to `bits`.
void addHeifPlane(heif_image* image, heif_channel plane, const TestPicture& picture, int channel,
                  int bits)
{
    // At 8 bits each sample is one byte; wider depths scale it and store two bytes in host order,
    // so 200 at 10 bits becomes 200 × 1023 / 255 = 802. Rows are stride bytes apart, as libheif
    // reports.
    heifOk(heif_image_add_plane(image, plane, picture.width, picture.height, bits));
    int stride = 0;
    uint8_t* rows = heif_image_get_plane(image, plane, &stride);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t sample = picture.pixel(x, y)[channel];
            if (bits == 8) {
                rows[static_cast<size_t>(y) * stride + x] = sample;
            } else {
                const auto wide = static_cast<uint16_t>(sample * ((1 << bits) - 1) / 255);
                std::memcpy(rows + static_cast<size_t>(y) * stride + 2 * x, &wide, 2);
            }
        }
    }
}

// ---- WebP ----

// The ICCP and EXIF chunks of `options`, added by libwebp's mux library.
std::vector<uint8_t> withMetadataChunks(std::vector<uint8_t> webp, const WebpFixtureOptions& options)
{
    // With nothing to add, the bitstream comes back untouched and no mux is made.
    if (options.iccProfile.empty() && options.exif.empty())
        return webp;
    WebPMux* mux = WebPMuxNew();
    const WebPData image{webp.data(), webp.size()};
    const WebPData icc{options.iccProfile.data(), options.iccProfile.size()};
    const WebPData exif{options.exif.data(), options.exif.size()};
    WebPData assembled{};
    // The mux is told to copy each buffer; a chunk is only set when it has bytes, and the first
    // failing step stops the chain.
    const bool ok = WebPMuxSetImage(mux, &image, 1) == WEBP_MUX_OK &&
                    (icc.size == 0 || WebPMuxSetChunk(mux, "ICCP", &icc, 1) == WEBP_MUX_OK) &&
                    (exif.size == 0 || WebPMuxSetChunk(mux, "EXIF", &exif, 1) == WEBP_MUX_OK) &&
                    WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    EXPECT_TRUE(ok) << "the metadata chunks could not be added";
    std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    // On failure the plain bitstream comes back after the failed expectation, so the test still
    // gets a picture, without its metadata.
    return ok ? bytes : webp;
}

// Fills a WebPPicture in ARGB form for the animation encoder, importing RGBA for four channels and
// RGB otherwise, with rows width times channels bytes apart.
bool importIntoPicture(const TestPicture& frame, WebPPicture& picture)
{
    picture.width = frame.width;
    picture.height = frame.height;
    picture.use_argb = 1;
    const int stride = frame.width * frame.channels;
    return frame.channels == 4 ? WebPPictureImportRGBA(&picture, frame.pixels.data(), stride) != 0
                               : WebPPictureImportRGB(&picture, frame.pixels.data(), stride) != 0;
}

// ---- GIF ----

int appendGifBytes(GifFileType* gif, const GifByteType* data, int length)
{
    // The giflib output callback: UserData is the vector passed to EGifOpen.
    auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
}

} // namespace

// Leaks inside the libraries, which LeakSanitizer is told to leave alone
// wherever this file is linked in: x265 never frees some of what it
// allocates when an encoder opens (about 20 KB a process), and libheif
// 1.15's dav1d decoder keeps the block it gave dav1d when dav1d refuses a
// stream (40 bytes a damaged AVIF file).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\nleak:libdav1d.so\n";
}

std::vector<uint8_t> makeHeif(const TestPicture& picture, const HeifFixtureOptions& options)
{
    std::vector<uint8_t> bytes;
    // Every handle starts null and is released at the end whether or not a step failed, so an
    // early failure still frees what was made.
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    heif_encoding_options* encoding = heif_encoding_options_alloc();
    const bool gray = picture.channels == 1;
    // Picks the encoder by codec and creates an image with one monochrome plane for one channel or
    // 4:4:4 RGB planes otherwise; a failure here skips to cleanup and an empty vector.
    if (heifOk(heif_context_get_encoder_for_format(
            context, options.codec == HeifCodec::av1 ? heif_compression_AV1 : heif_compression_HEVC,
            &encoder)) &&
        heifOk(heif_image_create(picture.width, picture.height,
                                 gray ? heif_colorspace_monochrome : heif_colorspace_RGB,
                                 gray ? heif_chroma_monochrome : heif_chroma_444, &image))) {
        if (gray) {
            addHeifPlane(image, heif_channel_Y, picture, 0, options.bitDepth);
        } else {
            addHeifPlane(image, heif_channel_R, picture, 0, options.bitDepth);
            addHeifPlane(image, heif_channel_G, picture, 1, options.bitDepth);
            addHeifPlane(image, heif_channel_B, picture, 2, options.bitDepth);
            // A fourth channel becomes an alpha plane; the premultiplied flag is set on every
            // colour image, with or without one.
            if (picture.channels == 4)
                addHeifPlane(image, heif_channel_Alpha, picture, 3, options.bitDepth);
            heif_image_set_premultiplied_alpha(image, options.premultipliedAlpha ? 1 : 0);
        }
        if (!options.iccProfile.empty())
            heifOk(heif_image_set_raw_color_profile(image, "prof", options.iccProfile.data(),
                                                    options.iccProfile.size()));
        heif_encoder_set_lossy_quality(encoder, options.quality);
        // The fastest settings: fixtures are small and written often.
        if (options.codec == HeifCodec::av1)
            heif_encoder_set_parameter_integer(encoder, "speed", 9);
        else
            heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        // The option's number is cast straight to heif_orientation.
        encoding->image_orientation = static_cast<heif_orientation>(options.orientation);
        heif_writer writer{1, appendToVector};
        // Exif and XMP attach to the encoded image's handle, so they come after encoding; the file
        // is written only if every step before it worked.
        if (heifOk(heif_context_encode_image(context, image, encoder, encoding, &handle)) &&
            (options.exif.empty() ||
             heifOk(heif_context_add_exif_metadata(context, handle, options.exif.data(),
                                                   static_cast<int>(options.exif.size())))) &&
            (options.xmp.empty() ||
             heifOk(heif_context_add_XMP_metadata(context, handle, options.xmp.data(),
                                                  static_cast<int>(options.xmp.size())))))
            heifOk(heif_context_write(context, &writer, &bytes));
    }
    heif_encoding_options_free(encoding);
    if (handle != nullptr)
        heif_image_handle_release(handle);
    if (image != nullptr)
        heif_image_release(image);
    if (encoder != nullptr)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

std::vector<uint8_t> makeWebp(const TestPicture& picture, const WebpFixtureOptions& options)
{
    uint8_t* output = nullptr;
    const int stride = picture.width * picture.channels;
    const uint8_t* pixels = picture.pixels.data();
    const bool alpha = picture.channels == 4;
    size_t size = 0;
    // The one-call encoders: the lossless ones take no quality, and RGBA is chosen for four
    // channels, RGB otherwise. They return the size, 0 on failure, and allocate the output, which
    // is freed after copying.
    if (options.lossless)
        size = alpha ? WebPEncodeLosslessRGBA(pixels, picture.width, picture.height, stride, &output)
                     : WebPEncodeLosslessRGB(pixels, picture.width, picture.height, stride, &output);
    else
        size = alpha ? WebPEncodeRGBA(pixels, picture.width, picture.height, stride,
                                      static_cast<float>(options.quality), &output)
                     : WebPEncodeRGB(pixels, picture.width, picture.height, stride,
                                     static_cast<float>(options.quality), &output);
    EXPECT_GT(size, 0u) << "libwebp could not encode the picture";
    std::vector<uint8_t> bytes(output, output + size);
    WebPFree(output);
    // The metadata chunks are added to the finished bitstream.
    return withMetadataChunks(std::move(bytes), options);
}

std::vector<uint8_t> makeAnimatedWebp(const std::vector<TestPicture>& frames,
                                      const WebpFixtureOptions& options)
{
    WebPAnimEncoderOptions animation;
    WebPConfig config;
    // With no frames or a failed options setup, an empty vector comes back before any encoder
    // exists.
    if (frames.empty() || WebPAnimEncoderOptionsInit(&animation) == 0 || WebPConfigInit(&config) == 0)
        return {};
    config.lossless = options.lossless ? 1 : 0;
    config.quality = static_cast<float>(options.quality);
    // The canvas takes the first frame's size; only lossless and quality are taken from the
    // options.
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(frames[0].width, frames[0].height, &animation);
    int timestamp = 0;
    bool ok = encoder != nullptr;
    // Frames are 100 ms apart. Once ok is false, the chain skips further adds, but each picture is
    // still freed and the timestamp still moves on.
    for (const TestPicture& frame : frames) {
        WebPPicture picture;
        ok = ok && WebPPictureInit(&picture) != 0 && importIntoPicture(frame, picture) &&
             WebPAnimEncoderAdd(encoder, &picture, timestamp, &config) != 0;
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    WebPData assembled{};
    // A last null frame at the end time gives the final frame its duration before assembly.
    ok = ok && WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) != 0 &&
         WebPAnimEncoderAssemble(encoder, &assembled) != 0;
    EXPECT_TRUE(ok) << "libwebp could not encode the animation";
    std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

std::vector<uint8_t> makeGif(const std::vector<GifFrame>& frames, const GifFixtureOptions& options)
{
    std::vector<uint8_t> bytes;
    int error = 0;
    // EGifOpen keeps bytes as UserData, so appendGifBytes receives every block written.
    GifFileType* gif = EGifOpen(&bytes, appendGifBytes, &error);
    if (gif == nullptr || frames.empty()) {
        ADD_FAILURE() << "giflib could not start a file";
        return {};
    }
    // The default palette has 256 colours; the map takes one colour for each three palette bytes.
    const std::vector<uint8_t>& palette = options.palette.empty() ? makeGifPalette() : options.palette;
    std::vector<GifColorType> colours(palette.size() / 3);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = GifColorType{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    // GIF89a is needed for the graphics control extensions below.
    EGifSetGifVersion(gif, true);
    bool ok = map != nullptr &&
              EGifPutScreenDesc(gif, options.screenWidth > 0 ? options.screenWidth : frames[0].indices.width,
                                options.screenHeight > 0 ? options.screenHeight : frames[0].indices.height,
                                8, 0, map) == GIF_OK;
    for (const GifFrame& frame : frames) {
        if (frame.transparentIndex >= 0) {
            // Only frames with a transparent index get a control block: no disposal, a delay of 10
            // hundredths of a second, and that index.
            GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 10, frame.transparentIndex};
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
        }
        const TestPicture& indices = frame.indices;
        ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, indices.width, indices.height,
                                    frame.interlaced, nullptr) == GIF_OK;
        // giflib writes lines in the order given: the passes' order when interlaced.
        std::vector<int> order;
        if (frame.interlaced) {
            // GIF's four interlace passes: for 10 rows the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
            for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = first; y < indices.height; y += step)
                    order.push_back(y);
        } else {
            for (int y = 0; y < indices.height; ++y)
                order.push_back(y);
        }
        for (const int y : order)
            ok = ok && EGifPutLine(gif, const_cast<GifPixelType*>(indices.row(y)), indices.width) == GIF_OK;
    }
    // Closing always happens, even after a failure, so giflib frees its state; its result is
    // combined with the earlier steps.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    EXPECT_TRUE(ok) << "giflib could not write the file";
    return bytes;
}

std::vector<uint8_t> makeRawGif(const TestPicture& indices, const std::vector<uint8_t>& palette,
                                int minimumCodeSize)
{
    // GIF89a written byte by byte, with every field little-endian.
    std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a'};
    const auto put16 = [&](int value) {
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    put16(indices.width);
    put16(indices.height);
    int tableBits = 0;
    // tableBits is the smallest size field whose 3 × 2^(tableBits + 1) bytes hold the palette.
    // Four colours (12 bytes) give 1, a table of 4; five colours give 2, a table of 8 whose last
    // three entries are filled with zeros.
    while (palette.size() > (size_t{3} << (tableBits + 1)))
        ++tableBits;
    // 0x80 marks a global table and the low bits give its size; an empty palette writes no table.
    bytes.push_back(static_cast<uint8_t>(palette.empty() ? 0 : 0x80 | tableBits));
    // Background colour index and pixel aspect ratio, both 0.
    bytes.insert(bytes.end(), {0, 0});
    if (!palette.empty()) {
        bytes.insert(bytes.end(), palette.begin(), palette.end());
        bytes.resize(bytes.size() + (size_t{3} << (tableBits + 1)) - palette.size());
    }
    // Image descriptor: separator, position 0, 0, the picture's size, and no local table or
    // interlace.
    bytes.push_back(0x2C);
    put16(0);
    put16(0);
    put16(indices.width);
    put16(indices.height);
    bytes.push_back(0);
    bytes.push_back(static_cast<uint8_t>(minimumCodeSize));
    // Every value a code of its own, with a clear code before the table
    // would make the codes wider, and at the start.
    const int clear = 1 << minimumCodeSize;
    const int width = minimumCodeSize + 1;
    std::vector<uint8_t> data;
    uint32_t bits = 0;
    int count = 0;
    // Codes are packed least significant bit first: each is shifted above the bits already
    // waiting, and whole bytes are flushed.
    const auto putCode = [&](int code) {
        bits |= static_cast<uint32_t>(code) << count;
        for (count += width; count >= 8; count -= 8, bits >>= 8)
            data.push_back(static_cast<uint8_t>(bits & 0xFF));
    };
    const int codesPerClear = (1 << width) - clear - 3;
    int sinceClear = codesPerClear;
    for (const uint8_t index : indices.pixels) {
        // sinceClear starts full, so the first pixel is preceded by a clear.
        if (sinceClear++ == codesPerClear) {
            putCode(clear);
            sinceClear = 1;
        }
        putCode(index);
    }
    putCode(clear + 1);
    // The end code's leftover bits go out in a last partial byte.
    if (count > 0)
        data.push_back(static_cast<uint8_t>(bits & 0xFF));
    // Data sub-blocks of up to 255 bytes, each led by its length.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t length = std::min<size_t>(255, data.size() - at);
        bytes.push_back(static_cast<uint8_t>(length));
        bytes.insert(bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    // A zero-length block ends the image data and 0x3B ends the file.
    bytes.push_back(0);
    bytes.push_back(0x3B);
    return bytes;
}

std::vector<uint8_t> makeGifPalette()
{
    // Index i maps to (i, 255 − i, 64 + i / 2); red alone differs for every index, so a decoded
    // colour tells which index was used.
    std::vector<uint8_t> palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                       static_cast<uint8_t>(64 + i / 2)});
    return palette;
}

// ---- HEIF laid out by hand ----

namespace {

void appendBe(std::vector<uint8_t>& bytes, uint64_t value, int count)
{
    // count bytes of value, most significant first.
    for (int i = count - 1; i >= 0; --i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> box(const char* type, const std::vector<uint8_t>& content)
{
    // An ISO base media box: a 32-bit size that counts the 8-byte header, then the four-character
    // type and the content.
    std::vector<uint8_t> bytes;
    appendBe(bytes, content.size() + 8, 4);
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

std::vector<uint8_t> fullBox(const char* type, int version, uint32_t flags, std::vector<uint8_t> content)
{
    // A full box puts a version byte and 24-bit flags before the content.
    std::vector<uint8_t> header{static_cast<uint8_t>(version)};
    appendBe(header, flags, 3);
    content.insert(content.begin(), header.begin(), header.end());
    return box(type, content);
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> bytes;
    for (const auto& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

std::vector<uint8_t> sizeProperty(uint32_t width, uint32_t height)
{
    // ispe: four bytes of version and flags, then width and height as 32-bit values.
    std::vector<uint8_t> content(4, 0);
    appendBe(content, width, 4);
    appendBe(content, height, 4);
    return box("ispe", content);
}

} // namespace

std::vector<uint8_t> makeRawHeif(const RawHeifOptions& options)
{
    // Major brand heic, minor version 0, compatible brands mif1 and heic.
    const std::vector<uint8_t> ftyp =
        box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
    if (options.compactForm)
        return joined({ftyp, box("mini", std::vector<uint8_t>(20, 0))});
    // Item 1 is the primary item of options.primaryType; items 2 to tiles + 1 are hvc1 tiles, and
    // with no tiles there is only item 1.
    const int tiles = options.gridRows * options.gridColumns;
    const auto one = [](uint64_t value, int count) {
        std::vector<uint8_t> bytes;
        appendBe(bytes, value, count);
        return bytes;
    };
    // Item counts are 16 bits in iinf and 32 bits in ipma; iloc's 0x44 0x00 sets 4-byte offsets
    // and lengths, with no base offset or index field.
    std::vector<uint8_t> entries = one(1 + tiles, 2);
    std::vector<uint8_t> associations = one(1 + tiles, 4);
    std::vector<uint8_t> locations = joined({{0x44, 0x00}, one(1 + tiles, 2)});
    // A dimg reference from item 1 to every tile, count first.
    std::vector<uint8_t> references = one(1, 2);
    appendBe(references, tiles, 2);
    for (int item = 1; item <= 1 + tiles; ++item) {
        const char* type = item == 1 ? options.primaryType : "hvc1";
        // infe version 2: the id, protection index 0, the four-character type and an empty name;
        // tiles get flags 1.
        entries = joined({entries, fullBox("infe", 2, item == 1 ? 0 : 1,
                                           joined({one(item, 2), one(0, 2),
                                                   std::vector<uint8_t>(type, type + 4), {0}}))});
        // A property index with the top bit set is marked essential: the primary item takes
        // property 1, the picture's size, and tiles take 2 and 3, the tile size and hvcC.
        associations = joined({associations, one(item, 2),
                               item == 1 ? std::vector<uint8_t>{1, 0x81}
                                         : std::vector<uint8_t>{2, 0x82, 0x83}});
        // The grid's header in idat; tiles nowhere in particular.
        locations = joined({locations, one(item, 2), one(item == 1 && tiles > 0 ? 1 : 0, 2),
                            one(0, 2), one(1, 2), one(0, 4), one(12, 4)});
        if (item > 1)
            appendBe(references, item, 2);
    }
    // A decoder configuration libheif takes without looking further.
    const std::vector<uint8_t> hevcConfiguration = {1,    1,    0x60, 0, 0, 0, 0x90, 0, 0, 0, 0, 0,
                                                    0x5d, 0xf0, 0,    0xfc, 0xfd, 0xf8, 0xf8, 0, 0, 0x0f, 0};
    // The order of the properties fixes the indexes used above: 1 the picture's ispe, 2 the
    // tile's, 3 hvcC.
    const std::vector<uint8_t> properties =
        box("iprp", joined({box("ipco", joined({sizeProperty(options.width, options.height),
                                                 sizeProperty(options.tileSide, options.tileSide),
                                                 box("hvcC", hevcConfiguration)})),
                            fullBox("ipma", 0, 0, associations)}));
    // meta holds hdlr of type pict, pitm naming item 1, iinf, iprp and iloc version 1.
    std::vector<uint8_t> meta = joined({
        fullBox("hdlr", 0, 0, joined({std::vector<uint8_t>(4, 0), {'p', 'i', 'c', 't'},
                                      std::vector<uint8_t>(13, 0)})),
        fullBox("pitm", 0, 0, one(1, 2)),
        fullBox("iinf", 0, 0, entries),
        properties,
        fullBox("iloc", 1, 0, locations),
    });
    // Only a grid gets the dimg references and a 12-byte grid header in idat: version 0, flags 1
    // for 32-bit sizes, rows − 1, columns − 1, width and height.
    if (tiles > 0)
        meta = joined({meta, fullBox("iref", 0, 0, box("dimg", references)),
                       box("idat", joined({{0, 1, static_cast<uint8_t>(options.gridRows - 1),
                                            static_cast<uint8_t>(options.gridColumns - 1)},
                                           one(options.gridWidth, 4), one(options.gridHeight, 4)}))});
    std::vector<uint8_t> metaBox = fullBox("meta", 0, 0, meta);
    // Zeroes the meta box's size field, leaving its type and content.
    if (options.metaSizeZero)
        std::fill_n(metaBox.begin(), 4, 0);
    // No mdat follows: no item's data lies in the file.
    return joined({ftyp, metaBox});
}

namespace {

// Big-endian read of up to count bytes that stops at the end of bytes, so a truncated field yields
// only the bytes present.
uint64_t readBe(const std::vector<uint8_t>& bytes, size_t at, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count && at + i < bytes.size(); ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

// Boxes as type, content start, box end.
using BoxList = std::vector<std::tuple<std::string, size_t, size_t>>;

// The children of the box content bytes[begin, end).
BoxList childBoxes(const std::vector<uint8_t>& bytes, size_t begin, size_t end)
{
    BoxList children;
    // Stops at a header that does not fit, a size below 8 (which also covers the special sizes 0
    // and 1) or one past the parent's end.
    while (begin + 8 <= end) {
        const uint64_t size = readBe(bytes, begin, 4);
        if (size < 8 || size > end - begin)
            break;
        children.emplace_back(std::string(bytes.begin() + begin + 4, bytes.begin() + begin + 8), begin + 8,
                              begin + size);
        begin += size;
    }
    return children;
}

// What a one-picture file libheif wrote holds for its picture: the hvcC
// box, whole, and the coded data its iloc entry points at.
struct CodedTile {
    std::vector<uint8_t> configuration;
    std::vector<uint8_t> data;
};

CodedTile codedTileOf(const std::vector<uint8_t>& file)
{
    CodedTile tile;
    // Only top-level meta boxes are searched; meta is a full box, so its children start 4 bytes
    // in.
    for (const auto& [type, begin, end] : childBoxes(file, 0, file.size())) {
        if (type != "meta")
            continue;
        for (const auto& [child, from, to] : childBoxes(file, begin + 4, end)) {
            for (const auto& [inner, innerFrom, innerTo] : child == "iprp" ? childBoxes(file, from, to) : BoxList{}) {
                if (inner != "ipco")
                    continue;
                for (const auto& [property, propertyFrom, propertyTo] : childBoxes(file, innerFrom, innerTo))
                    if (property == "hvcC")
                        tile.configuration.assign(file.begin() + propertyFrom - 8, file.begin() + propertyTo);
            }
            if (child != "iloc")
                continue;
            // Version 0 or 1, one item: its extents in file order.
            const uint64_t version = readBe(file, from, 1);
            const uint64_t sizes = readBe(file, from + 4, 2);
            // Nibbles of the 16-bit field: offset size, length size, base offset size, then index
            // size, which is not read.
            const int offsetLength = static_cast<int>(sizes >> 12 & 0xF);
            const int lengthLength = static_cast<int>(sizes >> 8 & 0xF);
            const int baseLength = static_cast<int>(sizes >> 4 & 0xF);
            // The size nibbles sit at from + 4 and a 16-bit item count at from + 6; the single
            // item's entry starts at from + 8 with its id, a construction method in version 1, and
            // a data reference index before the base offset.
            size_t at = from + 8 + 2 + (version >= 1 ? 2 : 0) + 2;
            const uint64_t base = readBe(file, at, baseLength);
            at += baseLength;
            const uint64_t extents = readBe(file, at, 2);
            at += 2;
            for (uint64_t e = 0; e < extents; ++e) {
                const uint64_t offset = base + readBe(file, at, offsetLength);
                const uint64_t length = readBe(file, at + offsetLength, lengthLength);
                at += offsetLength + lengthLength;
                // An extent outside the file ends the search with an empty tile and a recorded
                // failure.
                if (offset > file.size() || length > file.size() - offset) {
                    ADD_FAILURE() << "libheif's tile file points past its end";
                    return {};
                }
                tile.data.insert(tile.data.end(), file.begin() + static_cast<std::ptrdiff_t>(offset),
                                 file.begin() + static_cast<std::ptrdiff_t>(offset + length));
            }
        }
    }
    EXPECT_FALSE(tile.configuration.empty() || tile.data.empty()) << "libheif's tile file was not understood";
    return tile;
}

// The tile at column `column`, row `row` of `picture`, its edges repeated
// where it overhangs the picture.
TestPicture tileOf(const TestPicture& picture, int column, int row, int side)
{
    // Coordinates past the right or bottom edge are clamped, so a partial tile repeats the
    // picture's last column and row.
    TestPicture tile{side, side, picture.channels, std::vector<uint8_t>(size_t(side) * side * picture.channels)};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::copy_n(picture.pixel(std::min(column * side + x, picture.width - 1),
                                      std::min(row * side + y, picture.height - 1)),
                        picture.channels, tile.row(y) + static_cast<size_t>(x) * picture.channels);
    return tile;
}

} // namespace

std::vector<uint8_t> makeGridHeif(const TestPicture& picture, int tileSide, int orientation,
                                  std::vector<std::vector<uint8_t>>* tileFiles)
{
    // Tiles per row and per column, rounded up: 100 pixels in tiles of 64 need 2.
    const int columns = (picture.width + tileSide - 1) / tileSide;
    const int rows = (picture.height + tileSide - 1) / tileSide;
    const int tiles = rows * columns;
    // The grid item takes the id after the last tile, tiles + 1.
    const auto grid = static_cast<uint32_t>(tiles + 1);
    const auto one = [](uint64_t value, int count) {
        std::vector<uint8_t> bytes;
        appendBe(bytes, value, count);
        return bytes;
    };
    // Irot counts quarter turns anticlockwise.
    const uint8_t quarters = orientation == 6 ? 3 : orientation == 3 ? 2 : orientation == 8 ? 1 : 0;
    const std::vector<uint8_t> ftyp =
        box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
    std::vector<uint8_t> coded;
    std::vector<uint8_t> configurations;
    std::vector<uint8_t> entries = one(grid, 2);
    std::vector<uint8_t> associations = one(grid, 4);
    std::vector<uint8_t> locations = joined({{0x44, 0x00}, one(grid, 2)});
    std::vector<uint8_t> references = joined({one(grid, 2), one(tiles, 2)});
    // The coded tiles go into an mdat right after ftyp: their offsets are
    // known before the meta box is.
    const size_t dataStart = ftyp.size() + 8;
    for (int index = 0; index < tiles; ++index) {
        // Tiles run row by row; each is encoded alone by makeHeif at quality 80, and its coded
        // bytes and configuration are lifted from that file.
        const std::vector<uint8_t> file =
            makeHeif(tileOf(picture, index % columns, index / columns, tileSide), {.quality = 80});
        // The per-tile files are handed back when the caller asks for them.
        if (tileFiles != nullptr)
            tileFiles->push_back(file);
        const CodedTile tile = codedTileOf(file);
        const auto item = static_cast<uint32_t>(index + 1);
        entries = joined({entries, fullBox("infe", 2, 1, joined({one(item, 2), one(0, 2), {'h', 'v', 'c', '1', 0}}))});
        // Properties: 1 the tile's size, 2 the picture's, 3 irot, 4 on the
        // tiles' configurations.
        associations = joined({associations, one(item, 2), {2, 0x81, static_cast<uint8_t>(0x80 | (4 + index))}});
        // Tile locations are file offsets, construction method 0, with the coded tiles laid end to
        // end in mdat.
        locations = joined({locations, one(item, 2), one(0, 2), one(0, 2), one(1, 2),
                            one(dataStart + coded.size(), 4), one(tile.data.size(), 4)});
        appendBe(references, item, 2);
        coded.insert(coded.end(), tile.data.begin(), tile.data.end());
        // Configurations follow irot in tile order, which makes tile index's hvcC property 4 +
        // index.
        configurations.insert(configurations.end(), tile.configuration.begin(), tile.configuration.end());
    }
    // Grid header: version 0, flags 1 for 32-bit output sizes, rows − 1, columns − 1, then the
    // picture's width and height.
    const std::vector<uint8_t> gridHeader = joined({{0, 1, static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(columns - 1)},
                                                    one(picture.width, 4), one(picture.height, 4)});
    entries = joined({entries, fullBox("infe", 2, 0, joined({one(grid, 2), one(0, 2), {'g', 'r', 'i', 'd', 0}}))});
    // The grid item takes property 2, the picture's size, and 3, the rotation, both essential; its
    // data is the grid header in idat at offset 0.
    associations = joined({associations, one(grid, 2), {2, 0x82, 0x83}});
    locations = joined({locations, one(grid, 2), one(1, 2), one(0, 2), one(1, 2), one(0, 4), one(gridHeader.size(), 4)});
    const std::vector<uint8_t> properties = box(
        "iprp", joined({box("ipco", joined({sizeProperty(tileSide, tileSide), sizeProperty(picture.width, picture.height),
                                            box("irot", {quarters}), configurations})),
                        fullBox("ipma", 0, 0, associations)}));
    // pitm names the grid, and dimg lists the tiles from it in the order they were coded.
    const std::vector<uint8_t> meta = fullBox(
        "meta", 0, 0,
        joined({fullBox("hdlr", 0, 0, joined({std::vector<uint8_t>(4, 0), {'p', 'i', 'c', 't'}, std::vector<uint8_t>(13, 0)})),
                fullBox("pitm", 0, 0, one(grid, 2)), fullBox("iinf", 0, 0, entries), properties,
                fullBox("iloc", 1, 0, locations), fullBox("iref", 0, 0, box("dimg", references)),
                box("idat", gridHeader)}));
    // mdat sits right after ftyp, where dataStart placed the tiles.
    return joined({ftyp, box("mdat", coded), meta});
}

std::vector<uint8_t> withSequenceTrack(const std::vector<uint8_t>& heif, uint32_t frames)
{
    // stsz holds a zero common sample size, then the count of frames as 32 bits, big-endian.
    std::vector<uint8_t> sampleSizes(4, 0); // one size for all: 0, each its own
    for (int i = 3; i >= 0; --i)
        sampleSizes.push_back(static_cast<uint8_t>(frames >> (8 * i)));
    // Only the chain moov, trak, mdia, minf, stbl down to stsz is built.
    const std::vector<uint8_t> movie =
        box("moov", box("trak", box("mdia", box("minf", box("stbl", fullBox("stsz", 0, 0, sampleSizes))))));
    // At the end, where it moves no item's data.
    std::vector<uint8_t> bytes = heif;
    bytes.insert(bytes.end(), movie.begin(), movie.end());
    return bytes;
}
