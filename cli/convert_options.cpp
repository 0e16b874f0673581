#include "convert_options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// The whole of `text` as a decimal integer within [low, high].
bool readInteger(const char* text, int low, int high, int& value)
{
    const char* end = text + std::strlen(text);
    int read = 0;
    const auto [stop, error] = std::from_chars(text, end, read);
    if (error != std::errc() || stop != end || text == end || read < low || read > high)
        return false;
    value = read;
    return true;
}

// The whole of `text` as a decimal count.
bool readCount(const char* text, uint64_t& value)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end && text != end;
}

// A file size: bytes, or a number of KiB or MiB with K or M after it.
bool readFileSize(const char* text, uint64_t& bytes)
{
    const char* end = text + std::strlen(text);
    uint64_t count = 0;
    const auto [stop, error] = std::from_chars(text, end, count);
    if (error != std::errc() || stop == text || count == 0)
        return false;
    const std::string unit(stop, end);
    const unsigned shift = unit.empty() ? 0 : unit == "K" || unit == "k" ? 10 : unit == "M" || unit == "m" ? 20 : 64;
    if (shift == 64 || count > (UINT64_MAX >> shift))
        return false;
    bytes = count << shift;
    return true;
}

unsigned defaultJobs()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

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
    {"width", required_argument, nullptr, kWidth},
    {"height", required_argument, nullptr, kHeight},
    {"target-size", required_argument, nullptr, kTargetSize},
    {"in-place", no_argument, nullptr, kInPlace},
    {"suffix", required_argument, nullptr, kSuffix},
    {"allow-larger", no_argument, nullptr, kAllowLarger},
    {"recursive", no_argument, nullptr, 'r'},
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

CommandLine usageError(std::string message)
{
    CommandLine line;
    line.action = CommandLine::Action::UsageError;
    line.error = std::move(message);
    return line;
}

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
    const ConversionRequest& settings = options.rules.settings;
    if (settings.fast && settings.progressive)
        return "--fast writes baseline only; it cannot be combined with --progressive";
    if (settings.fast && settings.subsampling != ChromaSubsampling::automatic)
        return "--fast always writes 4:2:0; it cannot be combined with --subsampling";
    const OutputNaming& naming = options.naming;
    if (naming.inPlace && naming.output)
        return "--in-place writes beside the inputs; it cannot be combined with -o";
    if (naming.inPlace && !naming.suffix.empty())
        return "--in-place and --suffix ask for different names; give one of them";
    if (naming.inPlace && options.rules.update)
        return "--update cannot tell which files an --in-place run has done; use --suffix or -o";
    if (options.rules.keepGps && !options.rules.keepMetadata)
        return "--keep-gps needs --keep-metadata";
    if (options.filesFrom == kStandardStream &&
        std::find(options.inputs.begin(), options.inputs.end(), kStandardStream) != options.inputs.end())
        return "standard input cannot hold both a picture (-) and the --files-from list";
    if (options.nulSeparated && !options.filesFrom)
        return "-0 needs --files-from";
    if (options.inputs.empty() && !options.filesFrom)
        return "no input file given";
    return "";
}

} // namespace

std::optional<RgbColour> readColour(const std::string& text)
{
    if (text == "white")
        return RgbColour{255, 255, 255};
    if (text == "black")
        return RgbColour{0, 0, 0};
    const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (digits.size() != 6)
        return std::nullopt;
    uint32_t value = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + 6, value, 16);
    if (error != std::errc() || stop != digits.data() + 6)
        return std::nullopt;
    return RgbColour{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                     static_cast<uint8_t>(value)};
}

CommandLine parseCommandLine(int argc, char** argv)
{
    CommandLine line;
    ConvertOptions& options = line.options;
    ConversionRequest& settings = options.rules.settings;
    options.jobs = defaultJobs();
    optind = 1;
    int jobs = 0;
    for (;;) {
        const int option = getopt_long(argc, argv, "q:s:go:j:fhr0vn", kLongOptions, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'q':
            if (!readInteger(optarg, 1, 100, settings.quality))
                return usageError(std::string("quality must be 1 to 100, not '") + optarg + "'");
            break;
        case 's':
            if (!readInteger(optarg, 0, 100, settings.smoothing))
                return usageError(std::string("smoothing must be 0 to 100, not '") + optarg + "'");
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
            if (*optarg == '\0')
                return usageError("the output path is empty");
            options.naming.output = optarg;
            break;
        case 'j':
            if (!readInteger(optarg, 1, 1024, jobs))
                return usageError(std::string("jobs must be 1 to 1024, not '") + optarg + "'");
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
            if (!readCount(optarg, settings.pixelLimit))
                return usageError(std::string("max-pixels must be a count of pixels (0: no limit), not '") +
                                  optarg + "'");
            break;
        case kWidth:
        case kHeight: {
            const bool width = option == kWidth;
            if (!readInteger(optarg, 1, INT32_MAX, width ? settings.maxWidth : settings.maxHeight))
                return usageError(std::string(width ? "width" : "height") +
                                  " must be a number of pixels, not '" + optarg + "'");
            break;
        }
        case kTargetSize:
            if (!readFileSize(optarg, settings.targetBytes))
                return usageError(std::string("the target size must be a number of bytes, or of KiB or MiB "
                                              "with K or M after it (300K), not '") +
                                  optarg + "'");
            break;
        case kInPlace:
            options.naming.inPlace = true;
            break;
        case kSuffix:
            if (*optarg == '\0' || std::strchr(optarg, '/') != nullptr)
                return usageError(std::string("the suffix must be a non-empty text without '/', not '") +
                                  optarg + "'");
            options.naming.suffix = optarg;
            break;
        case kAllowLarger:
            options.rules.allowLarger = true;
            break;
        case 'r':
            options.recursive = true;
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
            if (*optarg == '\0')
                return usageError("the --files-from name is empty");
            options.filesFrom = optarg;
            break;
        case '0':
            options.nulSeparated = true;
            break;
        case kQuiet:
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
            options.rules.update = options.naming.update = true;
            break;
        case 'h':
            line.action = CommandLine::Action::ShowHelp;
            return line;
        case kVersion:
            line.action = CommandLine::Action::ShowVersion;
            return line;
        default: // getopt_long has named the unknown option or missing value
            return usageError("");
        }
    }
    options.inputs.assign(argv + optind, argv + argc);
    if (const std::string conflict = conflictIn(options); !conflict.empty())
        return usageError(conflict);
    return line;
}

std::string helpText(const char* program)
{
    return std::string("Usage: ") + program + " [options] INPUT...\n" +
           R"(Recompresses each INPUT picture (JPEG, BMP, TIFF, PNG, PCX, Photo CD, HEIC,
HEIF, AVIF, WebP or GIF) as a baseline JPEG file. By default the result is
written beside the input as NAME.jpg, where NAME is the input's name without
its extension. An INPUT of - is standard input.

The output stands upright whatever the input's orientation tag says, keeps
the input's colour profile and modification time, and drops other metadata
(Exif, XMP, IPTC, comments) unless asked to keep it. A gray input gives a
gray JPEG. Of a multi-page TIFF the first page, and of an animation the
first frame, is converted. A JPEG whose result would be larger than itself
is kept as it was (copied, where the output is another file, with no more
metadata than its conversion would carry).

Options:
  -q, --quality N    JPEG quality, 1 (smallest) to 100 (best); default 70
  -s, --smoothing N  smoothing before compression, 0 (none) to 100; default 10
  -g, --grayscale    write one gray component instead of colour
      --subsampling auto|444|422|420
                     how much colour detail is kept: 444 all of it, 422 half
                     across, 420 half across and down; auto (the default)
                     keeps all of it for graphics, palette pictures and
                     screenshots and at quality 98 or more, else 420
      --progressive  write a progressive JPEG (a few per cent smaller);
                     baseline otherwise
      --fast         the plain libjpeg encoder: several times quicker but
                     larger files at the same look, always 4:2:0 baseline,
                     byte for byte what earlier versions wrote
      --no-optimise  with --fast, use the standard Huffman tables instead of
                     tables fitted to the picture (faster, slightly larger
                     files)
  -j, --jobs N       convert up to N files at the same time (at most twice
                     the number of processor cores); default: the number of
                     cores. A file starts only while the estimated memory of
                     those in progress (12 bytes a pixel, 3 with --fast,
                     and 64 MiB each) fits in half of the available memory,
                     so a large N waits instead of swapping
      --background COLOUR
                     the colour transparent pixels are shown over: #rrggbb,
                     rrggbb, white or black; default white
      --salvage      write what decodes of a damaged file, with a warning;
                     without it a damaged file fails and nothing is written
      --max-pixels N refuse pictures of more than N pixels before reading
                     them; default 268435456 (2^28), 0 for no limit
      --width N      shrink the upright picture to at most N pixels wide,
                     keeping its aspect ratio; never enlarged
      --height N     the same for its height; with --width, it fits inside
                     both
      --target-size SIZE
                     the highest quality whose output is at most SIZE, instead
                     of --quality: a number of bytes, or of KiB or MiB with K
                     or M after it (300K, 2M); a file that no quality brings
                     down to SIZE fails
      --allow-larger write the result of a JPEG even when it is larger than
                     the input (without it, such a JPEG is kept as it was)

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
                     folders below them; other files are skipped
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
                     to 1), without the GPS position
      --keep-gps     with --keep-metadata, carry the GPS position over too
  -n, --dry-run      say what would be written, and write nothing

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
files ends with a total. With -o - they go to standard error.

Safety:
  An existing file is never replaced without --force, only a regular file is
  ever replaced (not a device such as /dev/null, nor a named pipe, a socket
  or a folder, nor a link to one), and a replaced file
  hands its mode (and its owner where allowed) to its successor. Each output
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
  Two inputs whose outputs would have the same name (a.png and a.bmp, or two
  a.png from different folders into one folder) are not both written: the
  first one is converted and the later ones are reported as failures.

Exit status: 0 when every input was converted (or kept, skipped or left by
--update), 1 when some failed, 2 for a usage error, 128 + the signal's
number when interrupted (Ctrl-C, SIGTERM, SIGHUP).
)";
}
