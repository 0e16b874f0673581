// Writes the seed corpora of the fuzz targets, one folder per target under
// the folder given as the only argument, with the test suite's own fixture
// writers: small pictures of every kind each reader knows, plus a few that
// it refuses, so that the fuzzer starts from both sides of every check. The
// chain target's folder gets every seed but the Photo CD one.
#include "codec_fixtures.h"
#include "format_fixtures.h"
#include "image_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class SeedFolders {
public:
    explicit SeedFolders(fs::path root) : root_(std::move(root)) {}

    void add(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes)
    {
        write(target, name, bytes);
        // libFuzzer sizes its inputs after the largest seed, so the 1 MiB
        // image pack would make the chain target mutate megabyte inputs at a
        // tenth of its speed; the Photo CD reader has its own target. Exif
        // blocks are no pictures.
        if (target != "pcd" && target != "exif")
            write("chain", name, bytes);
    }

    // For the fixture writers that write files themselves.
    template <typename Writer>
    void addWritten(const std::string& target, const std::string& name, Writer write)
    {
        // The fixture writer writes to a scratch file in the root whose name starts with a dot,
        // outside every target folder, so no corpus folder holds it. Its bytes are read back whole
        // and filed like any other seed, then the scratch file is removed.
        const fs::path scratch = root_ / ("." + name);
        write(scratch.string());
        add(target, name, readFileBytes(scratch.string()));
        fs::remove(scratch);
    }

private:
    void write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // create_directories leaves an existing folder as it is, so every seed can ask for its
        // folder. A folder appears only once its first seed is written, so a target with no seeds
        // gets no folder.
        fs::create_directories(root_ / folder);
        writeFileBytes((root_ / folder / name).string(), bytes);
    }

    // Every seed lands at root_/target/name, and most are also copied to root_/chain/name. Names
    // must therefore differ across targets, or a later seed would land on an earlier one's path in
    // the chain folder.
    fs::path root_;
};

void addBmpSeeds(SeedFolders& seeds)
{
    const TestPicture picture = makeGradientPicture(5, 3);
    const TestPicture opaque = makeGradientPicture(5, 3, 4);
    // Index 0 in stretches, so that the run-length files hold deltas and
    // early ends of line and bitmap besides runs and literal runs.
    TestPicture indices = makeGradientPicture(9, 5, 1);
    // Three pixels of every seven, counted across the whole buffer, become index 0, and the rest
    // keep their value modulo 16 so that they fit 4 bits. For example, i = 0, 1 and 2 give 0, i =
    // 3 to 6 keep pixel % 16, and i = 7 gives 0 again. With 9 pixels a line, the zero stretches
    // start at a different column on each line.
    for (size_t i = 0; i < indices.pixels.size(); ++i)
        indices.pixels[i] = i % 7 < 3 ? 0 : static_cast<uint8_t>(indices.pixels[i] % 16);
    // Modulo 2 leaves only indices 0 and 1, which a 1-bit palette can hold; the 2-bit file below
    // uses the same pixels.
    TestPicture twoColour = indices;
    for (uint8_t& index : twoColour.pixels)
        index %= 2;
    std::vector<uint8_t> colours(48);
    // The colour bytes run in steps of 37 and wrap at 256, so neighbouring entries differ. For
    // example, i = 7 gives 259, which becomes 3.
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<uint8_t>(i * 37);
    // The 16-bit masks give red the top 5 bits, green the middle 6 and blue the low 5. The 32-bit
    // set adds an alpha mask on the top byte.
    const std::vector<uint32_t> masks565 = {0xF800, 0x07E0, 0x001F};
    const std::vector<uint32_t> masksArgb = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

    seeds.add("bmp", "bottom_up.bmp", makeBmp(picture));
    seeds.add("bmp", "top_down.bmp", makeBmp(picture, {.topDown = true}));
    seeds.add("bmp", "core_header.bmp", makeBmp(picture, {.coreHeader = true}));
    seeds.add("bmp", "signature_ba.bmp", makeBmp(picture, {.signatureBa = true}));
    seeds.add("bmp", "palette_1_bit.bmp", makeBmp(twoColour, {.bitCount = 1, .colours = colours}));
    seeds.add("bmp", "palette_4_bit_top_down.bmp",
              makeBmp(indices, {.topDown = true, .bitCount = 4, .colours = colours}));
    seeds.add("bmp", "palette_8_bit_core_header.bmp",
              makeBmp(indices, {.coreHeader = true, .bitCount = 8, .colours = colours}));
    // Compression 1 and 2 are the BMP standard's 8-bit and 4-bit run-length codings, and each
    // file's bit count matches its coding.
    seeds.add("bmp", "run_length_8_bit.bmp",
              makeBmp(indices, {.bitCount = 8, .compression = 1, .colours = colours}));
    seeds.add("bmp", "run_length_4_bit.bmp",
              makeBmp(indices, {.bitCount = 4, .compression = 2, .colours = colours}));
    seeds.add("bmp", "bits_16_555.bmp", makeBmp(picture, {.bitCount = 16}));
    seeds.add("bmp", "bits_16_565_fields.bmp",
              makeBmp(picture, {.bitCount = 16, .compression = 3, .masks = masks565}));
    seeds.add("bmp", "bits_32.bmp", makeBmp(picture, {.bitCount = 32}));
    // Header sizes 108 and 124 are the standard's version 4 and version 5 info headers, which
    // carry their own colour masks after the 40 bytes of the oldest one.
    seeds.add("bmp", "bits_32_fields_v4.bmp",
              makeBmp(picture, {.bitCount = 32, .compression = 3, .headerSize = 108}));
    seeds.add("bmp", "bits_32_alpha_v5.bmp",
              makeBmp(opaque, {.bitCount = 32, .compression = 3, .headerSize = 124, .masks = masksArgb}));
    seeds.add("bmp", "bits_32_alpha_fields.bmp", makeBmp(opaque, {.bitCount = 32, .compression = 6}));
    seeds.add("bmp", "palette_2_bit.bmp", makeBmp(twoColour, {.bitCount = 2, .colours = colours}));
    // The 24-bit pixel offset on a palette file, and the last padding missing.
    std::vector<uint8_t> offsetIntoTable = makeBmp(indices, {.bitCount = 8, .colours = colours});
    // The pixel offset is set to 14 + 40, the end of the file header and the 40-byte info header,
    // which is where the colour table begins. The reader is thus pointed into the table, and
    // dropping the last byte leaves the final row without its padding.
    putLe32(offsetIntoTable, kBmpPixelOffsetField, 14 + 40);
    offsetIntoTable.pop_back();
    seeds.add("bmp", "offset_into_colour_table.bmp", offsetIntoTable);
    std::vector<uint8_t> withProfile = makeBmp(picture, {.headerSize = 124});
    const std::vector<uint8_t> profile = makeIccProfile("RGB ");
    const auto profileAt = static_cast<uint32_t>(withProfile.size());
    withProfile.insert(withProfile.end(), profile.begin(), profile.end());
    // These offsets count from the start of the version 5 info header, which follows the 14-byte
    // file header. The profile's place is stored as profileAt - 14 for the same reason, and its
    // length goes beside it.
    putLe32(withProfile, 14 + 56, 0x4D424544);
    putLe32(withProfile, 14 + 112, profileAt - 14);
    putLe32(withProfile, 14 + 116, static_cast<uint32_t>(profile.size()));
    seeds.add("bmp", "v5_embedded_profile.bmp", withProfile);
    // Compression 5 is the standard's embedded-PNG coding, which the BMP reader is expected to
    // refuse.
    seeds.add("bmp", "refused_embedded_png.bmp", makeBmp(picture, {.compression = 5}));
}

void addPcxSeeds(SeedFolders& seeds)
{
    seeds.add("pcx", "palette.pcx", makePcx(makeGradientPicture(7, 4, 1)));
    seeds.add("pcx", "three_planes.pcx", makePcx(makeGradientPicture(7, 4, 3)));
    std::vector<uint8_t> onePlane = makePcxHeader({0, 0, 5, 2, 1, 8, 2});
    // The same 16 run-length-encoded bytes are repeated for each of the three lines, so every line
    // decodes alike.
    for (int y = 0; y < 3; ++y) {
        const auto line = encodePcxLine({0x0F, 0xF0, 0xAA, 0x55, 0xFF, 0x00, 0x81, 0x18,
                                         0x3C, 0xC3, 0x66, 0x99, 0x01, 0x80, 0x7E, 0xE7});
        onePlane.insert(onePlane.end(), line.begin(), line.end());
    }
    // 0x0C is the byte PCX puts before a 256-colour palette at the end of the file.
    onePlane.push_back(0x0C);
    const auto palette = makePcxPalette();
    onePlane.insert(onePlane.end(), palette.begin(), palette.end());
    seeds.add("pcx", "eight_bit_planes.pcx", onePlane);
    // Forty-eight bytes is the size of the palette field in the PCX header, which files of 16
    // colours or fewer take their colours from.
    std::vector<uint8_t> sixteen(48);
    for (size_t i = 0; i < sixteen.size(); ++i)
        sixteen[i] = static_cast<uint8_t>(i * 5);
    TestPicture indices = makeGradientPicture(11, 3, 1);
    for (uint8_t& index : indices.pixels)
        index %= 16;
    TestPicture twoColour = indices;
    for (uint8_t& index : twoColour.pixels)
        index %= 2;
    TestPicture fourColour = indices;
    for (uint8_t& index : fourColour.pixels)
        index %= 4;
    // Each picture's indices are cut to what its bits per pixel can hold: modulo 2 for 1 bit,
    // modulo 4 for 2 bits and modulo 16 for 4 bits. The last file spreads 4 bits over four 1-bit
    // planes instead.
    seeds.add("pcx", "one_bit.pcx", makeLowDepthPcx(twoColour, 1, 1, {}));
    seeds.add("pcx", "two_bit.pcx", makeLowDepthPcx(fourColour, 2, 1, sixteen));
    seeds.add("pcx", "four_bit.pcx", makeLowDepthPcx(indices, 4, 1, sixteen));
    seeds.add("pcx", "ega_four_planes.pcx", makeLowDepthPcx(indices, 1, 4, sixteen));
    seeds.add("pcx", "one_pixel.pcx", makePcx(TestPicture{1, 1, 1, {9}}));
}

void addPhotoCdSeeds(SeedFolders& seeds)
{
    std::vector<uint8_t> pack = makePhotoCd(uniformPhotoCdSamples(2, 120, 160, 130));
    seeds.add("pcd", "base.pcd", pack);
    // Packs that end with the Base image.
    pack.resize(0x30000 + 768 * 512 * 3 / 2);
    seeds.add("pcd", "ends_with_base.pcd", pack);
}

void addPngSeeds(SeedFolders& seeds)
{
    const TestPicture gray = makeGradientPicture(6, 5, 1);
    const TestPicture grayAlpha = makeGradientPicture(6, 5, 2);
    const TestPicture rgb = makeGradientPicture(6, 5, 3);
    const TestPicture rgba = makeGradientPicture(6, 5, 4);
    TestPicture indices = makeGradientPicture(6, 5, 1);
    for (uint8_t& index : indices.pixels)
        index %= 16;
    std::vector<uint8_t> palette(48);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>(i * 5);

    seeds.add("png", "rgb.png", makePng(rgb));
    // Colour types 0, 3, 4 and 6 are PNG's gray, palette, gray with alpha and RGBA; leaving
    // colourType unset, as rgb.png does, takes the fixture's default.
    seeds.add("png", "rgba.png", makePng(rgba, {.colourType = 6}));
    seeds.add("png", "gray_1_bit.png", makePng(gray, {.colourType = 0, .bitDepth = 1}));
    seeds.add("png", "gray_8_bit_gamma.png", makePng(gray, {.colourType = 0, .gamma = 1.0}));
    seeds.add("png", "gray_alpha.png", makePng(grayAlpha, {.colourType = 4}));
    // The transparency chunk gives alphas to the first three palette entries only; the other
    // entries stay opaque.
    seeds.add("png", "palette_4_bit_trns.png",
              makePng(indices, {.colourType = 3, .bitDepth = 4, .palette = palette,
                                .transparency = {0, 128, 255}}));
    seeds.add("png", "interlaced_srgb.png", makePng(rgb, {.interlaced = true, .srgb = true}));
    seeds.add("png", "sixteen_bit.png", makePng(rgb, {.bitDepth = 16}));
    seeds.add("png", "exif_profile.png",
              makePng(rgb, {.exif = exifWithOrientation(6), .iccProfile = makeIccProfile("RGB ")}));
    // Each chunk seed below starts from this file, which already has a gamma, so a cICP chunk
    // inserted before IDAT competes with it. The eXIf chunk is inserted before IEND, after the
    // picture data.
    const std::vector<uint8_t> plain = makePng(rgb, {.gamma = 1.0});
    seeds.add("png", "cicp_over_gamma.png", withPngChunk(plain, pngChunk("cICP", {1, 13, 0, 1}), "IDAT"));
    seeds.add("png", "exif_after_data.png", withPngChunk(plain, pngChunk("eXIf", exifWithOrientation(3)), "IEND"));
    const std::vector<uint8_t> exif = exifWithOrientation(8, true);
    // The text is the keyword, a NUL byte, then a newline, "exif", another newline, the length
    // after three spaces, a newline and the bytes as lowercase hex pairs. digits holds two hex
    // characters and their terminating NUL, so 0xAB becomes "ab".
    std::string profile = "\nexif\n   " + std::to_string(exif.size()) + "\n";
    for (const uint8_t byte : exif) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        profile += digits;
    }
    std::vector<uint8_t> text = {'R', 'a', 'w', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e', ' ',
                                 't', 'y', 'p', 'e', ' ', 'e', 'x', 'i', 'f', 0};
    text.insert(text.end(), profile.begin(), profile.end());
    seeds.add("png", "raw_exif_profile_text.png", withPngChunk(plain, pngChunk("tEXt", text), "IDAT"));
    // The acTL chunk is two 4-byte big-endian fields: 4 frames, played 0 times. It comes with no
    // frame chunks beside it.
    seeds.add("png", "animated.png", withPngChunk(plain, pngChunk("acTL", {0, 0, 0, 4, 0, 0, 0, 0}), "IDAT"));
    // The tRNS chunk is inserted before PLTE, although PNG puts transparency after the palette, so
    // the reader meets it out of order.
    seeds.add("png", "transparency_before_palette.png",
              withPngChunk(makePng(indices, {.colourType = 3, .bitDepth = 4, .palette = palette}),
                           pngChunk("tRNS", {0, 128}), "PLTE"));
}

void addTiffSeeds(SeedFolders& seeds)
{
    const TestPicture gray = makeGradientPicture(6, 5, 1);
    const TestPicture rgb = makeGradientPicture(6, 5, 3);
    const auto write = [&](const char* name, const TestPicture& page, TiffFixtureOptions options) {
        seeds.addWritten("tiff", name, [&](const std::string& path) {
            // Each TIFF seed repeats its page, so every file holds two pages alike.
            writeTiff(path, {page, page}, options);
        });
    };
    // Compression 5 is LZW and 32773 is PackBits, the TIFF standard's codes.
    write("rgb_lzw_two_pages.tif", rgb, {.compression = 5, .rowsPerStrip = 2});
    write("rgba.tif", makeGradientPicture(6, 5, 4), {.kind = TiffKind::rgba});
    write("gray_packbits_bottom_up.tif", gray,
          {.kind = TiffKind::gray, .compression = 32773, .bottomUp = true});
    write("palette.tif", gray, {.kind = TiffKind::palette, .palette = makePcxPalette()});
    write("bilevel.tif", gray, {.kind = TiffKind::bilevel});
    write("turned_profile_unassociated.tif", makeGradientPicture(6, 5, 4),
          {.kind = TiffKind::rgba, .orientationTag = 6, .unassociatedAlpha = true,
           .iccProfile = makeIccProfile("RGB ")});
    const auto writeRaw = [&](const char* name, const RawTiff& raw) {
        seeds.addWritten("tiff", name, [&](const std::string& path) { writeRawTiff(path, raw); });
    };
    writeRaw("cielab.tif", {2, 2, 8, 8, 3, 1, 1, false, {255, 0, 0, 128, 0, 0, 138, 81, 70, 60, 200, 30}});
    writeRaw("gray_12_bit.tif", {4, 2, 1, 12, 1, 1, 1, false, {0, 0x10, 0x20, 0x30, 0x40, 0x50,
                                                              0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA}});
    writeRaw("rgb_32_bit_tiled.tif", {2, 1, 2, 32, 3, 1, 1, true, std::vector<uint8_t>(24, 0x9C)});
    writeRaw("cmyk_16_bit.tif", {2, 1, 5, 16, 4, 1, 1, false, std::vector<uint8_t>(16, 0x40)});
    writeRaw("bilevel_min_is_white.tif", {16, 2, 0, 1, 1, 1, 1, false, {0xF0, 0x0F, 0xAA, 0x55}});
}

void addJpegSeeds(SeedFolders& seeds)
{
    const auto write = [&](const char* name, const TestPicture& picture,
                           JpegFixtureOptions options) {
        seeds.addWritten("jpeg", name, [&](const std::string& path) {
            writeJpegFixture(path, picture, options);
        });
    };
    write("colour.jpg", makeGradientPicture(9, 7, 3), {.quality = 80});
    write("gray.jpg", makeGradientPicture(9, 7, 1), {});
    write("progressive.jpg", makeGradientPicture(17, 9, 3), {.progressive = true});
    write("cmyk_profile.jpg", makeGradientPicture(8, 8, 4), {.cmyk = true, .iccProfile = makeIccProfile("CMYK")});
    write("ycck.jpg", makeGradientPicture(8, 8, 4), {.cmyk = true, .ycck = true});
    write("exif_profile.jpg", makeGradientPicture(9, 7, 3),
          {.exif = exifWithOrientation(8, true), .iccProfile = makeIccProfile("RGB ")});
    // Turned in their coefficients: partial edge blocks, a progressive file,
    // one gray component, 4:2:2.
    write("turned_progressive.jpg", makeGradientPicture(33, 17, 3),
          {.progressive = true, .exif = exifWithOrientation(6)});
    write("turned_gray.jpg", makeGradientPicture(17, 19, 1), {.exif = exifWithOrientation(3)});
    write("turned_422.jpg", makeGradientPicture(19, 23, 3),
          {.exif = exifWithOrientation(7), .horizontalSampling = 2, .verticalSampling = 1});
    // Bytes libjpeg skips before the second scan's marker.
    std::vector<uint8_t> extraneous = encodeJpegFixture(makeGradientPicture(17, 9, 3), {.progressive = true});
    const uint8_t scanMarker[] = {0xFF, 0xDA};
    // Inside entropy-coded data, a 0xFF byte is followed by a stuffed 0x00, so 0xFF 0xDA there
    // marks only a scan header. The second match is therefore the second scan's marker, and the
    // three stray bytes go just before it. When no second scan is found, the file is added
    // unchanged.
    const auto first = std::search(extraneous.begin(), extraneous.end(), scanMarker, scanMarker + 2);
    const auto second = std::search(first + 2, extraneous.end(), scanMarker, scanMarker + 2);
    if (second != extraneous.end())
        extraneous.insert(second, {0x12, 0x34, 0x56});
    seeds.add("jpeg", "extraneous_bytes.jpg", extraneous);
}

void addHeifSeeds(SeedFolders& seeds)
{
    const TestPicture rgb = makeGradientPicture(16, 12, 3);
    seeds.add("heif", "rgb.heic", makeHeif(rgb));
    seeds.add("heif", "rgba_10_bit.heic", makeHeif(makeGradientPicture(16, 12, 4), {.bitDepth = 10}));
    seeds.add("heif", "gray_turned.heic", makeHeif(makeGradientPicture(16, 12, 1), {.orientation = 6}));
    seeds.add("heif", "rgb.avif", makeHeif(rgb, {.codec = HeifCodec::av1}));
    seeds.add("heif", "rgba.avif", makeHeif(makeGradientPicture(16, 12, 4), {.codec = HeifCodec::av1}));
    seeds.add("heif", "sequence.avif", withSequenceTrack(makeHeif(rgb, {.codec = HeifCodec::av1}), 5));
    seeds.add("heif", "jpeg_item.heic", makeRawHeif({.primaryType = "jpeg"}));
    seeds.add("heif", "compact_form.heic", makeRawHeif({.compactForm = true}));
    seeds.add("heif", "meta_size_zero.heic", makeRawHeif({.metaSizeZero = true}));
    seeds.add("heif", "grid.heic",
              makeRawHeif({.primaryType = "grid", .width = 32, .height = 24, .gridRows = 2, .gridColumns = 2,
                           .tileSide = 16, .gridWidth = 32, .gridHeight = 24}));
    seeds.add("heif", "grid_tiles_turned.heic", makeGridHeif(makeGradientPicture(40, 24, 3), 16, 6));
}

void addWebpSeeds(SeedFolders& seeds)
{
    const TestPicture rgb = makeGradientPicture(16, 12, 3);
    const TestPicture rgba = makeGradientPicture(16, 12, 4);
    std::vector<uint8_t> profile(132, 0);
    seeds.add("webp", "lossy.webp", makeWebp(rgb, {.quality = 50}));
    seeds.add("webp", "lossy_alpha_iccp.webp", makeWebp(rgba, {.iccProfile = profile}));
    seeds.add("webp", "lossless.webp", makeWebp(rgba, {.lossless = true}));
    seeds.add("webp", "animated.webp", makeAnimatedWebp({rgb, rgba}));
    seeds.add("webp", "exif.webp", makeWebp(rgb, {.quality = 50, .exif = exifWithOrientation(5)}));
}

void addGifSeeds(SeedFolders& seeds)
{
    TestPicture indices = makeGradientPicture(12, 9, 1);
    TestPicture smaller = makeGradientPicture(5, 4, 1);
    std::vector<uint8_t> palette = makeGifPalette();
    // The palette is cut to 48 bytes, and the indices below are taken modulo 16, so every index
    // has a colour.
    palette.resize(16 * 3);
    for (uint8_t& index : indices.pixels)
        index %= 16;
    for (uint8_t& index : smaller.pixels)
        index %= 16;
    seeds.add("gif", "plain.gif", makeGif({{indices}}, {.palette = palette}));
    seeds.add("gif", "interlaced_transparent.gif",
              makeGif({{indices, 0, 0, 3, true}}, {.palette = palette}));
    // The smaller frame sits at offset 2, 3 inside a 12 x 9 screen, and the full-size frame
    // follows it.
    seeds.add("gif", "two_frames_offset.gif",
              makeGif({{smaller, 2, 3}, {indices}}, {.screenWidth = 12, .screenHeight = 9, .palette = palette}));
    seeds.add("gif", "wide_lzw_codes.gif", makeRawGif(indices, palette, 11));
    // This seed is written with an empty palette.
    seeds.add("gif", "no_colour_table.gif", makeRawGif(indices, {}, 8));
}

} // namespace

int main(int argc, char** argv)
{
    // Without exactly one argument the program writes nothing and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED-FOLDER\n", argv[0]);
        return 2;
    }
    SeedFolders seeds(argv[1]);
    addBmpSeeds(seeds);
    addPcxSeeds(seeds);
    addPhotoCdSeeds(seeds);
    addPngSeeds(seeds);
    addTiffSeeds(seeds);
    addJpegSeeds(seeds);
    // The eight orientation seeds go to the exif target only. The flag is true for the even
    // orientations and false for the odd ones, so the fixture's two forms alternate.
    for (int orientation = 1; orientation <= 8; ++orientation)
        seeds.add("exif", "orientation_" + std::to_string(orientation) + ".tif",
                  exifWithOrientation(orientation, orientation % 2 == 0));
    addHeifSeeds(seeds);
    addWebpSeeds(seeds);
    addGifSeeds(seeds);
    return 0;
}
