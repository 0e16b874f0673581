/*
 * Turns velmora-convert's arguments into a CommandLine. getopt_long walks the options, and a
 * strict parser reads each value (the whole text, within its range) into the ConvertOptions; the
 * first bad value ends parsing with a usage error. After the options, the remaining arguments
 * become the inputs, and conflictIn checks combinations that no single option can judge alone.
 * Help and version requests return at once, without that check. helpText builds the help page from
 * the same ranges and defaults that the parsers enforce.
 */
#include "convert_options.h"

#include "format_names.h"

#include <getopt.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

// The whole of `text` as a decimal integer within `range`.
bool readInteger(const char* text, SettingRange range, int& value)
{
    // from_chars needs an end pointer, so the text is measured first.
    const char* end = text + std::strlen(text);
    int read = 0;
    const auto [stop, error] = std::from_chars(text, end, read);
    // Fails on a value too large for int, trailing characters as in 12x, an empty text or a value
    // outside the range; from_chars accepts no leading space or plus sign, so +5 fails too.
    if (error != std::errc() || stop != end || text == end || !range.holds(read))
        return false;
    value = read;
    return true;
}

// "1 to 100"
std::string rangeWords(SettingRange range)
{
    return std::to_string(range.lowest) + " to " + std::to_string(range.highest);
}

// The longest line of the help.
constexpr size_t kHelpWidth = 78;

// `text` in lines of at most `width` characters, broken at spaces (a longer
// word stands alone), without a newline after the last.
std::string wrapped(std::string_view text, size_t width)
{
    // lineStart marks where the current line begins inside `lines`, so lines.size() - lineStart is
    // that line's length so far.
    std::string lines;
    size_t lineStart = 0;
    size_t wordStart = 0;
    while (wordStart < text.size()) {
        // At the last word, find gives npos, which min turns into the end of the text.
        const size_t wordEnd = std::min(text.find(' ', wordStart), text.size());
        // Only a line that already holds a word needs a separator; the first word of a line goes
        // in bare, which is how a word longer than width ends up alone.
        if (lines.size() > lineStart) {
            // Breaks when the line, a space and the word would pass width: at width 10, after "aaa
            // bbb" (7 characters) the word "cccc" would make 12, so it starts a new line.
            if (lines.size() - lineStart + 1 + (wordEnd - wordStart) > width) {
                lines += '\n';
                lineStart = lines.size();
            } else {
                lines += ' ';
            }
        }
        lines.append(text.substr(wordStart, wordEnd - wordStart));
        // Skips the space that ended the word; after the last word this passes the end of the text
        // and stops the loop.
        wordStart = wordEnd + 1;
    }
    return lines;
}

// velmora-convert's own ranges; those of the engine's settings are the engine's.
constexpr SettingRange kJobsRange{1, 1024};
constexpr SettingRange kMinSavingRange{0, 99};
// A side given on the command line: 0 would leave it free, which is not
// asking for it.
constexpr SettingRange kGivenBoxSideRange{1, kBoxSideRange.highest};

// The whole of `text` as a decimal count.
bool readCount(const char* text, uint64_t& value)
{
    // from_chars reads an unsigned value without any sign, so a minus sign, an empty text or
    // anything after the digits fails; 0 is accepted.
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end && text != end;
}

// A file size: a number, whole or with a decimal fraction, and a unit of
// any case: none for bytes, K or KiB (1024), KB (1000), M or MiB, MB, G or
// GiB, GB. Whole bytes, rounded down.
bool readFileSize(const char* text, uint64_t& bytes)
{
    const char* end = text + std::strlen(text);
    double count = 0;
    // chars_format::fixed reads digits with an optional fraction and no exponent, so 1.5M stops
    // before M and 1e3 stops before e, leaving an unknown unit. The negated comparison also
    // rejects NaN, for which every comparison is false.
    const auto [stop, error] = std::from_chars(text, end, count, std::chars_format::fixed);
    if (error != std::errc() || stop == text || !(count >= 0))
        return false;
    std::string unit(stop, end);
    // The unit is compared in lower case, so KiB, kib and KIB are the same unit.
    std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return std::tolower(c); });
    // Binary multipliers are hexadecimal floating literals: 0x1p10 is 2^10 = 1024 and 0x1p20 is
    // 1048576. An empty unit or b means bytes.
    static const std::pair<const char*, double> kUnits[] = {
        {"", 1},          {"b", 1},           {"k", 0x1p10}, {"kib", 0x1p10}, {"kb", 1e3},
        {"m", 0x1p20},    {"mib", 0x1p20},    {"mb", 1e6},   {"g", 0x1p30},   {"gib", 0x1p30},
        {"gb", 1e9},
    };
    const auto found = std::find_if(std::begin(kUnits), std::end(kUnits),
                                    [&](const auto& known) { return unit == known.first; });
    if (found == std::end(kUnits))
        return false;
    // For 1.5M the value is 1.5 x 1048576 = 1572864 bytes; for 0.5 it is 0.5, which the cast below
    // rounds down to 0.
    const double value = count * found->second;
    // A double of 2^64 or more does not fit in uint64_t, and converting it would be undefined.
    if (value >= 0x1p64)
        return false;
    bytes = static_cast<uint64_t>(value);
    return true;
}

unsigned defaultJobs()
{
    // hardware_concurrency answers 0 when the count cannot be determined; one job is used then.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

// Values that getopt_long returns for long options without a short letter; starting at 256 keeps
// them apart from every single-byte letter.
constexpr int kNoOptimise = 256;
constexpr int kVersion = 257;
constexpr int kBackground = 258;
constexpr int kSalvage = 259;
constexpr int kMaxPixels = 260;
constexpr int kWidth = 261;
constexpr int kHeight = 262;
constexpr int kTargetSize = 263;
constexpr int kInPlace = 264;
constexpr int kSuffix = 265;
constexpr int kAllowLarger = 266;
constexpr int kNoKeepDate = 267;
constexpr int kKeepMetadata = 268;
constexpr int kKeepGps = 269;
constexpr int kFilesFrom = 270;
constexpr int kQuiet = 271;
constexpr int kJson = 272;
constexpr int kUpdate = 273;
constexpr int kFast = 274;
constexpr int kSubsampling = 275;
constexpr int kProgressive = 276;
constexpr int kLossless = 277;
constexpr int kMinSaving = 278;
constexpr int kMaxInputSize = 279;

// getopt_long's table: the name, whether a value follows, and the value returned, which is a short
// letter where the option has one. The all-null entry ends it.
const option kLongOptions[] = {
    {"quality", required_argument, nullptr, 'q'},
    {"smoothing", required_argument, nullptr, 's'},
    {"grayscale", no_argument, nullptr, 'g'},
    {"no-optimise", no_argument, nullptr, kNoOptimise},
    {"fast", no_argument, nullptr, kFast},
    {"subsampling", required_argument, nullptr, kSubsampling},
    {"progressive", no_argument, nullptr, kProgressive},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"force", no_argument, nullptr, 'f'},
    {"background", required_argument, nullptr, kBackground},
    {"salvage", no_argument, nullptr, kSalvage},
    {"max-pixels", required_argument, nullptr, kMaxPixels},
    {"max-input-size", required_argument, nullptr, kMaxInputSize},
    {"width", required_argument, nullptr, kWidth},
    {"height", required_argument, nullptr, kHeight},
    {"target-size", required_argument, nullptr, kTargetSize},
    {"in-place", no_argument, nullptr, kInPlace},
    {"suffix", required_argument, nullptr, kSuffix},
    {"allow-larger", no_argument, nullptr, kAllowLarger},
    {"min-saving", required_argument, nullptr, kMinSaving},
    {"lossless", no_argument, nullptr, kLossless},
    {"recursive", no_argument, nullptr, 'r'},
    {"follow", no_argument, nullptr, 'L'},
    {"one-file-system", no_argument, nullptr, 'x'},
    {"no-keep-date", no_argument, nullptr, kNoKeepDate},
    {"keep-metadata", no_argument, nullptr, kKeepMetadata},
    {"keep-gps", no_argument, nullptr, kKeepGps},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"null", no_argument, nullptr, '0'},
    {"quiet", no_argument, nullptr, kQuiet},
    {"verbose", no_argument, nullptr, 'v'},
    {"json", no_argument, nullptr, kJson},
    {"dry-run", no_argument, nullptr, 'n'},
    {"update", no_argument, nullptr, kUpdate},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The message is empty where getopt_long has already printed its own.
CommandLine usageError(std::string message)
{
    CommandLine line;
    line.action = CommandLine::Action::UsageError;
    line.error = std::move(message);
    return line;
}

// Each ratio is accepted with or without colons; any other text, including one in another case,
// gives nullopt.
std::optional<ChromaSubsampling> readSubsampling(const std::string& text)
{
    if (text == "auto")
        return ChromaSubsampling::automatic;
    if (text == "444" || text == "4:4:4")
        return ChromaSubsampling::none;
    if (text == "422" || text == "4:2:2")
        return ChromaSubsampling::across;
    if (text == "420" || text == "4:2:0")
        return ChromaSubsampling::both;
    return std::nullopt;
}

// Options that ask for contradicting things, or need another that is missing.
std::string conflictIn(const ConvertOptions& options)
{
    // The checks run in this order, and only the first conflict found is reported.
    const ConversionRequest& settings = options.rules.settings;
    // --fast conflicts with the options that would change its fixed encoding: progressive, and any
    // subsampling other than automatic.
    if (settings.fast && settings.progressive)
        return "--fast writes baseline only; it cannot be combined with --progressive";
    if (settings.fast && settings.subsampling != ChromaSubsampling::automatic)
        return "--fast always writes 4:2:0; it cannot be combined with --subsampling";
    if (options.rules.lossless) {
        // Names the first of these options that was given, in this order: with both -g and
        // --width, --grayscale is named.
        const char* changing = settings.grayscale                        ? "--grayscale"
                               : settings.maxWidth != 0                  ? "--width"
                               : settings.maxHeight != 0                 ? "--height"
                               : settings.targetBytes != 0               ? "--target-size"
                                                                         : nullptr;
        if (changing != nullptr)
            return std::string("--lossless leaves a JPEG's pixels as they are; it cannot be combined with ") +
                   changing;
    }
    const OutputNaming& naming = options.naming;
    if (naming.inPlace && naming.output)
        return "--in-place writes beside the inputs; it cannot be combined with -o";
    if (naming.inPlace && !naming.suffix.empty())
        return "--in-place and --suffix ask for different names; give one of them";
    if (naming.inPlace && options.rules.update)
        return "--update cannot tell which files an --in-place run has done; use --suffix or -o";
    if (options.rules.keepGps && !options.rules.keepMetadata)
        return "--keep-gps needs --keep-metadata";
    // Refused only when --files-from names standard input and one of the inputs is that same name.
    if (options.filesFrom == kStandardStream &&
        std::find(options.inputs.begin(), options.inputs.end(), kStandardStream) != options.inputs.end())
        return "standard input cannot hold both a picture (-) and the --files-from list";
    // With both -L and -x but no -r, only -L is named.
    if ((options.walkLimits.followLinks || options.walkLimits.oneFileSystem) && !options.recursive)
        return std::string(options.walkLimits.followLinks ? "-L" : "-x") + " needs -r";
    if (options.nulSeparated && !options.filesFrom)
        return "-0 needs --files-from";
    // An empty input list is allowed with --files-from, because that list supplies the inputs.
    if (options.inputs.empty() && !options.filesFrom)
        return "no input file given";
    return "";
}

} // namespace

// Accepts white, black, or exactly six hexadecimal digits with or without a leading #: #ff8000
// gives red 255, green 128, blue 0.
std::optional<RgbColour> readColour(const std::string& text)
{
    if (text == "white")
        return RgbColour{255, 255, 255};
    if (text == "black")
        return RgbColour{0, 0, 0};
    const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    // Anything but six digits fails here, so #fff and #ff80001 are refused.
    if (digits.size() != 6)
        return std::nullopt;
    uint32_t value = 0;
    // Hex digits of either case are read; stop must reach the sixth digit, so 12345g fails.
    // from_chars reads no 0x prefix and no sign.
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + 6, value, 16);
    if (error != std::errc() || stop != digits.data() + 6)
        return std::nullopt;
    // Each shift brings one colour into the low byte, which the cast to uint8_t keeps: 0xff8000 >>
    // 8 is 0xff80, kept as 0x80.
    return RgbColour{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                     static_cast<uint8_t>(value)};
}

// Every case writes through the two references below, straight into the `line` that is returned.
CommandLine parseCommandLine(int argc, char** argv)
{
    CommandLine line;
    ConvertOptions& options = line.options;
    ConversionRequest& settings = options.rules.settings;
    // The default of one job per core stands unless -j replaces it.
    options.jobs = defaultJobs();
    // Makes getopt_long scan from argv[1], past the program name.
    optind = 1;
    int jobs = 0;
    for (;;) {
        // Short letters; a letter followed by a colon takes a value in optarg.
        const int option = getopt_long(argc, argv, "q:s:go:j:fhr0vnLx", kLongOptions, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'q':
            // The first option with a bad value ends parsing, and the options after it are not
            // read.
            if (!readInteger(optarg, kQualityRange, settings.quality))
                return usageError("quality must be " + rangeWords(kQualityRange) + ", not '" + optarg + "'");
            break;
        case 's':
            if (!readInteger(optarg, kSmoothingRange, settings.smoothing))
                return usageError("smoothing must be " + rangeWords(kSmoothingRange) + ", not '" + optarg +
                                  "'");
            break;
        case 'g':
            settings.grayscale = true;
            break;
        case kNoOptimise:
            settings.optimise = false;
            break;
        case kFast:
            settings.fast = true;
            break;
        case kSubsampling: {
            const auto subsampling = readSubsampling(optarg);
            if (!subsampling)
                return usageError(std::string("subsampling must be auto, 444, 422 or 420, not '") +
                                  optarg + "'");
            settings.subsampling = *subsampling;
            break;
        }
        case kProgressive:
            settings.progressive = true;
            break;
        case 'o':
            // An empty -o value is refused at once instead of being taken as a path.
            if (*optarg == '\0')
                return usageError("the output path is empty");
            options.naming.output = optarg;
            break;
        case 'j':
            if (!readInteger(optarg, kJobsRange, jobs))
                return usageError("jobs must be " + rangeWords(kJobsRange) + ", not '" + optarg + "'");
            // jobs is read into an int because readInteger writes one; the range keeps it positive
            // before the cast.
            options.jobs = static_cast<unsigned>(jobs);
            break;
        case 'f':
            options.naming.force = true;
            break;
        case kBackground: {
            const auto colour = readColour(optarg);
            if (!colour)
                return usageError(std::string("the background must be #rrggbb, rrggbb, white or black, not '") +
                                  optarg + "'");
            settings.background = *colour;
            break;
        }
        case kSalvage:
            settings.salvage = true;
            break;
        case kMaxPixels:
            // 0 is accepted here and stands for no limit.
            if (!readCount(optarg, settings.pixelLimit))
                return usageError(std::string("max-pixels must be a count of pixels (0: no limit), not '") +
                                  optarg + "'");
            break;
        case kWidth:
        case kHeight: {
            const bool width = option == kWidth;
            // One reader fills maxWidth or maxHeight through a reference chosen by the option;
            // kGivenBoxSideRange starts at 1, so 0 is refused.
            if (!readInteger(optarg, kGivenBoxSideRange, width ? settings.maxWidth : settings.maxHeight))
                return usageError(std::string(width ? "width" : "height") +
                                  " must be a number of pixels, not '" + optarg + "'");
            break;
        }
        case kTargetSize:
            // readFileSize accepts 0, and rounding down turns 0.5 into 0 as well; a target of 0
            // bytes is refused here.
            if (!readFileSize(optarg, settings.targetBytes) || settings.targetBytes == 0)
                return usageError(std::string("the target size must be a number of bytes, or of KiB, MiB or "
                                              "GiB with K, M or G after it (300K, 1.5M), not '") +
                                  optarg + "'");
            break;
        case kMaxInputSize:
            // Unlike the target size, 0 is allowed here, and the help names it as no limit.
            if (!readFileSize(optarg, options.rules.standardInputLimit))
                return usageError(std::string("max-input-size must be a number of bytes, or of KiB, MiB or "
                                              "GiB with K, M or G after it (0: no limit), not '") +
                                  optarg + "'");
            break;
        case kInPlace:
            options.naming.inPlace = true;
            break;
        case kSuffix:
            // A '/' in the suffix would put a folder separator into the output name.
            if (*optarg == '\0' || std::strchr(optarg, '/') != nullptr)
                return usageError(std::string("the suffix must be a non-empty text without '/', not '") +
                                  optarg + "'");
            options.naming.suffix = optarg;
            break;
        case kAllowLarger:
            options.rules.allowLarger = true;
            break;
        case kMinSaving: {
            int percent = 0;
            if (!readInteger(optarg, kMinSavingRange, percent))
                return usageError("min-saving must be a percentage, " + rangeWords(kMinSavingRange) + ", not '" +
                                  optarg + "'");
            options.rules.minSavingPercent = static_cast<unsigned>(percent);
            break;
        }
        case kLossless:
            options.rules.lossless = true;
            break;
        case 'r':
            options.recursive = true;
            break;
        case 'L':
            options.walkLimits.followLinks = true;
            break;
        case 'x':
            options.walkLimits.oneFileSystem = true;
            break;
        case kNoKeepDate:
            options.rules.keepDate = false;
            break;
        case kKeepMetadata:
            options.rules.keepMetadata = true;
            break;
        case kKeepGps:
            options.rules.keepGps = true;
            break;
        case kFilesFrom:
            // An empty --files-from name is refused the same way.
            if (*optarg == '\0')
                return usageError("the --files-from name is empty");
            options.filesFrom = optarg;
            break;
        case '0':
            options.nulSeparated = true;
            break;
        case kQuiet:
            // --quiet and -v set the same field, so whichever comes later wins.
            options.verbosity = Verbosity::quiet;
            break;
        case 'v':
            options.verbosity = Verbosity::verbose;
            break;
        case kJson:
            options.json = true;
            break;
        case 'n':
            options.rules.dryRun = true;
            break;
        case kUpdate:
            // The flag goes to both the conversion rules and the output naming.
            options.rules.update = options.naming.update = true;
            break;
        // Help and version return before the inputs are gathered and before conflictIn runs, so
        // options after them are not read and no conflict is reported.
        case 'h':
            line.action = CommandLine::Action::ShowHelp;
            return line;
        case kVersion:
            line.action = CommandLine::Action::ShowVersion;
            return line;
        default: // getopt_long has named the unknown option or missing value
            // getopt_long returns '?' for an unknown option or a missing value.
            return usageError("");
        }
    }
    // By default, GNU getopt_long moves non-option arguments behind the options, so every argument
    // from optind on is an input.
    options.inputs.assign(argv + optind, argv + argc);
    // Conflicts can only be judged once every option and every input is known.
    if (const std::string conflict = conflictIn(options); !conflict.empty())
        return usageError(conflict);
    return line;
}

std::string helpText(const char* program)
{
    // Written as 2^n and as whole GiB.
    static_assert(std::has_single_bit(kDefaultPixelLimit));
    // The help prints the pixel limit's exponent with countr_zero and the input limit with >> 30,
    // and both are exact only while these assertions hold.
    static_assert(kDefaultStandardInputLimit % (uintmax_t{1} << 30) == 0);
    // The first paragraph is wrapped at run time because the list of format names has no fixed
    // length; the raw strings after it are laid out by hand, with numbers spliced in from the same
    // constants that the parsers check.
    return std::string("Usage: ") + program + " [options] INPUT...\n" +
           wrapped("Recompresses each INPUT picture (" + formatNames("or") +
                       ") as a baseline JPEG file. By default the result is written beside the input as "
                       "NAME.jpg, where NAME is the input's name without its extension. An INPUT of - is "
                       "standard input.",
                   kHelpWidth) +
           R"(

The output stands upright whatever the input's orientation tag says, keeps
the input's colour profile and modification time, and drops other metadata
(Exif, XMP, IPTC, comments) unless asked to keep it. A gray input gives a
gray JPEG. Of a multi-page TIFF the first page, and of an animation the
first frame, is converted. A JPEG whose result would not be at least )" +
           std::to_string(kDefaultMinSavingPercent) + R"( %
smaller is kept as it was: in place it is not touched; where the output is
another file, it is written anew from its own compressed blocks (the same
pixels) with no more metadata than its conversion would carry, an Exif
orientation where the picture is stored turned, and nothing that followed
the picture in the file.

Options:
  -q, --quality N    JPEG quality, )" + std::to_string(kQualityRange.lowest) + " (smallest) to " +
           std::to_string(kQualityRange.highest) + " (best); default " + std::to_string(kDefaultQuality) + R"(
  -s, --smoothing N  smoothing before compression, )" + std::to_string(kSmoothingRange.lowest) +
           " (none) to " + std::to_string(kSmoothingRange.highest) + "; default " +
           std::to_string(kDefaultSmoothing) + R"(
  -g, --grayscale    write one gray component instead of colour
      --subsampling auto|444|422|420
                     how much colour detail is kept: 444 all of it, 422 half
                     across, 420 half across and down; auto (the default)
                     keeps all of it for graphics, palette pictures and
                     screenshots and at quality 98 or more, else 420
      --progressive  write a progressive JPEG: a few per cent smaller for
                     photographs, up to a quarter for smooth graphics;
                     baseline otherwise
      --fast         the plain libjpeg encoder: several times quicker but
                     larger files at the same look, always 4:2:0 baseline,
                     byte for byte what earlier versions wrote
      --no-optimise  use the standard Huffman tables instead of tables
                     fitted to the picture (slightly larger files)
  -j, --jobs N       convert up to N files at the same time (at most twice
                     the number of processor cores); default: the number of
                     cores. A file starts only while the estimated memory of
                     those in progress (6 bytes a pixel, 3 with --fast,
                     and 64 MiB each) fits in half of the available memory,
                     so a large N waits instead of swapping
      --background COLOUR
                     the colour transparent pixels are shown over: #rrggbb,
                     rrggbb, white or black; default white
      --salvage      write what decodes of a damaged file, with a warning;
                     without it a damaged file fails and nothing is written
      --max-pixels N refuse pictures of more than N pixels before reading
                     them; default )" + std::to_string(kDefaultPixelLimit) + " (2^" +
           std::to_string(std::countr_zero(kDefaultPixelLimit)) + R"(), 0 for no limit
      --max-input-size SIZE
                     read at most SIZE of standard input (1.5M, 2G; 0 for no
                     limit); default )" + std::to_string(kDefaultStandardInputLimit >> 30) + R"(G. It is read only when its first
                     bytes are those of a picture
      --width N      shrink the upright picture to at most N pixels wide,
                     keeping its aspect ratio; never enlarged
      --height N     the same for its height; with --width, it fits inside
                     both
      --target-size SIZE
                     the highest quality whose output is at most SIZE, instead
                     of --quality: a number of bytes, or of KiB, MiB or GiB
                     with K, M or G after it (300K, 1.5M; KB, MB and GB are
                     1000, 1000² and 1000³ bytes); a file that no quality
                     brings down to SIZE fails
      --min-saving PERCENT
                     keep a JPEG input as it was when its result would not
                     be at least PERCENT smaller ()" + rangeWords(kMinSavingRange) + "); default " +
           std::to_string(kDefaultMinSavingPercent) + R"(, so
                     that running again over results changes nothing
      --allow-larger write the result of a JPEG even when it saves less than
                     --min-saving or is larger than the input
      --lossless     rewrite JPEG inputs from their own compressed blocks
                     instead of converting them: the same pixels, no
                     generation loss, Huffman tables fitted (usually a few
                     per cent smaller); other inputs are converted as usual.
                     Not with --grayscale, --width, --height or --target-size

Where the outputs go:
  -o, --output PATH  with one input: the output file, a folder to write
                     NAME.jpg into, or - for standard output; with several
                     inputs, -r or --files-from: a folder (made when missing)
                     that receives NAME.jpg for each of them, with the
                     folders below a walked folder or of a listed name
  -f, --force        replace output files that already exist (regular files
                     only: never a folder, device, named pipe or socket)
      --in-place     recompress JPEG inputs into themselves; other inputs get
                     NAME.jpg beside them and stay as they are
      --suffix TEXT  name outputs NAME + TEXT + .jpg (--suffix _small)
  -r, --recursive    convert the pictures in the folders named and in all
                     folders below them; other files are skipped. Symbolic
                     links to folders below them are not followed, and
                     /proc, /sys and /dev are never entered. With several
                     inputs and -o, each folder named is made again under
                     its own name
  -L, --follow       with -r, follow symbolic links to folders too (each
                     folder is still entered once)
  -x, --one-file-system
                     with -r, enter no folder on another file system
      --files-from FILE
                     read further inputs from FILE (- for standard input),
                     one a line; files in it that are not pictures are skipped
  -0, --null         the names in --files-from end in NUL, not a line break
                     (find -print0)
      --update       leave inputs whose output exists and is at least as new
                     as the input (as after an interrupted run), and replace
                     older outputs
      --no-keep-date give outputs the current time instead of the input's
                     modification time
      --keep-metadata
                     carry Exif, XMP and IPTC over (the Exif orientation set
                     to 1): camera, lens, exposure, dates, author, rights,
                     captions, keywords; without position and place names.
                     Metadata that cannot be read or written whole fails
                     the file
      --keep-gps     with --keep-metadata, carry the position and place
                     names over too
  -n, --dry-run      convert in memory and say what would happen to each
                     file (written, kept, failed), writing nothing

What is reported:
      --quiet        report failures only
  -v, --verbose      add each file's format, size in pixels, quality and
                     time, and the files --update leaves
      --json         one JSON object a file on standard output instead of
                     the lines (input, output, status, format, sizes,
                     dimensions, quality, subsampling, warnings, cause)
  -h, --help         show this help and exit
      --version      show the version and exit
Lines come in the order of the inputs, whatever --jobs, and a run of several
files ends with a total (in place: what the files weighed before and after).
With -o - they go to standard error.

Safety:
  An existing file is never replaced without --force, only a regular file is
  ever replaced (not a device such as /dev/null, nor a named pipe, a socket
  or a folder, nor a link to one), and a replaced file hands its mode, its
  owner where allowed, its extended attributes and ACLs to its successor; a
  link to a file stays a link, and the file is replaced. Each output
  is written as an unnamed file in its folder (a hidden temporary where the
  file system has none) and put in place only once the conversion has
  succeeded, so a failed, interrupted or killed run leaves no partial file
  under the output's name. A first interrupt (Ctrl-C) lets the files in
  progress finish and starts no others; a second one, SIGTERM or SIGHUP
  stop at once and remove the temporary files.
  An input is never replaced as a side effect: an output name that falls on
  an input of the run is refused, even with --force. The exceptions are
  --in-place, and a single input named again, explicitly, with -o together
  with --force (e.g. -f -o photo.jpg photo.jpg).
  In place, a file that changes while it is converted is left as it is
  ("changed while converting"), and a file with several hard links is
  refused: a new file under one name would part it from the others.
  Two inputs whose outputs would have the same name (a.png and a.bmp, or two
  a.png from different folders into one folder) stop the run before anything
  is written (exit status 2), and so does -o naming a folder that -r walks.

Exit status: 0 when every input was converted (or kept, skipped or left by
--update), 1 when some failed, 2 for a usage error, 128 + the signal's
number when interrupted (Ctrl-C, SIGTERM, SIGHUP).
)";
}
