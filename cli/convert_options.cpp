#include "convert_options.h"

#include <getopt.h>

#include <charconv>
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

unsigned defaultJobs()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

constexpr int kNoOptimise = 256;
constexpr int kVersion = 257;

const option kLongOptions[] = {
    {"quality", required_argument, nullptr, 'q'},
    {"smoothing", required_argument, nullptr, 's'},
    {"grayscale", no_argument, nullptr, 'g'},
    {"no-optimise", no_argument, nullptr, kNoOptimise},
    {"output", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"force", no_argument, nullptr, 'f'},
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

} // namespace

CommandLine parseCommandLine(int argc, char** argv)
{
    CommandLine line;
    ConvertOptions& options = line.options;
    options.jobs = defaultJobs();
    optind = 1;
    int jobs = 0;
    for (;;) {
        const int option = getopt_long(argc, argv, "q:s:go:j:fh", kLongOptions, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'q':
            if (!readInteger(optarg, 1, 100, options.quality))
                return usageError(std::string("quality must be 1 to 100, not '") + optarg + "'");
            break;
        case 's':
            if (!readInteger(optarg, 0, 100, options.smoothing))
                return usageError(std::string("smoothing must be 0 to 100, not '") + optarg + "'");
            break;
        case 'g':
            options.grayscale = true;
            break;
        case kNoOptimise:
            options.optimise = false;
            break;
        case 'o':
            if (*optarg == '\0')
                return usageError("the output path is empty");
            options.output = optarg;
            break;
        case 'j':
            if (!readInteger(optarg, 1, 1024, jobs))
                return usageError(std::string("jobs must be 1 to 1024, not '") + optarg + "'");
            options.jobs = static_cast<unsigned>(jobs);
            break;
        case 'f':
            options.force = true;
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
    if (options.inputs.empty())
        return usageError("no input file given");
    return line;
}

std::string helpText(const char* program)
{
    return std::string("Usage: ") + program + " [options] INPUT...\n" +
           R"(Recompresses each INPUT picture (JPEG, BMP, TIFF, PNG, PCX, Photo CD, HEIC,
HEIF, AVIF, WebP or GIF) as a baseline JPEG file. By default the result is
written beside the input as NAME.jpg, where NAME is the input's name without
its extension.

Options:
  -q, --quality N    JPEG quality, 1 (smallest) to 100 (best); default 70
  -s, --smoothing N  smoothing before compression, 0 (none) to 100; default 10
  -g, --grayscale    write one gray component instead of colour
      --no-optimise  use the standard Huffman tables instead of tables fitted
                     to the picture (faster, slightly larger files)
  -o, --output PATH  with one input: the output file, or an existing folder to
                     write NAME.jpg into; with several inputs: an existing
                     folder that receives NAME.jpg for each of them
  -j, --jobs N       convert up to N files at the same time; default: the
                     number of processor cores
  -f, --force        replace output files that already exist
  -h, --help         show this help and exit
      --version      show the version and exit

Safety:
  An existing file is never replaced without --force. Each output is written
  under a temporary name in its folder and renamed into place only once the
  conversion has succeeded, so a failed or interrupted run leaves no partial
  file under the output's name. A first interrupt (Ctrl-C) lets the files in
  progress finish and starts no others; a second one stops at once and
  removes the temporary files.
  An input is never replaced as a side effect: an output name that falls on
  an input of the run is refused, even with --force. The one exception is a
  single input named again, explicitly, with -o together with --force
  (e.g. -f -o photo.jpg photo.jpg), which recompresses that file in place.
  Two inputs whose outputs would have the same name (a.png and a.bmp, or two
  a.png from different folders into one folder) are not both written: the
  first one is converted and the later ones are reported as failures.

Exit status: 0 when every input was converted, 1 when some failed, 2 for a
usage error, 128 + the signal's number when interrupted.
)";
}
