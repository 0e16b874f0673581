/*
 * Walks a PNG file's chunk list once and fills a PngChunks. It reads each 8-byte chunk header with
 * pread at an explicit offset, and reads the data only of chunks it uses. Shared flags record the
 * IHDR colour type and whether PLTE, tRNS and eXIf have been seen, so answers that depend on chunk
 * order come out of one pass. A text chunk is read only when its first bytes match a raw Exif
 * keyword. rawExifOfText then splits off the keyword and inflates compressed text, and
 * rawProfileBytes turns the hex digits into the Exif block whose orientation is taken.
 */
#include "readers/png_chunks.h"

#include "input/exif_orientation.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr off_t kFirstChunk = 8;
// Exif blocks, hex-coded or not, are tens of kilobytes; a larger chunk is
// not read, and a text does not inflate beyond this either.
constexpr uint32_t kLargestChunkRead = uint32_t{1} << 20;
// Caps both the inflated output and the byte count a raw profile may declare.
constexpr size_t kLargestText = size_t{4} << 20;
constexpr std::string_view kRawExifKeyword = "Raw profile type exif";
constexpr std::string_view kRawApp1Keyword = "Raw profile type APP1";

uint32_t readBe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The buffer starts at four times the input plus 1024 bytes, capped: 100 compressed bytes start
// with 1,424, then 2,848, doubling while full until the cap. Any final status but Z_STREAM_END
// gives an empty result, including a cap reached before the stream ended.
std::vector<uint8_t> inflated(std::string_view compressed)
{
    std::vector<uint8_t> out(std::min(kLargestText, compressed.size() * 4 + 1024));
    // Value-initialised so zalloc, zfree and opaque are null, which inflateInit takes as zlib's
    // default allocator.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.total_out == out.size()) {
            if (out.size() >= kLargestText)
                break;
            out.resize(std::min(kLargestText, out.size() * 2));
        }
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
    }
    out.resize(status == Z_STREAM_END ? stream.total_out : 0);
    inflateEnd(&stream);
    return out;
}

// ImageMagick's raw profile: a line break, the profile's name, its length
// in bytes, then that many bytes as hex digits in lines.
std::vector<uint8_t> rawProfileBytes(std::string_view text)
{
    size_t at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    };
    skipSpace();
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
        ++at; // the name
    skipSpace();
    size_t length = 0;
    // Capping at each digit keeps a long digit string from overflowing; a missing length leaves 0
    // and so an empty result.
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
        length = std::min(kLargestText, length * 10 + static_cast<size_t>(text[at] - '0'));
    std::vector<uint8_t> bytes;
    int high = -1;
    // "\nexif\n 2\n0a0b" gives length 2 and the bytes 0x0A, 0x0B. Spaces and line breaks between
    // digits are skipped, a non-hex character ends the bytes, and an unpaired last digit is
    // dropped.
    for (; at < text.size() && bytes.size() < length; ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (std::isspace(c))
            continue;
        if (!std::isxdigit(c))
            break;
        const int value = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    return bytes;
}

// The text of a tEXt, zTXt or iTXt chunk whose keyword names a raw Exif
// profile; empty otherwise.
std::vector<uint8_t> rawExifOfText(const char* type, std::string_view data)
{
    const size_t end = data.find('\0');
    if (end == std::string_view::npos)
        return {};
    const std::string_view keyword = data.substr(0, end);
    if (keyword != kRawExifKeyword && keyword != kRawApp1Keyword)
        return {};
    std::string_view rest = data.substr(end + 1);
    if (std::strcmp(type, "tEXt") == 0)
        return rawProfileBytes(rest);
    if (std::strcmp(type, "zTXt") == 0) {
        // The keyword's zero byte is followed by one compression-method byte, which is skipped
        // before inflating.
        const std::vector<uint8_t> text = rest.empty() ? std::vector<uint8_t>{} : inflated(rest.substr(1));
        return rawProfileBytes({reinterpret_cast<const char*>(text.data()), text.size()});
    }
    // iTXt: compression flag and method, then language and translated
    // keyword, each ended by a zero byte.
    if (rest.size() < 2)
        return {};
    // A non-zero compression flag means the text after the two zero-ended fields is zlib data.
    const bool compressed = rest[0] != 0;
    rest.remove_prefix(2);
    for (int field = 0; field < 2; ++field) {
        const size_t zero = rest.find('\0');
        if (zero == std::string_view::npos)
            return {};
        rest.remove_prefix(zero + 1);
    }
    if (!compressed)
        return rawProfileBytes(rest);
    const std::vector<uint8_t> text = inflated(rest);
    return rawProfileBytes({reinterpret_cast<const char*>(text.data()), text.size()});
}

} // namespace

PngChunks scanPngChunks(FILE* file)
{
    PngChunks chunks;
    const int descriptor = fileno(file);
    bool paletteColours = false;
    bool palette = false;
    bool transparency = false;
    bool exifChunk = false;
    std::vector<uint8_t> data;
    for (off_t at = kFirstChunk;;) {
        uint8_t header[8];
        if (pread(descriptor, header, sizeof header, at) != static_cast<ssize_t>(sizeof header))
            break;
        const uint32_t length = readBe32(header);
        const char type[5] = {static_cast<char>(header[4]), static_cast<char>(header[5]),
                              static_cast<char>(header[6]), static_cast<char>(header[7]), '\0'};
        // PNG limits chunk lengths to 2^31 - 1, so a larger one ends the walk, as IEND does.
        if (length > INT32_MAX || std::strcmp(type, "IEND") == 0)
            break;
        const off_t dataStart = at + static_cast<off_t>(sizeof header);
        // The next offset is fixed before any branch runs, so a chunk that is skipped or fails to
        // read still moves the walk on.
        at = dataStart + static_cast<off_t>(length) + 4; // the data and its CRC
        // A chunk over 1 MiB fails without being read. The buffer is reused between chunks, and a
        // zero-length chunk succeeds with no read.
        const auto read = [&] {
            if (length > kLargestChunkRead)
                return false;
            data.resize(length);
            return length == 0 || pread(descriptor, data.data(), length, dataStart) == static_cast<ssize_t>(length);
        };
        const std::string_view name(type);
        // Only a keyword that names a raw Exif profile makes a text worth reading.
        const auto rawProfile = [&] {
            char keyword[kRawExifKeyword.size()];
            return length > sizeof keyword &&
                   pread(descriptor, keyword, sizeof keyword, dataStart) == static_cast<ssize_t>(sizeof keyword) &&
                   (std::string_view(keyword, sizeof keyword) == kRawExifKeyword ||
                    std::string_view(keyword, sizeof keyword) == kRawApp1Keyword);
        };
        if (name == "IHDR" && length == 13 && read()) {
            // Byte 9 of IHDR is the colour type, and 3 is a palette picture.
            paletteColours = data[9] == 3;
        } else if (name == "PLTE") {
            // Also the suggested palette of a colour picture, which libpng
            // refuses after a tRNS chunk as well.
            palette = true;
            chunks.transparencyBeforePalette = chunks.transparencyBeforePalette || transparency;
        } else if (name == "tRNS") {
            transparency = true;
            // For a palette picture, tRNS before PLTE counts here. For other types it counts only
            // when a PLTE follows, in the branch above.
            chunks.transparencyBeforePalette = chunks.transparencyBeforePalette || (paletteColours && !palette);
        } else if (name == "cICP" && length == 4 && !chunks.cicp && read()) {
            chunks.cicp = PngChunks::CodingPoints{data[0], data[1], data[2], data[3] != 0};
        } else if (name == "acTL" && length == 8 && read()) {
            // The first four bytes are the frame count, and 0 is taken as 1.
            chunks.frames = std::max<uint32_t>(1, readBe32(data.data()));
        } else if (name == "eXIf" && !exifChunk && read()) {
            // The chunk rules over a raw profile, wherever either lies.
            exifChunk = true;
            // Only the first eXIf is read, and text chunks are skipped from then on. An eXIf that
            // comes after a raw profile still replaces that profile's orientation.
            chunks.orientation = exifOrientationOfBlock(data);
        } else if ((name == "tEXt" || name == "zTXt" || name == "iTXt") && !exifChunk && rawProfile() && read()) {
            const std::vector<uint8_t> exif =
                rawExifOfText(type, {reinterpret_cast<const char*>(data.data()), data.size()});
            // An empty profile leaves the orientation as it was.
            if (!exif.empty())
                chunks.orientation = exifOrientationOfBlock(exif);
        }
    }
    return chunks;
}
